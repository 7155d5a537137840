/*
 * Turns a control packet's target mode into a target point, a target rotation and a launch
 * velocity. The two resolvers first read the packet's offset or Euler slots, then pick a base by
 * mode and add the offset or Euler rotation to it, in world axes or in the base's own frame.
 * Several modes write nothing when their record is missing, so the old target stays and the move's
 * delta is still taken from it. StepPacketWander runs the motion resolver again and adds its
 * sideways offset afterwards. Mode 6 also writes the agent's key path, whose direction the wander
 * step reads.
 */
#include "game/script/packet_targets.h"

#include "game/camera/paths.h"
#include "game/core/math/angles.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/instance_placement.h"
#include "game/instances/motion_records.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/script/control_packet.h"
#include "game/script/key_path.h"
#include "game/script/packet_operands.h"
#include "game/script/route_graph.h"
#include "game/platform/ports.h"

using namespace gm;

namespace {

constexpr FloatConstant kHeadingEps{0x358637BDu};  // 1e-6: squared horizontal length of a heading

// Serves both as the rotation of no turn and as the origin point with w 1.0, so a change for one
// use changes the other.
const Vector4 kIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

Agent* AgentOf(const BehaviourRunner* r) { return RunnerAgent(r); }
const InstancePropsHolderBase* HolderOf(const BehaviourRunner* r) {
  return GetPropsHolderFromInstanceNode(r->agent);
}
u32 TargetMode(const BehaviourRunner* r) { return r->packet->mode & kPacketTargetModeMask; }

// Brings the matrix up to date before handing it out. The pointer leads into the place itself and
// is not a copy.
const Matrix4x4* InstanceMatrix(InstanceContext* c) {
  RotateAndTranslate(c->place);
  return &c->place->matrix;
}

const Vector4* Row(const Matrix4x4* m, u32 i) {
  return reinterpret_cast<const Vector4*>(&m->m[4 * i]);
}

// point += x · row 0 + y · row 1 + z · row 2 of the frame.
void AddTurned(Vector4* point, const Matrix4x4* frame, const Vector4& offset) {
  const Vector4 *r0 = Row(frame, 0), *r1 = Row(frame, 1), *r2 = Row(frame, 2);
  // A row 0 of (0, 0, -1) turns an offset x of 2 into -2 in z. Row 3 and w stay out of it, so a
  // frame's translation does not move the point.
  point->x = ((point->x + offset.x * r0->x) + offset.y * r1->x) + offset.z * r2->x;
  point->y = ((point->y + offset.x * r0->y) + offset.y * r1->y) + offset.z * r2->y;
  point->z = ((point->z + offset.x * r0->z) + offset.y * r1->z) + offset.z * r2->z;
}

void AddTurnedByRotation(Vector4* point, const Vector4& rotation, const Vector4& offset) {
  Matrix4x4 m;
  InitIdentityMatrix(&m);
  Rotate_(&m, &rotation);
  AddTurned(point, &m, offset);
}

// (x, y, z) of a key or route point with w 1.0.
Vector4 PointOf(const Vector4* p) { return Vector4{p->x, p->y, p->z, 1.0f}; }

// Mode 0's target: the first of key, route point, instance and position, the offset added along
// the world axes; nothing given: the offset itself, or the origin when every offset slot is given.
Vector4 WorldTarget(const PacketAim& aim, const Vector4& offset, bool apply) {
  Vector4 t;
  // The order decides when several are given: with both a key and an instance, the key's position
  // wins.
  if (aim.key != nullptr) {
    t = PointOf(aim.key);
  } else if (aim.route_point != nullptr) {
    t = PointOf(&aim.route_point->position);
  } else if (aim.instance != nullptr) {
    t = InstancePosition(aim.instance);
  } else if (aim.position != nullptr) {
    t = *aim.position;
  } else {
    return apply ? offset : kIdentity;
  }
  // The instance's rotation plays no part here: an instance at (10, 0, 5) with offset (2, 0, 0)
  // gives (12, 0, 5) whichever way it faces. Mode 3 is the one that turns the offset with the
  // instance.
  if (apply) {
    t.x = t.x + offset.x;
    t.y = t.y + offset.y;
    t.z = t.z + offset.z;
  }
  return t;
}

// Mode 5: the support's box point the offset's x and z pick (-1 to 1 across the box), at the
// agent's own height, turned by the support's rotation. False without rigid body or support.
bool SupportTarget(Agent* agent, const Vector4& offset, Vector4* t) {
  const ObjectRigidBody* body = agent->rigid_body;
  if (body == nullptr || body->carrier == nullptr) return false;
  InstanceContext* support = body->carrier;
  const Vector4* box = GuestPointer<const Vector4>(GuestAddress(support) + 96);  // minimum, maximum
  const f32 half_x = (box[1].x - box[0].x) * 0.5f, half_z = (box[1].z - box[0].z) * 0.5f;
  // A box from -2 to 4 in x has half 3 and centre 1, so an offset x of -1, 0 or 1 picks -2, 1 or
  // 4. Nothing clamps the offset; a larger one lands outside the box.
  const Vector4 corner = {(box[0].x + half_x) + offset.x * half_x, 0.0f,
                          (box[0].z + half_z) + offset.z * half_z, 1.0f};
  const Vector4 at = InstancePosition(support);
  const Vector4 own = InstancePosition(AgentContext(agent));
  *t = Vector4{at.x, own.y, at.z, t->w};
  // The corner's y is 0, but a tilted support can still change the height, since x and z pass
  // through the rows' y parts.
  AddTurnedByRotation(t, InstanceRotation(support), corner);
  return true;
}

// Mode 6: the nearest point of the key path's current sub-path, the path's frame there kept in the
// key path. False without key path or sub-path.
bool SubPathTarget(Agent* agent, const Vector4& offset, bool apply, Vector4* t) {
  KeyPath* path = agent->key_path;
  // The index is checked against the total before the table of sub-path addresses is read.
  if (path == nullptr || path->sub_path >= path->sub_path_total || path->sub_paths == 0)
    return false;
  LayoutPath* sub_path =
      GuestPointer<LayoutPath>(GuestPointer<const u32>(path->sub_paths)[path->sub_path]);
  if (sub_path == nullptr) return false;
  const Vector4 own = InstancePosition(AgentContext(agent));
  // The point is already in t when the parameter is clamped; the clamp acts on the stored
  // parameter and on the direction looked up from it.
  const f32 parameter = ClampFloat(NearestPointOnPath(sub_path, &own, t), 0.0f, 1.0f);
  path->parameter = parameter;
  // Refreshed even when no offset is applied, because StepPacketWander reads this direction in
  // mode 6.
  PathDirectionAt(sub_path, &path->direction, parameter);
  if (apply) {
    Matrix4x4 frame;
    FUN_001861d0(&frame, &path->direction);
    AddTurned(t, &frame, offset);
  }
  return true;
}

// The rotation with the packet's Euler rotation after it, when an Euler slot is missing.
Vector4 Combined(const Vector4& base, const Vector4& euler, bool apply) {
  if (!apply) return base;
  Vector4 q;
  RotateVecByVec(&q, &base, &euler);
  return q;
}

// Mode 0's turn target (also mode 3's without key and mode 7's without place).
Vector4 WorldTurn(Agent* agent, const PacketAim& aim, const Vector4& euler, bool apply) {
  // Neither a key nor a route point supplies a rotation here, so the facing the agent already
  // wants is the base. An aim with just a position falls through to the last line.
  if (aim.key != nullptr || aim.route_point != nullptr)
    return Combined(agent->wanted_facing, euler, apply);
  if (aim.instance != nullptr) return Combined(InstanceRotation(aim.instance), euler, apply);
  return apply ? euler : kIdentity;
}

}  // namespace

Vector4 InstancePosition(InstanceContext* c) { return FUN_0019ab68(c->place)->position; }

Vector4 InstanceRotation(InstanceContext* c) {
  ObjectPlace* place = c->place;
  if ((place->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&place->rotation, &place->matrix);
    // When both flags are set the matrix wins. Both are cleared because rotation and matrix now
    // agree; otherwise a later call would derive the rotation again.
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  return place->rotation;
}

void ResolveMotionTarget(PacketMoveRecord* move, BehaviourRunner* r, const PacketAim& aim) {
  Agent* agent = AgentOf(r);
  InstanceContext* own = AgentContext(agent);
  Vector4 offset;
  // True when at least one of the three offset slots is missing; the missing components are then
  // 0, so an offset of x alone reads as (x, 0, 0).
  const bool apply = GetVector4FromByteIndexInScriptSupport1(r->packet, packet_slot::kOffsetX,
                                                             HolderOf(r), &offset) != 0;
  Vector4& t = move->target;
  switch (TargetMode(r)) {
    case 0:
      t = WorldTarget(aim, offset, apply);
      break;
    case 1: {
      const CharacterPlacement* spawn = agent->prototype.current_placement;
      if (spawn == nullptr) break;
      t = spawn->position;
      if (apply) AddTurnedByRotation(&t, spawn->rotation, offset);
      break;
    }
    case 2:
    case 7:
      // An instance without a place has no position of its own: mode 0's rule for no target.
      if (own->place == nullptr) {
        t = WorldTarget(PacketAim{}, offset, apply);
        break;
      }
      t = InstancePosition(own);
      if (apply) AddTurned(&t, InstanceMatrix(own), offset);
      break;
    case 3:
      // This mode follows an instance alone: a key or route point in the aim leaves the target as
      // it was, even with an instance beside it.
      if (aim.key != nullptr || aim.route_point != nullptr || aim.instance == nullptr) break;
      t = InstancePosition(aim.instance);
      if (apply) AddTurned(&t, InstanceMatrix(aim.instance), offset);
      break;
    case 4:
      if (aim.instance == nullptr) break;
      t = InstancePosition(aim.instance);
      if (apply) {
        // The frame's third row points from the agent to the instance, so offset z is measured
        // along that line. With the agent at the origin, the instance at (0, 0, 10) and an offset
        // z of -2, the target is (0, 0, 8), two short of the instance.
        Matrix4x4 frame;
        FacingFrameBetween(own, aim.instance, &frame);
        AddTurned(&t, &frame, offset);
      }
      break;
    case 5:
      // The offset is used whatever apply says, as missing slots of 0 mean the box centre. A false
      // result has not touched t, so it can be ignored.
      SupportTarget(agent, offset, &t);
      break;
    case 6:
      SubPathTarget(agent, offset, apply, &t);
      break;
  }
  t.w = 1.0f;
  // Taken after every mode, also one that kept the old target, so the delta follows a changed
  // start. Start (1, 0, 1) and target (4, 0, 5) give (3, 0, 4).
  move->delta = Vector4{t.x - move->start.x, t.y - move->start.y, t.z - move->start.z, 1.0f};
}
QR_RETAIL_PORT(0x0020A728, ResolveMotionTarget);

void ResolveTurnTarget(PacketTurnRecord* turn, BehaviourRunner* r, const PacketAim& aim) {
  Agent* agent = AgentOf(r);
  s32 angles[3];
  const bool apply =
      PacketAngleTripleWithProperties(r->packet, packet_slot::kEulerX, HolderOf(r), angles) != 0;
  Vector4 euler;
  GetRotationXYZ(&euler, &angles[0], &angles[1], &angles[2]);
  Vector4& t = turn->target;
  switch (TargetMode(r)) {
    case 0:
      t = WorldTurn(agent, aim, euler, apply);
      break;
    case 1:
      if (const CharacterPlacement* spawn = agent->prototype.current_placement)
        t = Combined(spawn->rotation, euler, apply);
      break;
    case 2:
      t = Combined(InstanceRotation(AgentContext(agent)), euler, apply);
      break;
    case 3:
      // Without a key the aim is narrowed to its instance, so a route point is ignored here; in
      // mode 0 it would have chosen the wanted facing instead.
      t = aim.key != nullptr
              ? Combined(agent->wanted_facing, euler, apply)
              : WorldTurn(agent, PacketAim{nullptr, nullptr, aim.instance, nullptr}, euler, apply);
      break;
    case 5: {
      const ObjectRigidBody* body = agent->rigid_body;
      if (body != nullptr && body->carrier != nullptr) {
        t = Combined(InstanceRotation(body->carrier), euler, apply);
      } else {
        // Without a support the agent keeps its own rotation, and the Euler slots are not applied
        // to it.
        t = InstanceRotation(AgentContext(agent));
      }
      break;
    }
    case 7:
      t = agent->saved_place != nullptr ? Combined(agent->saved_place->rotation, euler, apply)
                                        : WorldTurn(agent, PacketAim{}, euler, apply);
      break;
    default:  // 4 and 6: as it was
      break;
  }
  u32 step = 0;
  // Comes last and works on whatever the mode left in t, a kept target included. The slot's word
  // holds the bits of a float.
  if (PacketRawWord(r->packet, packet_slot::kSecondWord, &step) != 0)
    FUN_00187c48_n32(&t, Bits(step));
}

void SetUpLaunch(PacketFlightRecord* flight, const ControlPacket* packet,
                 const InstancePropsHolderBase* holder, const Vector4* delta, f32 g) {
  Mover* mover = flight->mover;
  if (mover == nullptr) return;
  flight->flags = (flight->flags & ~kFlightModeMask) | (1u << kFlightModeShift);
  const f32 dy = delta->y;
  f32 t = 0.0f, v = 0.0f;
  // A missing slot leaves t at its preset 0, which means that no flight time was given.
  GetFloatFromByteIndexInScriptControlPacket(packet, packet_slot::kFlightTime, holder, &t);
  if (t != 0.0f) {
    // Solves dy = v * t - g * t * t / 2 for v. With dy 5, t 2 and g 10, v is (5 + 20) / 2 = 12.5.
    v = (dy + t * (t * 0.5f * g)) / t;
  } else {
    f32 bounce = 0.0f, apex = 0.0f;
    GetFloatFromByteIndexInScriptControlPacket(packet, packet_slot::kFirstRamp, holder, &bounce);
    if (bounce > 0.0f) {
      // A bounce returns part of the falling speed: velocity y of -8 and a bounce of 0.5 give v =
      // 4, and with g 10 an apex of 16 / 20 = 0.8.
      v = bounce * -mover->velocity.y;
      apex = (v * v) / (2.0f * g);
    } else {
      // The slot's value is used as the apex height: 5 with g 10 gives v = 10. The flight time
      // below adds rise and fall, (10 + 10) / 10 = 2 for dy 0. Abs keeps the roots real when dy is
      // above the apex.
      GetFloatFromByteIndexInScriptControlPacket(packet, packet_slot::kSpeed, holder, &apex);
      v = Sqrt(Abs(2.0f * g * apex));
    }
    // Without gravity there is no fall to time: a zero duration, handled below.
    t = g != 0.0f ? (v + Sqrt(Abs(2.0f * g * (apex - dy)))) / g : 0.0f;
  }
  flight->tuning[2] = g;
  // A zero duration (or one too short to invert) would store infinities: the launch stands still.
  if (!(Abs(t) > kZeroComponent)) {
    // The test is a negated comparison, so a t that is not a number also ends here.
    mover->duration = 0.0f;
    mover->rate = kLargeFloat;
    flight->tuning[1] = 0.0f;
    flight->tuning[0] = 0.0f;
    mover->velocity = Vector4{0.0f, 0.0f, 0.0f, mover->velocity.w};
    return;
  }
  mover->duration = t;
  mover->rate = 1.0f / t;
  flight->tuning[1] = v;
  const Vector4 flat = {delta->x, 0.0f, delta->z, 1.0f};
  // The horizontal speed is constant over the flight: a delta of 3 in x and 4 in z with t 2 gives
  // 2.5, split below into 1.5 and 2.
  const f32 horizontal = Sqrt(delta->x * delta->x + delta->z * delta->z) * mover->rate;
  flight->tuning[0] = horizontal;
  const f32 k = RSQRT_n32(&flat, kNormaliseEps);
  mover->velocity.x = horizontal * (flat.x * k);
  mover->velocity.y = v;
  mover->velocity.z = horizontal * (flat.z * k);
}

void StepPacketWander(PacketMoveRecord* move, BehaviourRunner* r, Agent* agent) {
  const Vector4 own = InstancePosition(AgentContext(agent));
  Vector4 reference;
  InstanceContext* tracked = nullptr;
  if (TargetMode(r) == 6) {
    if (agent->key_path == nullptr) return;
    reference = agent->key_path->direction;
  } else {
    tracked = agent->tracked_target;
    if (tracked == nullptr) return;
    reference = InstancePosition(tracked);
  }
  // Runs before the wander is added: a mode that writes the target builds it afresh, so last
  // frame's wander does not pile up in it.
  ResolveMotionTarget(move, r, PacketAim{nullptr, nullptr, tracked, nullptr});
  u32 chance = 0, amplitude = 0;
  if (PacketRawWord(r->packet, packet_slot::kWander, &chance) == 0) return;
  // When the draw fails or the amplitude slot is missing, the earlier wander stays and is added
  // again below.
  if (GetRandFloat() < Bits(chance) &&
      PacketRawWord(r->packet, packet_slot::kSecondRamp, &amplitude) != 0) {
    const Vector4 to = {reference.x - own.x, reference.y - own.y, reference.z - own.z, 1.0f};
    const f32 k = RSQRT_n32(&to, kNormaliseEps);
    const f32 a = GetRandFloat_(Bits(amplitude));
    // (z, 0, -x) is at right angles to the direction in the horizontal plane: direction (0.6, 0,
    // 0.8) and a = 0.5 give (0.4, 0, -0.3).
    move->wander = Vector4{(to.z * k) * a, 0.0f, -(to.x * k) * a, reference.w};
  }
  // Changes the target alone; the delta stays as ResolveMotionTarget computed it, without the
  // wander.
  move->target.x = move->target.x + move->wander.x;
  move->target.y = move->target.y + move->wander.y;
  move->target.z = move->target.z + move->wander.z;
}
QR_RETAIL_PORT(0x0020B130, StepPacketWander);

void FacingFrameBetween(InstanceContext* from, InstanceContext* to, Matrix4x4* out) {
  const Vector4 a = InstancePosition(from), b = InstancePosition(to);
  Vector4 d = {b.x - a.x, b.y - a.y, b.z - a.z, 1.0f};
  const f32 k = RSQRT_n32(&d, kNormaliseEps);
  d = Vector4{d.x * k, d.y * k, d.z * k, d.w};
  FUN_001861d0(out, &d);
}

void YawFromPointToPoint(const Vector4* from, const Vector4* to, Vector4* out) {
  const Vector4 d = {to->x - from->x, 0.0f, to->z - from->z, 1.0f};
  // An exact test, unlike the threshold in YawOfMove: a gap of 0.0001 in x still gives a heading
  // here but the identity there.
  if (d.x == 0.0f && d.z == 0.0f) {
    *out = kIdentity;
    return;
  }
  s32 heading = 0;
  FUN_0018cfc0(&heading, &d);
  RotationFromYaw(out, &heading);
}

// The face-the-move heading the executor turns toward: the yaw of the move's horizontal delta, the
// identity when the move is (nearly) vertical.
Vector4 YawOfMove(const Vector4* delta) {
  // Written as a negation so that a delta that is not a number also yields the identity.
  if (!(delta->x * delta->x + delta->z * delta->z > kHeadingEps)) return kIdentity;
  s32 heading = 0;
  FUN_0018cfc0(&heading, delta);
  Vector4 q;
  RotationFromYaw(&q, &heading);
  return q;
}
