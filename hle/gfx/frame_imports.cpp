/*
 * Turns the game's graphics calls into work on the frame front and the live rows. Starting the
 * renderer settles the size and makes or resizes the device; a frame start is then latched and its
 * clear recorded, and a present hands the frame over. Bad record contents are counted as refused,
 * and calls with nothing to do on the host only log.
 */
#include "hle/gfx/frame_imports.h"

#include <cstring>

#include "engine/gl/orve_draw.h"
#include "engine/platform/host.h"
#include "game/guest_map.h"
#include "hle/display/display.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/frame_present.h"
#include "hle/module/guest_memory.h"

namespace qr {

namespace {

void Log(const char* line) { gfx::Once(gfx::FrontSwitches().log, line); }

void PutU32(uint32_t address, uint32_t value) {
  if (uint8_t* p = GuestRange(address, 4)) std::memcpy(p, &value, 4);
}

}  // namespace

void orve_graphics_reset_devices() { Log("ResetDevices: no hardware to reset"); }
void orve_graphics_reset_path() { Log("ResetPath: no GIF path"); }
void orve_graphics_wait_idle() { Log("WaitIdle: draws are synchronous"); }
void orve_graphics_finish_renderer_start() { Log("FinishRendererStart"); }
void orve_graphics_wait_sent() { Log("WaitSent: draws are synchronous"); }
void orve_graphics_finish_frame() { Log("FinishFrame"); }
void orve_graphics_finish_scene(u32) {
  Log("FinishScene: screen effects are not drawn yet; 2D draws are already in their buckets");
}
void orve_graphics_use_helper_programs(u32, u32) {
  Log("UseHelperPrograms: VU0 microcode sets have no meaning here (Platform::Math is native)");
}

void orve_graphics_wait_v_sync() {
  // The result is ignored: the vertical blank runs even when no device could be made.
  gfx::EnsureDevice();
  gfx::VBlank();
}

u32 orve_graphics_is_pal_display() { return gfx::Front().pal ? 1 : 0; }

void orve_graphics_start_renderer(u32 height, u32 pal) {
  gfx::FrameFront& f = gfx::Front();
  // The size must be settled before EnsureDevice, which builds the window and frame sizes from it.
  gfx::StartRendererSize(height, pal != 0, &f.renderer_width, &f.renderer_height);
  f.pal = pal != 0;
  PutU32(guest::kHorizontalResolution, uint32_t(f.renderer_width));
  PutU32(guest::kVerticalResolution, uint32_t(f.renderer_height));
  orve_draw* device = gfx::State().device;
  if (device == nullptr) {
    gfx::EnsureDevice();
  } else {
    // Copied by value, so the posted call does not read the front, which belongs to the game
    // thread.
    const int32_t w = f.renderer_width, h = f.renderer_height;
    gfx::OnRender([device, w, h] { orve_draw_resize_frame(device, w, h); });
  }
}

void orve_graphics_move_display(u32 offset) {
  const uint8_t* p = GuestRange(offset, 8);
  if (p == nullptr) return;
  float xy[2];
  std::memcpy(xy, p, 8);
  display::MoveDisplay(xy[0], xy[1]);
}

void orve_graphics_set_up_render_target(u32 record) {
  uint8_t* r = GuestRange(record, gfx::kRenderTargetBytes);
  if (r != nullptr && !gfx::CompleteRenderTarget(r)) ++gfx::State().counters.refused.render_targets;
}

void orve_graphics_start_frame(u32 start) {
  const uint8_t* p = GuestRange(start, gfx::kFrameStartBytes);
  if (p == nullptr) return;
  gfx::FrameFront& f = gfx::Front();
  gfx::Gfx& state = gfx::State();
  // On refusal the earlier latched start and its flag stay in force, so the frame size does not
  // change.
  if (!gfx::ReadFrameStart(p, &f.latched)) {
    ++state.counters.refused.frame_starts;
    return;
  }
  f.has_latched = true;
  state.frame_latched.store(true, std::memory_order_release);
  f.frame_start_ns = orvo::host::MonotonicNowNs();
  ++state.counters.frames_started;
  // A failed device does not stop the recording below, and the clear still counts.
  gfx::EnsureDevice();
  if (gfx::RecordClearQuad(state.rows, f.latched, f.renderer_width, f.renderer_height)) {
    ++state.counters.clears;
  }
}

void orve_graphics_present(u32 show) { gfx::PresentFrame(show != 0); }
// The argument is ignored; this path shows the frame every time.
void orve_graphics_present_from_interrupt(u32) { gfx::PresentFrame(true); }

// A clear quad already recorded by the frame start is dropped along with the other rows.
void orve_gfx2_frame_reset(u32) { gfx::State().rows.Clear(); }

}  // namespace qr
