// The host bodies of the game's frame-level graphics imports: starting the renderer, the game's
// render targets and frame starts, the presents and the vertical blank, and the imports that
// only log their line (QR_GFX_LOG). Guest records outside guest memory are ignored. Game thread.
#pragma once

#include "game/platform/types.h"

namespace qr {
using namespace qr::scalar;

void orve_graphics_reset_devices();
void orve_graphics_reset_path();
void orve_graphics_wait_v_sync();
u32 orve_graphics_is_pal_display();
void orve_graphics_wait_idle();
// Height 1..1024, else 512 (PAL) or 448; the size goes to the game's resolution words.
void orve_graphics_start_renderer(u32 height, u32 pal);
void orve_graphics_finish_renderer_start();
// Two floats: the display offset.
void orve_graphics_move_display(u32 offset);
// Completes the game's 112-byte render-target record.
void orve_graphics_set_up_render_target(u32 record);
// Hands the frame over; a non-zero argument shows it.
void orve_graphics_present(u32 show);
void orve_graphics_present_from_interrupt(u32 show);
void orve_graphics_wait_sent();
void orve_graphics_finish_frame();
void orve_graphics_finish_scene(u32 effects);
// Latches the 32-byte frame start and records its clear.
void orve_graphics_start_frame(u32 start);
void orve_graphics_use_helper_programs(u32 first, u32 second);
// Empties the live rows.
void orve_gfx2_frame_reset(u32 unused);

}  // namespace qr
