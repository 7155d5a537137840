// Builders shared by the camera's module tests: subtypes from the builder, a camera target with a
// given subject position, and straight paths and key splines on the game heap.
#pragma once

#include "game/camera/camera_subtypes.h"
#include "game/camera/paths.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"

namespace camera_test {

template <typename T>
T* Make(u32 id) {
  return GuestPointer<T>(MakeCameraSubtype(nullptr, id, -1));
}

// A camera target whose subject position (framePoint, +64) is p.
inline const void* Target(const Vector4& p) {
  static u8 target[128];  // module data: fresh in every test
  *reinterpret_cast<Vector4*>(target + 64) = p;
  return target;
}

// The subtype's At through its class table.
inline f32 At(void* subtype, const Vector4& reference, const Vector4& subject, Vector4* out) {
  return CallClassTableAt(subtype, kSubtypeTableWord, kSubtypeAtSlot, &reference,
                          Target(subject), out);
}

// Fills `path` with `count` control points (x_i, y_i, 0, 1) and the tables `lengths` and
// `steps` (one entry a segment; the tables have room for every point).
inline LayoutPath* FillPath(LayoutPath* path, u32 count, const f32* xs, const f32* ys,
                            const f32* lengths, const f32* steps) {
  auto* points = static_cast<Vector4*>(MemoryAllocate(16 * count));
  for (u32 i = 0; i < count; ++i) {
    points[i] = Vector4{xs[i], ys != nullptr ? ys[i] : 0.0f, 0.0f, 1.0f};
  }
  auto* tables = static_cast<f32*>(MemoryAllocate(8 * count));
  for (u32 i = 0; i < count; ++i) {
    tables[i] = i + 3 < count ? lengths[i] : 0.0f;
    tables[count + i] = i + 3 < count ? steps[i] : 0.0f;
  }
  path->point_count = count;
  path->points = GuestAddress(points);
  path->first_values = GuestAddress(tables);
  path->second_values = path->first_values + 4 * count;
  return path;
}

inline HermiteSpline* NewSpline() {
  return InitHermiteSpline(static_cast<HermiteSpline*>(MemoryAllocate(sizeof(HermiteSpline))));
}

// A straight key spline along x: `count` segments of span `span` and `step` units each, key i at
// (step·i, 0, 0) with tangent (step, 0, 0), key words `words` (all 0x01000000 when null), scan
// steps of 1/8.
inline HermiteSpline* LineSpline(s32 count, f32 step, f32 span, const u32* words) {
  HermiteSpline* s = NewSpline();
  auto* keys = static_cast<SplineKey*>(MemoryAllocate(32 * (count + 1)));
  for (s32 i = 0; i <= count; ++i) {
    const f32 w = __builtin_bit_cast(f32, words != nullptr ? words[i] : 0x01000000u);
    keys[i] = SplineKey{{step * static_cast<f32>(i), 0, 0, w}, {step, 0, 0, 0}};
  }
  auto* tables = static_cast<f32*>(MemoryAllocate(8 * count));
  for (s32 i = 0; i < count; ++i) {
    tables[i] = step * static_cast<f32>(i + 1);
    tables[count + i] = 0.125f;
  }
  s->count = count;
  s->span = span;
  s->inverse_span = 1.0f / span;
  s->keys = GuestAddress(keys);
  s->lengths = GuestAddress(tables);
  s->steps = s->lengths + 4 * static_cast<u32>(count);
  return s;
}

}  // namespace camera_test
