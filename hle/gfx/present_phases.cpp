#include "hle/gfx/present_phases.h"

#include "hle/gfx/frame_front.h"

extern "C" void qr_graphics_last_present_phases_ms(double* draw_submit, double* present, double* pump) {
  const qr::gfx::FrameFront& f = qr::gfx::Front();
  if (draw_submit) *draw_submit = f.phases_ms[0];
  if (present) *present = f.phases_ms[1];
  if (pump) *pump = f.phases_ms[2];
}
