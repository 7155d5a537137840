/*
 * Builds ring-shaped strips in two interleaved arrays: even entries hold the outer ring, odd
 * entries the inner one. Ring_Construct makes the arrays and hands them to the strip, Ring_Update
 * refills them in place, and RadialStripDestroy frees them; key tables and shape tracks are
 * borrowed. A ring stacked on another copies that ring's outer entries, so the lower ring has to
 * be updated first. Ring_PointAt works from the element's fields alone and needs no update.
 */
#include "game/text2d/radial_strips.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/render/render_view.h"
#include "game/text2d/colours.h"

namespace {

inline constexpr s32 kMostSteps = 127;  // 2n points counted in a byte

f32 ScreenWidth() { return static_cast<f32>(qr::guest::FitScreenWidth()); }
f32 ScreenHeight() { return static_cast<f32>(qr::guest::FitScreenHeight()); }

s32 Steps(const RadialStrip2D* e) { return e->strip.count / 2; }

// A channel of c times a factor: on 192 for red, green and blue, 128 for alpha.
u32 Scaled(u32 c, u32 shift, f32 factor, f32 full) {
  const f32 v = static_cast<f32>((c >> shift) & 0xFFu) / full * factor * full;
  return (static_cast<u32>(FloatToInt(v)) & 0xFFu) << shift;
}

u32 KeyColour(const KeyTrack2D* table, f32 t, u32 c) {
  const s32 n = table->count;
  f32 k[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (t >= 1.0f) {
    for (u32 i = 0; i < 4; ++i) k[i] = table->keys[4 * (n - 1) + i];
  } else if (n == 1) {
    for (u32 i = 0; i < 3; ++i) k[i] = table->keys[i];  // q is 0: key 0, alpha full
  } else {
    const f32 q = t * static_cast<f32>(n - 1);
    // With t below 1, j is at most n - 2, so key j + 1 exists. For three keys and t = 0.75, q is
    // 1.5, j is 1 and the result lies halfway between keys 1 and 2.
    const s32 j = FloatToInt(q);
    const f32 f = q - static_cast<f32>(j);
    for (u32 i = 0; i < 3; ++i) {
      const f32 a = table->keys[4 * j + i];
      k[i] = a + (table->keys[4 * (j + 1) + i] - a) * f;
    }
  }
  return Scaled(c, 0, k[0], 192.0f) | Scaled(c, 8, k[1], 192.0f) | Scaled(c, 16, k[2], 192.0f) |
         Scaled(c, 24, k[3], 128.0f);
}

// The colours of one ring (index 2i + ring), step n repeating step 0.
void RingColours(RadialStrip2D* e, s32 n, u32 ring, const KeyTrack2D* table, u32 flat, u32 c) {
  // Dividing by n, not n - 1, stops t one step short of 1: for n = 4 it takes 0, 0.25, 0.5 and
  // 0.75, and the entry after that closes the band.
  const f32 step = 1.0f / static_cast<f32>(n);
  f32 t = 0.0f;
  for (s32 i = 0; i < n; ++i) {
    const bool keyed = table != nullptr && table->count > 0;
    e->colours[2 * i + ring] = keyed ? KeyColour(table, t, c) : ModulateColour(c, flat);
    t += step;
  }
  e->colours[2 * n + ring] = e->colours[ring];
}

// The element's rotation with its rows scaled by the size and its columns by `wide`, translated
// to `at`.
Matrix4x4 RotationMatrix(const RadialStrip2D* e, const Vector2& size, const Vector2& wide,
                         const Vector2& at) {
  f32 sc[2];
  SinCos16(e->rotation, sc);
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  // The size acts along the element's own axes before the turn, `wide` along the screen's axes
  // after it, so the widescreen correction stays horizontal or vertical at any rotation.
  m.m[0] = sc[1] * size.x * wide.x;
  m.m[1] = sc[0] * size.x * wide.y;
  m.m[4] = -sc[0] * size.y * wide.x;
  m.m[5] = sc[1] * size.y * wide.y;
  m.m[12] = at.x;
  m.m[13] = at.y;
  return m;
}

Matrix4x4 RingMatrix(const RadialStrip2D* e, const Vector2* centre, const Vector2& size) {
  Vector2 wide{1.0f, 1.0f};
  if (qr::guest::WidescreenOn() != 0) FitSizeToScreen(false, &wide);
  return RotationMatrix(e, size, wide,
                        Vector2{centre->x * ScreenWidth(), centre->y * ScreenHeight()});
}

f32 Squared(f32 v, f32 p) {
  // For p from 0 towards 1 the value is pushed away from zero: -0.6 at p = 0.5 becomes -0.3, then
  // -0.8. Zero counts as positive.
  const f32 x = v * (1.0f - p);
  return x < 0.0f ? x - p : x + p;
}

void RingPoints(RadialStrip2D* e, u32 ring, s32 s, s32 d, const Vector2* centre,
                const Vector2& size, const KeyTrack2D* shape) {
  const Matrix4x4 m = RingMatrix(e, centre, size);
  const f32 p = e->squareness;
  s32 at = 0;
  for (s32 j = 0; j < s; ++j) {
    for (s32 k = 0; k <= d; ++k, ++at) {
      // Both ends of a segment are included, so neighbouring segments repeat the angle they share.
      // With 4 segments of 2 subdivisions over 65,536, segment 0 has 0, 8,192 and 16,384, and
      // segment 1 starts at 16,384 again.
      const s32 angle = e->start + j * (e->sweep / s) + (e->sweep * k) / (s * d);
      const f32 t = static_cast<f32>(d * j + k) / static_cast<f32>(s * d);
      f32 sc[2];
      SinCos16(angle, sc);
      f32 cx = sc[1], cy = sc[0];
      if (shape != nullptr && shape->count > 0) {
        f32 tv[2];
        EvaluateKeyTrack2D(shape, tv, t);
        cx = cx * tv[0];
        cy = cy * tv[1];
      }
      const bool round = (p < 0.0f ? -p : p) <= 0.00005f;
      // The track has scaled the unit circle before squareness bends it. The sine is negated as in
      // Ring_PointAt, so both run round the same way.
      const Vector4 v{round ? cx : Squared(cx, p), round ? -cy : Squared(-cy, p), 0.0f, 1.0f};
      Vector4 out;
      TransformPoint(&out, &v, &m);
      e->points[2 * at + ring] = Vector2{out.x, out.y};
    }
  }
  e->points[2 * at + ring] = e->points[ring];
}

void Stack(RadialStrip2D* e, s32 n, const RadialStrip2D* other) {
  for (s32 k = 0; k < n; ++k) {
    // Values are copied, not shared: a later update of `other` shows here only after this ring is
    // updated too. They also replace what the inner tables wrote just before.
    e->points[2 * k + 1] = other->points[2 * k];
    e->colours[2 * k + 1] = other->colours[2 * k];
  }
  e->points[2 * n + 1] = e->points[1];
  e->colours[2 * n + 1] = e->colours[1];
}

void FillInner(RadialStrip2D* e, s32 n, u32 c, const Vector2* centre) {
  const Vector2 middle{centre->x * ScreenWidth(), centre->y * ScreenHeight()};
  for (s32 k = 0; k <= n; ++k) {
    // Without an inner shape the inner ring collapses to the centre and the band becomes a filled
    // shape, whatever inner_x and inner_y say; even a track with no keys is enough to bring those
    // scales into use.
    if (e->inner_shape == nullptr) e->points[2 * k + 1] = middle;
    if (e->inner_colours == nullptr) e->colours[2 * k + 1] = ModulateColour(c, e->colour_a);
  }
}

}  // namespace

RadialStrip2D* Ring_Construct(RadialStrip2D* e, s32 n, Material* material) {
  StripConstruct(&e->strip);
  GetColor(&e->colour_a, 15);
  GetColor(&e->colour_b, 15);
  e->inner_x = e->inner_y = 0.0f;
  e->outer_x = e->outer_y = 1.0f;
  e->inner_colours = e->outer_colours = nullptr;
  e->inner_shape = e->outer_shape = nullptr;
  e->rotation = e->start = 0;
  e->sweep = FloatToInt(6.2831855f * 10430.378f);
  e->squareness = 0.0f;
  e->colours = nullptr;
  e->points = nullptr;
  if (n > 0 && n <= kMostSteps) {
    // One pair more than the n steps, for the closing step: n = 127 gives 256 entries, while the
    // count passed to the strip, 254, still fits its byte.
    const u32 entries = 2 * static_cast<u32>(n + 1);
    e->colours = static_cast<u32*>(QR_ALLOCATE(entries * 4, "Ring_Construct"));
    e->points = static_cast<Vector2*>(QR_ALLOCATE(entries * 8, "Ring_Construct"));
  }
  Drawable2D::SetMaterial(&e->strip.base, material);
  if (e->colours == nullptr || e->points == nullptr) {
    // The element is returned even when it has no arrays, so the return value does not tell a
    // failure; Ring_Update does nothing while points is null.
    RadialStripDestroy(e, 0);
    return e;
  }
  SetStrip(&e->strip, static_cast<u8>(2 * n), e->points, e->colours);
  return e;
}

void RadialStripDestroy(RadialStrip2D* e, u32 flags) {
  if (e->colours != nullptr) MemoryDeallocate2_(e->colours);
  if (e->points != nullptr) MemoryDeallocate2_(e->points);
  e->colours = nullptr;
  e->points = nullptr;
  StripDestroy(&e->strip, flags);
}

void Ring_Update(RadialStrip2D* e, u32, s32 s, s32 d, u32 c, const Vector2* centre,
                 const Vector2* size, const RadialStrip2D* other) {
  if (s <= 0 || d <= 0 || e->points == nullptr) return;
  const s32 n = s * (d + 1);
  // A step count that does not fit leaves the whole previous ring in place. 4 segments of 3
  // subdivisions need 16 steps, of this element and of `other`.
  if (n > Steps(e) || (other != nullptr && (other->points == nullptr || n > Steps(other)))) return;
  const Vector2 outer{size->x * e->outer_x, size->y * e->outer_y};
  RingColours(e, n, 0, e->outer_colours, e->colour_b, c);
  RingPoints(e, 0, s, d, centre, outer, e->outer_shape);
  if (e->inner_colours != nullptr) RingColours(e, n, 1, e->inner_colours, e->colour_a, c);
  if (e->inner_shape != nullptr) {
    const Vector2 inner{size->x * e->inner_x, size->y * e->inner_y};
    RingPoints(e, 1, s, d, centre, inner, e->inner_shape);
  }
  if (other != nullptr) Stack(e, n, other);
  else FillInner(e, n, c, centre);
}

void Ring_PointAt(const RadialStrip2D* e, const Vector2* centre, const Vector2* size, Vector2* out,
                  f32 t) {
  const s32 angle = e->start + FloatToInt(static_cast<f32>(e->sweep) * t);
  f32 sc[2];
  SinCos16(angle, sc);
  const Vector4 p{(e->outer_x + e->inner_x) * 0.5f * sc[1],
                  -((e->outer_y + e->inner_y) * 0.5f * sc[0]), 0.0f, 1.0f};
  const Matrix4x4 m = RotationMatrix(e, *size, Vector2{1.0f, 1.0f}, *centre);
  Vector4 q;
  TransformPoint(&q, &p, &m);
  *out = Vector2{q.x, q.y};
}

QR_RETAIL_PORT(0x001A89F8, Ring_Construct);
QR_RETAIL_PORT(0x001A8B78, Ring_PointAt);
QR_RETAIL_PORT(0x001AC358, Ring_Update);
