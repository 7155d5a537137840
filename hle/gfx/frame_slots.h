// The five frame slots between the game thread and the render thread: the hand-over of the live
// rows at a present, and the render thread's two steps over the slots (the frame step that takes
// the oldest ready slot and frees the one two frames back, and the paced present above 60
// pictures a second that shows the newest picture again or one interpolated between the two
// newest). The slots and their queues live in the front's state object (gfx.h) under its frame
// mutex; a slot belongs to the render thread from its hand-over until it is pushed back onto the
// free stack.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "hle/gfx/frame_present.h"
#include "hle/gfx/presenter.h"

namespace qr::gfx {

// The game thread's hand-over (the render thread runs): waits for a free slot (counted and timed;
// back-pressure to the tick lock when the plan spans 2 fields or more), exchanges the rows and
// the deferred builds, fills the slot and queues it.
void HandOver(bool send, uint32_t plan, uint64_t boundary);

// Sets the pictures handed over so far (the graphics savestate's restore; game thread).
void SetHandedOver(uint64_t pictures);

// The render thread's steps, entered and left with the frame mutex held.
void FrameStep(std::unique_lock<std::mutex>& lock);
void PacedPresent(std::unique_lock<std::mutex>& lock);
// Gives the render loop its steps over the slots (before the thread starts).
void InstallRenderSteps();

// The presenter's figures for the census (render thread).
struct PresenterFigures {
  LatencyWindow latency;
  uint64_t repeats = 0;
  uint64_t interpolated = 0, interpolation_failures = 0;
  double interpolate_ms = 0, submit_ms = 0, present_ms = 0;
  double lag_total_ms = 0, lag_max_ms = 0;
  uint64_t lag_count = 0;
  uint64_t noted_picture = 0;
  uint64_t scene_bytes = 0;
};
PresenterFigures& Presenter();

// The presentation census text ("present=..."), as the exit summary prints it.
std::string PresentCensusLine();

namespace testing {
// Empties the slots and the slot queues (free stack 0..4) and forgets the presenter's figures and
// the rate in force.
void ResetFrameSlots();
}  // namespace testing

}  // namespace qr::gfx
