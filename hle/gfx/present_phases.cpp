#include "hle/gfx/present_phases.h"

// The renderer front records its present phases here when it lands; until then no present has
// happened and every phase is 0.
extern "C" void qr_graphics_last_present_phases_ms(double* draw_submit, double* present, double* pump) {
  if (draw_submit) *draw_submit = 0;
  if (present) *present = 0;
  if (pump) *pump = 0;
}
