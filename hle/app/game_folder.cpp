/*
 * Works out the settings file, the memory-card folder and the mods folder from the start-up
 * inputs, using string work plus one probe for orvo.ini. Locate decides them in that order because
 * each choice can feed the next: a portable game folder supplies the other two, and with no
 * settings chosen the memory-card folder supplies them. ApplySettings comes second, as its two
 * values come out of the settings file that Locate named. Both append to the notes that Describe
 * prints.
 */
#include "hle/app/game_folder.h"

#include <cstddef>

#include "engine/base/ascii_case.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"

namespace orvo::app {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool EndsWithSeparator(const std::string& s) { return !s.empty() && IsSeparator(s.back()); }

using ascii::Lower;

// Whether `s` ends with `suffix`, letters compared without case and any separator matching any.
bool EndsWithPathNoCase(const std::string& s, const char* suffix) {
  const std::string_view want(suffix);
  // Without this test the subtraction below would wrap for a text shorter than the suffix.
  if (s.size() < want.size()) return false;
  const size_t start = s.size() - want.size();
  for (size_t i = 0; i < want.size(); ++i) {
    const char a = s[start + i];
    const char b = want[i];
    if (IsSeparator(b)) {
      if (!IsSeparator(a)) return false;
    } else if (Lower(a) != Lower(b)) {
      return false;
    }
  }
  return true;
}

size_t LastSeparator(const std::string& s) { return s.find_last_of("/\\"); }

void AddNote(std::string* notes, const char* note) {
  if (!notes->empty()) *notes += ", ";
  *notes += note;
}

}  // namespace

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (EndsWithSeparator(folder)) return folder + name;
  return folder + "/" + name;
}

bool GameFolder::IsAbsolute(const std::string& path) {
  if (path.empty()) return false;
  if (IsSeparator(path[0])) return true;
  // The colon must come before any separator and not be first: "C:cards" counts as absolute, while
  // "a/b:c" and ":cards" do not.
  const size_t colon = path.find(':');
  const size_t separator = path.find_first_of("/\\");
  return colon != std::string::npos && colon != 0 &&
         (separator == std::string::npos || colon < separator);
}

std::string GameFolder::FolderOf(const std::string& path) {
  // Trailing separators go, but the last character stays, so "/" remains "/" and does not turn
  // into an empty path.
  std::string copy = path;
  while (copy.size() >= 2 && IsSeparator(copy.back())) copy.pop_back();
  if (copy.empty()) return copy;
  constexpr const char* kBundleTail = "/Contents/MacOS";
  // For "/games/X.app/Contents/MacOS" the 15-character tail is cut, leaving "/games/X.app", and
  // the result is "/games". A folder that has the tail but no ".app" before it is returned whole.
  if (EndsWithPathNoCase(copy, kBundleTail)) {
    const std::string bundle = copy.substr(0, copy.size() - std::string_view(kBundleTail).size());
    if (EndsWithPathNoCase(bundle, ".app")) {
      const size_t sep = LastSeparator(bundle);
      // A relative "X.app/Contents/MacOS" names no parent folder, so the path itself is the
      // answer.
      if (sep == std::string::npos) return copy;
      if (sep == 0) return bundle.substr(0, 1);
      return bundle.substr(0, sep);
    }
  }
  return copy;
}

std::string GameFolder::FolderOfFile(const std::string& path) {
  const size_t sep = LastSeparator(path);
  if (sep == std::string::npos) {
    // "C:orvo.ini" gives "C:", keeping the drive; "orvo.ini" gives ".".
    const size_t colon = path.find(':');
    return colon == std::string::npos ? std::string(".") : path.substr(0, colon + 1);
  }
  if (sep == 0) return path.substr(0, 1);
  return path.substr(0, sep);
}

bool GameFolder::HasSettings(const std::string& folder) {
  if (folder.empty()) return false;
  // A FIFO or folder of that name is no settings file, and opening it never waits.
  const int fd = orvo::file::OpenRegular(Join(folder, "orvo.ini"), nullptr, nullptr);
  if (fd < 0) return false;
  orvo::host::FdClose(fd);
  return true;
}

// Leading "./" pairs are dropped first, so "./mods" against "/g" gives "/g/mods". A ".." is kept
// as written: "../cards" gives "/g/../cards". With an empty base the path stays relative.
std::string GameFolder::Resolve(const std::string& base, const std::string& path) {
  if (path.empty()) return path;
  if (IsAbsolute(path)) return path;
  if (base.empty()) return path;
  std::string rest = path;
  while (rest.size() >= 3 && rest[0] == '.' && IsSeparator(rest[1])) rest.erase(0, 2);
  if (rest == ".") return base;
  return EndsWithSeparator(base) ? base + rest : base + "/" + rest;
}

GameFolder::Resolved GameFolder::Locate(const Inputs& inputs) {
  Resolved r;
  const std::string game = FolderOf(inputs.exe_dir);
  // Only the exact word counts; a file of that name can still be given as "./none".
  const bool config_none = inputs.config_option == "none";

  if (config_none) {
    AddNote(&r.notes, "settings: none (--config none)");
  } else if (!inputs.config_option.empty()) {
    r.settings_file = inputs.config_option;
    r.settings_dir = FolderOfFile(inputs.config_option);
    AddNote(&r.notes, "settings: --config");
  } else if (HasSettings(game)) {
    r.portable = true;
    r.settings_dir = game;
    r.settings_file = Join(game, "orvo.ini");
    AddNote(&r.notes, "settings: beside the game (portable)");
  }

  if (!inputs.mc_dir_option.empty()) {
    r.memcards_dir = inputs.mc_dir_option;
    AddNote(&r.notes, "memory cards: --mc-dir");
  } else if (r.portable) {
    r.memcards_dir = Join(r.settings_dir, "memcards");
    AddNote(&r.notes, "memory cards: the game folder's");
  } else if (!inputs.data_dir.empty()) {
    r.memcards_dir = Join(inputs.data_dir, "memcards");
    AddNote(&r.notes, "memory cards: the data folder's");
  }

  // Reached when neither an option nor the game folder gave a settings file. Memory cards in
  // "/data/memcards" give "/data/orvo.ini", without testing that it exists. A bare "cards" names
  // no parent folder, so the settings stay empty.
  if (r.settings_file.empty() && !config_none &&
      r.memcards_dir.find_first_of("/\\") != std::string::npos) {
    r.settings_dir = FolderOfFile(r.memcards_dir);
    r.settings_file = Join(r.settings_dir, "orvo.ini");
    AddNote(&r.notes, "settings: beside the memory cards");
  }

  if (!inputs.mods_dir_option.empty()) {
    r.mods_dir = inputs.mods_dir_option;
    AddNote(&r.notes, "mods: --mods-dir");
  } else if (!r.settings_dir.empty()) {
    r.mods_dir = Join(r.settings_dir, "mods");
    AddNote(&r.notes, "mods: beside the settings");
  }
  return r;
}

// Options outrank the settings file. Only the two folders can change here; the settings folder
// stays, even if it was derived from the old memory-card folder. The new note follows the earlier
// one, so for one subject the last note holds.
void GameFolder::ApplySettings(Resolved* resolved, const Inputs& inputs,
                               const std::string& memcards_value, const std::string& mods_value) {
  if (inputs.mc_dir_option.empty() && !memcards_value.empty()) {
    resolved->memcards_dir = Resolve(resolved->settings_dir, memcards_value);
    AddNote(&resolved->notes, "memory cards: paths.memcards");
  }
  if (inputs.mods_dir_option.empty() && !mods_value.empty()) {
    resolved->mods_dir = Resolve(resolved->settings_dir, mods_value);
    AddNote(&resolved->notes, "mods: paths.mods");
  }
}

std::string GameFolder::Describe(const Resolved& r) {
  std::string line = "game folder: ";
  line += r.settings_dir.empty() ? "(none)" : r.settings_dir;
  if (r.portable) line += " (portable)";
  line += " -- settings ";
  line += r.settings_file.empty() ? "none" : r.settings_file;
  line += ", memory cards ";
  line += r.memcards_dir.empty() ? "none" : r.memcards_dir;
  line += ", mods ";
  line += r.mods_dir.empty() ? "none" : r.mods_dir;
  line += " (" + r.notes + ")";
  return line;
}

}  // namespace orvo::app
