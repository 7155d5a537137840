// The renderer front's environment switches, read together once (Read), the two parsers other
// parts use for switches of their own, the once-only log line, the lean-seam switch and the A/B
// alternation that flips one named switch every N pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qr::gfx {

struct Switches {
  bool headless = false;
  bool log = false;
  std::string dump_dir;
  int64_t dump_every = 0, dump_at = 0, dump_from = 0, dump_to = 0;
  std::vector<int64_t> harness_keys;
  int64_t summary_every = 600;
  bool join_blended = false;
  bool group_volumes = false;
  bool draw_timing = false;
  uint32_t draw_timing_mask = 31;   // one draw in mask + 1 is timed
  bool vector_build = false;
  int8_t skin_fast = -1, native_scrolled = -1, gpu_skin = -1, gpu_blend = -1;  // -1: unchanged
  int8_t chunked_native = -1;
  bool render_thread = true;
  bool present_ct16 = false;
  int32_t gpu_timers = 0;           // 0 off, 1 on, 2 phases, 3 breaks
  int8_t interp = -1;               // -1: the display page decides
  bool dump_interp = false, interp_probe = false, interp_diag = false, interp_check = false;
  bool interp_trace = false;

  // Reads every switch from the environment (orvo::env: read once per process). The render
  // thread is on unless headless, deterministic or dumping, and QR_GFX_RENDER_THREAD decides
  // when present.
  static Switches Read(bool deterministic);
};

// Set, not empty and not exactly "0".
bool EnvFlag(const char* name);
// The value's leading integer when set and not empty, else `fallback`.
int64_t EnvLong(const char* name, int64_t fallback);
// "10,0,25,x,40" -> 10, 25: numbers up to the first character that starts none, above 0 only.
std::vector<int64_t> ParseHarnessKeys(const std::string& text);
// The timing sampling mask of a QR_GFX_DRAW_TIMING value (v > 1: the largest power of two not
// above min(v, 4096), minus 1; else 31).
uint32_t DrawTimingMask(int64_t value);

// Writes "[qr.gfx] <text>" once per distinct text while `log` is on.
void Once(bool log, const std::string& text);
// Forgets the texts Once wrote.
void ResetOnceForTesting();

// QR_LUSK_SEAM_LEAN: on when absent, else on unless its first character is "0".
bool ReadSeamLean();

// The A/B alternation of QR_AB over QR_AB_EVERY pictures (default 120, below 2 counts as 1).
struct AbSwitch {
  std::string name;     // empty: none
  int64_t every = 120;
  static AbSwitch Read();
  // At a picture that is a multiple of the period: true with the arm ((p / N) odd).
  bool Due(uint64_t picture, bool* arm) const;
  // When due and the name is one of the known switches: `apply` (name, arm) and the line
  // "[qr.ab] picture %llu: %s %s". True when something was applied.
  bool Step(uint64_t picture, const std::function<void(const std::string&, bool)>& apply) const;
};

}  // namespace qr::gfx
