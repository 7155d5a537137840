/*
 * Moves a point through list A and leaves its traces there as kind bits and shared pushes.
 * FUN_00286f48_n32 drives FUN_002871c8_n32, which cuts the move into substeps, runs each through
 * FUN_00285f88 and then looks for ground. A substep collects the crossed planes with FUN_00285958,
 * tries slides along them and books the chosen one with FUN_00285cb8. Planes are passed around as
 * addresses into the volumes' arrays, so no array may be rebuilt meanwhile. FUN_00287798 works
 * separately, on a wanted move and the move actually achieved.
 */
#include "game/physics/contact_slides.h"

#include "game/core/math/matrix.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_queries.h"
#include "game/physics/contact_set.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {

constexpr f32 kCrossStart = -0.0001f;
constexpr f32 kCrossEnd = 0.0001f;
constexpr f32 kSamePlane = 0.001f;
// A slide keeps the start's distance from its plane; this small extra keeps rounding from leaving
// the end point inside the volume.
constexpr f32 kNudge = 0.00002f;
constexpr f32 kShortestCrease = 1.0000001e-6f;
constexpr f32 kStepRaise = 0.05f;
constexpr f32 kStepTolerance = -0.01f;
constexpr f32 kSharedPushScale = 20.0f;
constexpr s32 kSlidePlanes = 4;
constexpr s32 kMostSubsteps = 6;
constexpr f32 kStillMove = 0.000025f;
constexpr f32 kStuck = 0.001f;
constexpr f32 kSnapGap = 0.05f;
constexpr f32 kShortestProbe = 0.1f;
constexpr f32 kFallbackDrop = 0.125f;
constexpr f32 kStepCos = 0.866f;
constexpr f32 kHighestStep = 0.2f;
constexpr f32 kShortHorizontal = 0.0001f;
constexpr u32 kCollectSkip = kVolumePushed | kVolumeDetectOnly | kVolumeSphere;
// Unlike kCollectSkip this includes kVolumeNoSlide: the planes of such a volume still bend a move,
// but the volume does not veto where a slide ends.
constexpr u32 kCandidateMask = kVolumeSphere | kVolumeDetectOnly | kVolumePushed | kVolumeNoSlide;
constexpr u32 kGroundMask = kVolumeSphere | kVolumeDetectOnly;

Vector4 Add(const Vector4& a, const Vector4& b) {
  return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
}
Vector4 Sub(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}
Vector4 Scaled(const Vector4& v, f32 k) { return Vector4{v.x * k, v.y * k, v.z * k, 1.0f}; }
f32 Horizontal(const Vector4& v) { return gm::Sqrt(v.x * v.x + v.z * v.z); }
const Vector4& PlaneAt(u32 address) { return *GuestPointer<const Vector4>(address); }

bool Duplicate(const Vector4& p, const u32* planes, s32 count) {
  for (s32 k = 0; k < count; ++k) {
    const Vector4& q = PlaneAt(planes[k]);
    const f32 dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z, dw = p.w - q.w;
    // Squared distance over normal and offset together. With equal normals, offsets 2.00 and 2.03
    // give 0.0009 and count as one plane, while 2.00 and 2.04 give 0.0016 and stay apart. Without
    // this, coplanar neighbours would use up the few plane slots.
    if (((dx * dx + dy * dy) + dz * dz) + dw * dw < kSamePlane) return true;
  }
  return false;
}

// The projection of the move on the plane, nudged out along its normal.
Vector4 OnPlane(const Vector4& move, const Vector4& n) {
  // Needs a unit normal. A move (1, -1, 0) on a floor with normal (0, 1, 0) gives k = -1 and the
  // slide (1, 0.00002, 0).
  const f32 k = physics::Dot3(n, move);
  return Vector4{move.x - n.x * k + kNudge * n.x, move.y - n.y * k + kNudge * n.y,
                 move.z - n.z * k + kNudge * n.z, 1.0f};
}

// The best candidate of a slide step so far.
struct Candidate {
  bool kept = false;
  f32 length = 0.0f;
  Vector4 position{};
  // The volumes whose planes made the slide; the second stays -1 for a slide along a single plane.
  s32 volumes[2] = {-1, -1};
};

void Offer(ContactSet* set, const Vector4& start, const Vector4& slide, s32 steep, s32 va, s32 vb,
           Candidate* best) {
  // A slide (0.3, 0.4, 0) is refused, as 0.3 is less than 0.4. Falling slides always pass, because
  // their y is negative.
  if (steep != 0 && Horizontal(slide) < slide.y) return;
  const Vector4 at = Add(start, slide);
  if (FUN_00284560_n32(set, &at, kCandidateMask, 0.0f) != 0) return;
  const f32 length = physics::Length3(slide);
  // The shortest free slide wins, and on equal lengths the earlier one stays.
  if (best->kept && !(length < best->length)) return;
  *best = Candidate{true, length, at, {va, vb}};
}

bool Ground(s32 index) { return index >= 0; }

}  // namespace

s32 FUN_00285958(ContactSet* set, const Vector4* start, const Vector4* move, u32* planes,
                 s32* volumes, s32 capacity, s32* last) {
  const Vector4 q = Add(*start, *move);
  s32 count = 0;
  for (s32 i = 0; i < set->a.count && i < static_cast<s32>(kVolumesPerList); ++i) {
    ContactVolume* v = &set->a.volumes[i];
    // The plane count is checked first because the inside test reports an empty list as holding
    // any point.
    if ((v->kind & kCollectSkip) != 0 || v->plane_count <= 0 || !VolumeHolds(v, &q, 0.0f)) continue;
    const Vector4* p = VolumePlanes(v);
    for (s32 k = 0; k < v->plane_count; ++k) {
      // The end point is already behind every plane here, so the start decides: only planes it was
      // in front of, or at most about 0.0001 behind, count as crossed.
      if (!(PlaneValue(&p[k], start) > kCrossStart && PlaneValue(&p[k], &q) < kCrossEnd)) continue;
      if (Duplicate(p[k], planes, count)) continue;
      planes[count] = GuestAddress(&p[k]);
      volumes[count] = i;
      *last = i;
      count += 1;
      // The capacity must be at least 1. Once it is reached, later volumes are not looked at, so
      // list order decides which planes take part.
      if (count >= capacity) return count;
    }
  }
  return count;
}

void FUN_00285cb8(ContactSet* set, s32 index, const Vector4* move, const Vector4* start,
                  const Vector4* position) {
  ContactVolume* v = &set->a.volumes[index];
  if ((v->kind & (kVolumeHull | kVolumeSphere)) == kVolumeHull) {
    // What the slide added to the plain move. A move (1, -1, 0) flattened by a floor gives about
    // (0, 1, 0), so 20 is added to y. Substeps add up until the pushes are cleared.
    const Vector4 bent = Sub(Sub(*position, *start), *move);
    v->shared_push.x += kSharedPushScale * bent.x;
    v->shared_push.y += kSharedPushScale * bent.y;
    v->shared_push.z += kSharedPushScale * bent.z;
    v->kind |= kVolumeSharedPush;
  }
  if (move->y <= 0.0f) {
    v->kind |= kVolumeCrossed;
    return;
  }
  const Vector4 q{position->x, position->y + kStepRaise, position->z, 1.0f};
  // For a rising move, the point 0.05 higher must be more than 0.01 behind every plane to count as
  // still inside. Bits are only added, so several substeps can leave both on one volume.
  v->kind |= VolumeHolds(v, &q, kStepTolerance) ? kVolumeStepInside : kVolumeCrossed;
}

s32 FUN_00285f88(ContactSet* set, const Vector4* start, const Vector4* move, Vector4* out,
                 s32 steep) {
  u32 planes[kSlidePlanes];
  s32 volumes[kSlidePlanes];
  s32 last = -1;
  const s32 count = FUN_00285958(set, start, move, planes, volumes, kSlidePlanes, &last);
  if (count == 0) {
    *out = Add(*start, *move);
    return 1;
  }
  Candidate best;
  for (s32 j = 0; j < count; ++j) {
    // Each crossed volume is marked, whether or not its slide is the one chosen.
    set->a.volumes[volumes[j]].kind |= kVolumeCrossed;
    Offer(set, *start, OnPlane(*move, PlaneAt(planes[j])), steep, volumes[j], -1, &best);
  }
  if (best.kept) {
    *out = best.position;
    FUN_00285cb8(set, best.volumes[0], move, start, out);
    return 1;
  }
  // Reached only when no single plane gives a free slide. Each projected move is collected again,
  // to find the second planes it runs into, and the slide then follows the line where both planes
  // meet.
  for (s32 j = 0; j < count; ++j) {
    const Vector4& nj = PlaneAt(planes[j]);
    const Vector4 projected = OnPlane(*move, nj);
    u32 creases[kSlidePlanes];
    s32 crease_volumes[kSlidePlanes];
    const s32 n =
        FUN_00285958(set, start, &projected, creases, crease_volumes, kSlidePlanes, &last);
    for (s32 k = 0; k < n; ++k) {
      set->a.volumes[crease_volumes[k]].kind |= kVolumeCrossed;
      const Vector4& nk = PlaneAt(creases[k]);
      // The cross product is not normalised, so the slide shrinks with the squared sine of the
      // angle between the planes: full projection at 90 degrees, a quarter of it at 30.
      const Vector4 c = physics::Cross(nj, nk);
      const f32 along = physics::Dot3(c, *move);
      const Vector4 slide{c.x * along + kNudge * (nj.x + nk.x),
                          c.y * along + kNudge * (nj.y + nk.y),
                          c.z * along + kNudge * (nj.z + nk.z), 1.0f};
      // Nearly parallel planes have almost no crease direction; slides shorter than about 0.001
      // are dropped.
      if (physics::Dot3(slide, slide) < kShortestCrease) continue;
      Offer(set, *start, slide, steep, volumes[j], crease_volumes[k], &best);
    }
  }
  if (best.kept) {
    *out = best.position;
    FUN_00285cb8(set, best.volumes[0], move, start, out);
    // Both indices are valid here, because a kept candidate without a second volume has already
    // returned above.
    FUN_00285cb8(set, best.volumes[1], move, start, out);
    return 1;
  }
  *out = *start;
  return 0;
}

namespace {

// Step 5 of the substepped move: the probe's ground taken, the point snapped toward it.
s32 TakeProbe(const Vector4& move, const Vector4& free_position, Vector4* cur, s32 index) {
  const Vector4 gap = Sub(free_position, *cur);
  const f32 length = physics::Length3(gap);
  // Applies only when the move does not rise, and stops 0.05 short of the free position: a gap of
  // 0.08 moves the point by 0.03.
  if (move.y < kStuck && length > kSnapGap) {
    *cur = Add(*cur, Scaled(gap, RSQRT_n32(&gap, gm::kNormaliseEps) * (length - kSnapGap)));
  }
  return index;
}

}  // namespace

s32 FUN_002871c8_n32(ContactSet* set, const Vector4* start, const Vector4* move, Vector4* out,
                     Vector4* normal, s32 steep, f32 density) {
  const f32 length = physics::Length3(*move);
  // With density 1, a move of 0.12 gives 2.4 and so three substeps of 0.04. A move of 0.6 would
  // need more than six, so it is cut into six of 0.1.
  s32 n = FloatToInt(length / (0.05f / density)) + 1;
  if (n > kMostSubsteps || n < 1) n = kMostSubsteps;
  const Vector4 step =
      Scaled(*move, RSQRT_n32(move, gm::kNormaliseEps) * length / static_cast<f32>(n));
  Vector4 cur = *start;
  bool stuck = false;
  // Moves of 0.005 or less are not carried out; the point stays put and only the ground is
  // searched.
  if (physics::Dot3(*move, *move) > kStillMove) {
    for (s32 k = 0; k < n; ++k) {
      Vector4 slid;
      FUN_00285f88(set, &cur, &step, &slid, steep);
      // A substep that gains under 0.001 is discarded and ends the motion, which covers the
      // unchanged start returned by a blocked slide.
      if (physics::Length3(Sub(slid, cur)) < kStuck) {
        stuck = true;
        break;
      }
      cur = slid;
    }
  }
  Vector4 found_normal;
  const s32 ground = FUN_002867f8(set, &cur, &found_normal);
  if (Ground(ground)) {
    if (normal != nullptr) *normal = found_normal;
    *out = cur;
    return ground;
  }
  f32 r = Horizontal(*move);
  if (r < kShortestProbe) r = kShortestProbe;
  // The probe reach is the largest of the horizontal move, 0.1 and one substep, so it is never
  // zero.
  if (r < length / static_cast<f32>(n)) r = length / static_cast<f32>(n);
  const f32 t[3] = {r, 0.0f, -r};
  for (s32 i = -1; i < 9; ++i) {
    // Straight down comes first, then a 3 by 3 grid of slanted directions scaled back to length r.
    // For i = 5 the direction is (-r, -r, 0), about 0.707 r along each axis. The first probe to
    // find ground ends the search.
    Vector4 probe{0.0f, -r, 0.0f, 1.0f};
    if (i >= 0) {
      probe = Vector4{t[i % 3], -r, t[i / 3], 1.0f};
      probe = Scaled(probe, RSQRT_n32(&probe, gm::kNormaliseEps) * r);
    }
    Vector4 free_position = cur, probe_normal{};
    const s32 index = FUN_00286a50(set, &cur, &probe, &free_position, &probe_normal);
    if (!Ground(index)) continue;
    if (normal != nullptr) *normal = probe_normal;
    TakeProbe(*move, free_position, &cur, index);
    *out = cur;
    return index;
  }
  *out = cur;
  // Last resort: a sphere that pushed the point downward in y counts as ground. Spheres have no
  // planes, so the normal is plain up.
  for (s32 i = 0; i < set->a.count && i < static_cast<s32>(kVolumesPerList); ++i) {
    ContactVolume* v = &set->a.volumes[i];
    if ((v->kind & kVolumeSphere) == 0 || !(v->half_push.y < 0.0f)) continue;
    v->kind |= kVolumeGround;
    if (normal != nullptr) *normal = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
    return i;
  }
  return stuck && move->y < 0.0f ? -2 : -1;
}

s32 FUN_00286f48_n32(ContactSet* set, const Vector4* start, const Vector4* move, Vector4* out,
                     Vector4* normal, s32 steep, f32 density) {
  s32 result = FUN_002871c8_n32(set, start, move, out, normal, steep, density);
  if (result != -2) return result;
  const Vector4 down{0.0f, -kFallbackDrop, 0.0f, 1.0f};
  // Starts again from the original start, so the position reached by the first attempt is
  // overwritten.
  result = FUN_002871c8_n32(set, start, &down, out, normal, steep, density);
  if (result != -2) return result;
  if (set->a.count <= 0) return 0;
  const Vector4 below{start->x, start->y - kFallbackDrop, start->z, 1.0f};
  result = 0;
  // There is no early exit: every hull holding the lowered point is marked, and the last holding
  // volume gives the index. The result stays 0 when none holds it.
  for (s32 i = 0; i < set->a.count && i < static_cast<s32>(kVolumesPerList); ++i) {
    ContactVolume* v = &set->a.volumes[i];
    if ((v->kind & kVolumeSphere) != 0 || !VolumeHolds(v, &below, 0.0f)) continue;
    if ((v->kind & kVolumeHull) != 0) v->kind |= kVolumeGround | kVolumeStoodOn;
    if (normal != nullptr) *normal = Vector4{0.0f, 1.0f, 0.0f, 1.0f};
    result = i;
  }
  return result;
}

namespace {

Vector4 FlatDirection(const Vector4& v) {
  const Vector4 h{v.x, 0.0f, v.z, 1.0f};
  const f32 l = Horizontal(h);
  // Very short vectors are returned unscaled, which avoids dividing by zero.
  return l > kShortHorizontal ? Scaled(h, 1.0f / l) : h;
}

}  // namespace

s32 FUN_00287798(ContactSet* set, const Vector4* position, const Vector4* wanted, Vector4* actual,
                 s32 enabled) {
  if (enabled == 0) return 0;
  const Vector4 di = FlatDirection(*wanted), da = FlatDirection(*actual);
  const f32 wanted_flat = Horizontal(*wanted), wanted_length = physics::Length3(*wanted);
  const f32 actual_length = physics::Length3(*actual);
  // A step is tried only when the move was cut short and turned more than about 30 degrees off
  // course. A fully blocked move qualifies too, since its near-zero direction gives a dot product
  // near 0.
  if (!(wanted_flat > 0.01f && actual_length < kHighestStep && actual_length < wanted_length &&
        physics::Dot3(da, di) < kStepCos)) {
    return 0;
  }
  f32 h = 3.0f * wanted_flat;
  if (h > kHighestStep) h = kHighestStep;
  const f32 ax = wanted->x - actual->x, az = wanted->z - actual->z;
  const f32 a = gm::Sqrt(ax * ax + az * az);
  // Goes forward by the horizontal distance lost and up by three times the wanted one, capped at
  // 0.2. Wanted (0.1, 0, 0) with nothing achieved gives (0.1, 0.2, 0).
  Vector4 s{a * di.x, h, a * di.z, 1.0f};
  const Vector4 raised = Add(*position, s);
  if (FUN_00284560_n32(set, &raised, kVolumeSphere, 0.0f) != 0) return 0;
  Vector4 plane{};
  const f32 drop = FUN_00287cc8_n32(set, &raised, nullptr, &plane, nullptr, nullptr, 0.0f, h);
  // A surface found below must lean less than about 30 degrees, or the step is refused before the
  // achieved move is touched.
  if (drop < gm::kLargeFloat && !(plane.y > kStepCos)) return 0;
  *actual = s;
  if (wanted->y >= 0.001f) return 1;
  // Lowers the raised point as far as it stays free, trying the wanted length and then a fifth
  // less each time. For 0.1 that is 0.1, 0.08, 0.06 and so on; if 0.06 is the first free one, a
  // raise of 0.2 becomes 0.14. If none is free, the full raise stays.
  for (f32 d = wanted_length; d > 0.001f;) {
    const Vector4 q{raised.x, raised.y - d, raised.z, 1.0f};
    if (FUN_00284560_n32(set, &q, kGroundMask, 0.0f) != 0) {
      d -= 0.2f * wanted_length;
      continue;
    }
    actual->y -= d;
    break;
  }
  return 1;
}

QR_RETAIL_PORT(0x00285958, FUN_00285958);
QR_RETAIL_PORT(0x00285CB8, FUN_00285cb8);
QR_RETAIL_PORT(0x00285F88, FUN_00285f88);
QR_RETAIL_PORT(0x00286F48, FUN_00286f48_n32);
QR_RETAIL_PORT(0x002871C8, FUN_002871c8_n32);
QR_RETAIL_PORT(0x00287798, FUN_00287798);
