/*
 * Gives other subsystems C-linkage access to the renderer front: each getter reads the shared
 * state afresh at the call and caches nothing, and the finishing call passes its time limit
 * straight to FinishPictures.
 */
#include "hle/gfx/present_phases.h"

#include <cstdio>

#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_slots.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/present_census.h"

extern "C" void qr_graphics_last_present_phases_ms(double* draw_submit, double* present, double* pump) {
  const qr::gfx::FrameFront& f = qr::gfx::Front();
  if (draw_submit) *draw_submit = f.phases_ms[0];
  if (present) *present = f.phases_ms[1];
  if (pump) *pump = f.phases_ms[2];
}

extern "C" uint64_t qr_graphics_last_frame_start_ns() { return qr::gfx::Front().frame_start_ns; }

extern "C" uint64_t qr_graphics_presents() { return qr::gfx::PresentCount(); }

extern "C" uint64_t qr_graphics_vblanks() { return qr::gfx::State().counters.vblanks; }

extern "C" void qr_graphics_present_census(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  // The text goes through "%s" so that a percent sign in it is copied, not taken as a format.
  std::snprintf(buffer, size, "%s", qr::gfx::PresentCensusLine().c_str());
}

extern "C" void qr_graphics_finish_pictures(int64_t milliseconds) {
  qr::gfx::State().FinishPictures(milliseconds);
}
