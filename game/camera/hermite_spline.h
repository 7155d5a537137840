// The key-frame curve of the camera spline records: cubic Hermite segments between keys that carry
// a position and a tangent, each segment spanning the same interval of the spline's global
// parameter, with arc-length and scan-step tables stored with the data, searched for the nearest
// point by the scheme of the paths (nearest_search.h).
//
// Splines come from chunk streams (discs, mods): `ReadHermiteSpline` refuses a record whose counts
// overflow or outrun the stream or whose scan steps are outside [1/8192, 1] (nothing kept, one
// line, the spline left with no segment); a spline with no segment searches nothing. Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/camera/nearest_search.h"
#include "game/core/virtual_call.h"

struct Matrix4x4;
struct Stream;

// 32 bytes: the position (its fourth word the record's own), then the tangent.
struct SplineKey {
  Vector4 position;
  Vector4 tangent;
};
static_assert(sizeof(SplineKey) == 32);

struct HermiteSpline {
  static constexpr u32 kTableWord = 16;

  s32 count;           // segments; count + 1 keys
  u32 keys;            // +4 count + 1 SplineKeys, owned
  f32 span;            // +8 the global-parameter length of every segment
  f32 inverse_span;    // +12 1 / span
  u32 table;           // +16 class table
  u32 lengths;         // +20 count floats: arc length to the end of each segment, owned
  u32 steps;           // +24 lengths + 4 x count: the scan step of each segment
  u32 reserved_28;
  Vector4 target;      // +32 the search's scratch, as in LayoutPath
  Vector4 best;        // +48
  f32 best_distance;   // +64
  f32 best_t;          // +68
  s32 segment;         // +72 the segment searched, -1 when made
  u32 reserved_76;
};
static_assert(offsetof(HermiteSpline, table) == HermiteSpline::kTableWord);
static_assert(offsetof(HermiteSpline, lengths) == 20);
static_assert(offsetof(HermiteSpline, target) == 32);
static_assert(offsetof(HermiteSpline, segment) == 72);
static_assert(sizeof(HermiteSpline) == 80);

// Constructs on 80 bytes: class table, segment -1, no keys and no tables.
HermiteSpline* InitHermiteSpline(HermiteSpline* spline);
// The reader (class-table byte 16): count, span, count + 1 keys, count lengths and count steps.
// A refused record leaves the spline with no keys and count 0, and reads the stream no further
// than its end.
void ReadHermiteSpline(HermiteSpline* spline, Stream* stream);
namespace spline_slot {
inline constexpr ClassSlot<16, void(Stream*)> kRead{};
inline constexpr ClassSlot<24, void(const Matrix4x4*, const Vector4*, Vector4*)>
    kTransformByRows{};  // (matrix, vector, out)
inline constexpr ClassSlot<32, void(const SplineKey*, Matrix4x4*, f32)>
    kForwardDifferences{};  // (keys, table, step)
}  // namespace spline_slot
// The destructor (byte 8): frees the tables, takes the base class table, frees the keys; bit 0 of
// `flags` frees the spline.
void DestroyHermiteSpline(HermiteSpline* spline, u32 flags);
// The base class's destructor: frees the keys; bit 0 of `flags` frees the spline.
void DestroyHermiteSplineBase(HermiteSpline* spline, u32 flags);

// Whether the spline has segments, keys and scan steps in [1/8192, 1] a search can use.
bool SplineSearchable(const HermiteSpline* spline);
// The Hermite point at local t of the segment whose keys start at `keys` (w = 1).
void HermitePointAt(const SplineKey* keys, f32 t, Vector4* out);
// The Hermite point of segment `segment` at local parameter x (t = inverse_span·min(span, x)).
void SplinePointIn(const HermiteSpline* spline, Vector4* out, s32 segment, f32 x);
// The segment of global parameter x and the local parameter inside it.
s32 SplineSegmentAt(const HermiteSpline* spline, f32* local, f32 x);
// The 16 bytes of key k's position.
void SplineSamplePoint(const HermiteSpline* spline, Vector4* out, s32 key);
// The forward-difference table of the 64 bytes of keys (P0, T0, P1, T1) for step h.
void HermiteForwardDifferences(const SplineKey* keys, Matrix4x4* table, f32 h);

// As the paths' searches (paths.h), with the candidates around the nearest key.
bool SplineFindNearest(HermiteSpline* spline, const Vector4* target, NearestPointResult* result);
bool SplineNearestInSegment(HermiteSpline* spline, const Vector4* target,
                            NearestPointResult* result, s32 segment);
// (result parameter + segment) / count: the nearest point's share of the whole spline.
f32 SplineNearestParameter(const HermiteSpline* spline, const NearestPointResult* result);
s32 SplineRefineNearest(HermiteSpline* spline, f32* t, f32* d);
f32 SplineSegmentDistanceSquared(const HermiteSpline* spline, f32 t);
f32 SplineSegmentDistanceMeasure(s32 user, f32 t);
