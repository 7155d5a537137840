// The follow positioner's obstacle avoidance: the occlusion ray with its timer, the clear-place
// search, the four probe segments that steer the angles and distance, the swept sphere pushed out
// of nearby hulls and the clearance sphere pushed off the cached triangles. Every query goes to the
// camera instance's chunk and skips the camera instance and its holder.
#include "game/camera/camera_target.h"
#include "game/camera/camera_tuning.h"
#include "game/camera/follow_positioner.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/physics/contact_list.h"
#include "game/platform/float.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_data.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/hull_intersection.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"
#include "game/world/triangle_contacts.h"

namespace {

using namespace follow_mode;
using follow_state::kSnap;
using blender_flag::kActive;
using blender_flag::kMoved;

constexpr u32 kSceneryMask = 32;
constexpr u32 kOcclusionMask = 128;
constexpr u32 kAllKinds = 0xFFFFFFFFu;
constexpr u32 kViewQueryRoom = 16;
constexpr u32 kPitchHomeAngle = 7;  // tuning angle 0x30A9D8: 15 degrees
// Compared with squared distances, so it stands for 2 units.
constexpr f32 kCloseSquared = 4.0f;
// A squared length too: anything shorter than about 0.00005 units has no usable direction.
constexpr f32 kNoLength = 2.5e-9f;
constexpr f32 kBehindDistance = 10.0f;
constexpr f32 kMaxSweepRadius = 0.5f;
constexpr f32 kSweepRadius = 0.4f;
constexpr f32 kBoxMargin = 0.1f;
// Distance change per unit of frame time; negative because a shorter distance brings the camera
// toward the pivot.
constexpr f32 kPullInSpeed = -20.0f;
constexpr f32 kSideProbeDepth = -0.42f;
constexpr u32 kSurfaceBlocksCamera = 0x20;

Vector4 Minus(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}
f32 SquaredGap(const Vector4& a, const Vector4& b) {
  const Vector4 d = Minus(a, b);
  return gm::LengthSquared3(&d);
}
// A vector too short to normalize comes back as zero, so callers that scale the result add no
// offset instead of dividing by nearly nothing. The negated test sends a NaN length the same way.
Vector4 Unit(const Vector4& d) {
  const f32 q = gm::LengthSquared3(&d);
  if (!(q > kNoLength)) return Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  const f32 k = 1.0f / gm::Sqrt(q);
  return Vector4{d.x * k, d.y * k, d.z * k, 1.0f};
}
f32 Lerp(f32 a, f32 b, f32 t) { return a + (b - a) * t; }

ChunkData* ChunkOf(const FollowCameraPositioner* p) {
  return p->camera != nullptr ? p->camera->chunk : nullptr;
}

// A query that skips the camera instance and its holder.
void SkipCamera(FollowCameraPositioner* p, PlacementQuery* query) {
  if (p->camera != nullptr) SkipInQuery(query, p->camera);
}

// The point in front of a hit, seen from the pivot: far hits leave room for the clearance radius.
Vector4 InFrontOf(const FollowCameraPositioner* p, const Vector4& hit, const Vector4& pivot) {
  const Vector4 d = Minus(hit, pivot);
  const f32 q = gm::LengthSquared3(&d);
  const Vector4 n = Unit(d);
  const f32 r = p->clearance;
  // With a clearance of 0.5 the squared limit is 4.25: a hit 5 units from the pivot is backed off
  // by 2.6, a hit 2.02 units away (4.08 squared) by only 0.2.
  const f32 k = q > r * r + kCloseSquared ? r + 2.1f : 0.2f;
  return Vector4{hit.x - k * n.x, hit.y - k * n.y, hit.z - k * n.z, 1.0f};
}

// A probe segment against the chunk's static collision.
bool SegmentBlocked(ChunkData* chunk, const Vector4& from, const Vector4& to) {
  f32 fraction = 0.0f;
  Vector4 point;
  return GetCollisionCheck(chunk, &from, &to, kSceneryMask, &fraction, &point, nullptr) != 0;
}

// The probe frame: rows from the line of sight (right and up have the length of its flat part).
struct ProbeFrame {
  Vector4 right, up, forward;
  Vector4 Apply(const Vector4& origin, f32 x, f32 y, f32 z) const {
    return Vector4{origin.x + x * right.x + y * up.x + z * forward.x,
                   origin.y + x * right.y + y * up.y + z * forward.y,
                   origin.z + x * right.z + y * up.z + z * forward.z, 1.0f};
  }
};

// Bits 43 and 44 of the mode word hold the number, 0 to 3, of the probe whose turn it is to be
// cast.
u32 ProbeIndex(const FollowCameraPositioner* p) { return static_cast<u32>(p->mode >> 43) & 3u; }
void SetProbeIndex(FollowCameraPositioner* p, u32 index) {
  p->mode = (p->mode & ~(u64{3} << 43)) | (u64{index & 3u} << 43);
}

// The world position `s` moves to under hull matrix `m` when pushed out in the hull's frame.
bool PushOutOfHull(const CollisionHull* hull, const Matrix4x4& m, Vector4* s, f32 radius) {
  const Vector4 d{s->x - m.m[12], s->y - m.m[13], s->z - m.m[14], 1.0f};
  const Vector4 local{d.x * m.m[0] + d.y * m.m[1] + d.z * m.m[2],
                      d.x * m.m[4] + d.y * m.m[5] + d.z * m.m[6],
                      d.x * m.m[8] + d.y * m.m[9] + d.z * m.m[10], 1.0f};
  Vector4 push{0.0f, 0.0f, 0.0f, 0.0f};
  if (SphereInHull(hull, &local, &push, radius) == 0) return false;
  s->x += push.x * m.m[0] + push.y * m.m[4] + push.z * m.m[8];
  s->y += push.x * m.m[1] + push.y * m.m[5] + push.z * m.m[9];
  s->z += push.x * m.m[2] + push.y * m.m[6] + push.z * m.m[10];
  return true;
}

BoundingBox BoxAround(const Vector4& c, f32 radius) {
  const f32 r = radius + kBoxMargin;
  BoundingBox box;
  box.min = Vector4{c.x - r, c.y - r, c.z - r, 1.0f};
  box.max = Vector4{c.x + r, c.y + r, c.z + r, 1.0f};
  return box;
}

}  // namespace

// Returns whether the segment is blocked. The hit is written only in that case, so callers must
// not read it after a false answer; it may be null when only the answer matters. A camera without
// a chunk sees everything as open.
bool FollowCameraCastView(FollowCameraPositioner* p, const Vector4* from, const Vector4* to,
                          u32 detailed, u32 mask, Vector4* hit) {
  ChunkData* chunk = ChunkOf(p);
  if (chunk == nullptr) return false;
  Vector4 point = *to;
  f32 fraction = 0.0f;
  s32 blocked = 0;
  if (detailed != 0) {
    u32 results[kViewQueryRoom];
    PlacementQuery query;
    InitInstanceQuery(&query, results);
    query.capacity = kViewQueryRoom;
    // An ignored instance takes the second skip entry, beside the camera instance, in place of the
    // list SkipInQuery would fill.
    if (p->ignored_instance != 0) {
      query.skipped[0] = GuestAddress(p->camera);
      query.skipped[1] = p->ignored_instance;
    } else {
      SkipCamera(p, &query);
    }
    blocked =
        SegmentHitsAnything(chunk, from, to, mask, &query, kAllKinds, &fraction, &point, nullptr);
  } else {
    CollisionTriangle scratch;
    blocked = GetCollisionCheck(chunk, from, to, mask, &fraction, &point, &scratch);
  }
  if (blocked != 0 && hit != nullptr) *hit = point;
  return blocked != 0;
}

// Tries the wanted place first, then a pull-in to just before the obstacle, then places behind the
// target. When it returns false, neither the output nor the mode bits have been touched, so the
// caller's earlier place still stands.
bool FollowCameraFindClearPlace(FollowCameraPositioner* p, const Vector4* position,
                                const Vector4* pivot, Vector4* out, u32 detailed) {
  Vector4 hit;
  Vector4 clear = *position;
  if (FollowCameraCastView(p, pivot, position, detailed, kSceneryMask, &hit)) {
    if (SquaredGap(hit, *pivot) > kCloseSquared) {
      clear = InFrontOf(p, hit, *pivot);
    } else {
      // Too near the pivot to pull in: the two places behind the target.
      const s32 yaw = static_cast<s16>(static_cast<u32>(p->yaw.target + 32768));
      // The home pitch is tried before the current target pitch, and the first one that gives a
      // usable place wins.
      const s32 pitches[2] = {*CameraTuningAngle(kPitchHomeAngle), p->pitch.target};
      bool found = false;
      for (const s32 pitch : pitches) {
        Matrix4x4 r;
        FUN_00183260(&r, &pitch, &yaw);
        const Vector4 back{0.0f, 0.0f, -kBehindDistance, 1.0f};
        Vector4 e;
        TransformVector_(&r, &back, &e);
        e = Vector4{pivot->x + e.x, pivot->y + e.y, pivot->z + e.z, 1.0f};
        if (!FollowCameraCastView(p, pivot, &e, detailed, kSceneryMask, &hit)) {
          clear = e;
          found = true;
          break;
        }
        // A blocked candidate is still good when its obstacle lies more than 2 units from the
        // pivot; the camera then goes in front of that hit. Nearer than that, the next pitch is
        // tried.
        if (SquaredGap(hit, *pivot) > kCloseSquared) {
          clear = InFrontOf(p, hit, *pivot);
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
  }
  *out = clear;
  // A fresh place drops the state of the old one. Clearing bit 32 lets the probes steer again, and
  // clearing bit 33 forgets the last push off the triangles.
  p->mode = (p->mode & ~(Bit(17) | Bit(32) | Bit(33) | Bit(48))) | Bit(38);
  return true;
}

// The order of the tests decides: bit 20 switches the check off even when bit 45 would report a
// block. A camera pushed by triangles or hulls (bits 33 and 34) to within 2 units of the pivot
// counts as blocked without a cast. Otherwise a ray runs from the raised target, including
// instances only while a hull is pushing.
bool FollowCameraViewBlocked(FollowCameraPositioner* p, const Vector4* point,
                             const Vector4* pivot) {
  if (HasFollowMode(p->mode, 20)) return false;
  if (HasFollowMode(p->mode, 45)) return true;
  if ((HasFollowMode(p->mode, 33) || HasFollowMode(p->mode, 34)) &&
      SquaredGap(*point, *pivot) < kCloseSquared)
    return true;
  const Vector4 raised = FollowCameraRaisedTarget(p);
  return FollowCameraCastView(p, &raised, point, HasFollowMode(p->mode, 34) ? 1u : 0u,
                              kOcclusionMask);
}

// Bit 36 marks a running timer, bit 35 a block longer than 0.2 seconds and bit 37 one longer than
// 0.7. A block lasting 0.5 seconds thus sets only bit 35 beside the timer. A single clear frame
// drops all three, so short separate blocks never add up.
void FollowCameraTimeBlocked(FollowCameraPositioner* p, const Vector4* point, const Vector4* pivot,
                             const TimeClock* event) {
  if (!FollowCameraViewBlocked(p, point, pivot)) {
    p->mode &= ~(Bit(35) | Bit(36) | Bit(37));
    return;
  }
  s32 elapsed = 0;
  if (!HasFollowMode(p->mode, 36)) {
    p->mode |= Bit(36);
    p->occlusion_start = event->time;
  } else {
    elapsed = event->time - p->occlusion_start;
  }
  const f32 second = qr::guest::TicksToTime();
  if (elapsed > FloatToInt(second * 0.7f)) p->mode |= Bit(37);
  else if (elapsed > FloatToInt(second * 0.2f)) p->mode |= Bit(35);
}

// Returns the blocked probes as bits: 0 and 1 for the vertical pair, 2 and 3 for the sideways
// pair, 5 for boxed in and 6 for a pull-in. A pair is used only while its angle blender is active,
// and bits 5 and 6 only while the distance blender is. With a zero record the cast result counts
// for this call but is not remembered in the mode word.
u32 FollowCameraProbe(FollowCameraPositioner* p, const Vector4* pivot, const Vector4* camera,
                      u32 record) {
  ChunkData* chunk = ChunkOf(p);
  const Vector4 f = Unit(Minus(*pivot, *camera));
  const ProbeFrame frame{Vector4{-f.z, 0.0f, f.x, 1.0f},
                         Vector4{-f.x * f.y, f.x * f.x + f.z * f.z, -f.y * f.z, 1.0f}, f};
  const f32 t = p->pitch.fraction;
  const f32* tune = p->probe_tuning;
  // The pitch fraction blends two sets of eight tuning values: entries 1 and 3 at fraction 0.25
  // give 1.5.
  auto lerp = [&](u32 k) { return Lerp(tune[k], tune[k + 8], t); };
  auto offset = [&](u32 k) {
    const Vector4& a = p->probe_offsets[k];
    const Vector4& b = p->probe_offsets[k + 1];
    return Vector4{Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t), 1.0f};
  };
  Vector4 target_origin = *pivot;
  // With mode bit 2 set the target ends start from the plain pivot; otherwise from the raised
  // target moved by the blended offset.
  if (!HasFollowMode(p->mode, 2)) {
    const Vector4 o = offset(0);
    target_origin = frame.Apply(FollowCameraRaisedTarget(p), o.x, o.y, o.z);
  }
  const Vector4 co = offset(2);
  const Vector4 camera_origin = frame.Apply(*camera, co.x, co.y, co.z);
  Vector4* points = p->probe_segments;
  const u32 index = ProbeIndex(p);  // one probe is cast a call, in turn
  u32 next = index;
  u32 result = 0;
  auto probe = [&](u32 n, u32 mode_bit, const Vector4& from, const Vector4& to) {
    bool hit = false;
    if (index == n) {
      hit = SegmentBlocked(chunk, from, to);
      if (record != 0) SetFollowMode(p, mode_bit, hit);
      next = (n + 1) & 3u;
    } else {
      // Probes whose turn it is not answer with the result last stored in their mode bit, so the
      // full set of bits is available at the cost of one cast.
      hit = HasFollowMode(p->mode, mode_bit);
    }
    if (hit) result |= 1u << n;
  };
  bool lower_applies = true;
  if ((p->pitch.flags & kActive) != 0) {
    points[0] = frame.Apply(target_origin, 0.0f, lerp(0), 0.0f);
    points[1] = frame.Apply(target_origin, 0.0f, lerp(1), 0.0f);
    points[4] = frame.Apply(camera_origin, 0.0f, lerp(4), 0.0f);
    points[5] = frame.Apply(camera_origin, 0.0f, lerp(5), 0.0f);
    probe(0, 41, points[4], points[0]);
    // The second vertical probe counts only while its target end lies above the probe height; the
    // outcome is also needed below, when only the sides are blocked.
    lower_applies = p->probe_height < points[1].y;
    if (lower_applies) probe(1, 42, points[5], points[1]);
  }
  if ((p->yaw.flags & kActive) != 0) {
    points[2] = frame.Apply(target_origin, lerp(2), 0.0f, 0.0f);
    points[3] = frame.Apply(target_origin, lerp(3), 0.0f, 0.0f);
    // Forward points at the pivot, so the negative depth starts the side probes a little behind
    // the camera.
    points[6] = frame.Apply(camera_origin, lerp(6), 0.0f, kSideProbeDepth);
    points[7] = frame.Apply(camera_origin, lerp(7), 0.0f, kSideProbeDepth);
    probe(2, 39, points[6], points[2]);
    probe(3, 40, points[7], points[3]);
  }
  SetProbeIndex(p, next);
  if ((p->distance.flags & kActive) != 0) {
    const bool vertical = (result & 3u) == 3u, sideways = (result & 12u) == 12u;
    bool boxed = vertical || sideways;
    const bool only_sides = result == 12u;
    // Both sides blocked with nothing vertical counts as boxed in only if the lower probe applied,
    // and bit 1 is then added: 12 becomes 46. The pitch pair then reads as one-sided, so the
    // camera can leave by pitch.
    if (only_sides) boxed = lower_applies;
    if (boxed) {
      result |= 1u << 5;
      if (only_sides) result |= 1u << 1;
    }
    // A pull-in needs at least one hit but no fully blocked pair, so it never comes together with
    // bit 5. One blocked side, 4, becomes 68, provided the target distance is above 2.
    if (HasFollowMode(p->mode, 3) && result != 0 && (result & 3u) != 3u && (result & 12u) != 12u &&
        p->distance.target > 2.0f) {
      result |= 1u << 6;
    }
  }
  // The bits are gathered here across calls rather than replaced.
  p->probe_bits |= static_cast<u8>(result);
  return result;
}

// Reports the speeds without moving anything. For the bits 68 the pitch speed is 0, the yaw speed
// is minus its avoid speed and the distance speed is -20. A pair blocked on both sides gives no
// speed, since neither direction is better.
u32 FollowCameraProbeRates(FollowCameraPositioner* p, const Vector4* pivot, s32* pitch_speed,
                           s32* yaw_speed, f32* distance_speed, u32 record) {
  *pitch_speed = *yaw_speed = 0;
  *distance_speed = 0.0f;
  if (HasFollowMode(p->mode, 32)) return 0;
  Vector4 q;
  FollowCameraPositionerPlaceFor(p, pivot, &q, 0);
  const u32 bits = FollowCameraProbe(p, pivot, &q, record);
  auto speed = [](u32 two, s32 rate) { return two == 1u ? -rate : two == 2u ? rate : 0; };
  *pitch_speed = speed(bits & 3u, p->pitch_avoid_speed);
  *yaw_speed = speed((bits >> 2) & 3u, p->yaw_avoid_speed);
  if ((bits & (1u << 6)) != 0) *distance_speed = kPullInSpeed;
  return bits;
}

u32 FollowCameraPushByProbes(FollowCameraPositioner* p, const TimeClock*, const Vector4* pivot) {
  if (HasFollowMode(p->mode, 32)) return 0;
  Vector4 q;
  FollowCameraPositionerPlaceFor(p, pivot, &q, 0);
  const u32 bits = FollowCameraProbe(p, pivot, &q, 1);
  // Unlike FollowCameraProbeRates this moves the blenders. A blender that already has an offset,
  // or a pair blocked on both sides, is still pushed, but at zero speed.
  auto steer = [&](AngleBlender* b, u32 two, s32 rate) {
    if (two == 0) return;
    s32 speed = 0;
    if (b->offset == 0) speed = two == 1u ? -rate : two == 2u ? rate : 0;
    AngleBlenderPush(b, &speed, false, p->dt);
  };
  steer(&p->yaw, (bits >> 2) & 3u, p->yaw_avoid_speed);
  steer(&p->pitch, bits & 3u, p->pitch_avoid_speed);
  DistanceBlender& d = p->distance;
  if ((d.flags & kActive) != 0) {
    if ((bits & (1u << 6)) != 0) {
      // With a frame time of 0.02 this is a step of -0.4, then held between the blender's low and
      // high limits.
      d.offset = kPullInSpeed * p->dt;
      DistanceBlenderKeepWithin(&d, d.low, d.high);
      d.flags |= kMoved;
    } else if ((bits & (1u << 5)) != 0) {
      // Boxed in, the distance gets a zero offset and is marked as moved, which is different from
      // leaving the blender untouched.
      d.offset = 0.0f;
      d.flags |= kMoved;
    }
  }
  return bits;
}

// First shortens the path at the first instance in the way, then pushes a sphere at that point out
// of each nearby hull whose surface blocks cameras. Bit 34 keeps the outcome for the next frame's
// radius and for the occlusion check.
bool FollowCameraPushOutOfHulls(FollowCameraPositioner* p, const Vector4* desired,
                                const Vector4* from, Vector4* out) {
  f32 radius = kSweepRadius;
  if (HasFollowMode(p->mode, 34)) {
    // While last frame's hulls pushed, the sphere grows by the frame time: from 0.4 with a step of
    // 0.02 to 0.42, up to 0.5. The first frame without a push returns it to 0.4.
    radius = p->sweep_radius + p->dt;
    if (radius > kMaxSweepRadius) radius = kMaxSweepRadius;
  }
  p->sweep_radius = radius;
  ChunkData* chunk = ChunkOf(p);
  Vector4 s = *desired;
  bool pushed = false;
  if (chunk != nullptr) {
    u32 results[kInstanceQueryRoom];
    PlacementQuery query;
    InitInstanceQuery(&query, results);
    SkipCamera(p, &query);
    f32 fraction = 0.0f;
    Vector4 point;
    if (SegmentHitsInstances(chunk, from, desired, &query, kAllKinds, &fraction, &point, nullptr) !=
        0)
      s = point;
    // The same query and result array are reused for gathering, so the ray's results are gone from
    // here on and the skip list has to be filled again.
    InitGatherQuery(&query, results, kInstanceQueryRoom);
    SkipCamera(p, &query);
    const BoundingBox box = BoxAround(s, radius);
    QueryChunkInstances(chunk, &box, kAllKinds, &query);
    // The count is held to the array's room before it bounds the reads.
    const u32 count = query.count < kInstanceQueryRoom ? query.count : kInstanceQueryRoom;
    for (u32 i = 0; i < count; ++i) {
      auto* instance = GuestPointer<InstanceContext>(results[i]);
      if (instance == nullptr) continue;
      CollisionInformation* info = &instance->collision;
      const s32 hulls = GetHullCount(info);
      // The surface lookup takes the hull number as a byte, so 256 would wrap to hull 0; the loop
      // stops before that.
      for (s32 k = 0; k < hulls && k < 256; ++k) {
        const CollisionSurface* surface = GetHullCollisionSurface(info, static_cast<u8>(k));
        if (surface == nullptr || (surface->flags & kSurfaceBlocksCamera) == 0) continue;
        CollisionHull* hull = nullptr;
        Matrix4x4 m;
        GetInstanceHull(info, k, &hull, &m);
        if (hull != nullptr && PushOutOfHull(hull, m, &s, radius)) pushed = true;
      }
    }
  }
  *out = s;
  SetFollowMode(p, 34, pushed);
  return pushed;
}

bool FollowCameraPushOffCollision(FollowCameraPositioner* p, const Vector4* point,
                                  const Vector4* pivot, Vector4* out) {
  Vector4 q = *point;
  ChunkData* chunk = ChunkOf(p);
  // A snap may jump anywhere, so the path from the old position is not swept then.
  if ((p->state & kSnap) == 0 && chunk != nullptr) {
    Vector4 hit;
    f32 fraction = 0.0f;
    CollisionTriangle triangle;
    const Vector4& position = p->base.position;
    if (GetCollisionCheck(chunk, &position, point, kSceneryMask, &fraction, &hit, &triangle) != 0) {
      const Vector4 back = Unit(Minus(position, hit));
      // Stops 0.01 short of the surface on the side the camera came from, so the next sweep does
      // not start on the triangle.
      q = Vector4{hit.x + 0.01f * back.x, hit.y + 0.01f * back.y, hit.z + 0.01f * back.z, 1.0f};
    }
  }
  Vector4 v = q;
  bool pushed = false;
  if (p->contacts != nullptr) {
    const BoundingBox box = BoxAround(q, p->clearance);
    FUN_00293048(p->contacts, &box);
    for (CollisionTriangle* t = FUN_00293298(p->contacts); t != nullptr;
         t = FUN_002932c0(p->contacts)) {
      Vector4 resolved;
      if (SphereTouchesTriangle(t, &v, &resolved, p->clearance) == 0) continue;
      v.x += resolved.x - q.x;
      v.y += resolved.y - q.y;
      v.z += resolved.z - q.z;
      pushed = true;
    }
  }
  *out = v;
  // Read before the bits change: bit 38 returns only on the second free frame in a row, since the
  // first still finds bit 33 set.
  const bool was_pushed = HasFollowMode(p->mode, 33);
  if (pushed) {
    p->mode = (p->mode & ~Bit(38)) | Bit(33);
    // Bit 45 marks a push that brought the camera no nearer to the pivot, and makes the view count
    // as blocked. From 5 units to 4.9 the difference is 0.99 and the bit is cleared; from 5 to 5.1
    // it is negative and the bit is set.
    SetFollowMode(p, 45, SquaredGap(*point, *pivot) - SquaredGap(v, *pivot) < 0.00005f);
  } else {
    p->mode &= ~(Bit(33) | Bit(45));
    SetFollowMode(p, 38, !was_pushed);
  }
  return pushed;
}
