// Frame copies, the particle pass, presentation with its geometry, captures, read-back and PPM
// pictures, and the pass-throughs to the back end's options and GPU timers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/atomic_write.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw_device.h"

namespace orvo::orve {

using render::Rect;

// Adds the particle pass's colour to the frame and does nothing when no pass is open, so callers
// may call it freely before work that needs the finished frame. The fill is counted at the frame's
// scaled size: 640x448 at factor 2 counts 1280 * 896 pixels, though the pass itself is drawn at
// 640x448.
void ClosePass(orve_draw& d) {
  if (!d.pass_open) return;
  d.pass_open = false;
  NoteFill(d, kPhaseBlended,
           double(d.frame_width * d.factor) * double(d.frame_height * d.factor));
  d.backend->AddTarget(d.pass_colour, d.colour, d.depth);
  // The composite changes what the back end has set up, so the next mesh must not take the repeat
  // path.
  d.mesh_repeatable = false;
}

// Grows the box outward to whole frame pixels plus one pixel of margin, clamps it to the frame and
// scales it by the factor. At factor 2, x from 10.3 to 20.2 gives 9 * 2 = 18 and 22 * 2 = 44. A
// box wholly outside the frame comes out with right not greater than left, which the caller must
// test.
void CopyRegionEdges(const float box[4], int32_t fw, int32_t fh, int32_t f, int32_t cw,
                     int32_t ch, int32_t out[4]) {
  auto low = [f](float v, int32_t limit) {
    const int64_t g = int64_t(std::floor(double(v)));
    return g > 0 ? int32_t(std::min<int64_t>(g - 1, limit)) * f : 0;
  };
  auto high = [f](float v, int32_t limit, int32_t cap) {
    const int64_t c = int64_t(std::ceil(double(v)));
    const int32_t edge = c < -1 ? 0 : int32_t(std::min<int64_t>(c + 1, limit));
    // The scaled edge is also held to the copy surface's own size, so the rectangle never reaches
    // past its right or bottom side.
    return std::min(edge * f, cap);
  };
  out[0] = low(box[0], fw), out[1] = low(box[1], fh);
  out[2] = high(box[2], fw, cw), out[3] = high(box[3], fh, ch);
}

// With fit 1 the picture covers the drawable and may overhang it; otherwise it is fitted inside.
// For a 4:3 aspect on 1920x1080, the plain fit gives 1440x1080 at x 240, and fit 1 gives 1920x1440
// at y -180. Both sizes and the frame's must be at least 1, since they are divisors here.
OutputRect ScanoutGeometry(const orve_draw_presentation& p, int32_t dw, int32_t dh, int32_t fw,
                           int32_t fh) {
  double a = AspectOf(p.aspect, fw, fh);
  // Aspect 5 takes the drawable's own shape, so fits 0 and 1 both fill it exactly.
  if (p.aspect == 5) a = double(dw) / double(dh);
  const double r = double(dw) / double(dh);
  OutputRect o;
  auto by_width = [&] { o.width = dw, o.height = std::max(1, int32_t(double(dw) / a + 0.5)); };
  auto by_height = [&] { o.height = dh, o.width = std::max(1, int32_t(double(dh) * a + 0.5)); };
  if (p.fit == 1) {
    if (r > a) by_width(); else by_height();
  } else {
    if (r <= a) by_width(); else by_height();
    if (p.fit == 2) {
      // Fit 2 rounds the height down to a whole multiple of the frame height and derives the width
      // from the aspect. With 1080 rows and a 448-row frame, 1080 / 448 is 2, giving 896 rows and,
      // at 4:3, 1195 columns. The multiple is at least 1, so on a drawable smaller than the frame
      // the picture overhangs.
      o.height = std::max(1, o.height / fh) * fh;
      o.width = std::max(1, int32_t(double(o.height) * a + 0.5));
    }
  }
  // Offsets are in frame pixels and scale with the picture: 8 on a 640-wide frame shown 1440 wide
  // moves it by 18.
  const double ox = std::round(double(p.offset_x) * o.width / fw);
  const double oy = std::round(double(p.offset_y) * o.height / fh);
  o.x = int32_t(ox) + (dw - o.width) / 2;
  o.y = int32_t(oy) + (dh - o.height) / 2;
  return o;
}

namespace {

// Ends the current frame by drawing the colour target into the output rectangle. Callers close the
// particle pass first, or its particles would be absent from the picture.
void Scanout(orve_draw& d, bool to_window) {
  render::Backend& b = *d.backend;
  // Presenting with nothing drawn still needs an open frame and draw run, since both are ended
  // below.
  if (!d.frame_begun) {
    b.BeginFrame();
    b.BeginDrawRun();
    d.frame_begun = true;
  }
  b.EndDrawRun();
  orve_draw_presentation req;
  {
    std::lock_guard<std::mutex> lock(d.mutex);
    // Copied once under the lock, so a change made by another thread during the scanout waits for
    // the next one and cannot mix two settings.
    req = d.requested;
  }
  // The swap interval is set only when vsync changes and a context exists, and before applied is
  // overwritten, because applied holds the old value to compare with.
  if (req.vsync != d.applied.vsync && d.context && d.context->handle())
    d.context->SetSwapInterval(req.vsync ? 1 : 0);
  // The texture filter is not taken over here, so applied keeps its previous one.
  const int32_t filter = d.applied.texture_filter;
  d.applied = req;
  d.applied.texture_filter = filter;
  const int32_t f = d.factor;
  // Without a window, or with a drawable side below 1, the frame's own size stands in for both
  // sides. This also keeps the divisions in ScanoutGeometry away from zero.
  int32_t dw = d.frame_width, dh = d.frame_height;
  if (!d.headless && d.drawable_width >= 1) {
    dw = d.drawable_width;
    dh = d.drawable_height >= 1 ? d.drawable_height : d.frame_height;
    if (d.drawable_height < 1) dw = d.frame_width;
  }
  if (dw < 1 || dh < 1) dw = d.frame_width, dh = d.frame_height;
  const OutputRect o = ScanoutGeometry(req, dw, dh, d.frame_width, d.frame_height);
  d.output_rect[0] = o.x, d.output_rect[1] = o.y;
  d.output_rect[2] = o.width, d.output_rect[3] = o.height;
  render::ScanoutDesc sd;
  sd.source = d.colour;
  sd.crop_x = 0, sd.crop_y = 0;
  // The crop is in target pixels, hence the factor, while the viewport is in drawable pixels.
  sd.crop_width = d.frame_width * f, sd.crop_height = d.frame_height * f;
  sd.viewport_x = o.x, sd.viewport_y = o.y;
  sd.viewport_width = o.width, sd.viewport_height = o.height;
  sd.flip = 1;
  sd.filter = req.nearest ? 1 : 2;
  sd.dither = d.ct16;
  sd.dither_matrix = d.dither_matrix;
  sd.to_window = to_window;
  b.SetWindowSize(dw, dh);
  NoteFill(d, kPhasePresent, double(o.width) * double(o.height));
  std::string error;
  b.Present(sd, &error);  // the request is valid by construction; a refusal shows nothing
  b.EndFrame();
  // The next draw or copy finds no open frame and begins one.
  d.frame_begun = false;
}

// Writes a binary PPM of RGBA rows (top row first) through a temporary file renamed into place.
int32_t WritePpm(const char* path, const uint8_t* rgba, int32_t w, int32_t h) {
  std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  const size_t header = bytes.size();
  // Three bytes per pixel follow the header, as alpha is dropped. A 2x2 picture has an 11-byte
  // header and 12 bytes of colour.
  bytes.resize(header + size_t(w) * size_t(h) * 3);
  for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
    std::memcpy(&bytes[header + 3 * i], rgba + 4 * i, 3);
  orvo::file::WriteFault fault;
  // A fault at the folder sync step still counts as written; a fault at another step returns 0.
  return orvo::file::WriteReplacing(path, bytes, &fault) ||
         fault.step == orvo::file::WriteStep::kFolderSync;
}

}  // namespace

}  // namespace orvo::orve

using namespace orvo::orve;
using namespace orvo;

int32_t orve_draw_copy_frame(orve_draw* device) {
  if (device == nullptr || !device->backend || device->copy_surface == 0) return 0;
  orve_draw& d = *device;
  // The pass is closed first so that its particles are part of the copy.
  ClosePass(d);
  d.mesh_repeatable = false;
  if (!d.frame_begun) orve_draw_begin_frame(device, nullptr);
  ++d.copies_made;
  MarkPhase(d, kPhaseCopies);
  NoteFill(d, kPhaseCopies, double(d.copy_width) * d.copy_height);
  const Rect r{0, 0, d.copy_width, d.copy_height};
  d.backend->CopyRect(d.colour, r, d.copy_surface, r, 0);
  RestorePhase(d);
  // From here on orve_draw_copy_frame_region may update just a part of the surface.
  d.copied = true;
  return 1;
}

int32_t orve_draw_copy_frame_region(orve_draw* device, const float* box) {
  if (device == nullptr || !device->backend || device->copy_surface == 0) return 0;
  orve_draw& d = *device;
  // A partial copy makes sense only over an earlier full one, since the rest of the surface keeps
  // its old content. Without one, or with a missing or inverted box, the whole frame is copied.
  if (box == nullptr || !d.copied || box[2] < box[0] || box[3] < box[1])
    return orve_draw_copy_frame(device);
  ClosePass(d);
  d.mesh_repeatable = false;
  if (!d.frame_begun) orve_draw_begin_frame(device, nullptr);
  int32_t e[4];
  CopyRegionEdges(box, d.frame_width, d.frame_height, std::clamp(d.factor, 1, 4), d.copy_width,
                  d.copy_height, e);
  // Counted even when the box falls outside the frame and nothing is copied.
  ++d.copies_made;
  if (e[2] > e[0] && e[3] > e[1]) {
    MarkPhase(d, kPhaseCopies);
    NoteFill(d, kPhaseCopies, double(e[2] - e[0]) * double(e[3] - e[1]));
    const Rect r{e[0], e[1], e[2] - e[0], e[3] - e[1]};
    d.backend->CopyRect(d.colour, r, d.copy_surface, r, 0);
    RestorePhase(d);
  }
  return 1;
}

void orve_draw_expect_frame_copies(orve_draw* device, int32_t n) {
  if (device) device->copies_expected = std::max(n, 0);
}

// Returns 1 when particles go to a separate target at frame size and 0 when they must draw into
// the frame. At factor 1 that target would be no smaller than the frame, so no pass is opened.
int32_t orve_draw_particle_pass_begin(orve_draw* device) {
  if (device == nullptr || !device->backend) return 0;
  orve_draw& d = *device;
  if (d.pass_open) return 1;
  if (!d.frame_begun) orve_draw_begin_frame(device, nullptr);
  if (d.factor <= 1 || d.colour == 0 || d.depth == 0 || d.frame_width < 1 || d.frame_height < 1 ||
      d.pass_failed)
    return 0;
  render::Backend& b = *d.backend;
  // The targets are kept between passes and remade only when the frame size changes.
  if (!(d.pass_colour && d.pass_depth && d.pass_width == d.frame_width &&
        d.pass_height == d.frame_height)) {
    if (d.pass_colour) b.DestroySurface(d.pass_colour);
    if (d.pass_depth) b.DestroySurface(d.pass_depth);
    render::SurfaceDesc desc;
    desc.width = uint32_t(d.frame_width), desc.height = uint32_t(d.frame_height), desc.scale = 1;
    desc.format = render::kSurfaceRgba8, desc.renderable = 1;
    d.pass_colour = b.CreateSurface(desc);
    desc.format = render::kSurfaceDepth24S8, desc.renderable = 0;
    d.pass_depth = b.CreateSurface(desc);
    d.pass_width = d.frame_width, d.pass_height = d.frame_height;
    if (d.pass_colour == 0 || d.pass_depth == 0) {
      notice::Printf(
          "[orve_draw] the particle pass's %dx%d target could not be made: the particles draw "
          "into the frame\n",
          d.frame_width, d.frame_height);
      // One of the two may have been made, so it is released. pass_failed then stops later calls
      // from trying, and printing the notice, again.
      if (d.pass_colour) b.DestroySurface(d.pass_colour);
      if (d.pass_depth) b.DestroySurface(d.pass_depth);
      d.pass_colour = d.pass_depth = 0;
      d.pass_failed = true;
      return 0;
    }
  }
  d.mesh_repeatable = false;
  NoteFill(d, kPhaseBlended, double(d.frame_width) * d.frame_height);
  // The pass gets its depth from the frame before any particle is drawn. On failure the targets
  // stay and pass_failed is not set, so the next call tries again.
  if (!b.DepthDown(d.colour, d.depth, d.pass_colour, d.pass_depth)) return 0;
  b.Clear(d.pass_colour, 0, 0, 0.0f, 1);
  d.pass_copy_state = render::ResetCdCopyState();
  d.pass_open = true;
  ++d.passes_opened;
  return 1;
}

void orve_draw_particle_pass_end(orve_draw* device) {
  if (device == nullptr || !device->pass_open) return;
  ClosePass(*device);
}

void orve_draw_particle_pass_census(orve_draw* device, uint64_t* opened, uint64_t* draws) {
  if (opened) *opened = device ? device->passes_opened : 0;
  if (draws) *draws = device ? device->pass_draws : 0;
  // Reading resets both counters, even when an output pointer is null, so each call reports the
  // time since the last one.
  if (device) device->passes_opened = device->pass_draws = 0;
}

orve_draw* orve_draw_present(orve_draw* device) {
  if (device == nullptr || !device->backend) return device;
  ClosePass(*device);
  device->mesh_repeatable = false;
  Scanout(*device, true);
  ++device->frames_presented;
  return device;
}

// Runs the same scanout as orve_draw_present but not to the window, and leaves frames_presented
// alone. It ends the frame too, so later draws belong to a new one.
void orve_draw_capture_frame(orve_draw* device) {
  if (device == nullptr || !device->backend) return;
  ClosePass(*device);
  device->mesh_repeatable = false;
  Scanout(*device, false);
}

uint64_t orve_draw_frames_presented(const orve_draw* device) {
  return device ? device->frames_presented : 0;
}

// Only stores the request; Scanout picks it up at the next present or capture.
// orve_draw_get_presentation returns this request, which may not be in effect yet.
void orve_draw_set_presentation(orve_draw* device, const orve_draw_presentation* presentation) {
  if (device == nullptr || presentation == nullptr) return;
  std::lock_guard<std::mutex> lock(device->mutex);
  device->requested = *presentation;
  device->requested.supersample = std::clamp(presentation->supersample, 0, 4);
}

void orve_draw_get_presentation(orve_draw* device, orve_draw_presentation* out) {
  if (out == nullptr) return;
  if (device == nullptr) {
    *out = orve_draw_presentation{};
    return;
  }
  std::lock_guard<std::mutex> lock(device->mutex);
  *out = device->requested;
}

void orve_draw_last_output_rect(const orve_draw* device, int32_t* x, int32_t* y, int32_t* width,
                                int32_t* height) {
  int32_t* outs[4] = {x, y, width, height};
  for (int i = 0; i < 4; ++i)
    if (outs[i]) *outs[i] = device ? device->output_rect[i] : 0;
}

void orve_draw_set_present_ct16(orve_draw* device, int32_t on, uint64_t matrix) {
  if (device == nullptr) return;
  device->ct16 = on != 0;
  // A matrix of 0 selects the default one.
  device->dither_matrix = matrix ? matrix : kDefaultDitherMatrix;
}

int32_t orve_draw_present_ct16(const orve_draw* device) { return device && device->ct16; }

void orve_draw_arm_capture(orve_draw* device, int32_t on) {
  if (device == nullptr || !device->backend) return;
  device->capture_armed = on != 0;
  device->backend->ArmPresentCapture(on != 0);
}

// Reports the picture size even when the destination is null or too small, though it then returns
// 0, so a first call can ask for the size. A 640x480 picture needs 1228800 bytes. When the read
// itself fails, both sizes are set to 0.
int32_t orve_draw_read_presented(orve_draw* device, void* destination, uint64_t size,
                                 int32_t* width, int32_t* height) {
  if (device == nullptr || !device->backend) return 0;
  std::vector<uint8_t> bytes;
  int32_t w = 0, h = 0;
  if (!device->backend->ReadPresented(&bytes, &w, &h) || w < 1 || h < 1 ||
      bytes.size() < size_t(w) * size_t(h) * 4) {
    if (width) *width = 0;
    if (height) *height = 0;
    return 0;
  }
  if (width) *width = w;
  if (height) *height = h;
  const size_t row = size_t(w) * 4;
  if (destination == nullptr || size < uint64_t(row) * uint64_t(h)) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  // Rows are copied in reverse order: with 480 rows, output row 0 comes from source row 479.
  for (int32_t r = 0; r < h; ++r)
    std::memcpy(out + size_t(r) * row, bytes.data() + size_t(h - 1 - r) * row, row);
  return 1;
}

int32_t orve_draw_write_ppm(orve_draw* device, const char* path) {
  if (device == nullptr || path == nullptr) return 0;
  int32_t w = 0, h = 0;
  // This size query returns 0 even when it works, so only a size below 1 means that there is no
  // picture.
  if (!orve_draw_read_presented(device, nullptr, 0, &w, &h) && (w < 1 || h < 1)) return 0;
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  if (!orve_draw_read_presented(device, rgba.data(), rgba.size(), &w, &h)) return 0;
  return WritePpm(path, rgba.data(), w, h);
}

// Writes the colour target itself, at frame size times factor, without the scanout's aspect,
// offset or dither.
int32_t orve_draw_write_target_ppm(orve_draw* device, const char* path) {
  if (device == nullptr || path == nullptr || !device->backend || device->colour == 0) return 0;
  const int32_t w = device->frame_width * device->factor;
  const int32_t h = device->frame_height * device->factor;
  std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
  if (!device->backend->Readback(device->colour, Rect{0, 0, w, h}, rgba.data(), size_t(w) * 4))
    return 0;
  return WritePpm(path, rgba.data(), w, h);
}

void orve_draw_set_gpu_timers(orve_draw* device, int32_t mode) {
  if (device == nullptr || !device->backend) return;
  device->backend->SetOption("gpu_timers", mode);
  // Asks the back end for the result, because setting the option does not prove that the timers
  // run.
  device->gpu_timers_on = device->backend->GpuTimersOn();
}

int32_t orve_draw_gpu_timers_on(const orve_draw* device) {
  return device && device->gpu_timers_on;
}

void orve_draw_gpu_phase(orve_draw* device, int32_t phase) {
  if (device == nullptr || !device->gpu_timers_on || !device->backend) return;
  device->gpu_phase = phase;
  device->backend->MarkGpuPhase(phase);
}

int32_t orve_draw_gpu_timer_lines(orve_draw* device, char* destination, int32_t size,
                                  double seconds) {
  if (device == nullptr || destination == nullptr || size <= 0 || !device->gpu_timers_on ||
      !device->backend)
    return 0;
  const std::string text = device->backend->GpuTimerLines(seconds);
  // One byte is kept for the terminator: with size 8, a 20-character text is cut to 7, and 7 is
  // returned.
  const size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(destination, text.data(), n);
  destination[n] = '\0';
  return int32_t(n);
}

void orve_draw_set_backend_option(orve_draw* device, const char* name, int32_t value) {
  if (device && device->backend && name) device->backend->SetOption(name, value);
}
