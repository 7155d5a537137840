/*
 * Cuts a line into words and reads numbers from them with std::from_chars, which ignores the
 * locale. The readers check the first character, parse, then demand that the parse ended at the
 * word's end and the value is in range; `out` is written only after all of that.
 */
#include "engine/base/words.h"

#include <charconv>
#include <cmath>

namespace orvo::words {

// A newline is not a blank: left in a line, it becomes part of a word.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && Blank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !Blank(line[i])) ++i;
    // Trailing blanks leave an empty run at the end, which is no word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view Trim(std::string_view text) {
  // Narrower than Blank: VT and FF stay at the ends.
  const auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && edge(text.front())) text.remove_prefix(1);
  while (!text.empty() && edge(text.back())) text.remove_suffix(1);
  return text;
}

bool Unsigned(std::string_view word, uint64_t max, uint64_t* out) {
  if (word.empty() || word[0] < '0' || word[0] > '9') return false;
  uint64_t v = 0;
  const auto [end, fault] = std::from_chars(word.data(), word.data() + word.size(), v, 10);
  // For "12x" `end` stops at the x; a value too big for 64 bits sets `fault`.
  if (fault != std::errc() || end != word.data() + word.size() || v > max) return false;
  *out = v;
  return true;
}

bool Signed(std::string_view word, int64_t min, int64_t max, int64_t* out) {
  // from_chars takes a leading minus but no plus, so the plus is removed first.
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  const size_t digit = !word.empty() && word[0] == '-' ? 1 : 0;
  if (word.size() <= digit || word[digit] < '0' || word[digit] > '9') return false;
  int64_t v = 0;
  const auto [end, fault] = std::from_chars(word.data(), word.data() + word.size(), v, 10);
  if (fault != std::errc() || end != word.data() + word.size() || v < min || v > max) return false;
  *out = v;
  return true;
}

bool Float(std::string_view word, float* out) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  // from_chars also takes "inf", "nan" and hexadecimal digits: only decimal notation is a number.
  const size_t first = !word.empty() && word[0] == '-' ? 1 : 0;
  if (word.size() <= first || !((word[first] >= '0' && word[first] <= '9') || word[first] == '.')) return false;
  float v = 0;
  const auto [end, fault] =
      std::from_chars(word.data(), word.data() + word.size(), v, std::chars_format::general);
  if (fault != std::errc() || end != word.data() + word.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace orvo::words
