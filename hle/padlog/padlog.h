#pragma once
// qr::padlog: pad 0 recorded into a text pad log, and pad 0 driven from a pad log or a pad script
// instead of the keyboard and controllers, for repeatable runs.
//
// Recording goes through the pads service's sample observer: a header (the run's resolved
// languages and disc speed), one row each time pad 0's sample changes, notes, and an end line;
// the file is flushed once 50 boundaries have passed with rows waiting, and at every note.
// Playing goes through the override sampler: log rows hold until the next one, script hold lines
// are ORed in over their boundaries, every pad but port 0 slot 0 reads as unplugged. The log's
// languages and disc speed are published in the runtime settings unless the run named its own
// (never written to the settings file).
//
// Pad logs and scripts are outside input: the file is read whole within a cap, every number is
// read with range checks, sticks are clamped, and a failed parse installs nothing. Texts from
// the file that a log line quotes have their control bytes escaped.
//
// Game thread only (start-up, the pads service's hook, the speedrun mod). No lock.

#include <cstdint>
#include <string>
#include <string_view>

namespace qr::padlog {

// Parses the pad log at `path` (hold lines refused) and plays it on pad 0.
bool Play(const std::string& path, std::string* error);
// Parses the pad script at `path` (hold lines allowed) and plays it on pad 0.
bool Script(const std::string& path, std::string* error);
// Starts recording pad 0 into `path` (truncated); an open recording is finished first.
bool Record(const std::string& path, std::string* error);
// Writes the end line and closes the recording; nothing without one.
void Finish();
// Writes "# <text>" into the recording and flushes it; nothing without one.
void Note(const std::string& text);
bool Recording();

// "NONE"/"none", a hexadecimal mask (0x40, 40, 0040) or upper-case names joined by '+'.
bool ParseButtons(std::string_view text, uint16_t* mask);
// The set bits' names in bit order joined by '+'; "NONE" for 0.
std::string ButtonNames(uint16_t mask);

// Forgets the timeline and closes a recording without its end line (tests).
void ResetForTest();

}  // namespace qr::padlog
