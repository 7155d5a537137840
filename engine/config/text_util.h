// Settings-text helpers shared by the ini reader, the settings-file editor and the runner's
// configuration loader: one definition of the line grammar, so the line the editor rewrites is
// the line the reader applies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/ascii_case.h"

namespace orvo::config_text {

// Largest settings file that is read. Settings files are outside input; a bigger file is refused
// rather than read into memory without bound.
inline constexpr size_t kMaxSettingsFileBytes = 4u << 20;

// ASCII letter case ignored; every other byte compared as is.
bool EqualsNoCase(std::string_view a, const char* b);

// ASCII letters lower-cased; every other byte kept.
using ascii::Lower;

// Trims space, tab, carriage return and line feed at both ends.
std::string_view Trim(std::string_view s);

// Cuts the text at the first '#' or ';'.
std::string_view StripComment(std::string_view line);

// Splits at each LF. A last line without LF counts; no empty line follows a final LF; an empty
// text has no lines. Every other byte (a CR too) stays in its line.
std::vector<std::string_view> SplitLines(std::string_view text);

// What one line of a settings text is, read with a running section (empty at the start of each
// text; section headers update it).
struct IniLine {
  enum class Kind { kEmpty, kSection, kNoEquals, kSetting };
  Kind kind = Kind::kEmpty;
  std::string key;         // the full key: section + "." + written key when the section applies
  std::string_view written_key;  // the trimmed text before the first '=', as written
  std::string_view value;  // the trimmed text after the first '='
};
// A line's comment starts at its first '#' or ';', except in the value of kSemicolonListKey,
// whose ids are separated by ";" as by "," (there only '#' starts a comment); the settings
// reader and SettingsFile find the same line and value through this one function.
inline constexpr const char* kSemicolonListKey = "mods.order";
IniLine ReadIniLine(std::string_view line, std::string* section);

// Reads a whole regular file of at most kMaxSettingsFileBytes (through orvo::file::ReadWhole).
enum class ReadStatus { kOk, kCannotOpen, kMissing, kCannotRead, kTooLarge };
// kMissing: the path does not exist; kCannotOpen: it exists but cannot be opened. `reason` (may be
// null) gets the short why of a failure: "not a regular file", "larger than 4 MiB" or the
// system's text.
ReadStatus ReadWholeFile(const std::string& path, std::string* out, std::string* reason = nullptr);

// path + ": cannot read (" + reason + ")", the one line of a settings file that does not read.
std::string CannotReadLine(const std::string& path, const std::string& reason);

}  // namespace orvo::config_text
