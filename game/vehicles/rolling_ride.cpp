// The operations the fighting ball and the wrestling ride share.
#include "game/vehicles/rolling_ride.h"

#include "game/camera/camera_shake.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/rigid_body.h"
#include "game/sound/character_input.h"
#include "game/vehicles/tumblefray.h"
#include "game/vehicles/wrestle.h"

namespace {

constexpr f32 kNormaliseEps = 2.5e-9f;
constexpr f32 kHardImpact = 15.0f;
constexpr u32 kMainNodeClass = 1;


}  // namespace

void RideWobble(DynamicBody* body, const RideSquash& s, f32 dt, f32 axis_only_above) {
  // Rebuilt from identity on each call, so the squash never adds up over frames, and the early
  // return below leaves no squash at all.
  InitIdentityMatrix(s.matrix);
  // The change is measured since the previous call and is not divided by dt, so the 15 limit is a
  // speed step per call.
  const Vector4& v = body->rigid.velocity;
  const Vector4 d{v.x - s.previous_velocity->x, v.y - s.previous_velocity->y,
                  v.z - s.previous_velocity->z, 0.0f};
  *s.previous_velocity = v;
  const f32 change = RideLength(d);
  if (change > kHardImpact) {
    const f32 k = RSQRT_n32(&d, kNormaliseEps);
    *s.axis = Vector4{d.x * k, d.y * k, d.z * k, 1.0f};
    // The placements apply the squash in the body's frame, so the world direction of the impact is
    // turned into that frame. The dent then rolls along with the body.
    TransformVector_(&body->rigid.world_to_body, s.axis, s.axis);
    // Above the limit just the axis changes; a wobble already running keeps its amount and phase.
    if (!(change > axis_only_above)) {
      // A change just over 15 gives about 0.25, and from 30 up it is held at 0.5. The camera shake
      // is twice that, so 0.5 to 1.
      const f32 amount = change / 60.0f;
      *s.amount = amount < 0.5f ? amount : 0.5f;
      PushCameraShake(TheCameraShake(), DynamicBodyPosition(body),
                      2.0f * __builtin_fabsf(*s.amount), 0.01f);
      *s.phase = 0.0f;
    }
  }
  if (*s.amount == 0.0f) return;
  s32 angle = 0;
  AngleFrom(&angle, 0, *s.phase);
  // The cosine starts at 1, so a hit shows its full squash at once. With dt 1/60 the phase moves
  // 0.35 radians and the amount loses 2.5 percent each call.
  const f32 f = *s.amount * CosOfAngle(&angle);
  *s.phase += 21.0f * dt;
  *s.amount *= 1.0f - 1.5f * dt;
  const f32 a[3] = {s.axis->x, s.axis->y, s.axis->z};
  // Subtracts f times the axis's outer product from identity, which scales by 1 - f along the axis
  // and leaves directions across it alone. With f 0.25 the body is 0.75 as long along the impact;
  // when the cosine turns negative it stretches instead. This relies on the axis having unit
  // length.
  for (u32 i = 0; i < 3; ++i) {
    for (u32 j = 0; j < 3; ++j) s.matrix->m[4 * i + j] -= f * a[i] * a[j];
  }
  *s.offset = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

// Scaled by mass so the added acceleration is 35 for any body. It adds to the sum, so a second
// call in a frame would double it.
void RideExtraGravity(DynamicBody* body) { body->rigid.frame_force.y += -35.0f * body->rigid.mass; }

// The force points straight down, and its distance from the centre is what rolls the body: no
// stick pushes through the centre and gives no roll, and a fuller stick gives a longer lever.
f32 RideRollingPush(DynamicBody* body, f32 mx, f32 mz, f32 strength) {
  Vector4 p = *DynamicBodyPosition(body);
  p.x += 2.0f * mx;
  p.z += 2.0f * mz;
  const Vector4& v = body->rigid.velocity;
  const Vector4 flat{v.x, 0.0f, v.z, v.w};
  const f32 k = RSQRT_n32(&flat, kNormaliseEps);
  const f32 d = mx * (flat.x * k) + mz * (flat.z * k);
  f32 share = (1.0f - d) / 2.0f;
  // The stick is not normalised, so d can pass 1 and make the share negative; the clamp keeps q
  // within 1 to 1.5. For d of 1, 0 and -1, q is 1, 1.25 and 1.5. The answered d stays unclamped.
  share = gm::Clamp01(share);
  const f32 q = share * 0.5f + 1.0f;
  const Vector4 force{0.0f, -10.0f * q * strength, 0.0f, 1.0f};
  FUN_0028a760(&body->rigid, &force, &p);
  return d;
}

void RideAirControl(DynamicBody* body, f32 mx, f32 mz) {
  const f32 m = body->rigid.mass;
  body->rigid.frame_force.x += 8.0f * m * mx;
  body->rigid.frame_force.z += 8.0f * m * mz;
}

// Both the force and its distance from the centre grow with |p|, so for a horizontal p the turning
// effect grows with its square: doubling p gives four times the roll.
void RidePushToward(DynamicBody* body, const Vector4& p) {
  const Vector4 force{0.0f, -10.0f * RideLength(p), 0.0f, 1.0f};
  const Vector4& c = *DynamicBodyPosition(body);
  const Vector4 at{c.x + 2.0f * p.x, c.y + 2.0f * p.y, c.z + 2.0f * p.z, c.w};
  FUN_0028a760(&body->rigid, &force, &at);
}

void RidePlacement(VehicleBase* ride, DynamicBody* body, const Matrix4x4& squash,
                   const Vector4& offset, const Vector4& mount_forward, f32 radius) {
  Matrix4x4* const parties[2] = {&ride->partner_matrix, &ride->rider_matrix};
  for (Matrix4x4* m : parties) {
    *m = body->rigid.body_to_world;
    FUN_0018d5b8(m, &squash);
    // Added after the squash is combined, so the offset moves the parties along world axes, not
    // the body's.
    m->m[12] += offset.x;
    m->m[13] += offset.y;
    m->m[14] += offset.z;
  }
  Matrix4x4& exit = ride->exit_matrix;
  // The height is dropped so the exit stands upright however the mount leans; mount_forward needs
  // some horizontal part to give a direction.
  const Vector4 flat{mount_forward.x, 0.0f, mount_forward.z, 0.0f};
  const f32 k = RSQRT_n32(&flat, kNormaliseEps);
  const Vector4 forward{flat.x * k, 0.0f, flat.z * k, 0.0f};
  // Up crossed with forward: a forward of (0, 0, 1) gives the side (1, 0, 0), hence an unturned
  // exit.
  const Vector4 side_raw{forward.z, 0.0f, -forward.x, 0.0f};
  const f32 ks = RSQRT_n32(&side_raw, kNormaliseEps);
  const Vector4 rows[3] = {
      {side_raw.x * ks, 0.0f, side_raw.z * ks, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, forward};
  for (u32 r = 0; r < 3; ++r) *reinterpret_cast<Vector4*>(&exit.m[4 * r]) = rows[r];
  const Vector4& c = *DynamicBodyPosition(body);
  exit.m[12] = c.x;
  // One radius below the centre, then 0.05 up to clear the ground: centre height 2 with radius 1.5
  // gives 0.55.
  exit.m[13] = (c.y - radius) + 0.05f;
  exit.m[14] = c.z;
  exit.m[15] = c.w;
}

// Needs matrices already computed by RidePlacement or the ride's own code. The rider must have an
// instance, and so must a partner that is not 0.
void RidePlaceParties(VehicleBase* ride) {
  InstanceContext* rider = RideAgentInstance(ride->rider);
  if (SetPlaceMatrix(rider->place, &ride->rider_matrix) != 0) CreateContextRef(rider);
  if (ride->partner == 0) return;
  InstanceContext* partner = RideAgentInstance(ride->partner);
  if (SetPlaceMatrix(partner->place, &ride->partner_matrix) != 0) CreateContextRef(partner);
}

// `at` is a copy, so a caller may pass the body's own position even though the body is moved here.
void RideEaseBodyTurn(DynamicBody* body, const Vector4& from, const Vector4& to, f32 share,
                      Vector4 at) {
  // Held at the top end alone, so callers keep the share at 0 or more. A share of 0.25 eases to
  // about 0.156, and 0.5 stays 0.5.
  const f32 t = share < 1.0f ? share : 1.0f;
  const f32 s = 3.0f * (t * t) - 2.0f * (t * t * t);
  Vector4 q{};
  FUN_00187890_n32(&q, &from, &to, s);
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  Rotate_(&m, &q);
  m.m[12] = at.x, m.m[13] = at.y, m.m[14] = at.z, m.m[15] = at.w;
  PlaceBodyAtMatrix(&body->rigid, &m);
}

bool RideExcludes(InstanceContext* const* list, u32 n, const InstanceContext* o) {
  for (u32 i = 0; i < n; ++i) {
    if (list[i] == o) return true;
  }
  return false;
}

f32 RideStickX(const VehicleBase* ride) { return CharacterInputOf(ride->rider)->move_x; }
f32 RideStickZ(const VehicleBase* ride) { return CharacterInputOf(ride->rider)->move_z; }

// Agent 0 means nobody is there, and the event is dropped, so callers need not test for a partner
// first.
void RideEvent(u32 agent, u32 event, InstanceContext* source) {
  if (agent != 0) ExecuteEvent(GuestPointer<ObjectInstanceContextBase>(agent), event, source, 0, 0);
}

GameNode* RideMainNode(u32 agent) {
  InstanceContext* c = RideAgentInstance(agent);
  return c == nullptr ? nullptr : GetGameNode_(&c->nodes, kMainNodeClass);
}

void RideTuneBody(DynamicBody* body, f32 radius, f32 inertia, f32 restitution, f32 softness) {
  // The body must really be a SizedBody, because the ellipsoid flag and the radius are written
  // through this cast. The equal inertia on all three axes makes it roll alike in every direction.
  auto* sized = reinterpret_cast<SizedBody*>(body);
  FUN_00289e88_n32(&body->rigid, 1.0f, inertia, inertia, inertia);
  sized->ellipsoid = 0;
  sized->size = radius;
  SetColliderTuning1(body, restitution);
  FUN_00292380_n32(body, softness);
  FUN_00292390_n32(body, 1.5f);
  FUN_00292398_n32(body, 0.5f, 0.07f);
  body->rigid.substeps = 3;
  // With this bit cleared the physics step leaves the owner's placement alone; RidePlaceParties
  // sets it from the squashed matrix instead, and the two would otherwise compete.
  body->bits &= ~kBodyPlacesOwner;
  DynamicBodySetCacheMask(body, 16);
  body->damping = 0.0f;
  body->drag = 0.0f;
}

void IgnoreContactCallback(u32, u32, u32) {}

// Every named port is a function of the module.
#define QR_ROLLING_RIDE_PORT_EXISTS(name) static_assert(sizeof(&name) == 4);
QR_ROLLING_RIDES_NAMED_PORTS(QR_ROLLING_RIDE_PORT_EXISTS)
#undef QR_ROLLING_RIDE_PORT_EXISTS
