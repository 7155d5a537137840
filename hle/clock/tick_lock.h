// The tick lock: how many emulated fields each picture's tick spans (its plan), and the statistics
// a frame-rate lock keeps.
//
// This build never engages the lock (its enable flag is cleared whenever the configuration is read
// and nothing sets it), so a picture's plan is always 1 field, WantDisplayEdge is always false and
// the statistics are only collected. The configuration is still read in full from its switches.
//
// Game thread, except NotePictureDrawn (render thread) and the published atomics.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qr::tick_lock {

// A picture's plan: 0 when not asked to plan, else the fields the picture's tick spans.
uint32_t PeekPlan(bool want);
void CommitPlan(uint32_t plan);
// The committed plan since the last boundary (0 when no picture was committed); clears it.
uint32_t TakePlan();
void NoteBackpressure();
void NoteReplaced();
void NoteBoundary(uint64_t boundary, uint32_t plan, uint32_t fields, double tick_ms);
void NoteGameTime(uint64_t boundary, uint64_t t0_counts);
void NotePictureDrawn(double draw_ms, double present_ms);
void NotePresents(uint64_t presents);
bool WantDisplayEdge();
// True when the game state reads and is one of the lock states.
bool LockState();
// Game states 7, 8, 12, 13, 15..19 (Title, MainMenu, Playing, Watching, Paused, Gallery, Waiting,
// GameOver, Credits).
constexpr bool IsLockState(uint32_t state) { return state < 20 && ((0xFB180u >> state) & 1u); }
bool Active();
void Configure(int setting);
// Empty diagnostic hooks.
void DiagGameDelay(uint64_t boundary);
void WaitDisplayEdge();
void BeforeSwap(uint64_t count);
std::string WindowLine(uint64_t first_present, uint64_t last_present, double seconds);
std::string ExitLine();

// The last game-time note, read on any thread; false when it stayed torn over every attempt.
struct GameTime {
  uint64_t boundary = 0;
  uint64_t t0_counts = 0;
  uint64_t steady_ns = 0;
};
bool ReadGameTime(GameTime* out);

// A millisecond histogram: 64 buckets of 1 ms (the last takes 63 ms and more) and the largest
// value in us.
struct Histogram {
  std::array<uint32_t, 64> buckets{};
  uint32_t max_us = 0;
};

// The configuration as read (once) from the switches.
struct Config {
  bool read = false;
  std::string mode;           // QR_LUSK_TICK_LOCK, empty when absent
  bool mode_present = false;
  int configured_lock = 0;    // 0..2, from Configure
  int state = 0;              // 0 auto, 1 fixed, 2 A/B
  bool enabled = false;
  bool active = false;
  uint32_t game_rate = 60;
  uint32_t largest_lock = 3;
  uint32_t fixed_lock = 1;
  uint32_t current_lock = 1;
  int ab_arm = -1;            // -1 none, 0 auto, 1 off
  uint64_t ab_every = 600;    // presents
  uint64_t lock_from = 0;     // 0: off
  bool lock_from_pending = false;
  uint32_t down_first = 12;   // 60 -> 30 score (DOWN60, or DOWN50 at a 50 Hz game rate)
  uint32_t down_second = 20;  // 30 -> 20 score
  uint32_t window = 30;
  uint32_t hiccup_cap = 4;
  double down_first_p90_ms = 14.0;
  uint32_t down_first_p90_score = 4;
  double up_first_ms = 13.0;
  double up_second_ms = 28.0;
  double up_first_max_ms = 16.0;
  double up_second_max_ms = 31.0;
  uint32_t dwell_fields = 180;
};

struct Stats {
  uint64_t boundaries = 0;
  std::array<uint64_t, 4> picture_ticks{};   // by plan: [1], [2], [3 or more]; [0] unused
  std::array<uint64_t, 4> picture_fields{};
  uint64_t other_boundaries = 0;
  uint64_t other_fields = 0;
  uint64_t total_fields = 0;
  uint64_t consecutive_other = 0;
  uint64_t presents = 0;
  bool last_was_picture_tick = false;
  Histogram tick_ms;
  Histogram draw_ms;
  Histogram present_ms;
  uint32_t drawing_max_us = 0;  // drawing-thread maximum since the last picture tick
};

Config GetConfig();  // reads the configuration first when it has not been read
Stats GetStats();

namespace testing {
// Forgets the configuration (the next use reads the switches again), the plan and every counter.
void Reset();
}  // namespace testing

}  // namespace qr::tick_lock
