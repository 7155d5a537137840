/*
 * Keeps the one frame record that the renderer's start, the frame starts and the presentation
 * settings write and the drawing paths read. Guest records are range-checked as they are decoded,
 * so later sums and origins work on bounded numbers. The size of a latched frame start takes
 * precedence over the renderer's, and the screen size and GS origin follow from it. Quads go into
 * numbered rows in screen pixels. The device, switches, rows and counters belong to the shared
 * state object, and the interpolation switch there changes under its mutex.
 */
#include "hle/gfx/frame_front.h"

#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "game/guest_map.h"
#include "hle/app/settings.h"
#include "hle/gfx/gfx.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {

namespace {

int32_t I32(const uint8_t* p) { return int32_t(orvo::bytes::Load32(p)); }

void PutF32(uint8_t* p, float v) { std::memcpy(p, &v, 4); }
void PutI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// A function-local static is built on the first call, so callers need no initialisation order; the
// test reset works on this same object.
FrameFront& FrontRecord() {
  static FrameFront front;
  return front;
}

bool Within(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

orve_draw_vertex ClearVertex(float x, float y, uint32_t colour) {
  orve_draw_vertex v{};
  v.x = x;
  v.y = y;
  v.colour = colour;
  return v;
}

}  // namespace

FrameFront& Front() { return FrontRecord(); }

// The options are read before the reference is handed out, so callers don't see switches that are
// still unread.
const Switches& FrontSwitches() {
  ReadOptions();
  return State().switches;
}

// Height 0 or 2000 falls back to 512 for PAL and 448 otherwise, while 1024 is still taken as
// given.
void StartRendererSize(uint32_t height, bool pal, int32_t* width_out, int32_t* height_out) {
  *width_out = 512;
  *height_out = height >= 1 && height <= 1024 ? int32_t(height) : (pal ? 512 : 448);
}

bool ReadFrameStart(const uint8_t* r, FrameStart* out) {
  // Decoding goes into a local, so a refused record leaves the caller's previous frame start
  // whole.
  FrameStart s;
  s.left = I32(r);
  s.top = I32(r + 4);
  s.width = I32(r + 8);
  s.height = I32(r + 12);
  s.frame_width = I32(r + 16);
  s.frame_height = I32(r + 20);
  s.red = r[24];
  s.green = r[25];
  s.blue = r[26];
  s.clear_colour = r[27];
  s.clear_depth = r[28];
  // Every size here is taken into allocations and sums later: bounded once, where it is read.
  const int32_t m = kFrameSizeMax;
  // A zero clear area passes, but a zero frame size does not. With both terms at most 4096, left +
  // width stays within 8192 and cannot overflow.
  if (!Within(s.left, 0, m) || !Within(s.top, 0, m) || !Within(s.width, 0, m) ||
      !Within(s.height, 0, m) || !Within(s.frame_width, 1, m) || !Within(s.frame_height, 1, m)) {
    return false;
  }
  *out = s;
  return true;
}

void WriteFrameStart(const FrameStart& s, uint8_t* r) {
  std::memset(r, 0, kFrameStartBytes);
  const int32_t words[6] = {s.left, s.top, s.width, s.height, s.frame_width, s.frame_height};
  for (int i = 0; i < 6; ++i) PutI32(r + 4 * i, words[i]);
  r[24] = s.red;
  r[25] = s.green;
  r[26] = s.blue;
  r[27] = s.clear_colour;
  r[28] = s.clear_depth;
}

bool RenderTargetInRange(const uint8_t* r) {
  const int32_t m = kFrameSizeMax;
  return Within(I32(r + 4), 0, m) && Within(I32(r + 8), 0, m) && Within(I32(r + 12), 0, m) &&
         Within(I32(r + 16), 0, m) && Within(I32(r + 24), 1, m) && Within(I32(r + 28), 1, m);
}

bool CompleteRenderTarget(uint8_t* r) {
  if (!RenderTargetInRange(r)) return false;
  // The range check above keeps these integers small enough for float to hold exactly.
  const float x = float(I32(r + 4)), y = float(I32(r + 8));
  const float w = float(I32(r + 12)), h = float(I32(r + 16));
  const float fw = float(I32(r + 24)), fh = float(I32(r + 28));
  // The corner keeps its half pixel for an odd size: a frame 511 wide at x 0 gives 1792.5. The
  // matrix uses that value, while the integer stored at offset 96 is cut to 1792.
  const float cx = 2048.0f - 0.5f * fw + x, cy = 2048.0f - 0.5f * fh + y;
  float m[16] = {};
  // Scale and translation are in sixteenths of a pixel. With w and fw 512 and x 0, m[0] is 4096
  // and m[12] is 16 * (1792 + 256) = 32768, so -1 maps to 28672, which is 16 * 1792, the left
  // edge. The negative m[5] turns y downwards.
  m[0] = 8.0f * w;
  m[5] = -8.0f * h;
  // Together with m[14] this reverses depth: z of 1 gives 0 and z of -1 gives 16777214, so nearer
  // to -1 means a larger value.
  m[10] = -8388607.0f;
  m[12] = 16.0f * (cx + 0.5f * w);
  m[13] = 16.0f * (cy + 0.5f * h);
  m[14] = 8388607.0f;
  m[15] = 1.0f;
  for (int i = 0; i < 16; ++i) PutF32(r + 32 + 4 * i, m[i]);
  PutI32(r + 96, int32_t(cx));
  PutI32(r + 100, int32_t(cy));
  return true;
}

bool RecordClearQuad(Buckets& rows, const FrameStart& s, int32_t renderer_width,
                     int32_t renderer_height) {
  if (s.clear_colour == 0 && s.clear_depth == 0) return false;
  // Subtracting the origin turns GS coordinates into screen pixels: with a 512-wide frame the
  // origin is 1792, so a left of 1792 becomes 0.
  const float ox = GsOrigin(s.frame_width > 0 ? s.frame_width : renderer_width);
  const float oy = GsOrigin(s.frame_height > 0 ? s.frame_height : renderer_height);
  const float x0 = float(s.left) - ox, y0 = float(s.top) - oy;
  const float x1 = float(s.left + s.width) - ox, y1 = float(s.top + s.height) - oy;
  orve_draw_state state{};
  state.depth_test = 1;
  // The two clear flags act independently: a depth-only clear still draws the quad but with colour
  // writes off, and a colour-only clear leaves depth as it was.
  state.depth_write = s.clear_depth != 0;
  state.no_colour = s.clear_colour == 0;
  // Red is in the lowest byte and alpha is fixed at 128: red 255, green 128, blue 0 packs to
  // 0x800080FF.
  const uint32_t colour = uint32_t(s.red) | uint32_t(s.green) << 8 | uint32_t(s.blue) << 16 |
                          uint32_t(128) << 24;
  Draw& d = rows.OpenDraw(0, state, false);
  d.vertices.push_back(ClearVertex(x0, y0, colour));
  d.vertices.push_back(ClearVertex(x1, y0, colour));
  d.vertices.push_back(ClearVertex(x0, y1, colour));
  d.vertices.push_back(ClearVertex(x1, y0, colour));
  d.vertices.push_back(ClearVertex(x1, y1, colour));
  d.vertices.push_back(ClearVertex(x0, y1, colour));
  rows.CloseDraw(0);
  return true;
}

void RecordFrameQuad(uint32_t row, const orve_draw_state& state, uint32_t colour) {
  const float w = float(ScreenW()), h = float(ScreenH());
  // Two triangles that share the top-right to bottom-left diagonal, in the same corner order as
  // the clear quad.
  const float corners[6][2] = {{0, 0}, {w, 0}, {0, h}, {w, 0}, {w, h}, {0, h}};
  Draw quad;
  quad.state = state;
  quad.vertices.resize(6);
  for (int i = 0; i < 6; ++i) quad.vertices[i] = ClearVertex(corners[i][0], corners[i][1], colour);
  State().rows.Record(row, std::move(quad));
}

void RecordMovieQuad(Buckets& rows, uint32_t texture, const float screen[4], const float uv[4]) {
  orve_draw_state state{};
  state.texture = int32_t(texture);
  state.depth_test = 1;
  state.depth_write = 1;
  state.linear_filter = 1;
  state.clamp_s = 1;
  state.clamp_t = 1;
  state.texture_function = 1;
  state.texture_alpha = 1;
  // One index pair serves both arrays: 0 and 2 pick left and right, 1 and 3 top and bottom, so {2,
  // 1} is the top-right corner of the screen and of the picture.
  const int corners[6][2] = {{0, 1}, {2, 1}, {0, 3}, {2, 1}, {2, 3}, {0, 3}};  // x, y indices
  Draw& d = rows.OpenDraw(27, state, false);
  for (const auto& c : corners) {
    orve_draw_vertex v{};
    v.x = screen[c[0]];
    v.y = screen[c[1]];
    // This is 2^24 - 1, which a float still holds exactly.
    v.z = 16777215.0f;
    v.s = uv[c[0]];
    v.t = uv[c[1]];
    v.colour = 0x80FFFFFFu;
    d.vertices.push_back(v);
  }
  rows.CloseDraw(27);
}

int32_t FrameWidth(const FrameFront& f) {
  return f.has_latched && f.latched.frame_width > 0 ? f.latched.frame_width : f.renderer_width;
}

int32_t FrameHeight(const FrameFront& f) {
  return f.has_latched && f.latched.frame_height > 0 ? f.latched.frame_height
                                                      : f.renderer_height;
}

float GsOriginX() { return GsOrigin(FrameWidth(Front())); }
float GsOriginY() { return GsOrigin(FrameHeight(Front())); }
uint32_t ScreenW() { return uint32_t(FrameWidth(Front())); }
uint32_t ScreenH() { return uint32_t(FrameHeight(Front())); }

// The word and the record are looked up afresh on each call, so the result follows the game when
// it switches targets. Callers must handle null.
uint8_t* CurrentTarget() {
  const uint8_t* word = GuestRange(guest::kCurrentRenderTarget, 4);
  if (word == nullptr) return nullptr;
  const uint32_t address = orvo::bytes::Load32(word);
  if (address == 0) return nullptr;
  uint8_t* r = GuestRange(address, kRenderTargetBytes);
  // An address outside guest memory returns null without being counted; the counter covers only
  // records with bad contents.
  if (r == nullptr) return nullptr;
  // The GS corner is the host's, but the game may have written over it since.
  const int32_t corner = 2 * kFrameSizeMax;
  if (!RenderTargetInRange(r) || !Within(I32(r + 96), 0, corner) ||
      !Within(I32(r + 100), 0, corner)) {
    ++State().counters.refused.render_targets;
    return nullptr;
  }
  return r;
}

void SetPresentation(const orve_draw_presentation& p) {
  FrameFront& f = Front();
  // The copy is kept even without a device, because EnsureDevice applies it to the device it makes
  // later.
  f.presentation = p;
  f.has_presentation = true;
  orve_draw* device = State().device;
  if (device != nullptr) orve_draw_set_presentation(device, &p);
}

bool Headless() { return FrontSwitches().headless; }

void SetInterpolation(bool on) {
  if (FrontSwitches().interp >= 0) return;  // QR_GFX_INTERP decides alone
  // Stored before the early return below, since EnsureDevice takes its starting value from this
  // wish.
  Front().interpolation = on;
  Gfx& gfx = State();
  {
    // The presenter takes the switch at its next turn, as it takes a new rate.
    std::lock_guard<std::mutex> lock(gfx.mutex);
    if (gfx.interpolation == on) return;
    gfx.interpolation = on;
    // No frame-rate index equals ~0u, as SetFrameRate clamps to 0..5.
    gfx.rate_in_force = ~0u;
  }
  // Notified after the lock is released, so the woken thread does not at once wait for the mutex.
  gfx.work.notify_one();
}

bool Interpolating() { return State().rows.Interpolating(); }

bool InterpolationWanted() {
  const int8_t forced = FrontSwitches().interp;
  // A negative switch means undecided and leaves the choice to the game's wish; otherwise only 1
  // turns interpolation on.
  return forced >= 0 ? forced == 1 : Front().interpolation;
}

namespace testing {

void ResetFrameFront() {
  ReadOptions();
  ResetFrameFront(Switches::Read(GetSettings().deterministic));
}

void ResetFrameFront(const Switches& switches) {
  // Fields are reset one by one because the atomic member makes the struct unassignable. The
  // summary_registered flag is left alone: the exit handler stays registered, and clearing the
  // flag would add it a second time.
  FrameFront& f = FrontRecord();
  f.renderer_width = 512;
  f.renderer_height = 448;
  f.pal = false;
  f.latched = {};
  f.has_latched = false;
  f.presentation = {};
  f.has_presentation = false;
  f.interpolation = false;
  f.presents = 0;
  for (double& p : f.phases_ms) p = 0;
  f.frame_start_ns = 0;
  f.movie_picture = false;
  Gfx& gfx = State();
  // The options are read first, so that a first read happening later does not replace the switches
  // passed in.
  ReadOptions();
  gfx.switches = switches;
  if (gfx.switches.vector_build) title::MeshGeometry::SetVectorTransform(true);
  gfx.render_wanted = gfx.switches.render_thread;
  gfx.interpolation = false;
  gfx.device = nullptr;
  gfx.device_failed = false;
  gfx.requested_rate = 1;
  gfx.frame_latched = false;
  gfx.counters = {};
  gfx.rows.Clear();
}

void SetDevice(orve_draw* device) { State().device = device; }

// EnsureDevice looks at the device before this flag, so the flag takes effect only while no device
// is set.
void FailDevice() { State().device_failed = true; }

void DestroyDevice() {
  Gfx& gfx = State();
  if (gfx.device != nullptr) orve_draw_destroy(gfx.device);
  // Nulled so that EnsureDevice can make a new device and a second call here does nothing.
  gfx.device = nullptr;
}

}  // namespace testing

}  // namespace qr::gfx
