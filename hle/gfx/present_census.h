// What every present on the drawing thread ends in: the present counter, the scale A/B switch
// (QR_GFX_SCALE_AB), the profiler's present hooks, the pacing window and, every
// QR_GFX_SUMMARY_EVERY presents, the census lines. Also the interpolation items of a frame's rows
// and the slow-picture threshold. The drawing thread (the render thread, or the game thread when
// frames are drawn inline) calls NotePresented; the present counter is read on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/orve/scene_interpolator.h"
#include "hle/gfx/draw_buckets.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/sky_move.h"

namespace qr::gfx {

// Pictures presented so far.
uint64_t PresentCount();
// Submissions the back end refused so far, and one more.
uint64_t SubmissionFailures();
void AddSubmissionFailure();

// The pacing figures between two census lines.
class PaceWindow {
 public:
  // A gap is over a field when longer than a 60 Hz field and a 1 ms allowance.
  static bool OverField(double gap_ms) { return gap_ms > 17.666666666666668; }
  // Notes present `present` at `now_ms` with the picture's submit and present times; the build
  // pool's build and wait totals (ms) are taken at the window's first present.
  void Note(uint64_t present, double now_ms, double submit_ms, double present_ms,
            double pool_build_ms = 0, double pool_wait_ms = 0);
  // Whether the window holds at least one gap between presents.
  bool HasGap() const { return presents_ > 1; }
  // The pace line of the window, with the build pool's totals (ms) now.
  std::string Line(double pool_build_ms = 0, double pool_wait_ms = 0) const;
  // The mean time between the window's presents (ms; 0 without a gap).
  double MeanFrameMs() const;
  void Clear() { *this = PaceWindow{}; }

  uint64_t presents() const { return presents_; }
  uint64_t gaps_over_field() const { return gaps_over_field_; }
  double longest_gap_ms() const { return longest_gap_ms_; }

 private:
  uint64_t presents_ = 0, first_ = 0, last_ = 0;
  double start_ms_ = 0, last_ms_ = 0, longest_gap_ms_ = 0;
  uint64_t gaps_over_field_ = 0;
  double submit_ms_ = 0, present_ms_ = 0;
  double pool_build_ms_ = 0, pool_wait_ms_ = 0;  // the pool's totals at the window's start
};

// QR_GFX_SCALE_AB=N: presents N.. at 1x, 2N.. back at the first scale seen, and so on.
class ScaleAb {
 public:
  explicit ScaleAb(int64_t period) : period_(period) {}
  // At present P with the presentation's current scale: true, with the scale to set, when it
  // changes now.
  bool Step(uint64_t present, int32_t current_scale, int32_t* wanted);

 private:
  int64_t period_;
  int32_t initial_ = -1;
};

// The census line of the sky after the opaque scene: "off" while QR_GFX_SKY_LAST is off, else
// the moved frames and the flush reasons when frames were examined (else empty).
std::string SkyCensusLine(bool on, const SkyStatistics& sky);

// Lists the live draws of the 28 rows for the interpolator, once: a list already filled stays.
void BuildInterpItems(const Bucket* rows, std::vector<orvo::orve::InterpItem>* items);

// After each present on the drawing thread.
void NotePresented();
// Seconds since the run's first present (0 before it).
double SecondsSinceFirstPresent();
// QR_PICTURE_LOG_MS in ms, -1 when unset.
double SlowPictureThreshold();

// The submit and present times of the last picture drawn (ms), which the pacing window adds up.
void NotePictureTimes(double submit_ms, double present_ms);

namespace testing {
// Puts the counter, the window and the switches read back as at start.
void ResetPresentCensus();
}  // namespace testing

}  // namespace qr::gfx
