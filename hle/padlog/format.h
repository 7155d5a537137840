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

// A log row: its sample holds from `from` until a later row takes over (16 bytes a row).
struct Row {
  uint64_t from = 0;
  Pads::Sample sample;
};

// A hold line of a script: the sample's buttons are ORed in from `from` to `to`.
struct Entry {
  uint64_t from = 0;
  uint64_t to = kForever;
  Pads::Sample sample;
};

// What the holds give over [from, to]: the buttons of every hold active there ORed, and the
// sticks of the last of them in file order.
struct HoldSpan {
  uint64_t from = 0;
  uint64_t to = 0;
  uint16_t buttons = 0;
  Pads::Sample sticks;
};

struct Timeline {
  int32_t language_bank = -1;  // -1: not named
  std::string language, text_language, speech_language;
  bool device = false;          // "# disc-speed=device"
  size_t lines = 0;             // rows and hold lines read
  // Sorted by `from`; a row that repeats the row before it changes nothing and is not kept, so
  // a log of one held sample costs one row however long it is.
  std::vector<Row> rows;
  std::vector<Entry> holds;     // sorted by `from`, file order kept for equal ones
  std::vector<HoldSpan> spans;  // the holds as disjoint spans, sorted
};

// Parses `text`, the file at `path` (named in the errors as "<path>:<line>: ..."); hold lines
// only with `script`. On false `t` is of no use.
bool ParseText(std::string_view text, const std::string& path, bool script, Timeline* t,
               std::string* error);

// Pad 0 at boundary `b`: the last row begun (neutral before the first), with the holds active
// at `b` ORed in. Logarithmic in the timeline's length.
Pads::Sample SampleAt(const Timeline& t, uint64_t b);

}  // namespace qr::padlog
