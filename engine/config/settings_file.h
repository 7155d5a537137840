// orvo::SettingsFile: in-place editing of one key at a time in a settings file (orvo.ini). Lines
// are found with the grammar of ConfigLoader::ApplyIniText; every other line (comments, blank
// lines, order, sections, carriage returns) is written back byte for byte. Writes go to
// path + ".tmp" and are renamed over the file, so a failed write leaves the old file as it was.
#pragma once

#include <string>
#include <string_view>

namespace orvo {

struct SettingsFile {
  // A schema key (Config::IsKey) that does not begin with "harness.".
  static bool Writable(std::string_view key);

  // The trimmed value of the first line holding the key; false (value untouched) when none does.
  static bool GetFromText(std::string_view text, std::string_view key, std::string* value);

  // Rewrites every line of the key as "<key as written> = <value>", or appends "<key> = <value>"
  // (after "[]" when the text ends inside a section). *changed is set only when the text changed.
  static std::string SetInText(std::string_view text, std::string_view key, std::string_view value,
                               bool* changed);

  // Drops every line of the key. *removed is set only when a line was dropped.
  static std::string RemoveInText(std::string_view text, std::string_view key, bool* removed);

  // Sets one key in the file (a missing file is created). Nothing is written when the file
  // already holds the value. Refuses keys that are not Writable, and values holding CR, LF, NUL,
  // '#' or ';' (they would add lines or be read back as something else).
  static bool Set(const std::string& path, std::string_view key, std::string_view value,
                  std::string* error = nullptr);

  // Removes every line of the key (any key but "" and harness.*). A missing file is no error.
  static bool Remove(const std::string& path, std::string_view key, std::string* error = nullptr);

  // Replaces the file's whole content: path + ".tmp", then rename.
  static bool WriteWhole(const std::string& path, std::string_view text,
                         std::string* error = nullptr);
};

}  // namespace orvo
