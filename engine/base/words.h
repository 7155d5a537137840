// Words of a text line and the strict readers of the numbers written in them, for the line-based
// files and switches that come from outside (pad logs, autopilot plans, test requests). A word is
// a run of characters other than blanks (space, tab, CR, VT, FF). A number reader takes the whole
// word or nothing: "12x" is no number, and nothing out of range is ever wrapped or clamped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvo::words {

bool Blank(char c);
// The words of `line` in order (views into it).
std::vector<std::string_view> Split(std::string_view line);
// `text` without the spaces and tabs (and a CR) at both ends.
std::string_view Trim(std::string_view text);

// Decimal digits only, the value at most `max`.
[[nodiscard]] bool Unsigned(std::string_view word, uint64_t max, uint64_t* out);
// An optional sign and decimal digits, the value within `min`..`max`.
[[nodiscard]] bool Signed(std::string_view word, int64_t min, int64_t max, int64_t* out);
// Decimal notation (optional sign, digits, a decimal point, an exponent), finite as a float.
[[nodiscard]] bool Float(std::string_view word, float* out);

}  // namespace orvo::words
