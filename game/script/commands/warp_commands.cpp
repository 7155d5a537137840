// The warp and turn commands: an agent moved to a designated point or turned toward it at once
// (Cmd3, Cmd177), its rotation set in a space (Cmd29, Cmd178), Euler angles snapped to a step
// (Cmd113) and a rate turn about the up axis (Cmd18). Every change goes through the placement rule
// (exact comparison, then onto the moved list); an agent or target that a designator does not name
// is not moved, and a named instance without an object node keeps no recorded position.
#include "game/agents/focus.h"
#include "game/agents/steering.h"
#include "game/agents/target_designator.h"
#include "game/core/math/angles.h"
#include "game/core/math/frames.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_placement.h"
#include "game/instances/reference.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/state_commands.h"
#include "game/script/packet_targets.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"

namespace {

// The position commands and the rotation commands each read their own flags word at +12, so bits
// 21 and 22 carry two names: offset given and face mode for a warp, rotation given and remove roll
// for a turn.
constexpr u32 kOffsetGiven = 1u << 21;
constexpr u32 kFaceMode = 1u << 22;
constexpr u32 kWithPitch = 1u << 23;
constexpr u32 kStoredPoint = 1u << 24;
constexpr u32 kRotationGiven = 1u << 21;
constexpr u32 kRemoveRoll = 1u << 22;
// Tolerance for each component, not for the vector's length: a point counts as zero only when x, y
// and z all lie within 5e-5 of 0.
constexpr f32 kZeroComponent = 5e-5f;
constexpr f32 kUnitEps = 2.5e-9f;

bool Small(f32 v) { return v <= kZeroComponent && v >= -kZeroComponent; }
// Bits 16-19 of the flags word: 0x00270000 gives space 7, with bit 21 set beside it.
u32 Space(u32 bits) { return (bits >> 16) & 15u; }
Vector4 Identity() { return Vector4{0.0f, 0.0f, 0.0f, 1.0f}; }

// The pointer leads into the place itself, not to a copy, so what it reads changes with the next
// update of the matrix. Copy the values out before turning the instance.
const f32* Matrix(InstanceContext* context) {
  RotateAndTranslate(context->place);
  return context->place->matrix.m;
}

// P plus the forward axis (matrix row 2): a face-mode target that does not resolve keeps the
// facing.
void AddForward(InstanceContext* context, Vector4* p) {
  const f32* m = Matrix(context);
  p->x = p->x + m[8];
  p->y = p->y + m[9];
  p->z = p->z + m[10];
}

// The place's quaternion, first rebuilt from the matrix when the matrix is newer.
Vector4 PlaceRotation(ObjectPlace* place) {
  // Clearing both marks records that quaternion and matrix now agree; otherwise the next caller
  // would rebuild the rotation again.
  if ((place->flags & kPlaceMatrixNewer) != 0) {
    GetRotationVec_(&place->rotation, &place->matrix);
    place->flags &= ~(kPlaceRotationNewer | kPlaceMatrixNewer);
  }
  return place->rotation;
}

// The order of the operands matters, since quaternion products do not commute: the space's own
// rotation goes first and the command's second.
Vector4 Product(const Vector4& base, const Vector4& q) {
  Vector4 out;
  RotateVecByVec(&out, &base, &q);
  return out;
}

// The rotation whose forward axis is the place's own and whose up is world up made perpendicular
// to it (a forward axis too short to normalise becomes zero).
void RemoveRoll(InstanceContext* context) {
  // The forward axis is read afresh here, so a turn made just before is the one that loses its
  // roll.
  const f32* m = Matrix(context);
  Vector4 d{m[8], m[9], m[10], 0.0f};
  const f32 k = RSQRT_n32(&d, kUnitEps);
  d = Vector4{d.x * k, d.y * k, d.z * k, 0.0f};
  Matrix4x4 r;
  FUN_001861d0(&r, &d);
  Vector4 q;
  GetRotationVec_(&q, &r);
  TurnInstanceTo(context, &q);
}

Vector4 Offset(ScriptCommand* command, u32 at) {
  return Vector4{Payload<f32>(command, at), Payload<f32>(command, at + 4),
                 Payload<f32>(command, at + 8), 0.0f};
}

}  // namespace

// Face mode only turns the instance and returns before the move, so neither its position nor
// position_copy changes. A null agent is allowed: the instance still moves, but no copy is
// recorded.
void WarpTo(Agent* agent, InstanceContext* context, const Vector4& point, bool face, bool pitch) {
  if (face) {
    if (pitch) {
      OrientTowardsPoint(context, &point, 1, 1.0f, 0.0f);
    } else {
      TurnTowardsPoint(context, &point, 1.0f, 0.0f, 90.0f);
    }
    return;
  }
  MoveInstanceTo(context, &point);
  if (agent != nullptr) agent->position_copy = point;
}

// Space 0 takes the quaternion as it is, 1 applies it to the placement's rotation, 2 to the
// current rotation and 7 to the saved place's. Without a given rotation, 0 resets to identity, 1
// and 7 restore their base, and 2 does not turn. Any other space does not turn either.
void TurnInSpace(Agent* agent, InstanceContext* context, u32 bits, const Vector4& q) {
  const bool given = (bits & kRotationGiven) != 0;
  bool turn = true;
  Vector4 target = given ? q : Identity();
  switch (Space(bits)) {
    case 0:
      break;
    case 1:
      turn = agent != nullptr && agent->prototype.current_placement != nullptr;
      if (turn) {
        const Vector4 base = agent->prototype.current_placement->rotation;
        target = given ? Product(base, q) : base;
      }
      break;
    case 2:
      turn = given;
      if (turn) target = Product(PlaceRotation(context->place), q);
      break;
    case 7:
      turn = agent != nullptr && agent->saved_place != nullptr;
      if (turn) {
        const Vector4 base = PlaceRotation(agent->saved_place);
        target = given ? Product(base, q) : base;
      }
      break;
    default:
      turn = false;
      break;
  }
  if (turn) TurnInstanceTo(context, &target);
  // Runs even when no turn was made, so a command can level an instance without rotating it.
  if ((bits & kRemoveRoll) != 0) RemoveRoll(context);
}

// The tagged value is a rate per second, scaled by the frame time to whole angle units: 600 over a
// frame of 1/60 second gives 10, or -10 when negated. A step of 0 leaves the place untouched and
// unlisted.
void TurnBy(BehaviourRunner* runner, const u32* word, bool negate) {
  Agent* agent = AgentOf(runner);
  InstanceContext* context = AgentContext(agent);
  s32 a = 0;
  GetTaggedAngle(&a, word, PacketProperties(&agent->prototype.base));
  f32 x = qr::guest::FrameSeconds() * static_cast<f32>(a);
  if (negate) x = -x;
  const s32 n = FloatToInt(x);
  if (n == 0) return;
  // Held as a copy because the product below is written over the place's own rotation.
  const Vector4 current = InstanceRotation(context);
  Vector4 about_y;
  RotationFromYaw(&about_y, &n);
  ObjectPlace* place = context->place;
  RotateVecByVec(&place->rotation, &about_y, &current);
  // The rotation is written directly, not through TurnInstanceTo, so the marks are set here. If
  // the matrix still counted as newer, PlaceRotation would rebuild the old rotation from it and
  // lose the turn.
  place->flags = (place->flags & ~kPlaceMatrixNewer) | kPlaceRotationNewer;
  CreateContextRef(context);
}

void Cmd3_PositionWarp_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                               ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* context = AgentContext(agent);
  const u32 bits = Payload<u32>(command, 12);
  // The starting value is the fallback: a target that does not resolve leaves the agent at its own
  // position.
  Vector4 p = InstancePosition(context);
  if ((bits & kFaceMode) != 0) AddForward(context, &p);
  const Vector4 offset = Offset(command, 16);
  if ((bits & kStoredPoint) != 0) {
    const Vector4& stored = agent->water_point;
    // A stored point of about zero counts as none: the target becomes 1.5 above the agent's own
    // position, and the offset is not applied.
    if (Small(stored.x) && Small(stored.y) && Small(stored.z)) {
      p = InstancePosition(context);
      p.y = p.y + 1.5f;
    } else {
      p = stored;
      if ((bits & kOffsetGiven) != 0) {
        // Turns the offset from the agent's axes into world axes: an offset of (0, 0, 2) adds
        // twice the forward axis, matrix row 2.
        const f32* m = Matrix(context);
        p.x = p.x + ((offset.x * m[0] + offset.y * m[4]) + offset.z * m[8]);
        p.y = p.y + ((offset.x * m[1] + offset.y * m[5]) + offset.z * m[9]);
        p.z = p.z + ((offset.x * m[2] + offset.y * m[6]) + offset.z * m[10]);
      }
    }
  } else {
    DesignatedPosition(&p, Space(bits), runner, (bits & kOffsetGiven) != 0 ? &offset : nullptr,
                 (bits >> 8) & 0xFFu, bits & 0xFFu);
  }
  WarpTo(agent, context, p, (bits & kFaceMode) != 0, (bits & kWithPitch) != 0);
}
QR_COMMAND_CLASS_TABLE(Cmd3_PositionWarp, Cmd3_PositionWarp_Execute);

// Two designators are at work: the byte at +16 names the target and the top byte of the flags word
// names who moves. The target is worked out from the running agent even when another instance is
// moved.
void Cmd177_WarpAgent_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  Agent* agent = AgentOf(runner);
  const u32 bits = Payload<u32>(command, 12);
  Vector4 p = InstancePosition(AgentContext(agent));
  if ((bits & kFaceMode) != 0) AddForward(AgentContext(agent), &p);
  const u32 reference = Payload<u8>(command, 16);
  // Without a designator the packet fields choose the point. Otherwise a named instance's position
  // is used, and failing that the agent's class table is asked for the point.
  if (reference == kNoDesignator) {
    const Vector4 offset = Offset(command, 32);
    DesignatedPosition(&p, Space(bits), runner, (bits & kOffsetGiven) != 0 ? &offset : nullptr,
                 (bits >> 8) & 0xFFu, bits & 0xFFu);
  } else if (InstanceContext* named = Designated(agent, reference)) {
    p = InstancePosition(named);
  } else {
    CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kDesignatedPoint, reference, &p);
  }
  // The whole top byte is the mover here, so bit 24 does not mean a stored point as it does in
  // Cmd3.
  const u32 mover = bits >> 24;
  Agent* moved = agent;
  InstanceContext* context = AgentContext(agent);
  if (mover != kNoDesignator) {
    context = Designated(agent, mover);
    // An unresolved mover ends the command before anything is moved or told.
    if (context == nullptr) return;
    moved = ObjectNodeOf(context);
  }
  WarpTo(moved, context, p, (bits & kFaceMode) != 0, (bits & kWithPitch) != 0);
  // Told through the Agent record's class table; an instance without a record or table is not.
  const u32 record = moved != nullptr ? moved->prototype.linked_record : 0;
  if (record != 0 && *GuestPointer<u32>(record + ObjectInstanceContextBase::kTableWord) != 0) {
    CallClassTableAt(GuestPointer<u8>(record), ObjectInstanceContextBase::kTableWord,
                     agent_op::kOnWarped);
  }
}
QR_COMMAND_CLASS_TABLE(Cmd177_WarpAgent, Cmd177_WarpAgent_Execute);

void Cmd29_RotationWarp_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                ExecutionState*) {
  Agent* agent = AgentOf(runner);
  TurnInSpace(agent, AgentContext(agent), Payload<u32>(command, 12),
              Payload<Vector4>(command, 16));
}
QR_COMMAND_CLASS_TABLE(Cmd29_RotationWarp, Cmd29_RotationWarp_Execute);

void Cmd178_RotateAgent_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* context = AgentContext(agent);
  const u32 named = Payload<u8>(command, 16);
  if (named != kNoDesignator) {
    context = Designated(agent, named);
    if (context == nullptr) return;
    // The named instance's node replaces the agent, so spaces 1 and 7 use its placement and saved
    // place, not the running agent's. With a null node those two spaces do not turn.
    agent = ObjectNodeOf(context);
  }
  TurnInSpace(agent, context, Payload<u32>(command, 12), Payload<Vector4>(command, 32));
}
QR_COMMAND_CLASS_TABLE(Cmd178_RotateAgent, Cmd178_RotateAgent_Execute);

void Cmd113_SetRotationComponents_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  static void (*const kSnaps[3])(InstanceContext*, f32) = {
      &SnapInstanceRotationX, &SnapInstanceRotationY, &SnapInstanceRotationZ};
  // Bits 0-2 select X, Y and Z, each with its own float from +16: a mask of 5 snaps X by the value
  // at +16 and Z by the one at +24, and skips Y.
  const u32 mask = Payload<u32>(command, 12);
  for (u32 axis = 0; axis < 3; ++axis) {
    if ((mask & (1u << axis)) != 0)
      kSnaps[axis](AgentContext(AgentOf(runner)), Payload<f32>(command, 16 + 4 * axis));
  }
}
QR_COMMAND_CLASS_TABLE(Cmd113_SetRotationComponents, Cmd113_SetRotationComponents_Execute);

void Cmd18_NowTurnLeft_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                               ExecutionState*) {
  // The word at +12 is passed by address as a tagged angle, not as flags. A left turn is a
  // negative yaw, hence the negation.
  TurnBy(runner, &Payload<u32>(command, 12), true);
}
QR_COMMAND_CLASS_TABLE(Cmd18_NowTurnLeft, Cmd18_NowTurnLeft_Execute);
