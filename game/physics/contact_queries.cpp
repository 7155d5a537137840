/*
 * Answers containment, push-out, ground and cast questions by walking the volumes of list A and
 * testing points against their planes, where a positive plane value is the outer side. The walks
 * leave findings in the volumes' kind bits, shared_push and half_push, so a later query on the
 * same set sees what an earlier one wrote: the vertical cast reads the half_push left by the
 * sphere pass, and the bisection skips the volumes it marked at its start. The drop search
 * differs: it fills and closes the global set itself on each step, so it must not run inside
 * another contact pass.
 */
#include "game/physics/contact_queries.h"

#include "game/core/math/matrix.h"
#include "game/physics/body_math.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/physics/contact_gathering.h"
#include "game/physics/contact_set.h"
#include "game/physics/dynamic_body.h"
#include "game/platform/ports.h"
#include "game/world/box_geometry.h"
#include "game/world/collision_hull.h"

namespace {

// A point less than 0.00005 behind a plane already counts as out, so a volume it merely touches
// gives no push.
constexpr f32 kPushInside = -0.00005f;
// Wider than kClipSide on purpose of the clip's logic: a start beyond this is also beyond
// kClipSide, so a clip that answers 1 has cut the start at least once and set the entry plane.
constexpr f32 kClipFront = 0.00005f;
constexpr f32 kClipSide = 0.00001f;
constexpr f32 kShortProbe = 0.0001f;
constexpr f32 kGroundSlope = 0.707f;
constexpr f32 kLowestNy = -1e10f;
constexpr f32 kCloseEnough = 0.002f;
constexpr f32 kProbeSweep = 0.00005f;
constexpr u32 kMaskCharacter = kVolumeSphere;
constexpr u32 kMaskProbe = kVolumeProbeStart;
constexpr u32 kBodyNodeKind = 5;

Vector4 Origin() { return Vector4{0.0f, 0.0f, 0.0f, 1.0f}; }
Vector4 Plus(const Vector4& a, f32 x, f32 y, f32 z) {
  return Vector4{a.x + x, a.y + y, a.z + z, 1.0f};
}

ContactVolume* VolumeA(ContactSet* set, s32 i) { return &set->a.volumes[i]; }
// Holds the stored count to 0..kVolumesPerList, so a negative or oversized count cannot carry a
// walk past the volume array.
s32 CountA(const ContactSet* set) {
  const s32 n = set->a.count;
  return n < 0 ? 0 : n > static_cast<s32>(kVolumesPerList) ? static_cast<s32>(kVolumesPerList) : n;
}

// The least-depth push of the plane list at p + push, or false when p + push left it.
bool LeastPush(const ContactVolume* v, const Vector4& p, Vector4* out) {
  const Vector4* planes = VolumePlanes(v);
  // Depth is the negated plane value and the shallowest plane wins: with values -0.3 and -0.1 the
  // push is 0.1 along the second normal. Equal depths keep the earlier plane.
  f32 least = gm::kLargeFloat;
  const Vector4* best = nullptr;
  for (s32 k = 0; k < v->plane_count; ++k) {
    const f32 s = PlaneValue(&planes[k], &p);
    if (s > kPushInside) return false;
    if (-s < least) {
      least = -s;
      best = &planes[k];
    }
  }
  if (best == nullptr) return false;
  *out = Vector4{least * best->x, least * best->y, least * best->z, 1.0f};
  return true;
}

// Finds the body that can take a share of a push: the owner's node of kind 5, provided it answers
// 0 to the sized query. Otherwise null, and the caller leaves the push unshared.
DynamicBody* HullBodyOf(u32 owner) {
  if (owner == 0) return nullptr;
  InstanceContext* instance = GuestPointer<InstanceContext>(owner);
  DynamicBody* body = reinterpret_cast<DynamicBody*>(GetGameNode_(&instance->nodes, kBodyNodeKind));
  if (body == nullptr || CallClassTableAt(body, GameNode::kTableWord, body_slot::kSizedQuery) != 0)
    return nullptr;
  return body;
}

// The two plane values must differ, which FUN_00283b80 ensures by calling this with exactly one
// end outside. With ds 3 and de -1, t is 3 / 4.
Vector4 Crossing(const Vector4& s, const Vector4& e, f32 ds, f32 de) {
  const f32 t = ds / (ds - de);
  return Vector4{s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t, s.z + (e.z - s.z) * t, 1.0f};
}

}  // namespace

s32 FUN_00284560_n32(ContactSet* set, const Vector4* point, u32 mask, f32 margin) {
  for (s32 i = 0; i < CountA(set); ++i) {
    ContactVolume* v = VolumeA(set, i);
    if ((v->kind & mask) == 0 && VolumeHolds(v, point, margin)) return 1;
  }
  return 0;
}

s32 FUN_002846a8_n32(ContactSet* set, const Vector4* point, u32 mask, f32 margin) {
  s32 count = 0;
  for (s32 i = 0; i < CountA(set); ++i) {
    ContactVolume* v = VolumeA(set, i);
    if ((v->kind & mask) == 0 && VolumeHolds(v, point, margin)) count += 1;
  }
  return count;
}

void FUN_00285220(ContactSet* set, const Vector4* point, Vector4* push, s32 hulls, s32 triangles,
                  s32 record, f32* length) {
  if (length != nullptr) *length = 0.0f;
  *push = Origin();
  for (s32 i = 0; i < CountA(set); ++i) {
    ContactVolume* v = VolumeA(set, i);
    if ((v->kind & kVolumeSphere) != 0) continue;
    const bool use = (hulls != 0 && (v->kind & kVolumeHull) != 0) ||
                     (triangles != 0 && (v->kind & kVolumeTriangle) != 0);
    // Containment is asked of the original point, but the depth below is measured at the point
    // plus the pushes so far. A volume that an earlier push already cleared adds nothing, so slot
    // order affects the result.
    if (!use || !VolumeHolds(v, point, 0.0f)) continue;
    if ((v->kind & kVolumeDetectOnly) != 0) {
      v->kind |= kVolumeDetected;
      continue;
    }
    Vector4 step;
    if (v->plane_count <= 0 || !LeastPush(v, Plus(*point, push->x, push->y, push->z), &step))
      continue;
    if (record != 0) {
      v->kind |= kVolumePushed;
      DynamicBody* body = (v->kind & kVolumeHull) != 0 ? HullBodyOf(v->owner) : nullptr;
      if (body != nullptr) {
        // The body moves at once, by half the step. The whole step still goes into `push`, and
        // shared_push records the body's half: a step of 0.2 up lowers the body by 0.1, adds 0.1
        // to shared_push.y and 0.2 to push.y.
        const Vector4 away{-0.5f * step.x, -0.5f * step.y, -0.5f * step.z, 1.0f};
        FUN_00291d58(body, &away);
        v->kind |= kVolumeSharedPush;
        v->shared_push.x += 0.5f * step.x;
        v->shared_push.y += 0.5f * step.y;
        v->shared_push.z += 0.5f * step.z;
      }
    }
    push->x += step.x;
    push->y += step.y;
    push->z += step.z;
    if (length != nullptr) *length += physics::Length3(step);
  }
}

void FUN_00291d58(DynamicBody* body, const Vector4* d) {
  Matrix4x4& world = body->rigid.body_to_world;
  world.m[12] += d->x;
  world.m[13] += d->y;
  world.m[14] += d->z;
  // The inverse must follow the move, because the contact responses take world points into the
  // body's axes with it. The inversion is the rigid kind, so the matrix must hold rotation and
  // translation without scale.
  body->rigid.world_to_body = world;
  VuInvertRigidInPlace(&body->rigid.world_to_body);
}

void FUN_00285648_n32(ContactSet* set, const Vector4* point, const Vector4* offset, Vector4* push,
                      f32 height, f32 half_width) {
  *push = Origin();
  const Vector4 at = Plus(*point, offset->x, offset->y, offset->z);
  // The box is laid out around its standing point with its foot at y 0, so subtracting `at` is
  // enough to bring a sphere's centre into its frame. Every sphere meets the box at this same
  // place; pushes found on the way do not move it.
  const BoundingBox box{Vector4{-half_width, 0.0f, -half_width, 1.0f},
                        Vector4{half_width, height, half_width, 1.0f}};
  for (s32 i = 0; i < CountA(set); ++i) {
    ContactVolume* v = VolumeA(set, i);
    if ((v->kind & (kVolumeHull | kVolumeSphere)) != (kVolumeHull | kVolumeSphere)) continue;
    const Vector4 c{v->centre[0] - at.x, v->centre[1] - at.y, v->centre[2] - at.z, 1.0f};
    Vector4 u;
    if (SphereBoxPush(&box, &c, &u, v->radius) == 0) {
      // A miss must clear the old value, since the vertical cast reads a negative y here as a body
      // pushed downward.
      v->half_push = Origin();
      continue;
    }
    // The push is the sphere's way out, so the sphere gets plus half and the box minus half. For u
    // = (0, -0.4, 0), half_push.y is -0.2 and push.y gains 0.2.
    const Vector4 half{0.5f * u.x, 0.5f * u.y, 0.5f * u.z, 1.0f};
    v->half_push = half;
    v->kind |= kVolumeSharedPush | kVolumeCrossed;
    push->x -= half.x;
    push->y -= half.y;
    push->z -= half.z;
    v->shared_push.x -= half.x;
    v->shared_push.y -= half.y;
    v->shared_push.z -= half.z;
  }
}

s32 FUN_00287fd8(ContactSet* set, const void* motion) {
  const Vector4& d = *reinterpret_cast<const Vector4*>(static_cast<const u8*>(motion) + 32);
  const Vector4& p = *reinterpret_cast<const Vector4*>(static_cast<const u8*>(motion) + 48);
  // These scale the direction as stored, without normalising it. With p (0, 2, 0) and d (0, 0, 1)
  // the samples are (0, 1.2, 0.5) and (0, 1.2, 1.6).
  const f32 ahead[2] = {0.5f, 1.6f};
  for (f32 k : ahead) {
    const Vector4 q{p.x + k * d.x, p.y + k * d.y - 0.8f, p.z + k * d.z, 1.0f};
    if (FUN_00284560_n32(set, &q, kMaskCharacter, 0.0f) != 0) return 1;
  }
  return 0;
}

s32 FUN_002867f8(ContactSet* set, const Vector4* point, Vector4* normal) {
  for (s32 i = 0; i < CountA(set); ++i) {
    ContactVolume* v = VolumeA(set, i);
    if ((v->kind & (kVolumeDetectOnly | kVolumeSphere)) != 0 || !VolumeHolds(v, point, 0.0f))
      continue;
    Vector4 push;
    if (v->plane_count <= 0 || PushOutOfSpaceAgain(v, point, &push) == 0) push = Origin();
    const f32 h = gm::Sqrt(push.x * push.x + push.z * push.z);
    // Ground needs a way out that rises more than it runs sideways: (0.1, 0.2, 0) passes, (0.2,
    // 0.1, 0) does not. Without a horizontal part the comparison is skipped, so the zero push set
    // above counts as ground.
    if (h != 0.0f && h >= push.y) continue;
    v->kind |= kVolumeGround | kVolumeStoodOn;
    if (normal != nullptr) {
      const f32 k = RSQRT_n32(&push, gm::kNormaliseEps);
      *normal = Vector4{push.x * k, push.y * k, push.z * k, 1.0f};
    }
    return i;
  }
  return -1;
}

namespace {

// The ground among the volumes holding `hit`: the plane facing `base` most upward.
s32 ProbeGround(ContactSet* set, const Vector4& base, const Vector4& hit, Vector4* normal) {
  s32 result = -1;
  f32 best = kLowestNy;
  for (s32 i = 0; i < CountA(set); ++i) {
    ContactVolume* v = VolumeA(set, i);
    if ((v->kind & kVolumeProbeStart) != 0 || v->plane_count <= 0 || !VolumeHolds(v, &hit, 0.0f))
      continue;
    const Vector4* planes = VolumePlanes(v);
    bool stood = false;
    for (s32 k = 0; k < v->plane_count; ++k) {
      const Vector4& n = planes[k];
      // Faces with the base behind them are not ones the probe came in through, so they cannot be
      // the ground it met.
      if (!(PlaneValue(&n, &base) >= 0.0f)) continue;
      // The steepest n.y is kept across all volumes, 0.707 being a tilt of about 45 degrees; on a
      // tie the earlier face stays. The ground bits further down go to any volume with such a
      // face, not just to the one returned.
      if (n.y >= kGroundSlope && n.y > best) {
        best = n.y;
        result = i;
        if (normal != nullptr) *normal = Vector4{n.x, n.y, n.z, 1.0f};
      }
      if (n.y > kGroundSlope) stood = true;
    }
    if (stood) v->kind |= kVolumeGround | kVolumeStoodOn;
  }
  return result;
}

}  // namespace

s32 FUN_00286a50(ContactSet* set, const Vector4* point, const Vector4* probe,
                 Vector4* free_position, Vector4* normal) {
  // Volumes already holding the start are marked first, or samples still inside them would count
  // as blocked. The marks are set even when the probe then proves too short.
  for (s32 i = 0; i < CountA(set); ++i) {
    ContactVolume* v = VolumeA(set, i);
    if ((v->kind & (kVolumeDetectOnly | kVolumeSphere)) == 0 && VolumeHolds(v, point, 0.0f)) {
      v->kind |= kVolumeProbeStart;
    }
  }
  if (!(physics::Length3(*probe) > kShortProbe)) return -2;
  Vector4 base = *point, step = *probe, hit{};
  bool entered = false;
  // A free sample moves the base on, a blocked one becomes the hit, and the step halves either
  // way. For a probe of length 1 and a wall at 0.3: 1 and 0.5 blocked, 0.25 free, 0.375 and 0.3125
  // blocked, 0.28125 free. After a hit the two stay one tested step apart, at most 0.0002 at the
  // end. While samples stay free the search runs on past the probe's end, to almost twice its
  // length.
  for (;;) {
    const Vector4 q = Plus(base, step.x, step.y, step.z);
    if (FUN_002846a8_n32(set, &q, kMaskProbe, 0.0f) == 0) {
      base = q;
    } else {
      hit = q;
      entered = true;
    }
    step = Vector4{step.x * 0.5f, step.y * 0.5f, step.z * 0.5f, 1.0f};
    if (!(physics::Length3(step) > kShortProbe)) break;
  }
  if (!entered) return -2;
  if (free_position != nullptr) *free_position = Vector4{base.x, base.y, base.z, point->w};
  return ProbeGround(set, base, hit, normal);
}

s32 FUN_00283b80(const ContactVolume* list, const Vector4* start, const Vector4* end,
                 Vector4* entry, Vector4* entry_plane) {
  const Vector4* planes = VolumePlanes(list);
  bool in_front = false;
  for (s32 k = 0; k < list->plane_count; ++k)
    in_front = in_front || PlaneValue(&planes[k], start) > kClipFront;
  // A start on or behind all the planes gives 2, and so does a list without planes.
  if (!in_front) return 2;
  Vector4 s = *start, e = *end;
  for (s32 k = 0; k < list->plane_count; ++k) {
    // Later planes see the segment already shortened by earlier ones, and the last plane to cut
    // the start is the entry plane. It may be written before a later plane turns the result into a
    // miss, so it has meaning only with result 1.
    const f32 ds = PlaneValue(&planes[k], &s), de = PlaneValue(&planes[k], &e);
    const bool s_out = ds > kClipSide, e_out = de > kClipSide;
    if (s_out && e_out) return 0;
    if (s_out) {
      s = Crossing(s, e, ds, de);
      if (entry_plane != nullptr) *entry_plane = planes[k];
    } else if (e_out) {
      e = Crossing(s, e, ds, de);
    }
  }
  if (entry != nullptr) *entry = s;
  return 1;
}

f32 FUN_00287cc8_n32(ContactSet* set, const Vector4* point, Vector4* hit_point, Vector4* hit_plane,
                     u32* triangle, u32* owner, f32 up, f32 down) {
  if (triangle != nullptr) *triangle = 0;
  if (owner != nullptr) *owner = 0;
  if (CountA(set) == 0) return gm::kLargeFloat;
  const Vector4 s = Plus(*point, 0.0f, up, 0.0f), e = Plus(*point, 0.0f, -down, 0.0f);
  f32 result = gm::kLargeFloat, highest = -gm::kLargeFloat;
  for (s32 i = 0; i < CountA(set); ++i) {
    ContactVolume* v = VolumeA(set, i);
    if ((v->kind & kVolumeSphere) != 0) {
      // Needs the half_push of FUN_00285648_n32 on the same set. The early return clears triangle
      // and owner, but hit_point and hit_plane may still hold an earlier volume's values.
      if (!(v->half_push.y < 0.0f)) continue;
      if (triangle != nullptr) *triangle = 0;
      if (owner != nullptr) *owner = 0;
      return 0.0f;
    }
    if ((v->kind & kVolumeDetectOnly) != 0 || !VolumeHolds(v, &e, 0.0f)) continue;
    Vector4 at, plane{};
    if (FUN_00283b80(v, &s, &e, &at, &plane) != 1 || !(at.y > highest)) continue;
    highest = at.y;
    const bool hull = (v->kind & kVolumeHull) != 0;
    if (owner != nullptr) *owner = hull ? v->owner : 0;
    if (triangle != nullptr) *triangle = hull ? 0 : GuestAddress(&set->a.triangles[i]);
    if (hit_point != nullptr) *hit_point = at;
    if (hit_plane != nullptr) *hit_plane = plane;
    // Measured from the point, not from the raised start: with the point at y 10 and a top at 10.2
    // the result is -0.2.
    result = point->y - at.y;
  }
  return result;
}

s32 FUN_002816f8_n32(ChunkData* chunk, const CollisionHull* hull, const Vector4* point, u32,
                     u32 category, Vector4* out, const u32* excluded, f32 most_drop,
                     s32 excluded_count) {
  // x - x is 0 for finite values alone. The drop limit must be finite because it is what ends the
  // descent over empty space.
  if (chunk == nullptr || !(most_drop - most_drop == 0.0f)) return 0;
  BoundingBox own;
  GetBBFromModelColData(hull, &own);
  f32 e = 0.5f * (own.max.y - own.min.y);
  if (!(e - e == 0.0f) || !(point->y - point->y == 0.0f))
    return 0;  // a NaN probe is inside everything
  Vector4 probe = Plus(*point, 0.0f, -e, 0.0f);
  f32 last_free = point->y;
  // Goes down by e while free and halves e when blocked, retrying from the last free height. From
  // y 10 with e 0.8 and ground blocking below 8.53: 9.2 free, 8.4 blocked, 8.8 free, 8.4 blocked,
  // 8.6 free, and so on until e is under 0.002. If no height is free, the answer is the point's
  // own height.
  for (;;) {
    ContactSet* set = BeginContacts();
    Vector4 sweep{kProbeSweep, kProbeSweep, kProbeSweep, 1.0f};
    GatherTriangleContacts(set, chunk, &probe, &sweep, hull);
    GatherInstanceContacts(set, chunk, &probe, &sweep, &category, excluded, excluded_count, hull);
    const bool inside = FUN_00284560_n32(set, &probe, kMaskCharacter, 0.0f) != 0;
    EndContacts();
    if (inside) {
      e *= 0.5f;
      if (e < kCloseEnough) {
        *out = Vector4{probe.x, last_free, probe.z, probe.w};
        return 1;
      }
      probe.y = last_free - e;
      continue;
    }
    if (point->y - probe.y > most_drop) return 0;
    // A flat hull has e 0, and a small e can vanish in rounding at a large y; the check below
    // keeps either from repeating one height forever.
    const f32 next = probe.y - e;
    if (!(next < probe.y)) return 0;  // the search no longer moves down
    last_free = probe.y;
    probe.y = next;
  }
}

QR_RETAIL_PORT(0x002816F8, FUN_002816f8_n32);
QR_RETAIL_PORT(0x00283B80, FUN_00283b80);
QR_RETAIL_PORT(0x00284560, FUN_00284560_n32);
QR_RETAIL_PORT(0x002846A8, FUN_002846a8_n32);
QR_RETAIL_PORT(0x00285220, FUN_00285220);
QR_RETAIL_PORT(0x00285648, FUN_00285648_n32);
QR_RETAIL_PORT(0x002867F8, FUN_002867f8);
QR_RETAIL_PORT(0x00286A50, FUN_00286a50);
QR_RETAIL_PORT(0x00287CC8, FUN_00287cc8_n32);
QR_RETAIL_PORT(0x00287FD8, FUN_00287fd8);
QR_RETAIL_PORT(0x00291D58, FUN_00291d58);
