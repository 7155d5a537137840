// The perception, head-tracking and threat commands: the weights and switches of the agent's
// perception set, a push along its stimulus, the head tracker's stop, start, destruction and
// target, a noise at the agent and bit 7 of the running behaviour's flags. Each does nothing when
// the agent lacks the part it changes (the set, the kind, the tracker, the body, the behaviour).
#include "game/agents/focus.h"
#include "game/agents/head_tracking.h"
#include "game/agents/perception_set.h"
#include "game/agents/steering.h"
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/behaviour_assignment.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/script_events.h"

namespace {

// Applies script commands to the running agent: a handler finds the agent or its behaviour
// assignment through the runner, reads its operands from the command at +12 and +16 and passes
// them to the perception, head-tracking, physics or noise code. The command is read but not
// written, so it can run again with the same operands. The perception set and the head tracker are
// looked up at every run and not kept, because other commands here can free them in between. A
// weight or switch sent while the set is missing is not remembered for later.
constexpr u32 kThreatBit = 1u << 7;
constexpr u32 kBodyPushed = (1u << 24) | (1u << 25);  // body flags (+140)
constexpr u32 kBodyControlCleared = 0xFu << 11;        // body control word (+144)
// The tracking word has a receiver index in its low byte, so its flags start at bit 8. Bits 8 to
// 10 choose a target; bit 11 does not, and is passed on as a separate 0 or 1.
constexpr u32 kTrackPlayer = 1u << 8;
constexpr u32 kTrackRef2 = 1u << 9;
constexpr u32 kTrackFocus = 1u << 10;
constexpr u32 kTrackSecond = 1u << 11;

// Null when the agent has no perception set. The agent itself is read without a test, so the
// runner must have one.
PerceptionSet* SetOf(BehaviourRunner* runner) {
  return GuestPointer<PerceptionSet>(AgentOf(runner)->perception_set);
}
// The upper bytes are ignored, so 0x0105 names kind 5.
u32 KindOf(ScriptCommand* command) { return Payload<u32>(command, 12) & 0xFFu; }

// Writes the switch of every perception in the set, whatever its kind, over anything a single-kind
// command left there. Weights are not touched, and a count of 0 writes nothing.
void EnableAll(BehaviourRunner* runner, u8 value) {
  PerceptionSet* set = SetOf(runner);
  if (set == nullptr) return;
  const u32 count = PerceptionCount(set);
  for (u32 i = 0; i < count; ++i) set->enabled[i] = value;
}

// The head tracker's target by the word's choice, in order: a receiver index, the focus object,
// the player, agent reference 2; none when the chosen one is missing.
InstanceContext* TrackingTarget(BehaviourRunner* runner, u32 word) {
  Agent* agent = AgentOf(runner);
  // The first choice that applies decides, even if it finds nothing: with no receiver index and
  // bits 8 and 10 both set, the focus object is returned, and a missing focus does not fall back
  // to the player.
  if ((word & 0xFFu) != kNoDesignator) return RunnerReceiver(runner, word & 0xFFu);
  if ((word & kTrackFocus) != 0) return FocusObject(agent);
  if ((word & kTrackPlayer) != 0) {
    return static_cast<InstanceContext*>(
        HolderTarget(reinterpret_cast<ReferenceRecord* const*>(&qr::guest::PlayerContextRef())));
  }
  if ((word & kTrackRef2) != 0) return AgentRef2(agent, true);
  return nullptr;
}

}  // namespace

// The float at +16 is passed on as it stands, zero or negative included. Command 137 has the same
// payload and differs in the function it calls.
void Cmd136_SetPerceptionWeight_Execute(ScriptCommand* command, TimeClock*,
                                        BehaviourRunner* runner, ExecutionState*) {
  if (PerceptionSet* set = SetOf(runner)) {
    SetPerceptionKindWeight(set, KindOf(command), Payload<f32>(command, 16));
  }
}
QR_COMMAND_CLASS_TABLE(Cmd136_SetPerceptionWeight, Cmd136_SetPerceptionWeight_Execute);

void Cmd137_AddPerceptionWeight_Execute(ScriptCommand* command, TimeClock*,
                                        BehaviourRunner* runner, ExecutionState*) {
  if (PerceptionSet* set = SetOf(runner)) {
    AddPerceptionKindWeight(set, KindOf(command), Payload<f32>(command, 16));
  }
}
QR_COMMAND_CLASS_TABLE(Cmd137_AddPerceptionWeight, Cmd137_AddPerceptionWeight_Execute);

// Reads the kind alone, so whatever lies at +16 has no effect; command 142 takes the same operand.
void Cmd141_PerceptionOp141_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  if (PerceptionSet* set = SetOf(runner)) DisablePerceptionKind(set, KindOf(command));
}
QR_COMMAND_CLASS_TABLE(Cmd141_PerceptionOp141, Cmd141_PerceptionOp141_Execute);

void Cmd142_PerceptionOp142_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  if (PerceptionSet* set = SetOf(runner)) EnablePerceptionKind(set, KindOf(command));
}
QR_COMMAND_CLASS_TABLE(Cmd142_PerceptionOp142, Cmd142_PerceptionOp142_Execute);

void Cmd143_DisableAllPerceptions_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                          ExecutionState*) {
  EnableAll(runner, 0);
}
QR_COMMAND_CLASS_TABLE(Cmd143_DisableAllPerceptions, Cmd143_DisableAllPerceptions_Execute);

void Cmd144_EnableAllPerceptions_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                         ExecutionState*) {
  EnableAll(runner, 1);
}
QR_COMMAND_CLASS_TABLE(Cmd144_EnableAllPerceptions, Cmd144_EnableAllPerceptions_Execute);

// FreePerceptions gets the agent rather than the set. The null tests in the other perception
// commands depend on perception_set no longer pointing at the freed block afterwards.
void Cmd135_DestroyPerceptions_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                       ExecutionState*) {
  if (SetOf(runner) != nullptr) FreePerceptions(AgentOf(runner));
}
QR_COMMAND_CLASS_TABLE(Cmd135_DestroyPerceptions, Cmd135_DestroyPerceptions_Execute);

void Cmd138_PushFromPerception_Execute(ScriptCommand* command, TimeClock* clock,
                                       BehaviourRunner* runner, ExecutionState*) {
  PerceptionSet* set = SetOf(runner);
  if (set == nullptr) return;
  Agent* agent = AgentOf(runner);
  // The whole word is compared here, not its low byte. A non-zero word gives a zero force, yet the
  // steps below still run and change the body's flags.
  const bool sensed = Payload<u32>(command, 12) == 0;
  const f32 x = sensed ? set->direction.x : 0.0f;
  const f32 z = sensed ? set->direction.z : 0.0f;
  const f32 strength = Payload<f32>(command, 16);
  const f32 step = AgentStepSeconds(agent, clock);
  // Scaling by the step ties the push to elapsed time: direction 0.5, strength 200 and a step of
  // 0.02 s give 2. The y part stays 0, so the stimulus cannot lift or press down the body.
  const Vector4 force{x * strength * step, 0.0f, z * strength * step, 0.0f};
  // Comes before the body test, so it also happens for an agent without a rigid body.
  FollowOwnMotionBlock(agent);
  ObjectRigidBody* body = agent->rigid_body;
  if (body == nullptr) return;
  body->flags_f |= kBodyPushed;
  body->flags_g &= ~kBodyControlCleared;
  const Vector4& c = agent->prototype.box_centre;
  const Vector4 point{c.x, c.y, c.z, 1.0f};
  PushAtPoint(body, &force, &point);
}
QR_COMMAND_CLASS_TABLE(Cmd138_PushFromPerception, Cmd138_PushFromPerception_Execute);

// The noise is made at the centre of the agent's instance box (w from its maximum corner).
void Cmd117_MakeNoise_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  InstanceContext* context = AgentContext(AgentOf(runner));
  // Two corners lie one after the other at +64, the minimum first. Half their difference is added
  // to the minimum, so 2 and 6 give 4.
  const auto* box = GuestPointer<Vector4>(GuestAddress(context) + 64);
  const Vector4& lo = box[0];
  const Vector4& hi = box[1];
  const Vector4 centre{lo.x + (hi.x - lo.x) * 0.5f, lo.y + (hi.y - lo.y) * 0.5f,
                       lo.z + (hi.z - lo.z) * 0.5f, hi.w};
  MakeNoise(context, &centre, Payload<f32>(command, 12), Payload<f32>(command, 16));
}
QR_COMMAND_CLASS_TABLE(Cmd117_MakeNoise, Cmd117_MakeNoise_Execute);

void Cmd114_StopHeadTracking_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                     ExecutionState*) {
  // The head tracker sits in the field called hearing, as its type shows; null means the agent has
  // none.
  if (HeadTrackingController* tracker = AgentOf(runner)->hearing) StopHeadTracker(tracker);
}
QR_COMMAND_CLASS_TABLE(Cmd114_StopHeadTracking, Cmd114_StopHeadTracking_Execute);

void Cmd115_StartHeadTracking_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                      ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if (agent->hearing != nullptr) StartHeadTracking(agent->hearing, agent);
}
QR_COMMAND_CLASS_TABLE(Cmd115_StartHeadTracking, Cmd115_StartHeadTracking_Execute);

void Cmd116_DestroyHeadTracking_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                                        ExecutionState*) {
  // There is no test here, unlike in the neighbouring commands: the agent is handed over whether
  // or not it has a tracker.
  FreeHeadTracker(AgentOf(runner));
}
QR_COMMAND_CLASS_TABLE(Cmd116_DestroyHeadTracking, Cmd116_DestroyHeadTracking_Execute);

void Cmd118_SetHeadTrackingTarget_Execute(ScriptCommand* command, TimeClock*,
                                          BehaviourRunner* runner, ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if (agent->hearing == nullptr) return;
  const u32 word = Payload<u32>(command, 12);
  InstanceContext* target = TrackingTarget(runner, word);
  // When no target is found the command ends before the tracker is changed, so the float at +16 is
  // not applied either.
  if (target == nullptr) return;
  SetHeadTrackerTarget(agent->hearing, target, agent, (word & kTrackSecond) != 0 ? 1u : 0u,
                       Payload<f32>(command, 16));
}
QR_COMMAND_CLASS_TABLE(Cmd118_SetHeadTrackingTarget, Cmd118_SetHeadTrackingTarget_Execute);

void Cmd31_ClearThreats_Execute(ScriptCommand* command, TimeClock*, BehaviourRunner* runner,
                                ExecutionState*) {
  BehaviourAssignment* assignment = runner->assignment;
  if (assignment == nullptr) return;
  // Can set as well as clear, despite the command's name: bit 0 of the byte at +12 decides, so 1
  // sets bit 7 while 0 or 2 clears it. The other control bits are kept.
  assignment->control = (Payload<u8>(command, 12) & 1u) != 0 ? assignment->control | kThreatBit
                                                             : assignment->control & ~kThreatBit;
}
QR_COMMAND_CLASS_TABLE(Cmd31_ClearThreats, Cmd31_ClearThreats_Execute);
