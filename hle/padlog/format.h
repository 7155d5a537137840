#pragma once
// The pad log and pad script text, apart from the pads service so that it can be parsed (and
// fuzzed) on its own. A file is header lines ("# language-bank=", "# language=",
// "# text-language=", "# speech-language=", "# disc-speed=", recognised wherever they stand),
// comments from '#', log rows "BOUNDARY BUTTONS [lx ly rx ry]" and, in scripts, hold lines
// "hold FROM TO BUTTONS [lx ly rx ry]". The text is outside input: every number is read with
// range checks, sticks are clamped, and the first bad line ends the parse with one error.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "hle/padlog/padlog.h"
#include "hle/pads/pads.h"

namespace qr::padlog {

inline constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();  // a log row's end

// One row: the sample holds from `from` to `to` (kForever: until a later row takes over).
struct Entry {
  uint64_t from = 0;
  uint64_t to = kForever;
  Pads::Sample sample;
};

struct Timeline {
  int32_t language_bank = -1;  // -1: not named
  std::string language, text_language, speech_language;
  bool device = false;         // "# disc-speed=device"
  std::vector<Entry> entries;  // sorted by `from`, file order kept for equal ones
};

// Parses `text`, the file at `path` (named in the errors as "<path>:<line>: ..."); hold lines
// only with `script`. On false `t` is of no use.
bool ParseText(std::string_view text, const std::string& path, bool script, Timeline* t,
               std::string* error);

}  // namespace qr::padlog
