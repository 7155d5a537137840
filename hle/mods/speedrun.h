// The speedrun mod ("speedrun"): a run timer on screen, runs started at NEW GAME or at the first
// level entered, a split at every level entry and exit noted in the pad log being recorded, card
// saves noted there too, a ring of 8 practice savestates (F9 saves, F10 loads the newest, F11 the
// one before the last used), and a reset to run start on F12 or from its mods page row. Practice
// states are ordinary state files of the savestate runner, saved and loaded at the checkpoint.
//
// Game thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qr::speedrun {

inline constexpr uint32_t kRing = 8;

struct Split {
  uint64_t boundary = 0;
  double real = 0, in_game = 0;  // seconds
  std::string kind;              // "enter" or "exit"
  std::string area;
};

// "%02u:%02u.%02u" of minutes, seconds and hundredths; negative times count as 0; minutes are not
// limited to two digits.
std::string TimeText(double seconds);
// Real time (deterministic mode: boundaries since the start over the field rate; play mode: the
// steady clock) and in-game time (playing boundaries over the field rate); 0 with no run.
double RealTime();
double InGameTime();

bool Running();
const std::vector<Split>& Splits();
// The practice ring: the slot F9 writes next, the states saved (at most 8), the last slot used.
uint32_t NextSlot();
uint32_t SavedStates();
uint32_t LastSlot();
// The practice folder (beside the memory-card folder) and the file of slot n.
std::string PracticeFolder();
std::string PracticePath(uint32_t slot);

}  // namespace qr::speedrun
