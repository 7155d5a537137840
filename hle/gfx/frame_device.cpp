// Making the draw device on first need, and the frame-rate control.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <optional>
#include <string>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "hle/app/settings.h"
#include "hle/diag/harness.h"
#include "hle/diag/prof.h"
#include "hle/display/display.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/frame_slots.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/host_hooks.h"
#include "hle/input/input.h"

namespace qr::gfx {

namespace {

// The window's events that the device's pump takes reach the input system.
void ToInput(void*, const SDL_Event* event) {
  if (event != nullptr) input::HandleSdlEvent(*event);
}

// QR_GFX_DEVICE: "null" makes the device that draws nothing (no window, no GL: for runs that
// read no picture); unset or "gl" the GL device; another value is named and GL is used.
bool NullDeviceWanted() {
  const std::optional<std::string> name = orvo::env::Text("QR_GFX_DEVICE");
  if (!name || *name == "gl") return false;
  if (*name == "null") return true;
  orvo::notice::Printf("[qr.gfx] QR_GFX_DEVICE=%s: no such draw device; GL is used\n",
                       name->c_str());
  return false;
}

orve_draw_config DeviceConfig(const FrameFront& f, const Switches& s) {
  orve_draw_config c{};
  c.frame_width = f.renderer_width;
  c.frame_height = f.renderer_height;
  c.window_width = (8 * f.renderer_height + 1) / 3;
  c.window_height = 2 * f.renderer_height;
  c.headless = s.headless ? 1 : 0;
  c.title = "Quillrun";
  c.stencil_diagnostics = EnvFlag("ORVE_DRAW_STENCIL_DIAG") ? 1 : 0;
  c.depth_bits = EnvFlag("QR_GFX_DEPTH_Z32") ? 32 : 24;
  c.null_device = NullDeviceWanted() ? 1 : 0;
  return c;
}

// QR_GFX_MESH_TEXSWAP: its first character "0", "1" or "2", anything else 2.
int32_t MeshTextureSwap() {
  const char c = orvo::env::FirstChar("QR_GFX_MESH_TEXSWAP");
  return c == '0' || c == '1' ? c - '0' : 2;
}

std::string WindowText(orve_draw* device, bool headless) {
  const char* renderer = orve_draw_renderer(device);
  if (renderer != nullptr && std::string(renderer) == "null") return "no window";
  if (headless) return "headless";
  int32_t ww = 0, wh = 0, dw = 0, dh = 0;
  orve_draw_window_size(device, &ww, &wh, &dw, &dh);
  char text[96];
  if (dw != ww || dh != wh) {
    std::snprintf(text, sizeof text, "window %dx%d (drawable %dx%d pixels)", ww, wh, dw, dh);
  } else {
    std::snprintf(text, sizeof text, "window %dx%d", ww, wh);
  }
  return text;
}

void StartedLine(const FrameFront& f, orve_draw* device, const Switches& s, bool render_thread) {
  const int32_t scale = std::clamp(f.has_presentation ? f.presentation.supersample : 1, 1, 4);
  const char* renderer = orve_draw_renderer(device);
  orvo::notice::Printf(
      "[qr.gfx] renderer started: frame %dx%d (%s) at %dx = %dx%d, %s, %s, render thread %s\n",
      f.renderer_width, f.renderer_height, f.pal ? "PAL" : "NTSC", scale,
      f.renderer_width * scale, f.renderer_height * scale,
      renderer != nullptr && renderer[0] != '\0' ? renderer : "GPU not named",
      WindowText(device, s.headless).c_str(), render_thread ? "on" : "off");
}

// What a made device is set to before the first frame.
void SetUpDevice(const FrameFront& f, orve_draw* device, const Switches& s) {
  // From now on the device's pump at the vertical blank takes SDL's queue for the input too.
  orve_draw_set_event_handler(device, &ToInput, nullptr);
  input::SetPumpOwned(false);
  if (f.has_presentation) orve_draw_set_presentation(device, &f.presentation);
  display::Apply();
  orvo::notice::Printf("[qr.gfx] %s\n", display::Describe().c_str());
  if (s.gpu_timers > 0) orve_draw_set_gpu_timers(device, s.gpu_timers);
  if (prof::DrawBenchWanted()) prof::DrawBench(device);
  orve_draw_set_mesh_texture_swap(device, MeshTextureSwap());
  if (EagerTexturesOn()) InstallTextureResolver(device);
}

// The render thread, when wanted: the device's context is released from this thread first; when
// that fails the frames are drawn inline.
bool StartRenderThread(Gfx& gfx) {
  if (!gfx.render_wanted.load(std::memory_order_acquire)) return false;
  if (orve_draw_bind_thread(gfx.device, 0) == 0) return false;
  InstallRenderSteps();
  gfx.interpolation = InterpolationWanted();
  if (gfx.StartRenderThread(gfx.device)) return true;
  orve_draw_bind_thread(gfx.device, 1);
  return false;
}

// What the device is set to on the drawing thread once it is made.
void SetUpPresentation(orve_draw* device, const Switches& s) {
  if (qr_graphics_present_ct16() != 0) ApplyPresentCt16(device, true);
  if (!s.dump_dir.empty() || (harness::Armed() && s.harness_keys.empty())) {
    OnRender([device] { orve_draw_arm_capture(device, 1); });
  }
}

void ExitSummary() {
  StopRendering();
  Summary();
}

}  // namespace

// The builders read the model and mesh stores, which are destroyed at exit: they stop here, after
// the render thread that waits for them.
void StopRendering() {
  State().StopRenderThread();
  StopBuilds();
}

bool EnsureDevice() {
  FrameFront& f = Front();
  const Switches& s = FrontSwitches();
  Gfx& gfx = State();
  if (!f.summary_registered) {
    f.summary_registered = true;
    // The summary ends with the census whether or not a render thread draws the frames.
    gfx.steps.census_line = &PresentCensusLine;
    std::atexit(&ExitSummary);
  }
  if (gfx.device != nullptr) return true;
  if (gfx.device_failed) return false;
  const orve_draw_config config = DeviceConfig(f, s);
  Builds();
  gfx.device = orve_draw_create(&config);
  if (gfx.device == nullptr) {
    gfx.device_failed = true;
    orvo::notice::Printf(
        "[qr.gfx] orve_draw_create failed: no window / GL context; graphics calls are "
        "dropped\n");
    return false;
  }
  SetUpDevice(f, gfx.device, s);
  gfx.interpolation = InterpolationWanted();
  const bool render_thread = StartRenderThread(gfx);
  SetUpPresentation(gfx.device, s);
  ApplyVideoSettings(gfx.device, GetSettings().texture_filter, 1);
  StartedLine(f, gfx.device, s, render_thread);
  return true;
}

void SetFrameRate(int32_t index) {
  State().SetFrameRate(uint32_t(std::clamp(index, 0, 5)));
}

}  // namespace qr::gfx
