// Telling the language of a text bank from its opening lines: seven languages' menu words, the
// count of lines that match them, the default slot list of the European executable, and the
// language a slot's name stands for. Texts are disc data: a caller passes at most what it read
// (the banks read 2,048 bytes), and at most 40 lines are looked at. Thread-safe (the tables are
// built once, on first use).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::app::language_probes {

// One language's probe words (lower-case ASCII).
struct Tell {
  const char* name;
  const char* const* words;
  size_t count;
};

// english, portuguese, french, german, italian, spanish, dutch: the order settles ties.
const std::vector<Tell>& Tells();

// The first `max` non-empty lines of the text (CR and LF end lines), A-Z made small, not trimmed.
std::vector<std::string> Lines(std::string_view text, size_t max);

// The language whose words match the most of the first 40 lines (a line matches a word it equals,
// or one of 6 characters or more it begins with), when at least 2 lines match; else "". `sample`
// (may be null) gets the tenth line, or "" when there are fewer.
std::string Recognize(std::string_view text, std::string* sample);

// "English", "French", "German", "Spanish", "Italian".
const std::vector<std::string>& PalSlots();

// The name with A-Z made small; "american" reads "english".
std::string LanguageOfSlotName(const std::string& name);

}  // namespace orvo::app::language_probes
