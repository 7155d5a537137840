// The sliding ride's ground movement: steering with its wobble and carve latches, the world pass
// that pushes the collision ellipsoid out of the world triangles around it, the rails found among
// those triangles, the response to a contact normal, the speed limits and the turn of the frame
// onto its smoothed up direction.
#include "game/character/surface_sound_part.h"
#include "game/core/math/angles.h"
#include "game/core/math/geometry.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/instances/event_caller.h"
#include "game/physics/contact_events.h"
#include "game/sound/character_input.h"
#include "game/sound/surface_sounds.h"
#include "game/vehicles/sliding_ride.h"
#include "game/vehicles/rolling_ride.h"
#include "game/vehicles/sliding_ride_math.h"
#include "game/world/bounding_box.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_surface.h"
#include "game/world/hull_intersection.h"
#include "game/world/placement_query.h"
#include "game/world/triangle_contacts.h"

using slide::Clamp;
using slide::Cross;
using slide::Dot3;
using slide::Normalise3;
using slide::Row;

namespace {

// Carries one substep of ground contact through the ride's shared state. The collide step gathers
// nearby triangles, lets the rail code act on them first, then pushes the centre out of one
// triangle after another and hands the summed normal and mean grip to the ground response. That
// response changes velocity and up_target, not the up row, which the align step turns onto the
// target it is given. While on_rail is set, the rail code owns position and velocity and the world
// pass corrects neither.
constexpr u32 kSolidForRide = 0x100000;  // surface flags bit 20
constexpr f32 kRailSpeed = 25.0f;
constexpr f32 kRailPull = 5.0f;
constexpr f32 kRailRaise = 0.4f;

// A missing surface counts as not solid, so Grip, called once this has answered true, needs no
// null test.
bool SolidForRide(const CollisionSurface* s) {
  return s != nullptr && (s->flags & kSolidForRide) != 0;
}
f32 Grip(const CollisionSurface* s) { return s->physical[1]; }

// A floor's normal points down here, so the world pass negates it: y = -1 counts as fully upward.
Vector4 PlaneNormal(const CollisionTriangle* t) {
  Vector4 plane{};
  PlaneThroughTriangle(&plane, &t->points[0], &t->points[1], &t->points[2]);
  return plane;
}

// The world-to-ellipsoid transform of a frame: its rigid inverse, then the half-axes' inverse
// scale.
struct EllipsoidSpace {
  Matrix4x4 inverse;
  Matrix4x4 scale;
};
EllipsoidSpace SpaceAt(const ScuffglideVehicle* ride, const Matrix4x4& frame) {
  EllipsoidSpace e{frame, {}};
  VuInvertRigidInPlace(&e.inverse);
  InitIdentityMatrix(&e.scale);
  e.scale.m[0] = 1.0f / ride->radius_side;
  e.scale.m[5] = 1.0f / ride->radius_up;
  e.scale.m[10] = 1.0f / ride->radius_fore;
  return e;
}
// Whether the unit sphere at the origin of the space touches the triangle; `moved` the centre
// moved just out of it.
bool TouchesUnitSphere(const EllipsoidSpace& e, const CollisionTriangle* t, Vector4* moved) {
  CollisionTriangle copy = *t;
  TransformCollisionHit(&copy, &e.inverse);
  TransformCollisionHit(&copy, &e.scale);
  const Vector4 centre{0.0f, 0.0f, 0.0f, 1.0f};
  return SphereTouchesTriangle(&copy, &centre, moved, 1.0f) != 0;
}

// The three axis rows of the ride's frame turned about its up row by `radians`.
void TurnAboutUp(ScuffglideVehicle* ride, f32 radians) {
  s32 angle = 0;
  AngleFrom(&angle, 0, radians);
  Matrix4x4 turn;
  const Vector4 up = Row(ride->ride_matrix, 1);
  FUN_0018d638(&turn, &up, &angle, 1);
  slide::TurnAxes(&ride->ride_matrix, turn);
}

void TakeRail(ScuffglideVehicle* ride, const Vector4& start, const Vector4& end) {
  ride->rail_start = start;
  ride->rail_end = end;
  ride->on_rail = 1;
  ride->trick_state = kSlideOnRail;
  ride->spin_angle = ride->spin_target;
  ride->flip_angle = ride->flip_target;
}

// One substep on the current rail: pulled toward the line 0.4 above it, moved along it at a speed
// tending to 25 - 11 x slope, turned toward it; off it past its end.
void FollowRail(ScuffglideVehicle* ride, f32 h) {
  Vector4& p = Row(&ride->ride_matrix, 3);
  const Vector4& a = ride->rail_start;
  Vector4 d{ride->rail_end.x - a.x, ride->rail_end.y - a.y, ride->rail_end.z - a.z, 0.0f};
  Normalise3(&d);
  const Vector4 rel{p.x - a.x, p.y - a.y, p.z - a.z, 0.0f};
  const f32 t = Dot3(d, rel);
  // t is the centre's distance along the rail, so this points to the nearest point of the raised
  // line. With h = 0.005 the cap closes a gap of 0.3 by 0.025 a substep.
  Vector4 pull{a.x + t * d.x - p.x, a.y + t * d.y + kRailRaise - p.y, a.z + t * d.z - p.z, 0.0f};
  if (RideLength(pull) > kRailPull * h) {
    Normalise3(&pull);
    pull.x *= kRailPull * h, pull.y *= kRailPull * h, pull.z *= kRailPull * h;
  }
  const f32 g = Dot3(d, ride->velocity);
  p.x += pull.x + d.x * g * h, p.y += pull.y + d.y * g * h, p.z += pull.z + d.z * g * h;
  // A climb with d.y = 0.2 gives 0.7 and a target speed of 25 - 7.7 = 17.3; the same rail downhill
  // gives 32.7. The clamp keeps the target between 14 and 36.
  const f32 slope = Clamp(d.y * 3.5f, -1.0f, 1.0f);
  const f32 s = RideLength(ride->velocity);
  const f32 change = Clamp(kRailSpeed - 11.0f * slope - s, -12.0f * h, 12.0f * h);
  // The whole speed is laid along the rail, so sideways or falling speed on boarding becomes rail
  // speed. It points toward rail_end, hence the exit test at that end alone.
  ride->velocity = Vector4{d.x * (s + change), d.y * (s + change), d.z * (s + change), 1.0f};
  if (Dot3(d, ride->rail_end) < Dot3(d, p)) {
    ride->on_rail = 0;
    ride->trick_state = kSlideRailPause;
    ride->trick_timer = 0.0f;
  }
  // side is level and square to the rail, so side x d is its upper normal: d = (0.8, 0.6, 0) gives
  // (-0.6, 0.8, 0).
  Vector4 side{-d.z, 0.0f, d.x, 0.0f};
  Normalise3(&side);
  Vector4 n = Cross(side, d);
  Normalise3(&n);
  ride->ground_normal_sum = ride->up_target = Vector4{n.x, n.y, n.z, 1.0f};
  const Vector4 x = Cross(Row(ride->ride_matrix, 2), d);
  // c is the sine of the angle between nose and rail, so the turn fades near alignment, facing
  // forward or backward. At h = 0.005 it is at most 0.75 x 0.005 x 12 = 0.045 radians.
  const f32 c = RideLength(x);
  f32 turn = (c < 150.0f * h ? c : 150.0f * h) * h * 12.0f;
  if (Dot3(x, Row(ride->ride_matrix, 1)) < 0.0f) turn = -turn;
  TurnAboutUp(ride, turn);
}

// The rail the enlarged ellipsoid touches that reaches furthest ahead, the current rail excluded.
void TakeNearestRail(ScuffglideVehicle* ride, const Vector4* e1, const Vector4* e0, s32 count) {
  const Vector4& f = Row(ride->ride_matrix, 2);
  const Vector4 half_axes{1.2f * ride->radius_side, 1.2f * ride->radius_up,
                          1.2f * ride->radius_fore, 1.0f};
  Matrix4x4 identity;
  InitIdentityMatrix(&identity);
  f32 best = -1e10f;
  bool chosen = false;
  Vector4 start{}, end{};
  for (s32 i = 0; i < count; ++i) {
    if ((slide::Close(e1[i], ride->rail_start) && slide::Close(e0[i], ride->rail_end)) ||
        (slide::Close(e1[i], ride->rail_end) && slide::Close(e0[i], ride->rail_start)))
      continue;
    // The hull is built from a triangle, so the edge gets a third corner 0.1 below e0, a thin
    // sliver hanging under the ridge.
    const Vector4 tri[3] = {e1[i], e0[i], Vector4{e0[i].x, e0[i].y - 0.1f, e0[i].z, e0[i].w}};
    CollisionHull hull;
    InitHull(&hull);
    Vector4 push{}, normal{};
    if (BuildTriangleHull(&hull, tri) != 0 &&
        EllipsoidTouchesHull(&hull, &ride->ride_matrix, &half_axes, &identity, &push, &normal) !=
            0) {
      // The end farther along the nose becomes the rail's end: q1 = 2 and q0 = 5 give a start at
      // e1, an end at e0 and a reach of 5.
      const f32 q1 = Dot3(e1[i], f), q0 = Dot3(e0[i], f);
      const f32 reach = q1 > q0 ? q1 : q0;
      if (reach > best) {
        start = q1 < q0 ? e1[i] : e0[i];
        end = q1 < q0 ? e0[i] : e1[i];
        best = reach;
        chosen = true;
      }
    }
    HullDestroy(&hull, 2);
  }
  if (chosen) TakeRail(ride, start, end);
}

// Following, leaving and taking rails among the pass's triangles.
void RailPass(ScuffglideVehicle* ride, CollisionTriangle* const* table, s32 n, f32 h) {
  Vector4 e1[kSlideRailEdges], e0[kSlideRailEdges];
  const s32 count = ScuffglideVehicleFindRails(ride, table, n, e1, e0, kSlideRailEdges);
  bool just_off = false;
  if (ride->on_rail != 0) {
    FollowRail(ride, h);
    if (ride->on_rail != 0) return;
    just_off = true;
  }
  if (ride->rail_cooldown > 0.0f) {
    ride->rail_cooldown -= h;
    if (ride->rail_cooldown < 0.0f) ride->rail_cooldown = 0.0f;
    return;
  }
  const Vector4& f = Row(ride->ride_matrix, 2);
  if (Dot3(ride->velocity, f) < 0.0f) return;  // moving backwards
  // A ridge of several edges is ridden without a break: an edge whose nearer end is within 0.1 of
  // the old rail_end is taken at once, replacing the pause state FollowRail has just set.
  if (just_off) {
    for (s32 i = 0; i < count; ++i) {
      const bool e1_near = Dot3(f, e1[i]) < Dot3(f, e0[i]);
      const Vector4& near = e1_near ? e1[i] : e0[i];
      const Vector4& far = e1_near ? e0[i] : e1[i];
      if (slide::Close(near, ride->rail_end)) {
        TakeRail(ride, near, far);
        return;
      }
    }
  }
  if (count >= 1) TakeNearestRail(ride, e1, e0, count);
}

}  // namespace

void ScuffglideVehicleSteer(ScuffglideVehicle* ride, f32 h) {
  CharacterSurfacePart* s = SlidePartnerSurfacePart(ride);
  const f32 sx = CharacterInputOf(ride->base.rider)->move_x;
  const f32 sz = CharacterInputOf(ride->base.rider)->move_z;
  const Vector4& right = Row(ride->ride_matrix, 0);
  const f32 r = sx * right.x + sz * right.z;  // the stick's share across the ride
  // The root makes small inputs count for more: a share of 0.25 steers at 0.6, and from about 0.69
  // the clamp holds it at 1.
  const f32 root = 1.2f * gm::Sqrt(r < 0.0f ? -r : r);
  f32 u = Clamp(r < 0.0f ? -root : (r > 0.0f ? root : 0.0f), -1.0f, 1.0f);
  f32 c = 2.0f;
  if (ride->on_ground != 0) {
    u +=
        GetRandFloat_(1.4f) * RideLength(ride->velocity) * 0.03125f;  // a wobble growing with speed
    c = ride->crouch != 0 ? 1.3f : 4.0f;
  }
  s32 angle = 0;
  AngleFrom(&angle, 0, u * c * h);
  Matrix4x4 turn;
  MatrixAboutY(&turn, &angle);
  FUN_0018d5b8(&ride->ride_matrix, &turn);
  ride->crouch = CharacterInputOf(ride->base.rider)->action[2] != 0.0f ? 1 : 0;
  // The gap between the thresholds keeps a carve from flickering: r = -0.7 latches it with one
  // sound, -0.5 holds it, -0.2 releases it. In the air it latches silently, so landing in a held
  // carve plays nothing.
  if (ride->carve_left != 0) {
    if (r >= -0.3f) ride->carve_left = 0;
  } else if (r < -0.6f) {
    if (s != nullptr && ride->on_ground != 0) PlayCharacterSurfaceSound2(s, r);
    ride->carve_right = 0;
    ride->carve_left = 1;
  }
  if (ride->carve_right != 0) {
    if (r <= 0.3f) ride->carve_right = 0;
  } else if (r > 0.6f) {
    if (s != nullptr && ride->on_ground != 0) PlayCharacterSurfaceSound2(s, r);
    ride->carve_left = 0;
    ride->carve_right = 1;
  }
}

void ScuffglideVehicleCollide(ScuffglideVehicle* ride, f32 h) {
  const Vector4 position = Row(ride->ride_matrix, 3);
  BoundingBox box{position, position};
  GrowBox(&box, ride->reach + 0.2f);
  FUN_00293048(&ride->contacts, &box);
  // The first kSlideContactRoom triangles in list order; the rest of a fuller list is not looked
  // at.
  CollisionTriangle* table[kSlideContactRoom];
  s32 n = 0;
  for (CollisionTriangle* t = FUN_00293298(&ride->contacts);
       t != nullptr && n < static_cast<s32>(kSlideContactRoom); t = FUN_002932c0(&ride->contacts))
    table[n++] = t;
  // Rails come first because on_rail decides below whether the pushes may be applied. The position
  // used for them was read before this call.
  RailPass(ride, table, n, h);
  ride->ground_normal_sum = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
  ride->ground_surface = 0;
  f32 best = -1.0f, grip_sum = 0.0f;
  s32 grip_count = 0;
  Vector4 p = position;
  for (s32 i = 0; i < n; ++i) {
    CollisionTriangle* t = table[i];
    CollisionSurface* surface = GetTriangleSurface(t);
    const Vector4 normal = PlaneNormal(t);
    Matrix4x4 at = ride->ride_matrix;
    Row(&at, 3) = p;  // each triangle meets the position the earlier ones corrected
    Vector4 d{};
    if (!TouchesUnitSphere(SpaceAt(ride, at), t, &d)) continue;
    if (SolidForRide(surface)) {
      Vector4 push{d.x * ride->radius_side, d.y * ride->radius_up, d.z * ride->radius_fore, 0.0f};
      TransformVector_(&ride->ride_matrix, &push, &push);
      ride->ground_normal_sum.x -= normal.x;
      ride->ground_normal_sum.y -= normal.y;
      ride->ground_normal_sum.z -= normal.z;
      if (-normal.y > best) {
        ride->ground_surface = GuestAddress(surface);
        best = -normal.y;
      }
      // Taking a quarter of each push keeps several triangles of one floor from throwing the ride
      // out; the overlap shrinks over the substeps instead, 0.04 to 0.03 to 0.0225.
      p.x += 0.25f * push.x, p.y += 0.25f * push.y, p.z += 0.25f * push.z;
      grip_sum += Grip(surface);
      grip_count += 1;
    }
    SendSurfaceContactMessage(GuestPointer<void>(ride->base.rider), surface);
  }
  if (ride->on_rail == 0) {
    Row(&ride->ride_matrix, 3) = p;
    if (grip_count > 0) {
      const Vector4 sum = ride->ground_normal_sum;
      ScuffglideVehicleGroundResponse(ride, &sum, grip_sum / static_cast<f32>(grip_count), h);
    }
  }
  if (CharacterSurfacePart* s = SlidePartnerSurfacePart(ride))
    SetCharacterSurface(s, GuestPointer<CollisionSurface>(ride->ground_surface), &ride->velocity);
}

void ScuffglideVehicleGroundResponse(ScuffglideVehicle* ride, const Vector4* normal, f32 grip,
                                     f32 h) {
  Vector4 n = *normal;
  Normalise3(&n);
  Vector4& up = ride->up_target;
  // The small weight smooths the up direction over uneven triangles: a normal of (0.6, 0.8, 0)
  // tilts an upright target by about 1.3 degrees a call.
  up.x += 0.04f * n.x, up.y += 0.04f * n.y, up.z += 0.04f * n.z;
  Normalise3(&up);
  ride->normal_applied = 1;
  Vector4& v = ride->velocity;
  const f32 c = Dot3(n, v);
  // Approach speeds up to 2 are left to the position push. Above that, half is removed: c = -10
  // leaves 5 going in. If that half exceeds 3 and the level heading is within 60 degrees of
  // head-on, 1.3 x c is removed and -10 becomes 3 outward. A fall onto flat ground fails the
  // heading test.
  if (c < -2.0f) {
    Vector4 d{v.x, 0.0f, v.z, 0.0f};
    Normalise3(&d);
    Vector4 j{n.x * c * 0.5f, n.y * c * 0.5f, n.z * c * 0.5f, 0.0f};
    if (RideLength(j) > 3.0f && Dot3(d, n) < -0.5f) {
      // A hard hit more or less head-on: the wall impact, and the ride bounces back.
      InstanceContext* rider = RideAgentInstance(ride->base.rider);
      RideEvent(ride->base.rider, kPoseWallImpact, rider);
      RideEvent(ride->base.partner, kPoseWallImpact, rider);
      j = Vector4{n.x * c * 1.3f, n.y * c * 1.3f, n.z * c * 1.3f, 0.0f};
    }
    v.x -= j.x, v.y -= j.y, v.z -= j.z;
  }
  Vector4 dir = v;
  Normalise3(&dir);
  const Vector4& right = Row(ride->ride_matrix, 0);
  // Side grip depends on how well the motion follows the nose: l is 1 straight ahead, 2.4 at 60
  // degrees and 4 sideways or backwards. With grip 1, h = 0.005 and an upright target, o falls
  // from about 0.32 to 0.08, so a sideways ride drifts.
  const f32 l = Clamp(Dot3(Row(ride->ride_matrix, 2), dir) * -3.2f + 4.0f, 1.0f, 4.0f);
  const f32 o = grip * 45.0f * h / l * 1.414f * up.y;
  const f32 r = Clamp(Dot3(right, v), -o, o);
  v.x -= r * right.x, v.y -= r * right.y, v.z -= r * right.z;
  TurnAboutUp(ride, Clamp(0.1f * r, -10.0f * h, 10.0f * h));
  // Tested on the normal as passed in, which may be a sum of several contacts, not on the unit n.
  // The flag is set here but not cleared.
  if (normal->y > 0.2f) ride->on_ground = 1;
}

void ScuffglideVehicleLimitSpeed(ScuffglideVehicle* ride, f32 h) {
  const f32 limit = ride->crouch != 0 ? ride->max_speed_crouched : ride->max_speed;
  Vector4& v = ride->velocity;
  const f32 s = RideLength(v);
  if (s > limit) {
    Vector4 d = v;
    Normalise3(&d);
    v.x = d.x * limit, v.y = d.y * limit, v.z = d.z * limit;
  }
  // Keeps a slow ride from stalling while up_target is within 30 degrees of vertical: at h = 0.005
  // a speed of 3 becomes 3.05. At rest or moving backwards the dot product is not positive, so
  // nothing is added.
  if (s < 5.0f && Dot3(v, Row(ride->ride_matrix, 2)) > 0.0f && ride->up_target.y > 0.866f) {
    Vector4 d = v;
    Normalise3(&d);
    const f32 k = s + 10.0f * h;
    v.x = d.x * k, v.y = d.y * k, v.z = d.z * k;
  }
}

void ScuffglideVehicleAlignUp(ScuffglideVehicle* ride, const Vector4* target) {
  Vector4 a = Row(ride->ride_matrix, 1);
  Normalise3(&a);
  Vector4 b = *target;
  Normalise3(&b);
  Vector4 x = Cross(a, b);
  // Parallel and exactly opposite directions give no axis to turn about, so the frame stays as it
  // is; the negated test also catches NaN.
  if (!(RideLength(x) > 1e-4f)) return;
  Normalise3(&x);
  s32 angle = 0;
  FUN_0018bec8_n32(&angle, Dot3(a, b));
  Matrix4x4 turn;
  FUN_0018d638(&turn, &x, &angle, 1);
  slide::TurnAxes(&ride->ride_matrix, turn);
}

s32 ScuffglideVehicleFindRails(ScuffglideVehicle* ride, CollisionTriangle* const* table, s32 n,
                               Vector4* e1, Vector4* e0, u32 room) {
  if (n < 1) return 0;
  const EllipsoidSpace space = SpaceAt(ride, ride->ride_matrix);
  const Vector4& f = Row(ride->ride_matrix, 2);
  struct Candidate {
    const CollisionTriangle* triangle;
    Vector4 normal;
    BoundingBox box;
  } kept[kSlideRailCandidates];
  u32 candidates = 0;
  for (s32 i = 0; i < n && candidates < kSlideRailCandidates; ++i) {
    const CollisionTriangle* t = table[i];
    if (!SolidForRide(GetTriangleSurface(t))) continue;
    const Vector4 p = PlaneNormal(t);
    if (p.y < -0.5f || p.y > 0.5f) continue;  // only steep faces
    const f32 facing = Dot3(p, f);
    if (facing > 0.707f || facing < -0.707f) continue;  // only ridges approached along their length
    Vector4 moved{};
    if (!TouchesUnitSphere(space, t, &moved)) continue;
    Candidate& c = kept[candidates++];
    c.triangle = t;
    c.normal = p;
    TriangleBox(&c.box, &t->points[0], &t->points[1], &t->points[2]);
    GrowBox(&c.box, 0.01f);
  }
  u32 edges = 0;
  for (u32 a = 0; a < candidates; ++a) {
    for (u32 b = a + 1; b < candidates && edges < room; ++b) {
      if (!BoxesOverlap(&kept[a].box, &kept[b].box)) continue;
      const f32 d = Dot3(kept[a].normal, kept[b].normal);
      // Normals 120 to about 172 degrees apart enclose a wedge of 8 to 60 degrees. A box edge (d =
      // 0) and the two sides of a flat sheet (d = -1) are rejected.
      if (!(d > -0.99f && d < -0.5f)) continue;  // the faces meet at a sharp ridge
      // m runs over the nine corner pairs, m % 3 in a and m / 3 in b. Matches at m = 1 and 3 make
      // a's corners 1 and 0 the edge. One match is just a shared corner, so exactly two are
      // required.
      s32 matched[9];
      u32 matches = 0;
      for (s32 m = 0; m < 9; ++m)
        if (slide::Close(kept[a].triangle->points[m % 3], kept[b].triangle->points[m / 3]))
          matched[matches++] = m;
      if (matches != 2) continue;
      e1[edges] = kept[a].triangle->points[matched[0] % 3];
      e0[edges] = kept[a].triangle->points[matched[1] % 3];
      ++edges;
    }
  }
  return static_cast<s32>(edges);
}
