// The renderer front's counters for other subsystems: the last present's timing (the clock's
// slow-tick line reads it), the pictures presented, the vertical blanks so far, the
// presentation census text and the wait for the pictures still queued at exit.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Stores the last present's three phase times in ms (hand-over wait or drawing, hand-over or the
// present call, window pump); each pointer may be null. All three are 0 until a present.
void qr_graphics_last_present_phases_ms(double* draw_submit, double* present, double* pump);
// The host's monotonic clock (orvo::host::MonotonicNowNs) at the game's last frame start, where its
// drawing of a picture begins; 0 before the first.
uint64_t qr_graphics_last_frame_start_ns();
// Pictures presented so far (any thread).
uint64_t qr_graphics_presents();
// Vertical blanks so far (game thread).
uint64_t qr_graphics_vblanks();
// Writes the presentation census text ("present=...") into `buffer`, cut to `size` with its
// terminator; nothing for a null buffer or a size of 0.
void qr_graphics_present_census(char* buffer, size_t size);
// Waits, at most `milliseconds`, until the render thread has drawn the pictures and run the jobs
// queued for it (the end of a harness run, so that its last pictures are written).
void qr_graphics_finish_pictures(int64_t milliseconds);
}
