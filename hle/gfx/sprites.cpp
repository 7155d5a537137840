/*
 * Turns the guest's 2D calls (sprites, turned sprites, strips and text quads) into triangle lists
 * at the depth kDepth2d. The drawing calls share one path: the guest ranges and then the floats
 * are tested, a counter is raised, the material gives state and row, the coordinates become frame
 * pixels, and RecordVertices adds one draw. A failed test returns before anything is recorded. The
 * text item set by orve_gfx2_text_item lives in one static slot; drawing does not depend on it,
 * and here only the text diagnostic prints it.
 */
#include "hle/gfx/sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/escape.h"
#include "engine/base/notice.h"
#include "engine/hash/fnv1a.h"
#include "game/guest_map.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/textures.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

using orvo::bytes::Load16;
using orvo::bytes::Load32;
using orvo::bytes::Load64;

// Copied bytewise, since a guest pointer need not be aligned for a float.
float F32(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
int32_t I32(const uint8_t* p) { return int32_t(Load32(p)); }

// Whether the `n` floats at `p` (a rectangle's, corners', points' or glyphs' coordinates) are
// all finite; when not, the draw is refused and counted: nothing is drawn from it.
bool FiniteFloats(const uint8_t* p, size_t n, size_t stride_floats = 0, size_t runs = 1) {
  // Reads `runs` groups of `n` floats whose starts lie `stride_floats` apart; the defaults test a
  // single group. It stops at the first bad value, so a refused call raises the counter once.
  for (size_t r = 0; r < runs; ++r) {
    for (size_t i = 0; i < n; ++i) {
      if (!std::isfinite(F32(p + 4 * (r * stride_floats + i)))) {
        ++State().counters.refused.rectangles;
        return false;
      }
    }
  }
  return true;
}

// A single slot for the process, without a lock.
TextItem& Item() {
  static TextItem item;
  return item;
}

// The current render target's position and frame size (none: position 0, 0 and the latched
// frame start's frame size as stored).
struct Target {
  int32_t x = 0, y = 0, frame_width = 0, frame_height = 0;
};

// Reads the position at 4 and 8 and the frame size at 24 and 28 of the target record.
Target CurrentTargetNow() {
  Target t;
  if (const uint8_t* r = CurrentTarget()) {
    t.x = I32(r + 4);
    t.y = I32(r + 8);
    t.frame_width = I32(r + 24);
    t.frame_height = I32(r + 28);
  } else {
    t.frame_width = Front().latched.frame_width;
    t.frame_height = Front().latched.frame_height;
  }
  return t;
}

// Takes GS pixels and removes the frame's origin: with an origin of 1728, x 2048 becomes frame x
// 320.
orve_draw_vertex Vertex(float gs_x, float gs_y, float s, float t, uint32_t colour) {
  return orve_draw_vertex{gs_x - GsOriginX(), gs_y - GsOriginY(), kDepth2d, s, t, colour, 0.0f};
}

// The material's view and state; absent materials draw with the default state in row 24.
struct Look {
  MaterialView view;
  orve_draw_state state{};
};

Look LookOf(uint32_t material) {
  Look look;
  // Without a material store the view keeps its defaults, and StateOf still gives a usable state.
  if (Materials* m = FrontMaterials()) look.view = m->ReadMaterial(material);
  look.state = StateOf(look.view);
  return look;
}

// The texture rectangle: u, v, du, dv; an axis running exactly from 0 to 1 clamps.
struct Uv {
  float ua, va, ub, vb;
};

// The record holds a start and an extent, the result a start and an end: (0.25, 0, 0.5, 1) becomes
// u 0.25 to 0.75 and v 0 to 1, and only clamp_t is set. Because it changes `state`, it must run
// before the draw is recorded.
Uv ReadUv(const uint8_t* r, orve_draw_state* state) {
  Uv uv{F32(r), F32(r + 4), F32(r) + F32(r + 8), F32(r + 4) + F32(r + 12)};
  // Min and max let a mirrored axis, from 1 down to 0, clamp as well. The comparison is exact, so
  // 0 to 0.999 does not clamp.
  if (std::min(uv.ua, uv.ub) == 0.0f && std::max(uv.ua, uv.ub) == 1.0f) state->clamp_s = 1;
  if (std::min(uv.va, uv.vb) == 0.0f && std::max(uv.va, uv.vb) == 1.0f) state->clamp_t = 1;
  return uv;
}

void LogSprite(const Look& look, uint32_t material, uint32_t colour, const uint8_t* place,
               const float gs[4], const Uv& uv) {
  // At most 64 lines in the life of the process; sprites drawn while logging is off do not use
  // them up.
  static uint64_t logged = 0;
  if (!LogEnabled() || logged >= 64) return;
  const uint8_t* m = look.view.material;
  const uint8_t* sh = look.view.shader;
  const uint32_t shader_address = m != nullptr ? Load32(m + 16) : 0;
  // A missing material prints as kind 99 with shader address 0, a missing shader as zeros.
  orvo::notice::Printf(
      "[qr.gfx] sprite #%llu material %#x kind %u bucket %u shader %#x settings %#llx tex %#x "
      "handle %u colour %#x place (%.3f %.3f %.3f %.3f) -> gs (%.1f %.1f)-(%.1f %.1f) origin "
      "(%.0f %.0f) uv (%.2f %.2f %.2f %.2f)\n",
      static_cast<unsigned long long>(logged), material, m != nullptr ? Load32(m + 4) : 99u,
      look.view.row, shader_address,
      static_cast<unsigned long long>(sh != nullptr ? Load64(sh + 8) : 0),
      sh != nullptr ? Load32(sh + 20) : 0u, look.view.handle, colour, double(F32(place)),
      double(F32(place + 4)), double(F32(place + 8)), double(F32(place + 12)), double(gs[0]),
      double(gs[1]), double(gs[2]), double(gs[3]), double(GsOriginX()), double(GsOriginY()),
      double(uv.ua), double(uv.va), double(uv.ub), double(uv.vb));
  ++logged;
}

// Six vertices of a quad from its corners: top-left, top-right, bottom-left, bottom-right.
void Quad(orve_draw_vertex* out, const orve_draw_vertex& tl, const orve_draw_vertex& tr,
          const orve_draw_vertex& bl, const orve_draw_vertex& br) {
  // Both triangles share the diagonal from top-right to bottom-left.
  out[0] = tl, out[1] = tr, out[2] = bl;
  out[3] = tr, out[4] = br, out[5] = bl;
}

// The text diagnostic's wish for this picture (QR_GFX_DIAG_TEXT, or QR_GFX_DIAG_PRESENT naming
// the picture being built).
bool TextDiagnosticWanted() {
  // The switches are read once, on the first call; later changes to the environment have no
  // effect.
  static const bool all = orvo::env::IsSet("QR_GFX_DIAG_TEXT");
  static const bool one = orvo::env::IsSet("QR_GFX_DIAG_PRESENT");
  if (all) return true;
  if (!one) return false;
  // Reached only when the variable is set, so the optional holds a value here.
  static const long picture = std::atol(orvo::env::Text("QR_GFX_DIAG_PRESENT")->c_str());
  // The picture being built is one past those presented: a value of 100 matches while the count
  // stands at 99.
  return uint64_t(picture) == Front().presents.load(std::memory_order_acquire) + 1;
}

// The text item's string, at most 128 characters, its control bytes escaped.
std::string ItemText(uint32_t address) {
  if (address == 0) return {};
  std::string text;
  for (uint32_t i = 0; i < 128; ++i) {
    // Each byte is tested on its own, so a string that runs out of guest memory is cut there
    // instead of being refused.
    const uint8_t* c = GuestRange(address + i, 1);
    if (c == nullptr || *c == 0) break;
    text.push_back(char(*c));
  }
  return orvo::text::EscapeControls(text);
}

// Uses the same conversion to frame pixels as orve_gfx2_text_quads. `count` must be at least 1,
// because the first glyph is read outside the loop.
void LogText(const Look& look, uint32_t material, const uint8_t* glyphs, uint32_t count) {
  const float ox = GsOriginX(), oy = GsOriginY();
  // Starts inside out, so that the first glyph sets all four sides.
  float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* g = glyphs + kGlyphQuadBytes * i;
    box[0] = std::min(box[0], F32(g) / 16 - ox);
    box[1] = std::min(box[1], F32(g + 4) / 16 - oy);
    box[2] = std::max(box[2], F32(g + 8) / 16 - ox);
    box[3] = std::max(box[3], F32(g + 12) / 16 - oy);
  }
  const float x0 = F32(glyphs) / 16 - ox, y0 = F32(glyphs + 4) / 16 - oy;
  const float x1 = F32(glyphs + 8) / 16 - ox, y1 = F32(glyphs + 12) / 16 - oy;
  const TextItem& item = Item();
  orvo::notice::Printf(
      "[qr.gfx.diag] present %llu text %d quads material %#x tex %u tfx %d tcc %d colour %08x "
      "first (%.1f %.1f)-(%.1f %.1f) glyph %.1fx%.1f quadhash %016llx box (%.1f %.1f)-(%.1f "
      "%.1f) frame %dx%d at (%.3f %.3f) align %#x string '%s'\n",
      static_cast<unsigned long long>(Front().presents.load(std::memory_order_acquire) + 1),
      int(count), material, unsigned(look.state.texture), look.state.texture_function,
      look.state.texture_alpha, Load32(glyphs + 32), double(x0), double(y0), double(x1),
      double(y1), double(x1 - x0), double(y1 - y0),
      static_cast<unsigned long long>(GlyphHash(glyphs, count)), double(box[0]), double(box[1]),
      double(box[2]), double(box[3]), FrameWidth(Front()), FrameHeight(Front()), double(item.x),
      double(item.y), item.alignment, ItemText(item.string).c_str());
}

}  // namespace

// Both guest values must lie in 1..4096; if one does not, both are replaced, so 640 x 0 gives the
// frame's own width and height.
void ScreenSize2d(float* width, float* height) {
  const uint8_t* w = GuestRange(guest::kScreenWidth, 4);
  const uint8_t* h = GuestRange(guest::kScreenHeight, 4);
  const int32_t sw = w != nullptr ? I32(w) : 0, sh = h != nullptr ? I32(h) : 0;
  if (sw >= 1 && sw <= 4096 && sh >= 1 && sh <= 4096) {
    *width = float(sw);
    *height = float(sh);
  } else {
    *width = float(FrameWidth(Front()));
    *height = float(FrameHeight(Front()));
  }
}

// Hashes only the 16 bytes at 16 of each glyph, its texture coordinates. The same text moved or
// recoloured keeps its hash. Each result seeds the next step, so the order of the glyphs counts.
uint64_t GlyphHash(const uint8_t* glyphs, uint32_t count) {
  uint64_t hash = 0x14650FB0739D0383ull;
  for (uint32_t i = 0; i < count; ++i) {
    hash = orvo::hash::Fnv1a64(glyphs + kGlyphQuadBytes * i + 16, 16, hash);
  }
  return hash;
}

// Refers to the live slot, so its contents change with the next orve_gfx2_text_item.
const TextItem& CurrentTextItem() { return Item(); }

// Adds the vertices as one draw of the row. The reference to the draw is used only between the
// open and the close.
void RecordVertices(uint32_t row, const orve_draw_state& state, const orve_draw_vertex* v,
                    size_t n) {
  Buckets& rows = State().rows;
  Draw& d = rows.OpenDraw(row, state, false);
  d.vertices.insert(d.vertices.end(), v, v + n);
  rows.CloseDraw(row);
}

}  // namespace qr::gfx

namespace qr {

using gfx::F32;

// `place` holds x, y, width and height as fractions of the 2D screen. On a 640 x 448 screen (0.25,
// 0.5, 0.5, 0.25) starts at pixel (160, 224) and measures 320 x 112.
void orve_graphics_draw_sprite(u32 material, u32 colour, u32 place_address, u32 uv_address) {
  const uint8_t* place = GuestRange(place_address, 16);
  const uint8_t* rect = GuestRange(uv_address, 16);
  if (place == nullptr || rect == nullptr) return;
  // The second test is skipped when the first fails, so one sprite is refused at most once.
  if (!gfx::FiniteFloats(place, 4) || !gfx::FiniteFloats(rect, 4)) return;
  ++gfx::State().counters.sprites;
  gfx::Look look = gfx::LookOf(material);
  float sw, sh;
  gfx::ScreenSize2d(&sw, &sh);
  const gfx::Target t = gfx::CurrentTargetNow();
  // Adds the target's position and its own origin; Vertex then subtracts the frame's origin.
  const float x0 = F32(place) * sw + float(t.x) + gfx::GsOrigin(t.frame_width);
  const float y0 = F32(place + 4) * sh + float(t.y) + gfx::GsOrigin(t.frame_height);
  const float x1 = x0 + F32(place + 8) * sw, y1 = y0 + F32(place + 12) * sh;
  // Comes before RecordVertices, because it may set the clamps in look.state.
  const gfx::Uv uv = gfx::ReadUv(rect, &look.state);
  orve_draw_vertex v[6];
  gfx::Quad(v, gfx::Vertex(x0, y0, uv.ua, uv.va, colour), gfx::Vertex(x1, y0, uv.ub, uv.va, colour),
            gfx::Vertex(x0, y1, uv.ua, uv.vb, colour), gfx::Vertex(x1, y1, uv.ub, uv.vb, colour));
  const float gs[4] = {x0, y0, x1, y1};
  gfx::LogSprite(look, material, colour, place, gs, uv);
  gfx::RecordVertices(look.view.row, look.state, v, 6);
}

// Takes four corner points instead of a rectangle, each a pair of screen fractions, so the quad
// may have any shape.
void orve_graphics_draw_turned_sprite(u32 material, u32 colour, u32 corners, u32 uv_address) {
  const uint8_t* c = GuestRange(corners, 32);
  const uint8_t* rect = GuestRange(uv_address, 16);
  if (c == nullptr || rect == nullptr) return;
  if (!gfx::FiniteFloats(c, 8) || !gfx::FiniteFloats(rect, 4)) return;
  ++gfx::State().counters.turned;
  gfx::Look look = gfx::LookOf(material);
  float sw, sh;
  gfx::ScreenSize2d(&sw, &sh);
  const gfx::Target t = gfx::CurrentTargetNow();
  const float cx = gfx::GsOrigin(t.frame_width), cy = gfx::GsOrigin(t.frame_height);
  const gfx::Uv uv = gfx::ReadUv(rect, &look.state);
  // Corner `k` is the pair of floats at 8 * k.
  auto at = [&](int k, float s, float tt) {
    return gfx::Vertex(F32(c + 8 * k) * sw + cx, F32(c + 8 * k + 4) * sh + cy, s, tt, colour);
  };
  // Corners in the list: top-left, bottom-left, top-right, bottom-right.
  orve_draw_vertex v[6] = {at(0, uv.ua, uv.va), at(1, uv.ua, uv.vb), at(2, uv.ub, uv.va),
                           at(1, uv.ua, uv.vb), at(3, uv.ub, uv.vb), at(2, uv.ub, uv.va)};
  gfx::RecordVertices(look.view.row, look.state, v, 6);
}

void orve_graphics_draw_strip(u32 material, u32 count, u32 points, u32 colours) {
  // Fewer than three points make no triangle, and count - 2 below would wrap around.
  if (count < 3 || count > 4096) return;
  const uint8_t* p = GuestRange(points, uint64_t(count) * 8);
  const uint8_t* c = GuestRange(colours, uint64_t(count) * 4);
  if (p == nullptr || c == nullptr) return;
  if (!gfx::FiniteFloats(p, size_t(count) * 2)) return;
  ++gfx::State().counters.strips;
  gfx::Look look = gfx::LookOf(material);
  // Strips carry no texture coordinates, so only the rest of the material's state and its row are
  // used.
  look.state.texture = 0;
  const gfx::Target t = gfx::CurrentTargetNow();
  const gfx::FrameFront& front = gfx::Front();
  // A point at its pixel inside the target, in frame pixels.
  const float ox =
      float((gfx::FrameWidth(front) >> 1) - 2048 + t.x) + gfx::GsOrigin(t.frame_width);
  // These offsets lead straight to frame pixels, so the vertices are built directly and not
  // through Vertex, which would subtract the frame's origin.
  const float oy =
      float((gfx::FrameHeight(front) >> 1) - 2048 + t.y) + gfx::GsOrigin(t.frame_height);
  std::vector<orve_draw_vertex> v;
  v.reserve(size_t(count - 2) * 3);
  // Each point from the third on closes a triangle with the two before it: 5 points give 0 1 2, 1
  // 2 3 and 2 3 4, so 9 vertices. The point order is not swapped on odd triangles.
  for (uint32_t i = 0; i + 2 < count; ++i) {
    for (uint32_t k = i; k < i + 3; ++k) {
      v.push_back(orve_draw_vertex{F32(p + 8 * k) + ox, F32(p + 8 * k + 4) + oy, gfx::kDepth2d,
                                   0.0f, 0.0f, orvo::bytes::Load32(c + 4 * k), 0.0f});
    }
  }
  gfx::RecordVertices(look.view.row, look.state, v.data(), v.size());
}

// Overwrites the previous item. Only the string's address is kept; its bytes are read when the
// diagnostic prints them.
void orve_gfx2_text_item(u32 string, f32 x, f32 y, u32 alignment) {
  gfx::Item() = gfx::TextItem{string, alignment, x, y};
}

void orve_gfx2_text_quads(u32 material, u32 glyphs_address, u32 count) {
  if (count < 1 || count > 4096) return;
  // The size is computed in 64 bits, so the product cannot wrap before the range is tested.
  const uint8_t* glyphs = GuestRange(glyphs_address, uint64_t(count) * gfx::kGlyphQuadBytes);
  if (glyphs == nullptr) return;
  if (!gfx::FiniteFloats(glyphs, 8, gfx::kGlyphQuadBytes / 4, count)) return;  // corners, uv
  // Counts glyphs, not draws: the whole call becomes one draw.
  gfx::State().counters.text_quads += count;
  const gfx::Look look = gfx::LookOf(material);
  // Size 1 keeps the divisions below defined when the material has no texture.
  float width = 1, height = 1;
  if (const uint8_t* tex = look.view.texture) {
    // The texture stores its sizes as powers of two: 7 means 128. The mask keeps the shift below
    // 32.
    width = float(1u << (orvo::bytes::Load16(tex + 16) & 31));
    height = float(1u << (orvo::bytes::Load16(tex + 18) & 31));
  }
  const float ox = gfx::GsOriginX(), oy = gfx::GsOriginY();
  std::vector<orve_draw_vertex> v(size_t(count) * 6);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* g = glyphs + gfx::kGlyphQuadBytes * i;
    // Glyph corners come in sixteenths of a GS pixel: 32768 is pixel 2048, from which the origin
    // is taken.
    const float x0 = F32(g) / 16 - ox, y0 = F32(g + 4) / 16 - oy;
    const float x1 = F32(g + 8) / 16 - ox, y1 = F32(g + 12) / 16 - oy;
    // Texture coordinates come in sixteenths of a texel: 512 is texel 32, which is 0.25 of a width
    // of 128.
    const float ua = F32(g + 16) / 16 / width, va = F32(g + 20) / 16 / height;
    const float ub = F32(g + 24) / 16 / width, vb = F32(g + 28) / 16 / height;
    const uint32_t colour = orvo::bytes::Load32(g + 32);
    auto at = [&](float x, float y, float s, float t) {
      return orve_draw_vertex{x, y, gfx::kDepth2d, s, t, colour, 0.0f};
    };
    gfx::Quad(&v[6 * i], at(x0, y0, ua, va), at(x1, y0, ub, va), at(x0, y1, ua, vb),
              at(x1, y1, ub, vb));
  }
  if (gfx::TextDiagnosticWanted()) gfx::LogText(look, material, glyphs, count);
  gfx::RecordVertices(look.view.row, look.state, v.data(), v.size());
}

}  // namespace qr
