// The draw device's life: creation with a window, a GL context and the back end; the frame target
// at the supersample factor with its frame copy; the event pump with window mode and scale;
// thread binding; frame resizing; the start of each frame; the simple queries; destruction.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/base/nearest_rounding.h"
#include "engine/base/notice.h"
#include "engine/gl/gl_device.h"
#include "engine/gl/orve_draw_device.h"
#include "engine/render/null_backend.h"

namespace orvo::orve {

using render::SurfaceDesc;
using render::SurfaceId;

namespace {

constexpr int32_t kMaxFrameSide = 4096;
// Limits a side after supersampling: a 4096 frame fits at factor 2 (8192) but not at 3 (12288).
constexpr int32_t kMaxTargetSide = 8192;

// Also cleans up devices that are only partly built, since the creation paths call it when a step
// fails. That is why the back end is tested and zero surface ids are skipped.
void FreeDevice(orve_draw* d) {
  if (d == nullptr) return;
  if (d->backend) {
    for (auto& [handle, t] : d->textures) d->backend->DestroySurface(t.surface);
    for (auto& [handle, m] : d->movies)
      for (SurfaceId s : m.surfaces) d->backend->DestroySurface(s);
    for (SurfaceId s : {d->copy_surface, d->colour, d->depth, d->pass_colour, d->pass_depth})
      if (s) d->backend->DestroySurface(s);
  }
  // The order matters: the back end may still need the GL context to release its objects, and the
  // context was made on the window.
  d->backend.reset();
  d->context.reset();
  d->window.reset();
  delete d;
}

// The device after its window (or none) and back end exist: items 5 to 8 of creation.
orve_draw* FinishCreate(orve_draw* d, const orve_draw_config& config) {
  d->device_name = d->backend->DeviceName();
  const bool z24 = config.depth_bits == 24;
  notice::Printf("[orve_draw] depth: GS Z%s -> window depth z / 2^%s\n",
                 z24 ? "24" : "32", z24 ? "24 (every Z unit kept)" : "32");
  // With no visible window, the frame size stands in for the window size.
  if (d->headless || !d->window)
    d->backend->SetWindowSize(d->frame_width, d->frame_height);
  else
    d->backend->SetWindowSize(d->window->width(), d->window->height());
  // This function owns the device from its call on: a failure frees it here, so callers just pass
  // the null along.
  if (!MakeFrameTarget(*d, d->frame_width, d->frame_height)) {
    FreeDevice(d);
    return nullptr;
  }
  if (!d->headless && d->window && d->window->sdl()) {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(d->window->sdl(), &w, &h);
    d->drawable_width = w, d->drawable_height = h;
  }
  return d;
}

orve_draw* NewDevice(const orve_draw_config& config) {
  auto* d = new orve_draw;
  d->frame_width = config.frame_width;
  d->frame_height = config.frame_height;
  // Creation starts at factor 1; a requested supersample factor is taken up by
  // orve_draw_begin_frame.
  d->factor = 1;
  d->headless = config.headless != 0;
  d->stencil_diagnostics = config.stencil_diagnostics != 0;
  d->dither_matrix = kDefaultDitherMatrix;
  return d;
}

void ReadDrawable(orve_draw& d) {
  if (d.headless || !d.window || !d.window->sdl()) return;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(d.window->sdl(), &w, &h);
  // A zero size is not stored, so the last usable drawable size stays in force.
  if (w >= 1 && h >= 1) d.drawable_width = w, d.drawable_height = h;
}

}  // namespace

std::unique_ptr<render::Backend> CreateDrawBackend(platform::Window& window,
                                                   platform::GlContext& context, bool z24) {
  if (!context.Create(window)) return nullptr;
  // GlDevice issues GL calls on the current context, so this has to succeed before its Init.
  if (!context.MakeCurrent(window)) return nullptr;
  // Interval 0 makes a swap return without waiting for the display's refresh.
  context.SetSwapInterval(0);
  auto device = std::make_unique<render::GlDevice>(render::GlDeviceSettings{1, uint8_t(z24)});
  // The lambda keeps this plain pointer, so the window must outlive the back end. FreeDevice
  // releases them in that order.
  platform::Window* w = &window;
  if (!device->Init([w] { w->Swap(); })) return nullptr;
  return device;
}

orve_draw* CreateDrawDeviceOn(const orve_draw_config& config,
                              std::unique_ptr<render::Backend> backend) {
  if (config.frame_width < 1 || config.frame_height < 1 || !backend) return nullptr;
  orve_draw* d = NewDevice(config);
  // Set whatever the config says, because this path has neither a window nor a context.
  d->headless = true;
  d->backend = std::move(backend);
  return FinishCreate(d, config);
}

// 0.0 means no fixed shape, so a caller must check for it before using the ratio. Unlisted values
// give the frame's own shape, with the height held to at least 1 to avoid dividing by zero.
double AspectOf(int32_t aspect, int32_t frame_width, int32_t frame_height) {
  switch (aspect) {
    case 1: return 4.0 / 3.0;
    case 2: return 16.0 / 9.0;
    case 3: return 1.6;
    case 4: return 7.0 / 3.0;
    case 5: return 0.0;
    case 6: return 32.0 / 9.0;
    default: return double(frame_width) / double(std::max(frame_height, 1));
  }
}

void WindowScaleSize(int32_t scale, int32_t aspect, int32_t frame_width, int32_t frame_height,
                     int32_t* width, int32_t* height) {
  // An aspect without a fixed shape falls back to the frame's own ratio.
  const double a = (aspect == 5 || AspectOf(aspect, frame_width, frame_height) == 0.0)
                       ? double(frame_width) / double(std::max(frame_height, 1))
                       : AspectOf(aspect, frame_width, frame_height);
  // The height sets the size and the width follows, rounded to nearest. A 640x448 frame at scale 2
  // and aspect 2 is 896 high and 896 * 16 / 9 = 1592.9, so 1593 wide. Scales above 8 count as 8.
  const int32_t h = frame_height * std::min(scale, 8);
  *height = h;
  *width = int32_t(std::floor(double(h) * a + 0.5));
}

bool MakeFrameTarget(orve_draw& d, int32_t width, int32_t height) {
  // The limits are checked before anything is destroyed, so a refused size leaves the present
  // surfaces in place. Bounding the sides first also keeps the products below small, at most 4096
  // * 4.
  if (width < 1 || width > kMaxFrameSide || height < 1 || height > kMaxFrameSide) return false;
  const int32_t f = std::clamp(d.factor, 1, 4);
  if (width * f > kMaxTargetSide || height * f > kMaxTargetSide) return false;
  render::Backend& b = *d.backend;
  if (d.colour) b.DestroySurface(d.colour);
  if (d.depth) b.DestroySurface(d.depth);
  SurfaceDesc desc;
  // One description serves three surfaces: size and scale carry over, and just the format and the
  // renderable flag change in between.
  desc.width = uint32_t(width * f), desc.height = uint32_t(height * f);
  desc.scale = uint8_t(f);
  desc.format = render::kSurfaceRgba8, desc.renderable = 1;
  d.colour = b.CreateSurface(desc);
  desc.format = render::kSurfaceDepth24S8, desc.renderable = 0;
  d.depth = b.CreateSurface(desc);
  if (d.copy_surface) b.DestroySurface(d.copy_surface);
  desc.format = render::kSurfaceRgba8, desc.renderable = 0;
  d.copy_surface = b.CreateSurface(desc);
  d.copy_width = int32_t(desc.width), d.copy_height = int32_t(desc.height);
  if (d.copy_surface) {
    // Fills the copy with zeros at four bytes a pixel, so that sampling it before the first frame
    // copy reads defined contents.
    const std::vector<uint8_t> zeros(size_t(desc.width) * desc.height * 4, 0);
    b.Upload(d.copy_surface, render::Rect{0, 0, d.copy_width, d.copy_height}, zeros.data(),
             size_t(desc.width) * 4);
  }
  d.copied = false;
  d.copy_state = render::ResetCdCopyState();
  d.frame_width = width, d.frame_height = height, d.factor = f;
  // Reports changes of the factor; a resize at the same factor prints nothing.
  if (f != d.logged_factor) {
    notice::Printf("[orve_draw] frame target %ux%u (the frame %dx%d at %dx)\n",
                   unsigned(width * f), unsigned(height * f), width, height, f);
    d.logged_factor = f;
  }
  // The copy surface is not part of this test: a device without one still counts as made.
  if (d.colour == 0 || d.depth == 0) return false;
  // Red sits in the low byte and alpha in the high one, so this is black with alpha 0x80. The 3
  // joins bit 1 for colour with bit 2 for depth.
  b.Clear(d.colour, d.depth, 0x80000000u, 0.0f, 3);
  return true;
}

void NoteFill(orve_draw& d, int32_t phase, double pixels) {
  if (d.gpu_timers_on && d.backend) d.backend->NoteGpuFill(phase, pixels, 1);
}

void MarkPhase(orve_draw& d, int32_t phase) {
  if (d.gpu_timers_on && d.backend) d.backend->MarkGpuPhase(phase);
}

// Hands GPU time back to the host's phase after internal work was marked as another. A negative
// gpu_phase means there is none to restore.
void RestorePhase(orve_draw& d) {
  if (d.gpu_timers_on && d.gpu_phase >= 0 && d.backend) d.backend->MarkGpuPhase(d.gpu_phase);
}

}  // namespace orvo::orve

using namespace orvo::orve;
using namespace orvo;

orve_draw* orve_draw_create(const orve_draw_config* config) {
  if (config == nullptr || config->frame_width < 1 || config->frame_height < 1) return nullptr;
  if (config->null_device != 0)
    return CreateDrawDeviceOn(*config, std::make_unique<render::NullBackend>());
  // The context is made under the host's rounding whatever the calling thread's (the game thread
  // rounds toward zero): a software rasteriser's threads start with the mode of the thread that
  // makes them, and its programs' GS-exact integer arithmetic (the texture function, the forced
  // alpha bit that protects shadow casters) needs round-to-nearest.
  const NearestRounding nearest;
  // The rounding object above lives until the function returns, so it covers the window, the
  // context, the back end and the frame target.
  orve_draw* d = NewDevice(*config);
  d->window = std::make_unique<orvo::platform::Window>();
  d->context = std::make_unique<orvo::platform::GlContext>();
  // A window side below 1 takes the frame's size; each side is decided on its own.
  const int32_t ww = config->window_width < 1 ? config->frame_width : config->window_width;
  const int32_t wh = config->window_height < 1 ? config->frame_height : config->window_height;
  if (!d->window->Create(d->headless, ww, wh, config->title ? config->title : "orve_draw")) {
    FreeDevice(d);
    return nullptr;
  }
  d->backend = CreateDrawBackend(*d->window, *d->context, config->depth_bits == 24);
  if (!d->backend) {
    FreeDevice(d);
    return nullptr;
  }
  return FinishCreate(d, *config);
}

void orve_draw_destroy(orve_draw* device) { FreeDevice(device); }

int32_t orve_draw_pump(orve_draw* device) {
  if (device == nullptr) return 0;
  orve_draw& d = *device;
  SDL_Window* win = d.window ? d.window->sdl() : nullptr;
  if (!d.headless && win != nullptr) {
    int32_t mode = 0, scale = 0, aspect = 0;
    {
      // Holds the lock just long enough to copy the request, so a thread changing the settings
      // does not wait for the window calls below.
      std::lock_guard<std::mutex> lock(d.mutex);
      mode = d.requested.window_mode, scale = d.requested.window_scale;
      aspect = d.requested.aspect;
    }
    // Unknown modes are treated as windowed.
    if (mode < 0 || mode > 2) mode = 0;
    if (mode != d.applied_window_mode) {
      // Fullscreen and borderless both use the desktop-sized mode and differ in the border flag
      // alone, which mode 2 turns off.
      const Uint32 flag = (mode == 1 || mode == 2) ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
      if (SDL_SetWindowFullscreen(win, flag) == 0)
        SDL_SetWindowBordered(win, mode != 2 ? SDL_TRUE : SDL_FALSE);
      // Recorded even if SDL refuses the change, so a failing mode is not tried again at each
      // pump.
      d.applied_window_mode = mode;
      ReadDrawable(d);
      int pw = 0, ph = 0;
      SDL_GetWindowSize(win, &pw, &ph);
      notice::Printf("[orve_draw] window %s: drawable %dx%d pixels (window %dx%d points)\n",
                     mode == 1 ? "fullscreen" : mode == 2 ? "borderless" : "windowed",
                     d.drawable_width, d.drawable_height, pw, ph);
    }
    // Scale 0 leaves the window's size alone. This follows the mode change because resizing
    // depends on the mode now applied being windowed.
    if (scale > 0 && scale != d.applied_window_scale) {
      d.applied_window_scale = scale;
      if (d.applied_window_mode == 0) {
        int32_t w = 0, h = 0;
        WindowScaleSize(scale, aspect, d.frame_width, d.frame_height, &w, &h);
        d.window->Resize(w, h);
        ReadDrawable(d);
      }
    }
  }
  int32_t result = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      result = 1;
      // The loop goes on after a quit or close, so the rest of the queue is still handled. These
      // two events skip the handler.
      continue;
    }
    // Read before the handler runs, so a handler that asks for the drawable size gets the new one.
    if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_RESIZED ||
                                      e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
      ReadDrawable(d);
    if (d.event_handler) d.event_handler(d.event_user, &e);
  }
  ReadDrawable(d);
  return result;
}

void orve_draw_set_event_handler(orve_draw* device, orve_draw_event_handler handler, void* user) {
  if (device == nullptr) return;
  device->event_handler = handler;
  device->event_user = handler ? user : nullptr;
}

int32_t orve_draw_bind_thread(orve_draw* device, int32_t bind) {
  if (device == nullptr) return 0;
  // A device without a window has no context to move: any thread may drive it.
  if (!device->window && !device->context && device->backend) return 1;
  if (!device->context || device->context->handle() == nullptr || !device->window) return 0;
  // Binding reports failure as 0, for instance when the context is still current on another
  // thread.
  if (bind) return device->context->MakeCurrent(*device->window) ? 1 : 0;
  const bool released = SDL_GL_MakeCurrent(device->window->sdl(), nullptr) == 0;
  // SDL keeps the current context in storage of the thread's own, which it frees only for
  // threads it started: a render thread's would be lost when it ends. SDL makes it again on use.
  SDL_TLSCleanup();
  return released ? 1 : 0;
}

int32_t orve_draw_resize_frame(orve_draw* device, int32_t width, int32_t height) {
  // A begun frame draws into the very surfaces that a resize would destroy.
  if (device == nullptr || device->frame_begun) return 0;
  if (width == device->frame_width && height == device->frame_height) return 1;
  const bool ok = MakeFrameTarget(*device, width, height);
  // Without a visible window the output size has to follow the frame; a real window keeps its own.
  if (ok && device->headless) device->backend->SetWindowSize(width, height);
  return ok ? 1 : 0;
}

void orve_draw_frame_size(const orve_draw* device, int32_t* width, int32_t* height) {
  if (width) *width = device ? device->frame_width : 0;
  if (height) *height = device ? device->frame_height : 0;
}

void orve_draw_target_size(const orve_draw* device, int32_t* width, int32_t* height,
                           int32_t* factor) {
  if (width) *width = device ? device->frame_width * device->factor : 0;
  if (height) *height = device ? device->frame_height * device->factor : 0;
  if (factor) *factor = device ? device->factor : 0;
}

void orve_draw_window_size(const orve_draw* device, int32_t* window_width, int32_t* window_height,
                           int32_t* drawable_width, int32_t* drawable_height) {
  const bool real = device != nullptr && !device->headless && device->window;
  if (window_width) *window_width = real ? device->window->width() : 0;
  if (window_height) *window_height = real ? device->window->height() : 0;
  if (drawable_width) *drawable_width = real ? device->drawable_width : 0;
  if (drawable_height) *drawable_height = real ? device->drawable_height : 0;
}

const char* orve_draw_renderer(const orve_draw* device) {
  return device ? device->device_name.c_str() : "";
}

void orve_draw_counts(const orve_draw* device, uint64_t out[4]) {
  if (out == nullptr) return;
  out[0] = device ? device->draws_issued : 0;
  out[1] = device ? device->draws_refused : 0;
  out[2] = device ? device->triangles : 0;
  out[3] = device ? device->textures_alive : 0;
}

void orve_draw_begin_frame(orve_draw* device, const orve_draw_clear* clear) {
  if (device == nullptr || !device->backend) return;
  orve_draw& d = *device;
  render::Backend& b = *d.backend;
  // A pass left open is closed before the per-frame state below is reset.
  if (d.pass_open) ClosePass(d);
  d.mesh_repeatable = false;
  // frame_begun still being set means the earlier frame's draw run may be open; it ends before a
  // new one starts.
  if (d.frame_begun) b.EndDrawRun();
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    const int32_t f = std::clamp(d.requested.supersample, 1, 4);
    // A factor whose target the limits refuse is not taken: the old factor and surfaces stay,
    // so the factor, the size queries and the surfaces agree.
    if (f != d.factor && d.frame_width * f <= kMaxTargetSide &&
        d.frame_height * f <= kMaxTargetSide) {
      // MakeFrameTarget takes the factor from the device, so it must be set first, which is why
      // the limits are tested beforehand. A frame 3000 wide is refused at factor 3 (9000) and
      // accepted at 2 (6000).
      d.factor = f;
      MakeFrameTarget(d, d.frame_width, d.frame_height);
    }
    d.applied_filter = d.requested.texture_filter;
  }
  b.BeginFrame();
  d.copied = false;
  d.casters_early = false;
  d.frame_begun = true;
  d.region_given = d.region_active = false;
  // Depth is kept if copies are announced for this frame, or if the last frame made a copy without
  // announcing it. Both counters must be read before they are cleared below.
  const bool keep = d.copies_expected > 0 || (d.copies_made >= 1 && !d.keep_depth);
  // Stores whether copies were announced, not the value of keep. Storing keep would make a host
  // that copies without announcing lose the depth every second frame: kept once, the next test of
  // !keep_depth would fail.
  d.keep_depth = d.copies_expected > 0;
  b.KeepDepthAcrossCopies(d.colour, keep);
  d.copies_expected = d.copies_made = 0;
  d.triangles = 0;
  if (clear != nullptr && (clear->clear_colour || clear->clear_depth)) {
    // The phase is marked before the clear so that the clear's GPU time falls under it. The fill
    // is counted in target pixels: 640x448 at factor 2 is 1280 * 896 = 1146880.
    if (d.gpu_timers_on) {
      MarkPhase(d, kPhaseClear);
      NoteFill(d, kPhaseClear,
               double(d.frame_width * d.factor) * double(d.frame_height * d.factor));
    }
    // Packs the colour with red lowest and alpha full: red 255, green 128, blue 0 gives
    // 0xFF0080FF.
    const uint32_t rgba = 0xFF000000u + uint32_t(clear->blue) * 65536u +
                          uint32_t(clear->green) * 256u + clear->red;
    // Bit 1 selects colour and bit 2 depth, so a depth-only clear passes 2. The depth value is
    // 0.0, as in MakeFrameTarget.
    b.Clear(d.colour, d.depth, rgba, 0.0f, (clear->clear_colour ? 1u : 0u) |
                                                (clear->clear_depth ? 2u : 0u));
  }
  // Opened after the clear, so the frame's draws fall inside the run.
  b.BeginDrawRun();
}
