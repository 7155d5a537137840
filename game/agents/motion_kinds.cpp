// The move step of a control packet by motion kind. The kinds keep no state of their own: the
// Mover's velocities and speeds, the node physics record's acceleration and the place carry
// everything from frame to frame.
#include "game/agents/motion_kinds.h"

#include "game/agents/interpolation.h"
#include "game/agents/place_sync.h"
#include "game/agents/steering.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/math/frames.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/script/script_records.h"

namespace {

constexpr u8 kPlacesItself = 255;
constexpr u32 kPhysicsSnaps = 1u << 1;          // node physics flags: snap to the goal
constexpr u32 kNodeNoVerticalSteering = 1u << 2;
constexpr u32 kLandsAtIntegratedPoint = 1u << 7;   // kind 4: the goal is the predicted landing
constexpr u32 kLaunchKeepsRotation = 1u << 8;
constexpr u32 kLaunchSnapsRotation = 1u << 17;
constexpr u32 kBodyTilting = 1u << 27;          // rigid body flags: airborne time counted
constexpr u32 kBodyContactThisFrame = 1u << 20;
constexpr u32 kBodyHadContact = 1u << 24;       // rigid body control word: contact last frame
constexpr gm::FloatConstant kSettled{0x3DA3D70Au};     // 0.08
constexpr gm::FloatConstant kSteepUp{0x3E99999Au};     // 0.3
constexpr gm::FloatConstant kStraightUp{0x3C23D70Au};  // 0.01
constexpr gm::FloatConstant kMaxDrag{0x3F666666u};     // 0.9

f32 A(const PacketFlightRecord* p) { return p->tuning[0]; }
f32 B(const PacketFlightRecord* p) { return p->tuning[1]; }
f32 C(const PacketFlightRecord* p) { return p->tuning[2]; }
f32 D(const PacketFlightRecord* p) { return p->tuning[3]; }

InstanceContext* Instance(InstanceNodeType0* node) { return AgentContext(node); }
ObjectPlace* Place(InstanceNodeType0* node) { return Instance(node)->place; }

Vector4 SyncedPosition(InstanceNodeType0* node) {
  ObjectPlace* place = Place(node);
  SyncPlacePosition(place);
  return place->position;
}

Vector4 Gap(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}


Vector4 Unit(const Vector4& v, f32 eps) {
  const f32 k = RSQRT_n32(&v, eps);
  return Vector4{v.x * k, v.y * k, v.z * k, v.w};
}

const Vector4& Row(const Matrix4x4* m, u32 i) {
  return *reinterpret_cast<const Vector4*>(&m->m[4 * i]);
}

// The node's forward axis after the matrix is brought up to date.
Vector4 Forward(InstanceNodeType0* node) {
  ObjectPlace* place = Place(node);
  RotateAndTranslate(place);
  return Row(&place->matrix, 2);
}

// The arrival test of the steering kinds: inside the runner's arrival radius.
bool Arrived(const BehaviourRunner* runner, const Vector4& p, const Vector4& g) {
  return runner->arrival_distance != 0.0f && gm::DistanceSquared3(p, g) < runner->arrival_distance;
}

// The steering kinds' speed: the target speed less the drag of this frame's turn measure `h`.
f32 DraggedSpeed(Mover* mover, f32 h, f32 dt, f32 drag) {
  f32 s = mover->steered_speed;
  if (drag > 0.0f) {
    f32 k = ((h * dt) * drag) * 100.0f;
    if (k > kMaxDrag) k = kMaxDrag;
    s = s - s * k;
  }
  mover->speed = s;
  return s;
}

// Moves the instance by `e` (clamped to the collision radius while its body collides); a step of
// at most 5e-5 on every axis moves nothing. The node counts as placed by the motion code.
s32 MoveBy(InstanceNodeType0* node, Vector4 e) {
  ObjectRigidBody* body = node->rigid_body;
  if (body != nullptr && (body->flags_f & 0xFFu) != 0) HoldRigidBodyMove(body, &e);
  if (gm::Abs(e.x) > gm::kZeroComponent || gm::Abs(e.y) > gm::kZeroComponent ||
      gm::Abs(e.z) > gm::kZeroComponent) {
    InstanceContext* instance = Instance(node);
    ObjectPlace* place = instance->place;
    Vector4 p = place->position;
    if ((place->flags & kPlaceTranslationNewer) != 0) p = Row(&place->matrix, 3);
    place->position = Vector4{p.x + e.x, p.y + e.y, p.z + e.z, p.w};
    place->flags = (place->flags & ~kPlaceTranslationNewer) | kPlacePositionNewer;
    CreateContextRef(instance);
  }
  node->prototype.flags |= kNodePlacedByMotion;
  return 0;
}

Vector4 Scaled(const Vector4& v, f32 k) { return Vector4{v.x * k, v.y * k, v.z * k, v.w}; }

// The velocity of the plain steering step along forward `f` at speed `s`: the vertical part adds.
void SteerVelocity(Mover* mover, const Vector4& f, f32 s) {
  mover->previous_velocity = mover->velocity;
  mover->velocity.x = s * f.x;
  mover->velocity.z = s * f.z;
  mover->velocity.w = f.w;
  mover->velocity.y = mover->velocity.y + s * f.y;
}

RigidBody* DynamicOf(const ObjectRigidBody* body) {
  return body != nullptr && body->dynamic_body != 0 ? GuestPointer<RigidBody>(body->dynamic_body)
                                                    : nullptr;
}

}  // namespace

void FUN_0020c0b0_n32(PacketFlightRecord* physics, const Vector4* a, f32 dt, f32 damping) {
  Mover* mover = physics->mover;
  Vector4& v = mover->velocity;
  physics->vector = *a;
  mover->previous_velocity = v;
  if (damping >= 0.0f) {
    Vector4& acc = physics->vector;
    acc.x = a->x - damping * v.x;
    acc.y = a->y - damping * v.y;
    acc.z = a->z - damping * v.z;
    v.x = v.x + acc.x * dt;
    v.y = v.y + acc.y * dt;
    v.z = v.z + acc.z * dt;
    return;
  }
  v.x = v.x + a->x * dt;
  v.y = v.y + a->y * dt;
  v.z = v.z + a->z * dt;
  if (gm::LengthSquared3(&v) > damping * damping) {
    const f32 k = RSQRT_n32(&v, gm::kNormaliseEps) * -damping;
    v.x = v.x * k;
    v.y = v.y * k;
    v.z = v.z * k;
  }
}

s32 FUN_002329f0_n32(InstanceNodeType0* node, BehaviourRunner* runner, ControlPacket* packet,
                     f32 dt) {
  PacketFlightRecord* physics = node->flight_record;
  const Vector4 p = SyncedPosition(node);
  const Vector4 g = node->move_record->target;
  const f32 stiffness = A(physics);
  Vector4 a{(g.x - p.x) * stiffness, (g.y - p.y) * stiffness, (g.z - p.z) * stiffness, g.w};
  if ((node->prototype.flags & kNodeNoVerticalSteering) != 0) a.y = 0.0f;
  FUN_0020c0b0_n32(physics, &a, dt, B(physics));
  const Vector4& v = physics->mover->velocity;
  Vector4 q{p.x + v.x * dt, p.y + v.y * dt, p.z + v.z * dt, p.w};
  if (node->trajectory != nullptr)
    reinterpret_cast<TrajectoryPose*>(node->trajectory)->position = q;
  if (runner->arrival_distance != 0.0f && gm::DistanceSquared3(q, g) < runner->arrival_distance) {
    FUN_0023ca10(node, packet, &q);
    return 1;
  }
  const bool places = runner->pose == kPlacesItself;
  if ((physics->flags & kPhysicsSnaps) != 0) {
    if (gm::Abs(g.x - p.x) < gm::Abs(v.x * dt)) q.x = g.x;
    if (gm::Abs(g.y - p.y) < gm::Abs(v.y * dt)) q.y = g.y;
    if (gm::Abs(g.z - p.z) < gm::Abs(v.z * dt)) q.z = g.z;
    if (places) FUN_0023ca10(node, packet, &q);
    if (q.x == g.x && q.y == g.y && q.z == g.z) return 1;
    node->prototype.flags |= kNodePlacedByMotion;
    return 0;
  }
  const Vector4& acc = physics->vector;
  const bool settled = gm::LengthSquared3(&v) + gm::LengthSquared3(&acc) < kSettled;
  if (!places) return settled ? 1 : 0;
  if (settled) {
    FUN_0023ca10(node, packet, &g);
    return 1;
  }
  FUN_0023ca10(node, packet, &q);
  node->prototype.flags |= kNodePlacedByMotion;
  return 0;
}

s32 FUN_00232728_n32(InstanceNodeType0* node, BehaviourRunner* runner, ControlPacket* packet,
                     f32 dt) {
  node->prototype.flags |= kAgentInterpolated;
  Mover* mover = node->mover;
  const f32 gravity = C(node->flight_record);
  const f32 elapsed =
      static_cast<f32>(GetContextClock(Instance(node))->time - runner->packet_start) *
      qr::guest::TimeToTicks();
  const Vector4 p = SyncedPosition(node);
  const Vector4 v = mover->velocity;
  mover->previous_velocity = v;
  mover->velocity.y = v.y - gravity * dt;
  Vector4 q{p.x + v.x * dt, p.y + v.y * dt, p.z + v.z * dt, p.w};
  q.y = q.y - ((0.5f * gravity) * dt) * dt;
  const Vector4& g = node->move_record->target;
  if (runner->arrival_distance != 0.0f) {
    FUN_0023ca10(node, packet, &q);
    if (gm::DistanceSquared3(q, g) < runner->arrival_distance) {
      mover->flags |= kMoverTurnDone;
      return 1;
    }
    node->prototype.flags |= kNodePlacedByMotion;
    return 0;
  }
  if (mover->duration <= elapsed) {
    FUN_0023ca10(node, packet, (packet->mode & kLandsAtIntegratedPoint) != 0 ? &q : &g);
    if ((packet->mode & kLaunchSnapsRotation) != 0 && (packet->mode & kLaunchKeepsRotation) == 0) {
      FUN_0023cbf8(node, packet, &node->turn_record->target);
    }
    mover->flags |= kMoverTurnDone;
    return 1;
  }
  FUN_0023ca10(node, packet, &q);
  node->prototype.flags |= kNodePlacedByMotion;
  return 0;
}

s32 FUN_00231160_n32(InstanceNodeType0* node, BehaviourRunner* runner, f32 dt) {
  const PacketFlightRecord* physics = node->flight_record;
  Mover* mover = node->mover;
  const Vector4 p = SyncedPosition(node);
  const Vector4 g = node->move_record->target;
  if (Arrived(runner, p, g)) return 1;
  ObjectRigidBody* body = node->rigid_body;
  const bool tilting = body != nullptr && (body->flags_f & kBodyTilting) != 0;
  const f32 h =
      tilting ? OrientTowardsPoint(Instance(node), &g, 0, A(physics) * dt, B(physics))
              : TurnTowardsPoint(Instance(node), &g, A(physics) * dt, B(physics), D(physics));
  Vector4 f = Forward(node);
  const f32 s = DraggedSpeed(mover, h, dt, C(physics));
  if (tilting) {
    Vector4 up;
    RightRigidBody(body, &up, dt);
    f = Forward(node);
    mover->previous_velocity = mover->velocity;
    const Vector4 d = Scaled(f, s);
    if ((body->flags_g & kBodyHadContact) != 0) {
      mover->velocity = Vector4{d.x, d.y, d.z, f.w};
    } else {
      mover->velocity.x = d.x;
      mover->velocity.z = d.z;
    }
  } else {
    SteerVelocity(mover, f, s);
  }
  return MoveBy(node, Scaled(f, s * dt));
}

s32 FUN_00231580_n32(InstanceNodeType0* node, BehaviourRunner* runner, f32 dt) {
  const PacketFlightRecord* physics = node->flight_record;
  const Vector4 p = SyncedPosition(node);
  const Vector4 g = node->move_record->target;
  if (Arrived(runner, p, g)) return 1;
  const f32 h = OrientTowardsPoint(Instance(node), &g, 1, A(physics) * dt, B(physics));
  const Vector4 f = Forward(node);
  const f32 s = DraggedSpeed(node->mover, h, dt, C(physics));
  return MoveBy(node, Scaled(f, s * dt));
}

s32 FUN_00231840_n32(InstanceNodeType0* node, BehaviourRunner* runner, f32 dt) {
  const PacketFlightRecord* physics = node->flight_record;
  const Vector4 p = SyncedPosition(node);
  const Vector4 g = node->move_record->target;
  if (Arrived(runner, p, g)) return 1;
  const Vector4 f = Forward(node);
  RigidBody* b = DynamicOf(node->rigid_body);
  Vector4 dir = Gap(g, p);
  if (dir.x == 0.0f && dir.z == 0.0f) dir.x = kStraightUp;
  dir = Unit(dir, gm::kNormaliseEps);
  s32 theta = 0;
  FUN_0018e560(&theta, &Row(&b->body_to_world, 2), &dir);
  const f32 k = -(A(physics) * dt) * (b->mass * 60.0f);
  b->frame_torque.y = b->frame_torque.y + (k * static_cast<f32>(theta)) * gm::kUnitsToRadians;
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  const Vector4 inner = gm::Cross3(dir, up, 1.0f);
  const Vector4 outer = gm::Cross3(dir, inner, 1.0f);
  const Vector4 n = Unit(Vector4{-outer.x, -outer.y, -outer.z, 1.0f}, gm::kNormaliseEps);
  const Vector4 t = gm::Cross3(Row(&b->body_to_world, 1), n, 1.0f);
  b->frame_torque.x = b->frame_torque.x + k * t.x;
  b->frame_torque.y = b->frame_torque.y + k * t.y;
  b->frame_torque.z = b->frame_torque.z + k * t.z;
  const f32 push = b->mass * (2.0f * node->mover->speed);
  b->frame_force.x = b->frame_force.x + f.x * push;
  b->frame_force.y = b->frame_force.y + f.y * push;
  b->frame_force.z = b->frame_force.z + f.z * push;
  return 0;
}

s32 FUN_00231cc8_n32(InstanceNodeType0* node, BehaviourRunner* runner, f32 dt) {
  const PacketFlightRecord* physics = node->flight_record;
  Mover* mover = node->mover;
  InstanceContext* instance = Instance(node);
  const Vector4 p = SyncedPosition(node);
  const Vector4 g = node->move_record->target;
  if (Arrived(runner, p, g)) return 1;
  ObjectRigidBody* body = node->rigid_body;
  // Without a body there is no surface to walk on: the straight step.
  const bool straight = body == nullptr || (body->up.y > kSteepUp && p.y <= g.y);
  if (straight) {
    TurnTowardsPoint(instance, &g, A(physics) * dt, B(physics), D(physics));
    const Vector4 f = Forward(node);
    const f32 s = mover->steered_speed;
    mover->speed = s;
    SteerVelocity(mover, f, s);
    return MoveBy(node, Scaled(f, s * dt));
  }
  const Vector4 n = Unit(body->up, gm::kNormaliseEps);
  const Vector4* box = reinterpret_cast<const Vector4*>(instance->collision.world_box);
  const f32 r = node->radius;
  const Vector4 m{(box[0].x + box[1].x) * 0.5f - n.x * r, (box[0].y + box[1].y) * 0.5f - n.y * r,
                  (box[0].z + box[1].z) * 0.5f - n.z * r, 1.0f};
  Vector4 plane;
  FUN_0018d8c0(&plane, &n, &m);
  Vector4 aim = g;
  if ((body->flags_f & kBodyContactThisFrame) != 0) FUN_0018db90(&plane, &g, &aim);
  Vector4 dir = Unit(Gap(aim, m), gm::kNormaliseEps);
  Vector4 side = Unit(gm::Cross3(n, dir, 1.0f), gm::kNormaliseEps);
  if (g.y - p.y < 0.0f) {
    dir = Vector4{-dir.x, -dir.y, -dir.z, dir.w};
    side = Vector4{-side.x, -side.y, -side.z, side.w};
  }
  const Vector4 back{-n.x, -n.y, -n.z, n.w};
  const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
  Matrix4x4 wanted;
  FUN_0018c1c0(&wanted, &side, &dir, &back, &origin);
  ObjectPlace* place = instance->place;
  RotateAndTranslate(place);
  const Vector4 from = UnitRotationOf(&place->matrix);
  const Vector4 to = UnitRotationOf(&wanted);
  f32 fraction = A(physics) * dt;
  if (fraction > 1.0f) fraction = 1.0f;
  Vector4 q;
  FUN_00187890_n32(&q, &from, &to, fraction * dt);
  StoreInstanceRotation(instance, &q);
  const f32 s = mover->steered_speed;
  mover->speed = s;
  Vector4 v;
  if (dir.y >= 0.0f) {
    v = Vector4{dir.x - n.x, dir.y - n.y, dir.z - n.z, 1.0f};
  } else {
    const f32 c = gm::Abs(0.5f - gm::Abs(0.5f - n.y)) * 8.0f + 2.0f;
    v = Vector4{(dir.x - c * n.x) * 0.5f, (dir.y - c * n.y) * 0.5f, (dir.z - c * n.z) * 0.5f, 1.0f};
  }
  mover->previous_velocity = mover->velocity;
  mover->velocity = Vector4{s * v.x, s * v.y, s * v.z, 1.0f};
  return MoveBy(node, Scaled(v, s * dt));
}

s32 FUN_00231050(InstanceNodeType0* node, BehaviourRunner* runner, TimeClock* clock) {
  ControlPacket* packet = runner->packet;
  const s32 last = static_cast<s32>(node->prototype.base.stamp);
  const f32 dt = last != 0 ? static_cast<f32>(clock->time - last) * qr::guest::TimeToTicks() : 0.0f;
  switch ((packet->mode & kPacketMotionKindMask) >> kPacketMotionKindShift) {
    case 3:
      return FUN_002329f0_n32(node, runner, packet, dt);
    case 4:
      return FUN_00232728_n32(node, runner, packet, dt);
    case 9:
    case 11:
      return FUN_00231160_n32(node, runner, dt);
    case 10:
    case 12:
      if (DynamicOf(node->rigid_body) != nullptr) return FUN_00231840_n32(node, runner, dt);
      return FUN_00231580_n32(node, runner, dt);
    case 13:
      return FUN_00231cc8_n32(node, runner, dt);
    default:
      return 1;
  }
}

f32 FUN_0020f950_n32(PacketFlightRecord* physics, Mover* mover, f32 dt) {
  f32 r = mover->steered_speed;
  if (C(physics) > 0.0f) {
    f32 k = (C(physics) * 100.0f) * dt;
    if (k > kMaxDrag) k = kMaxDrag;
    r = r - r * k;
  }
  mover->speed = r;
  return r;
}

QR_RETAIL_PORT(0x00231050, FUN_00231050);
QR_RETAIL_PORT(0x002329F0, FUN_002329f0_n32);
QR_RETAIL_PORT(0x00232728, FUN_00232728_n32);
QR_RETAIL_PORT(0x00231160, FUN_00231160_n32);
QR_RETAIL_PORT(0x00231580, FUN_00231580_n32);
QR_RETAIL_PORT(0x00231840, FUN_00231840_n32);
QR_RETAIL_PORT(0x00231CC8, FUN_00231cc8_n32);
QR_RETAIL_PORT(0x0020C0B0, FUN_0020c0b0_n32);
QR_RETAIL_PORT(0x0020F950, FUN_0020f950_n32);
