/*
 * Changes one key of a settings file and carries the other lines over. The text functions split
 * the text, classify each line with ReadIniLine under a running section name, and rebuild the
 * result through Join. Set and Remove wrap them for a file: they check the key, read the whole
 * file, run the text function and hand the result to WriteWhole when its flag reports a change.
 * Set takes a missing file as an empty text, while Remove has nothing to do there.
 */
#include "engine/config/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "engine/base/atomic_write.h"
#include "engine/base/failure.h"
#include "engine/base/whole_file.h"
#include "engine/config/config.h"
#include "engine/config/text_util.h"
#include "engine/platform/host.h"

namespace orvo {
namespace {

using config_text::IniLine;

bool HasHarnessPrefix(std::string_view key) { return key.substr(0, 8) == "harness."; }

// Each line gets an LF back, so a text whose last line had none ends with one after an edit.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  size_t total = 0;
  for (const std::string& l : lines) total += l.size() + 1;
  out.reserve(total);
  for (const std::string& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

std::string ReadFailure(const std::string& path, config_text::ReadStatus status) {
  std::string e = "cannot read " + path;
  if (status == config_text::ReadStatus::kTooLarge) {
    e += " (larger than " + orvo::file::CapText(config_text::kMaxSettingsFileBytes) + ")";
  }
  return e;
}

}  // namespace

bool SettingsFile::Writable(std::string_view key) {
  return Config::IsKey(key) && !HasHarnessPrefix(key);
}

// Lines before the match matter too: a section header among them decides the full key of the
// undotted keys below it. A null value turns the call into a test for presence.
bool SettingsFile::GetFromText(std::string_view text, std::string_view key, std::string* value) {
  std::string section;
  for (std::string_view line : config_text::SplitLines(text)) {
    const IniLine l = config_text::ReadIniLine(line, &section);
    if (l.kind == IniLine::Kind::kSetting && l.key == key) {
      if (value != nullptr) value->assign(l.value);
      return true;
    }
  }
  return false;
}

std::string SettingsFile::SetInText(std::string_view text, std::string_view key,
                                    std::string_view value, bool* changed) {
  std::vector<std::string> lines;
  std::string section;
  bool found = false, any_change = false;
  for (std::string_view line : config_text::SplitLines(text)) {
    const IniLine l = config_text::ReadIniLine(line, &section);
    if (l.kind == IniLine::Kind::kSetting && l.key == key) {
      // Every line of the key is rewritten: the reader applies the last one, so leaving a later
      // line alone would keep its value in effect.
      found = true;
      // The key keeps its written form because the section still applies: under [mods], "order =
      // a" matches mods.order and becomes "order = b".
      std::string rewritten(l.written_key);
      rewritten += " = ";
      rewritten += value;
      // Compares the whole line, so other spacing around '=' counts as a change even when the
      // value is the same.
      if (rewritten != line) any_change = true;
      lines.push_back(std::move(rewritten));
    } else {
      lines.emplace_back(line);
    }
  }
  if (!found) {
    // An empty header ends the running section. Without it, a key with no dot added below [engine]
    // would be read back with "engine." in front.
    if (!lines.empty() && !section.empty()) lines.emplace_back("[]");
    std::string added(key);
    added += " = ";
    added += value;
    lines.push_back(std::move(added));
    any_change = true;
  }
  // The flag is set to true or left alone, so callers start it at false.
  if (any_change && changed != nullptr) *changed = true;
  return Join(lines);
}

// Section headers stay, even when their last key goes, so the lines below them keep their full
// keys.
std::string SettingsFile::RemoveInText(std::string_view text, std::string_view key, bool* removed) {
  std::vector<std::string> lines;
  std::string section;
  bool dropped = false;
  for (std::string_view line : config_text::SplitLines(text)) {
    const IniLine l = config_text::ReadIniLine(line, &section);
    if (l.kind == IniLine::Kind::kSetting && l.key == key) {
      dropped = true;
      continue;
    }
    lines.emplace_back(line);
  }
  if (dropped && removed != nullptr) *removed = true;
  return Join(lines);
}

bool SettingsFile::Set(const std::string& path, std::string_view key, std::string_view value,
                       std::string* error) {
  if (!Writable(key)) {
    Fail(error, std::string(key) + ": not a writable setting");
    return false;
  }
  // The reader keeps a ";" only in the mod order's value (a separator there).
  const bool semicolons = key == config_text::kSemicolonListKey;
  // The length is given because the literal holds a NUL, at which a plain conversion would stop
  // after CR and LF. Length 4 leaves out the final ';'.
  const std::string_view refused("\r\n\0#;", semicolons ? 4 : 5);
  if (value.find_first_of(refused) != std::string_view::npos) {
    Fail(error, std::string(key) +
                        ": bad value for a settings file (no line break, NUL, '#' or ';')");
    return false;
  }
  std::string text;
  const config_text::ReadStatus status = config_text::ReadWholeFile(path, &text);
  if (status != config_text::ReadStatus::kOk && status != config_text::ReadStatus::kMissing) {
    // The file exists but cannot be read: writing now would replace it with a text that lost
    // every other setting.
    Fail(error, ReadFailure(path, status));
    return false;
  }
  bool changed = false;
  const std::string updated = SetInText(text, key, value, &changed);
  if (!changed) return true;
  return WriteWhole(path, updated, error);
}

bool SettingsFile::Remove(const std::string& path, std::string_view key, std::string* error) {
  // Unlike Set, this does not ask for a schema key, so a line whose key the schema does not know
  // can still be removed.
  if (key.empty() || HasHarnessPrefix(key)) {
    Fail(error, std::string(key) + ": not a removable setting");
    return false;
  }
  std::string text;
  const config_text::ReadStatus status = config_text::ReadWholeFile(path, &text);
  if (status == config_text::ReadStatus::kMissing || status == config_text::ReadStatus::kCannotOpen) {
    return true;
  }
  if (status != config_text::ReadStatus::kOk) {
    Fail(error, ReadFailure(path, status));
    return false;
  }
  bool removed = false;
  const std::string updated = RemoveInText(text, key, &removed);
  if (!removed) return true;
  return WriteWhole(path, updated, error);
}

bool SettingsFile::WriteWhole(const std::string& path, std::string_view text, std::string* error) {
  // The temporary sits in the target's folder, so the rename does not have to cross file systems.
  const std::string tmp = path + ".tmp";
  file::WriteFault fault;
  if (file::WriteReplacing(path, text, &fault, {tmp})) return true;
  // On any failure the settings file is untouched and the temporary is gone.
  switch (fault.step) {
    case file::WriteStep::kCreate: return Fail(error, "cannot write " + tmp);
    case file::WriteStep::kWrite:
    case file::WriteStep::kSync: return Fail(error, "write failed: " + tmp);
    case file::WriteStep::kRename: return Fail(error, "cannot replace " + path);
    default: return true;  // the file is in place; only its folder entry was not synced
  }
}

}  // namespace orvo
