// The base and instance-state conditions: constants, the else case, random numbers, time since the
// body was entered or since the runner's mark, flag bits and values of the agent's instance
// context, its agent node, its Agent record (byte counters, presence, persistent flag) and
// properties, its game object's script slots, its animation, the script counters and a few global
// states (linked chunks, the cutscene player, the player's chunk, the trigger group). Counter
// numbers come from script data: a byte counter at or past the Agent record's class-table word
// (40 and above) and a script counter of 1,000 or more read 0.0.
#include "game/animation/animation_player.h"
#include "game/animation/model_joints.h"
#include "game/core/math/random.h"
#include "game/core/object_place.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/cutscenes/video_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_flags.h"
#include "game/objects/chunk_table.h"
#include "game/objects/object_instance_context.h"
#include "game/script/agent_routines.h"
#include "game/script/behaviour_runner.h"
#include "game/script/behaviour_stack.h"
#include "game/script/conditions/condition_frame.h"

namespace {

// The Agent record (agent node +132): +12 type record, +16 presence record, +24 byte counters.
constexpr u32 kAgentPresence = 16;
constexpr u32 kAgentByteCounters = 24;
constexpr u32 kByteCounters = 40;  // +64 is the record's class table
constexpr u32 kNoGroup = 255;

InstanceNodeType0* Agent(GameNode* node) { return reinterpret_cast<InstanceNodeType0*>(node); }
InstanceContext* ContextOf(GameNode* node) { return node->owner; }
u32 AgentRecord(GameNode* node) { return Agent(node)->prototype.linked_record; }
bool ContextFlag(GameNode* node, u32 bit) { return (ContextOf(node)->flags & (1u << bit)) != 0; }
u32 NodeFlags(GameNode* node) { return Agent(node)->prototype.flags; }
// The agent check of the node's class table (slot 15): 0 when the node is not taking part.
bool AgentChecked(GameNode* node) { return ObjectNodeMotionActive(node) != 0; }

// Byte counter n of the agent's Agent record; false (none) for n past the counters or no record.
bool ByteCounter(GameNode* node, u32 n, u8* value) {
  const u32 record = AgentRecord(node);
  if (record == 0 || n >= kByteCounters) return false;
  *value = *GuestPointer<u8>(record + kAgentByteCounters + n);
  return true;
}

const InstancePropsHolderBase* Properties(GameNode* node) {
  return GuestPointer<InstancePropsHolderBase>(Agent(node)->prototype.property_block);
}

f32 Seconds(s32 ticks) { return static_cast<f32>(ticks) * qr::guest::TimeToTicks(); }

// The flags word of the chunk-link record at +28 of the chunk-loading manager (0 without one).
u32 ChunkLinkFlags() {
  const u32 manager = qr::guest::ChunkLoadingManager();
  const u32 link = manager != 0 ? *GuestPointer<u32>(manager + 28) : 0;
  return link != 0 ? *GuestPointer<u32>(link + 4) : 0;
}

f32 CheckConditionAlways(ScriptCondition*, GameNode*, ExecutionState*, s32*) { return 1.0f; }
f32 CheckConditionNever(ScriptCondition*, GameNode*, ExecutionState*, s32*) { return 0.0f; }

f32 CheckConditionInstanceContextBitfieldRelated(ScriptCondition*, GameNode* agent, ExecutionState*,
                                                 s32*) {
  return Truth(ContextFlag(agent, 4));
}

f32 CheckConditionDefault(ScriptCondition*, GameNode*, ExecutionState* state, s32*) {
  state->pending_body = GuestPointer<StateBody>(qr::guest::ScriptStateBodyPtr());
  return 0.0f;
}

f32 CheckConditionGetRandFloat(ScriptCondition*, GameNode*, ExecutionState*, s32*) {
  return GetRandFloat();
}

f32 CheckConditionInstanceContextBitfieldFlag11(ScriptCondition*, GameNode* agent, ExecutionState*,
                                                s32*) {
  return Truth(ContextFlag(agent, 10));
}

f32 CheckAnimationProgressCondition_(ScriptCondition*, GameNode*, ExecutionState* state, s32* now) {
  return Seconds(*now - state->start_time);
}

// Squared distance of the agent's current position from its spawn point; 1e30 without a spawn
// record.
f32 CheckDistanceFromSpawnCondition(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  const u32 spawn = GuestAddress(Agent(agent)->prototype.current_placement);
  ObjectPlace* place = ContextOf(agent)->place;
  if (spawn == 0 || place == nullptr) return 1e30f;
  const Vector4& p = FUN_0019ab68(place)->position;
  const f32* s = GuestPointer<f32>(spawn + 16);
  const f32 dx = p.x - s[0], dy = p.y - s[1], dz = p.z - s[2];
  return dx * dx + dy * dy + dz * dz;
}

// The animation player of the context's model node (+36); 0 without a node or a player.
u32 AnimationPlayerOf(GameNode* agent) {
  GameNode* node = GetGameNode_(&ContextOf(agent)->nodes, kModelNodeClass);
  return node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + 36) : 0;
}

f32 CheckAnimationEndedCondition(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  const u32 player = AnimationPlayerOf(agent);
  return Truth(player == 0 || !(GetAnimationProgress(player, kAnimatorBaseSlot) > 0.0f));
}

// The instance's persistent flag: its chunk's saved or unsaved flag set by the type record's bit 7,
// when the type record's bit 6 says it has one; 0.0 for a chunk that is not in the table.
f32 CheckPersistentFlagCondition(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  u16 index = 0;
  ChunkFlagStore* flags = AgentPersistentFlags(
      agent, GuestPointer<ChunkTable>(qr::guest::ChunkManagerForConditions()), &index);
  return Truth(flags != nullptr && GetPersistentFlag(flags, index) != 0);
}

f32 CheckInstanceTypeCondition(ScriptCondition* c, GameNode* agent, ExecutionState*, s32*) {
  const InstancePropsHolderBase* block = Properties(agent);
  return Truth(block != nullptr &&
               static_cast<u32>(GetInstanceIntProp(block, 0)) == ConditionParameter(c));
}

f32 CheckInstanceFlagSet(ScriptCondition* c, GameNode* agent, ExecutionState*, s32*) {
  const u32 block = Agent(agent)->prototype.property_block;
  if (block == 0) return 0.0f;
  return Truth((*GuestPointer<u32>(block) >> (ConditionParameter(c) & 31u) & 1u) != 0);
}

f32 Cond65Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  return Truth(ContextFlag(agent, 8));
}
f32 Cond133Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  return Truth(ContextOf(agent)->slot != -1);
}
template <u32 kBit>
f32 NodeFlagCheck(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  return AgentChecked(agent) ? Truth((NodeFlags(agent) & (1u << kBit)) != 0) : 0.0f;
}
f32 Cond86Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  if (!AgentChecked(agent)) return 0.0f;
  return static_cast<f32>(*GuestPointer<u8>(GuestAddress(agent) + 340)) * 0.003921569f;
}
f32 Cond170Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  return AgentChecked(agent) ? *GuestPointer<f32>(GuestAddress(agent) + 372) : 0.0f;
}
f32 Cond91Check(ScriptCondition* c, GameNode* agent, ExecutionState*, s32*) {
  u8 value = 0;
  return ByteCounter(agent, ConditionParameter(c), &value) ? static_cast<f32>(value) : 0.0f;
}
f32 Cond92Check(ScriptCondition* c, GameNode* agent, ExecutionState*, s32*) {
  u8 value = 0;
  const bool known = ByteCounter(agent, ConditionParameter(c), &value);
  return known && static_cast<f32>(value) == c->threshold ? 2.0f * c->threshold : 0.0f;
}
f32 Cond114Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  const u32 record = AgentRecord(agent);
  const u32 presence = record != 0 ? *GuestPointer<u32>(record + kAgentPresence) : 0;
  return presence != 0 ? *GuestPointer<f32>(presence + 8) : 0.0f;
}
f32 Cond158Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  const InstancePropsHolderBase* block = Properties(agent);
  return Truth(block != nullptr && (GetInstanceIntProp(block, 0) & 1) == 0);
}
f32 Cond171Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  const u32 global = qr::guest::TriggerGroup();
  const u32 own = Agent(agent)->prototype.byte_8c;
  if (global == kNoGroup || own == kNoGroup) return 0.0f;
  return static_cast<f32>(static_cast<s32>(own) - static_cast<s32>(global));
}
f32 CounterValue(ScriptCondition* c) {
  auto* table = GuestPointer<ChunkTable>(qr::guest::ChunkManagerForConditions());
  return table != nullptr
             ? static_cast<f32>(GameCounter(table, static_cast<s32>(ConditionParameter(c))))
             : 0.0f;
}
f32 Cond59Check(ScriptCondition* c, GameNode*, ExecutionState*, s32*) { return CounterValue(c); }
f32 Cond60Check(ScriptCondition* c, GameNode*, ExecutionState*, s32*) {
  return CounterValue(c) == c->threshold ? 2.0f * c->threshold : 0.0f;
}
f32 Cond172Check(ScriptCondition*, GameNode*, ExecutionState*, s32* now) {
  auto* runner = GuestPointer<BehaviourRunner>(qr::guest::CurrentScriptCall());
  const s32 mark = runner != nullptr ? runner->marked_time : 0;
  if (Seconds(mark) == 0.0f) return 0.0f;
  const f32 seconds = Seconds(*now - mark);
  return seconds > 0.0f ? seconds : 0.0f;
}
f32 Cond169Check(ScriptCondition*, GameNode*, ExecutionState*, s32*) {
  return static_cast<f32>(qr::guest::CountedInstances());
}
template <u32 kBit>
f32 ChunkLinkCheck(ScriptCondition*, GameNode*, ExecutionState*, s32*) {
  return Truth((ChunkLinkFlags() & (1u << kBit)) != 0);
}
f32 Cond152Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  const auto* ref = GuestPointer<ReferenceRecord>(qr::guest::PlayerContextRef());
  const auto* player = ref != nullptr ? static_cast<const InstanceContext*>(ref->target) : nullptr;
  const u32 chunk = player != nullptr ? GuestAddress(player->chunk) : 0;
  return Truth(chunk == GuestAddress(ContextOf(agent)->chunk));
}
f32 Cond58Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  const u32 player = AnimationPlayerOf(agent);
  return player != 0 ? GetAnimationProgress(player, kAnimatorBaseSlot) : 0.0f;
}
f32 Cond159Check(ScriptCondition*, GameNode* agent, ExecutionState*, s32*) {
  return Truth(IsVideoReady(qr::guest::VideoController()) || CutsceneSkips(agent));
}
// A script in the game object's slot (param), the object taken from the root of the owner chain.
f32 Cond153Check(ScriptCondition* c, GameNode* agent, ExecutionState*, s32*) {
  u16 id = 0xFFFF;
  GetScriptId_FromScriptSlot(&id, GetGameObjectAddress_FromInstance_(Agent(agent)),
                             ConditionParameter(c));
  return Truth(id != 0xFFFF);
}
f32 Cond156Check(ScriptCondition*, GameNode*, ExecutionState*, s32*) {
  const u32 player = qr::guest::VideoController();
  return Truth(player != 0 && *GuestPointer<s32>(player + 8) == 5);
}

}  // namespace

QR_CONDITION_CLASS_TABLE(Cond0_Next, CheckConditionAlways);
QR_CONDITION_CLASS_TABLE(Cond1_IsCollidable, CheckConditionInstanceContextBitfieldRelated);
QR_CONDITION_CLASS_TABLE(Cond2_Else, CheckConditionDefault);
QR_CONDITION_CLASS_TABLE(Cond3_Random, CheckConditionGetRandFloat);
QR_CONDITION_CLASS_TABLE(Cond4_IsVisible, CheckConditionInstanceContextBitfieldFlag11);
QR_CONDITION_CLASS_TABLE(Cond5_TimeInUnit, CheckAnimationProgressCondition_);
QR_CONDITION_CLASS_TABLE(Cond7_AnimationFinished, CheckAnimationEndedCondition);
QR_CONDITION_CLASS_TABLE(Cond6_IsInExternalScript, ChunkLinkCheck<10>);
QR_CONDITION_CLASS_TABLE(Cond9_MeToInitPosSqrDist, CheckDistanceFromSpawnCondition);
QR_CONDITION_CLASS_TABLE(Cond12_IsLoadZoneStateSet, CheckPersistentFlagCondition);
QR_CONDITION_CLASS_TABLE(Cond47_ActorSubtypeEquals, CheckInstanceTypeCondition);
QR_CONDITION_CLASS_TABLE(Cond58_GotAnimationTimeRemaining, Cond58Check);
QR_CONDITION_CLASS_TABLE(Cond59_CounterValue, Cond59Check);
QR_CONDITION_CLASS_TABLE(Cond60_CounterValueEqualsThreshold, Cond60Check);
QR_CONDITION_CLASS_TABLE(Cond65_IsBusy, Cond65Check);
QR_CONDITION_CLASS_TABLE(Cond67_SoftFlagSet, CheckInstanceFlagSet);
QR_CONDITION_CLASS_TABLE(Cond83_NodeFlag16, NodeFlagCheck<16>);
QR_CONDITION_CLASS_TABLE(Cond84_NodeFlag17, NodeFlagCheck<17>);
QR_CONDITION_CLASS_TABLE(Cond85_NodeFlag15, NodeFlagCheck<15>);
QR_CONDITION_CLASS_TABLE(Cond86_NodeByte154Fraction, Cond86Check);
QR_CONDITION_CLASS_TABLE(Cond91_ObjectInstanceByteAt, Cond91Check);
QR_CONDITION_CLASS_TABLE(Cond92_InstanceSubtype, Cond92Check);
QR_CONDITION_CLASS_TABLE(Cond114_CharacterAnalog, Cond114Check);
QR_CONDITION_CLASS_TABLE(Cond115_AlwaysZero, CheckConditionNever);
QR_CONDITION_CLASS_TABLE(Cond133_ContextValue154Set, Cond133Check);
QR_CONDITION_CLASS_TABLE(Cond152_IsInPlayerChunk, Cond152Check);
QR_CONDITION_CLASS_TABLE(Cond153_HasScriptInSlot, Cond153Check);
QR_CONDITION_CLASS_TABLE(Cond156_VideoStateIs5, Cond156Check);
QR_CONDITION_CLASS_TABLE(Cond159_VideoReady, Cond159Check);
QR_CONDITION_CLASS_TABLE(Cond158_IntProp0Bit0, Cond158Check);
QR_CONDITION_CLASS_TABLE(Cond169_NodeValue174Count, Cond169Check);
QR_CONDITION_CLASS_TABLE(Cond170_IsFullInstanceNode, Cond170Check);
QR_CONDITION_CLASS_TABLE(Cond171_NodeByte8cMinusGlobal, Cond171Check);
QR_CONDITION_CLASS_TABLE(Cond172_TimeSinceMark, Cond172Check);
QR_CONDITION_CLASS_TABLE(Cond173_AlwaysZero173, CheckConditionNever);
QR_CONDITION_CLASS_TABLE(Cond174_Always, CheckConditionAlways);
QR_CONDITION_CLASS_TABLE(Cond175_Never, CheckConditionNever);
QR_CONDITION_CLASS_TABLE(Cond176_ChunksLoaded, ChunkLinkCheck<11>);
