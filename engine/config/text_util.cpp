/*
 * Turns settings text into classified lines and maps file read faults to ReadStatus. SplitLines
 * cuts the text and ReadIniLine reads each piece, with the caller's section string carrying the
 * last header forward, so lines must be read in order. Lines, written keys and values are views
 * into the caller's text, which has to outlive them.
 */
#include "engine/config/text_util.h"

#include <cerrno>
#include <cstring>

#include "engine/base/whole_file.h"
#include "engine/platform/host.h"

namespace orvo::config_text {
namespace {

// CR counts as blank, so lines ending in CR LF give the same keys and values as lines ending in
// LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool EqualsNoCase(std::string_view a, const char* b) {
  // Equal lengths and a NUL-free b: a NUL inside a meets a non-NUL byte of b and differs.
  const size_t n = std::strlen(b);
  return a.size() == n && host::StrNCaseCmp(a.data(), b, n) == 0;
}

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string_view StripComment(std::string_view line) {
  const size_t cut = line.find_first_of("#;");
  return cut == std::string_view::npos ? line : line.substr(0, cut);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  // "a\n" gives one line, as pos then equals the size; "a\n\nb" gives three, the middle one empty.
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, lf - pos));
    pos = lf + 1;
  }
  return lines;
}

IniLine ReadIniLine(std::string_view line, std::string* section) {
  IniLine out;
  const std::string_view body = Trim(StripComment(line));
  if (body.empty()) return out;
  // Tested before '=', so "[a=b]" is a header. "[]" passes too, with an empty name, and ends the
  // running section.
  if (body.size() >= 2 && body.front() == '[' && body.back() == ']') {
    out.kind = IniLine::Kind::kSection;
    section->assign(Trim(body.substr(1, body.size() - 2)));
    return out;
  }
  const size_t eq = body.find('=');
  if (eq == std::string_view::npos) {
    out.kind = IniLine::Kind::kNoEquals;
    return out;
  }
  out.kind = IniLine::Kind::kSetting;
  out.written_key = Trim(body.substr(0, eq));
  out.value = Trim(body.substr(eq + 1));
  // Under [mods], "order" becomes mods.order, while a key with a dot is taken as already full.
  if (!section->empty() && out.written_key.find('.') == std::string_view::npos) {
    out.key = *section;
    out.key += '.';
    out.key += out.written_key;
  } else {
    out.key.assign(out.written_key);
  }
  // The body was already cut at the first ';', so the value is taken again from the raw line:
  // "mods.order = a;b # c" gives "a;b", not "a".
  if (out.key == kSemicolonListKey) {
    // The mod order separates its ids with ";" as with ","; only "#" ends its value.
    const std::string_view kept = Trim(line.substr(0, line.find('#')));
    out.value = Trim(kept.substr(kept.find('=') + 1));
  }
  return out;
}

ReadStatus ReadWholeFile(const std::string& path, std::string* out, std::string* reason) {
  out->clear();
  orvo::file::ReadFault fault = orvo::file::ReadFault::kNone;
  std::string line;
  if (orvo::file::ReadWhole(path, kMaxSettingsFileBytes, out, &line, &fault))
    return ReadStatus::kOk;
  if (reason) *reason = orvo::file::ReasonOf(line, path);
  switch (fault) {
    case orvo::file::ReadFault::kMissing: return ReadStatus::kMissing;
    case orvo::file::ReadFault::kCannotOpen: return ReadStatus::kCannotOpen;
    case orvo::file::ReadFault::kTooLarge: return ReadStatus::kTooLarge;
    default: return ReadStatus::kCannotRead;  // a folder, FIFO or device reads as nothing
  }
}

std::string CannotReadLine(const std::string& path, const std::string& reason) {
  return path + ": cannot read (" + reason + ")";
}

}  // namespace orvo::config_text
