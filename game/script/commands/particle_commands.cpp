// The particle, trail and wobble commands: DoParticle starts one emitter at the agent (a key
// point, a designated target, a point of its key path or its ground contact), AddTrail and
// ClearTrail hand the agent node an effect trigger and take its triggers away, SetWobble,
// AlterWobblePhase and ClearWobble start, re-phase and stop a wobble on its trajectory. Numbers
// from script data: a key-path point past the key count copies nothing, contact surface indices
// outside the surface table count as no contact, and the trigger's sound list stops at 8 slots.
#include "game/agents/node_effects.h"
#include "game/agents/wobble.h"
#include "game/core/math/matrix.h"
#include "game/instances/instance_placement.h"
#include "game/libc/string.h"
#include "game/particles/decals.h"
#include "game/particles/particle_emitters.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/script/commands/command_agents.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/effect_commands.h"
#include "game/script/key_path.h"
#include "game/script/packet_targets.h"
#include "game/script/particle_helpers.h"
#include "game/script/tagged_value.h"
#include "game/script/token_list.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kNone = 255;
// Particle word (+12).
constexpr u32 kFollowFlag = 1u << 23;
constexpr u32 kKeyPointGiven = 1u << 24;
// Placement word (+16).
constexpr u32 kOwnAxes = 1u << 0;
constexpr u32 kOffsetGiven = 1u << 5;
constexpr u32 kSurfaceKindShift = 14;
constexpr u32 kPathPointShift = 22;
constexpr u32 kDesignatorShift = 6;

u32& Word(ScriptCommand* c, u32 offset) { return Payload<u32>(c, offset); }
Vector4* Offset(ScriptCommand* c) { return &Payload<Vector4>(c, 32); }

// Step 1: the key-path point named by the placement word becomes the offset (written back).
void TakeKeyPathPoint(ScriptCommand* c, Agent* agent) {
  const u32 n = (Word(c, 16) >> kPathPointShift) & 0xFFu;
  if (n == kNone || agent->key_path == nullptr) return;
  const Vector4* point = KeyAt(agent->key_path, n);
  if (point == nullptr) return;  // past the key count: the offset stays as given
  *Offset(c) = *point;
  Word(c, 16) |= kOffsetGiven;
  Word(c, 12) &= ~kFollowFlag;
  Offset(c)->w = 1.0f;
}

struct Surface {
  u32 particle;
  bool contact;  // a current contact: the stored point is where it touches
  Vector4 point;
};

// Step 2: in surface mode the particle of the contact surface for the event kind (the command's
// own without any contact), and the contact point of a current contact.
Surface SurfaceOf(ScriptCommand* c, Agent* agent) {
  Surface s{Word(c, 12) & 0xFFFFu, false, {}};
  const u32 kind = (Word(c, 16) >> kSurfaceKindShift) & 0xFFu;
  if (kind == kNone || !AgentMayAct(agent)) return s;
  bool current = false;
  const s32 index = AgentContactSurface(agent, &current);
  if (index == -1) return s;
  s.particle = GetSurfaceParticle(CollisionSurfaceAt(static_cast<u32>(index)), kind);
  s.contact = current;
  s.point = agent->water_point;
  return s;
}

void AddDecalAt(const Vector4* point, InstanceContext* context) {
  Matrix4x4 frame;
  InitIdentityMatrix(&frame);
  FillPosition(&frame, point);
  AddDecalFromDescriptor(&frame, context->chunk);
}

}  // namespace

void Cmd10_DoParticle_ExecuteOn(ScriptCommand* c, GameNode* node) {
  Agent* agent = reinterpret_cast<Agent*>(node);
  InstanceContext* context = AgentContext(agent);
  TakeKeyPathPoint(c, agent);
  const u32 particle = Word(c, 12);
  const u32 placement = Word(c, 16);
  const Surface surface = SurfaceOf(c, agent);
  const u32 count = (particle >> 16) & 0x7Fu;
  if ((particle & (kFollowFlag | kKeyPointGiven)) != 0) {
    const s32 handle = SpawnInstanceParticles(context, surface.particle, count, nullptr);
    if (handle < 0) return;
    Matrix4x4 frame = *GetJointWorldMatrix(context, (particle >> 25) & 0x3Fu);
    OrientEmissionMatrix(placement & kOwnAxes, (placement >> 1) & 0xFu,
                         (placement & kOffsetGiven) != 0 ? Offset(c) : nullptr, &frame);
    if (surface.contact) {
      FillPosition(&frame, &surface.point);
      AddDecalFromDescriptor(&frame, context->chunk);
    }
    AttachParticleEmitter(handle, &frame);
    return;
  }
  Vector4 offset = *Offset(c);
  const u32 designator = (placement >> kDesignatorShift) & 0xFFu;
  if (designator != kNone) {
    if (InstanceContext* target = Designated(agent, designator)) {
      offset = InstancePosition(target);
    } else {
      CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kDesignatedPoint, designator,
                       &offset);
    }
  }
  const Vector4* at = (placement & kOffsetGiven) != 0 ? &offset : nullptr;
  if (surface.contact) {
    AddDecalAt(&surface.point, context);
    at = &surface.point;
  }
  SpawnInstanceParticles(context, surface.particle, count, at);
}
void Cmd10_DoParticle_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  ForwardToExecuteOn(c, runner);
}
QR_FORWARDING_COMMAND_CLASS_TABLE(Cmd10_DoParticle, Cmd10_DoParticle_Execute,
                                  Cmd10_DoParticle_ExecuteOn);
QR_RETAIL_PORT(0x223910, Cmd10_DoParticle_Execute);
QR_RETAIL_PORT(0x21AA00, Cmd10_DoParticle_ExecuteOn);

void Cmd197_DUMMY_197_ExecuteOn(ScriptCommand*, GameNode*) {}
void Cmd197_DUMMY_197_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                              ExecutionState*) {
  ForwardToExecuteOn(c, runner);
}
QR_FORWARDING_COMMAND_CLASS_TABLE(Cmd197_DUMMY_197, Cmd197_DUMMY_197_Execute,
                                  Cmd197_DUMMY_197_ExecuteOn);
QR_RETAIL_PORT(0x223CA8, Cmd197_DUMMY_197_Execute);
QR_RETAIL_PORT(0x223CD8, Cmd197_DUMMY_197_ExecuteOn);

// The effect trigger is the record from +16 on; it lives as long as the command list.
void Cmd1_AddTrail_ExecuteOn(ScriptCommand* c, GameNode* node) {
  CallClassTableAt(node, GameNode::kTableWord, agent_slot::kAddEffectTrigger, GuestAddress(c) + 16);
}
void Cmd1_AddTrail_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner, ExecutionState*) {
  Cmd1_AddTrail_ExecuteOn(c, RunnerAgent(runner));
}
QR_FORWARDING_COMMAND_CLASS_TABLE(Cmd1_AddTrail, Cmd1_AddTrail_Execute, Cmd1_AddTrail_ExecuteOn);
QR_RETAIL_PORT(0x2241A0, Cmd1_AddTrail_Execute);
QR_RETAIL_PORT(0x2241D0, Cmd1_AddTrail_ExecuteOn);

void Cmd2_ClearTrail_ExecuteOn(ScriptCommand*, GameNode* node) {
  CallClassTableAt(node, GameNode::kTableWord, agent_slot::kRemoveEffectTriggers);
}
void Cmd2_ClearTrail_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                             ExecutionState*) {
  Cmd2_ClearTrail_ExecuteOn(c, RunnerAgent(runner));
}
QR_FORWARDING_COMMAND_CLASS_TABLE(Cmd2_ClearTrail, Cmd2_ClearTrail_Execute,
                                  Cmd2_ClearTrail_ExecuteOn);
QR_RETAIL_PORT(0x224200, Cmd2_ClearTrail_Execute);
QR_RETAIL_PORT(0x224230, Cmd2_ClearTrail_ExecuteOn);

void Cmd12_SetWobble_Execute(ScriptCommand* c, TimeClock* clock, BehaviourRunner* runner,
                             ExecutionState*) {
  RunNodeMotion(AgentOf(runner), GuestPointer<void>(GuestAddress(c) + 12), clock);
}
QR_COMMAND_CLASS_TABLE(Cmd12_SetWobble, Cmd12_SetWobble_Execute);
QR_RETAIL_PORT(0x224258, Cmd12_SetWobble_Execute);

void Cmd13_ClearWobble_Execute(ScriptCommand*, TimeClock*, BehaviourRunner* runner,
                               ExecutionState*) {
  ClearNodeTrajectory(AgentOf(runner));
}
QR_COMMAND_CLASS_TABLE(Cmd13_ClearWobble, Cmd13_ClearWobble_Execute);
QR_RETAIL_PORT(0x224360, Cmd13_ClearWobble_Execute);

void Cmd87_AlterWobblePhase_Execute(ScriptCommand* c, TimeClock*, BehaviourRunner* runner,
                                    ExecutionState*) {
  Agent* agent = AgentOf(runner);
  if (!AgentMayAct(agent) || agent->trajectory == nullptr) return;
  InstancePropsHolderBase* props = PacketProperties(RunnerAgent(runner));
  const u32 present = Word(c, 24);
  for (u32 axis = 0; axis < 3; ++axis) {
    if ((present & (1u << axis)) == 0) continue;
    const f32 degrees = GetTaggedFloat(&Payload<TaggedValue>(c, 12 + 4 * axis), props);
    *GuestPointer<s32>(GuestAddress(agent->trajectory) + 240 + 4 * axis) =
        FloatToInt(degrees * 182.04445f);
  }
}
QR_COMMAND_CLASS_TABLE(Cmd87_AlterWobblePhase, Cmd87_AlterWobblePhase_Execute);
QR_RETAIL_PORT(0x21CAB0, Cmd87_AlterWobblePhase_Execute);
