// Load accounting: what the host spends on loading work between two frame boundaries.
//
// Only the calls the frame-boundary clock makes exist so far, with the behaviour the clock relies
// on; the accounting itself (tick notes, windows, loading periods, the slow-tick tables and their
// lines) comes with its own issue.
#pragma once

#include <cstdint>
#include <string>

namespace qr::load {

// Whether a slow tick of `ms` (over `threshold_ms`) gets its own line. Without a line cap every
// slow tick does, and that is the only behaviour here so far.
bool TickLineWanted(double ms, double threshold_ms);
// Closes the tick of boundary `boundary`, `ms` long (0 when the clock does not time ticks).
// `detail`, when given, receives the line's load suffix: nothing yet.
void EndTick(uint64_t boundary, double ms, std::string* detail);
// A slow tick that got no line; `section` is the tick's top profiler section or null.
void NoteTickNotLogged(uint64_t boundary, double ms, const char* section);

}  // namespace qr::load
