// The renderer front's timing of the last present, read by the clock's slow-tick line.
#pragma once

extern "C" {
// Stores the last present's three phase times in ms (draw submit, present, pump); each pointer may
// be null. All three are 0 until the renderer front records a present.
void qr_graphics_last_present_phases_ms(double* draw_submit, double* present, double* pump);
}
