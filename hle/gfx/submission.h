// The bucket submission: one picture's 28 rows handed to the draw device in row order, with the
// screen copies, grouped stencil-volume runs, the particle pass at the title's resolution, the
// hooks of the shadow regions and of the sky held back, the per-picture counters and the
// diagnostic lines of QR_GFX_DIAG_SUBMITS and QR_GFX_DRAWLOG (submit_lines.h). Drawing thread
// only (the render thread, or the game thread when frames are drawn inline); the counters others
// read are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "hle/gfx/draw_buckets.h"

struct orve_draw;

namespace qr::gfx {

// An on/off switch read once: unset or empty on; "ab[N]" alternates every N presents (default
// 600, below 2 gives 1), on while presents / N is even, each change logged; else on unless its
// first character is "0".
class LeverSwitch {
 public:
  explicit LeverSwitch(const char* name) : name_(name) {}
  bool On();

 private:
  const char* name_;
  int state_ = -1;  // -1 unread, 0 off, 1 on, 2 A/B
  uint64_t period_ = 600;
  int last_ = 1;
};

// QR_GFX_PARTICLE_SCALE: particles at the title's resolution ("title"), at the frame's (unset,
// empty or "frame"), or alternating ("ab[N]").
class ParticleScale {
 public:
  static bool Title();
  // Whether the switch is "title" or A/B (the census line is printed then).
  static bool TitleOrAb();
};

// The counters of the submissions.
struct SubmitCounters {
  std::atomic<uint64_t> last_draws{0}, last_triangles{0};
  std::atomic<uint64_t> total_draws{0}, pictures_with_draws{0};
  std::atomic<uint64_t> grouped_volume_draws{0}, volume_submissions{0};
};
SubmitCounters& Submissions();

// Submits one picture's rows (an array of 28) through the front's draw device. `counted` is set
// for a picture's first submission; the paced presents submit it again with `counted` clear.
void SubmitBuckets(Bucket* rows, int32_t width, int32_t height, bool counted);

// Whether the sky is drawn after the opaque scene (QR_GFX_SKY_LAST, A/B included) now.
bool SkyLastOn();

// The draw-timing census line over `presents` presents (QR_GFX_DRAW_TIMING: one draw in every
// mask + 1 is timed and counted by class); reads and clears the figures; empty when no draw was
// sampled.
std::string DrawTimingLine(uint64_t presents);

namespace testing {
// Forgets the switches read and the counters.
void ResetSubmission();
}  // namespace testing

}  // namespace qr::gfx
