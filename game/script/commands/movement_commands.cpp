// The movement and steering commands: rate moves along the agent's own axes (by the frame time),
// stopping, steering toward a designated point (by the agent's own step time), the character
// analog value and the trajectory's cycle amplitudes and phases. A move too small to count leaves
// the place and the moved list alone; an agent without the record a command writes is left alone.
#include "game/agents/focus.h"
#include "game/agents/steering.h"
#include "game/agents/trajectory.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_placement.h"
#include "game/instances/reference.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/state_commands.h"
#include "game/script/packet_targets.h"
#include "game/script/tagged_value.h"

namespace {

constexpr f32 kUnitEps = 2.5e-9f;
constexpr f32 kDegreesToUnits = 182.04445f;
constexpr u32 kTrajectoryPhases = 240;      // s32 X, Y, Z in 16-bit angle units
constexpr u32 kTrajectoryAmplitudes = 252;  // f32 X, Y, Z
constexpr u32 kAgentPresence = 16;          // the Agent record's presence record; its f32 +8

// The tagged speed (+12) times the frame time.
f32 RateStep(ScriptCommand* command, Agent* agent) {
  const f32 s =
      GetTaggedFloat(&Payload<u32>(command, 12), PacketProperties(&agent->prototype.base));
  return s * qr::guest::FrameSeconds();
}

// Moves the agent by v in its own axes; onto the moved list when it moved.
void MoveLocal(Agent* agent, const Vector4& v) {
  InstanceContext* context = AgentContext(agent);
  if (FUN_0019abc0(context->place, &v) != 0) CreateContextRef(context);
}

Vector4 Minus(const Vector4& a, const Vector4& b) {
  return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

// P + s x unit(d), w 1 (a zero d leaves P).
Vector4 StepAlong(const Vector4& p, const Vector4& d, f32 s) {
  const f32 k = RSQRT_n32(&d, kUnitEps);
  return Vector4{p.x + s * (d.x * k), p.y + s * (d.y * k), p.z + s * (d.z * k), 1.0f};
}

// The character analog value of the agent (its Agent record's presence record, +8); null without
// either record.
f32* CharacterAnalog(Agent* agent) {
  const u32 record = agent->prototype.linked_record;
  const u32 presence = record != 0 ? *GuestPointer<u32>(record + kAgentPresence) : 0;
  return presence != 0 ? GuestPointer<f32>(presence + 8) : nullptr;
}

// For each axis i of the mask (+24), in order: `each` (guest address of the trajectory's word at
// `field` + 4 i, tagged float word i from +12). Nothing unless the agent check answers yes and the
// agent has a trajectory.
template <typename F>
void ForEachMaskedAxis(ScriptCommand* command, Agent* agent, u32 field, F each) {
  if (ObjectNodeMotionActive(&agent->prototype.base) == 0 || agent->trajectory == nullptr) return;
  const u32 trajectory = GuestAddress(agent->trajectory);
  const u32 mask = Payload<u32>(command, 24);
  for (u32 i = 0; i < 3; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    each(trajectory + field + 4 * i, GetTaggedFloat(&Payload<u32>(command, 12 + 4 * i),
                                                    PacketProperties(&agent->prototype.base)));
  }
}

}  // namespace

void DesignatorTarget(Agent* agent, u32 code, Vector4* point, bool use_focus_point) {
  const bool focus_point = (agent->prototype.flags & kAgentFocusPosition) != 0;
  if (code == 246) {
    if (HasFocusPosition(agent)) *point = agent->player_position;
  } else if (code == 248) {
    if (InstanceContext* ref = AgentRef1(agent)) *point = InstancePosition(ref);
  } else if (code == 251) {
    if (InstanceContext* focus = FocusObject(agent)) {
      *point = InstancePosition(focus);
    } else if (use_focus_point && focus_point) {
      *point = agent->prototype.focus.position;
    }
  } else if (code == 252 && focus_point) {
    *point = agent->prototype.focus.position;
  }
}

void Cmd14_NowMoveForwards_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                   ExecutionState*) {
  Agent* agent = AgentOf(runner);
  MoveLocal(agent, Vector4{0.0f, 0.0f, RateStep(command, agent), 0.0f});
}
QR_COMMAND_CLASS_TABLE(Cmd14_NowMoveForwards, Cmd14_NowMoveForwards_Execute);

// Moves nothing: the backward move has no lasting effect.
void Cmd15_NowMoveBackwards_Execute(ScriptCommand*, TimeClock*, BehaviourRunner*,
                                    ExecutionState*) {}
QR_COMMAND_CLASS_TABLE(Cmd15_NowMoveBackwards, Cmd15_NowMoveBackwards_Execute);

void Cmd16_NowStrafeLeft_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                 ExecutionState*) {
  Agent* agent = AgentOf(runner);
  MoveLocal(agent, Vector4{-RateStep(command, agent), 0.0f, 0.0f, 0.0f});
}
QR_COMMAND_CLASS_TABLE(Cmd16_NowStrafeLeft, Cmd16_NowStrafeLeft_Execute);

void Cmd17_NowStrafeRight_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                  ExecutionState*) {
  Agent* agent = AgentOf(runner);
  MoveLocal(agent, Vector4{RateStep(command, agent), 0.0f, 0.0f, 0.0f});
}
QR_COMMAND_CLASS_TABLE(Cmd17_NowStrafeRight, Cmd17_NowStrafeRight_Execute);

void Cmd61_StopMoving_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  StopNodeMovement(AgentOf(runner));
}
QR_COMMAND_CLASS_TABLE(Cmd61_StopMoving, Cmd61_StopMoving_Execute);

void Cmd150_StrafeTowardsTarget_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* context = AgentContext(agent);
  const u32 word = Payload<u32>(command, 12);
  Vector4 t{0.0f, 0.0f, 0.0f, 1.0f};
  DesignatorTarget(agent, word & 0xFFu, &t, true);
  const Vector4 p = InstancePosition(context);
  const Vector4 to = Minus(t, p);
  Vector4 axis = to;
  Vector4 base{0.0f, 0.0f, 0.0f, 1.0f};
  const u32 mode = (word >> 8) & 15u;
  if (mode == 2) {
    RotateAndTranslate(context->place);
    const f32* m = context->place->matrix.m;
    axis = Vector4{m[0], m[1], m[2], 0.0f};
  } else if (mode == 1 && agent->prototype.current_placement != nullptr) {
    Matrix4x4 spawn;
    Rotate_(&spawn, &agent->prototype.current_placement->rotation);
    axis = Vector4{spawn.m[0], spawn.m[1], spawn.m[2], 0.0f};
    base = agent->prototype.current_placement->position;
  }
  const f32 along = gm::Dot3(to, axis);
  const Vector4 d{along * axis.x, along * axis.y, along * axis.z, 0.0f};
  if (!(gm::Sqrt(gm::Dot3(d, d)) > 0.1f)) return;
  const Vector4 next = StepAlong(p, d, AgentStepSeconds(agent, clock) * Payload<f32>(command, 16));
  const f32 limit = Payload<f32>(command, 20);
  if (limit > 0.0f) {
    const f32 reach = gm::Dot3(axis, Minus(next, base));
    if (reach > limit || -reach > limit) return;
  }
  MoveInstanceTo(context, &next);
  if ((word & (1u << 12)) != 0) TurnTowardsPoint(context, &t, 1.0f, 0.0f, 90.0f);
  if (agent->trajectory != nullptr) {
    reinterpret_cast<TrajectoryPose*>(agent->trajectory)->position = next;
  }
}
QR_COMMAND_CLASS_TABLE(Cmd150_StrafeTowardsTarget, Cmd150_StrafeTowardsTarget_Execute);

void Cmd153_MoveTowardsDesignator_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  InstanceContext* context = AgentContext(agent);
  const Vector4 p = InstancePosition(context);
  Vector4 t{0.0f, 0.0f, 0.0f, 1.0f};
  DesignatorTarget(agent, Payload<u8>(command, 12), &t, false);
  const Vector4 next =
      StepAlong(p, Minus(t, p), AgentStepSeconds(agent, clock) * Payload<f32>(command, 20));
  OrientTowardsPoint(context, &next, 1, 1.0f, 0.0f);
  MoveInstanceTo(context, &next);
}
QR_COMMAND_CLASS_TABLE(Cmd153_MoveTowardsDesignator, Cmd153_MoveTowardsDesignator_Execute);

void Cmd139_SetCharacterAnalog_Execute(ScriptCommand* command, TimeClock*,
                                       BehaviourRunner* runner, ExecutionState*) {
  if (f32* value = CharacterAnalog(AgentOf(runner))) {
    *value = ClampFloat(Payload<f32>(command, 12), -1.0f, 1.0f);
  }
}
QR_COMMAND_CLASS_TABLE(Cmd139_SetCharacterAnalog, Cmd139_SetCharacterAnalog_Execute);

void Cmd140_AddCharacterAnalog_Execute(ScriptCommand* command, TimeClock*,
                                       BehaviourRunner* runner, ExecutionState*) {
  if (f32* value = CharacterAnalog(AgentOf(runner))) {
    *value = ClampFloat(*value + Payload<f32>(command, 12), -1.0f, 1.0f);
  }
}
QR_COMMAND_CLASS_TABLE(Cmd140_AddCharacterAnalog, Cmd140_AddCharacterAnalog_Execute);

void Cmd148_SetMotionFloats_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  ForEachMaskedAxis(command, AgentOf(runner), kTrajectoryAmplitudes,
                    [](u32 word, f32 v) { *GuestPointer<f32>(word) = v; });
}
QR_COMMAND_CLASS_TABLE(Cmd148_SetMotionFloats, Cmd148_SetMotionFloats_Execute);

// The phase p (16-bit units) becomes (v + p / 182.04445) x 182.04445, v in degrees.
void Cmd152_AddMotionAngles_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  ForEachMaskedAxis(command, AgentOf(runner), kTrajectoryPhases, [](u32 word, f32 v) {
    s32* phase = GuestPointer<s32>(word);
    *phase = FloatToInt((v + static_cast<f32>(*phase) / kDegreesToUnits) * kDegreesToUnits);
  });
}
QR_COMMAND_CLASS_TABLE(Cmd152_AddMotionAngles, Cmd152_AddMotionAngles_Execute);
