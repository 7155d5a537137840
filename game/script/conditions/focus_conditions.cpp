// The focus and agent-reference conditions: whether the agent has a focus object, a focus point, a
// focus position, a stored place or its references; the object id, flags, chunk and a byte counter
// of the focus object or a reference; the distance to the focus position and the height above
// agent reference 1. Removed instances are dropped as they are read (game/agents/focus.h); an
// instance without an object node has object id 0xFFFF, and a byte counter number from script data
// past the Agent record's counters reads no byte (0.0).
#include "game/agents/focus.h"
#include "game/core/math/matrix.h"
#include "game/objects/object_instance_context.h"
#include "game/script/commands/command_agents.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/packet_targets.h"

namespace {

constexpr u32 kHoldsAttachment = 1u << 7;
constexpr u32 kBusy = 1u << 8;
constexpr u32 kVisible = 1u << 10;
constexpr u16 kNoObjectId = 0xFFFF;
constexpr f32 kNoFocusPosition = 1e30f;

Agent* AgentNode(GameNode* node) { return reinterpret_cast<Agent*>(node); }

// The object-id test: the instance's object id (its object node's Agent record) is not 0xFFFF and
// its low 15 bits equal the parameter.
bool ObjectIdIs(InstanceContext* instance, u32 parameter) {
  Agent* node = ObjectNodeOf(instance);
  const u32 linked = node != nullptr ? node->prototype.linked_record : 0;
  const auto* record = GuestPointer<ObjectInstanceContextBase>(linked);
  const u16 id = record != nullptr ? record->object_id : kNoObjectId;
  return id != kNoObjectId && (id & 0x7FFFu) == parameter;
}

f32 ContextFlagOf(InstanceContext* instance, u32 bit) {
  return instance != nullptr ? Truth((instance->flags & bit) != 0) : 0.0f;
}

}  // namespace

f32 Cond45Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  Agent* agent = AgentNode(node);
  if (FocusObject(agent) != nullptr) return 1.0f;
  return Truth((agent->prototype.flags & kAgentFocusBits) != 0);
}
QR_CONDITION_CLASS_TABLE(Cond45_GotAnyFocus, Cond45Check);

f32 Cond56Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Truth((AgentNode(node)->prototype.flags & kAgentFocusInstance) != 0);
}
QR_CONDITION_CLASS_TABLE(Cond56_GotFocusObject, Cond56Check);

f32 Cond57Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Truth((AgentNode(node)->prototype.flags & kAgentFocusPosition) != 0);
}
QR_CONDITION_CLASS_TABLE(Cond57_GotFocusPosition, Cond57Check);

f32 Cond82Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Truth(HasFocusPosition(AgentNode(node)));
}
QR_CONDITION_CLASS_TABLE(Cond82_HasFocusPosition, Cond82Check);

f32 Cond81Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Truth(AgentNode(node)->saved_place != nullptr);
}
QR_CONDITION_CLASS_TABLE(Cond81_HasInstancePosition, Cond81Check);

f32 Cond89Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  Agent* agent = AgentNode(node);
  if (!HasFocusPosition(agent)) return kNoFocusPosition;
  const Vector4 a = InstancePosition(AgentContext(agent));
  const Vector4& f = agent->player_position;
  const Vector4 d{a.x - f.x, a.y - f.y, a.z - f.z, 0.0f};
  return gm::LengthSquared3(&d);
}
QR_CONDITION_CLASS_TABLE(Cond89_FocusPositionDistanceSquared, Cond89Check);

f32 Cond46Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  InstanceContext* focus = FocusObject(AgentNode(node));
  return focus != nullptr ? Truth(ObjectIdIs(focus, ConditionParameter(c))) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond46_FocusActorEquals, Cond46Check);

f32 Cond63Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return ContextFlagOf(FocusObject(AgentNode(node)), kHoldsAttachment);
}
QR_CONDITION_CLASS_TABLE(Cond63_FocusHasAttachment, Cond63Check);

f32 Cond66Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return ContextFlagOf(FocusObject(AgentNode(node)), kBusy);
}
QR_CONDITION_CLASS_TABLE(Cond66_FocusIsBusy, Cond66Check);

f32 Cond151Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return ContextFlagOf(FocusObject(AgentNode(node)), kVisible);
}
QR_CONDITION_CLASS_TABLE(Cond151_FocusFlag10, Cond151Check);

f32 Cond177Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  Agent* agent = AgentNode(node);
  InstanceContext* focus = FocusObject(agent);
  return focus != nullptr ? Truth(focus->chunk == AgentContext(agent)->chunk) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond177_FocusInSameChunk, Cond177Check);

// Ids 163 to 166: the focus object's byte counter named by the variant word equals the threshold.
f32 Cond163Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const u8* byte = AgentByteCounter(ObjectNodeOf(FocusObject(AgentNode(node))), c->variant[0]);
  return byte != nullptr && static_cast<f32>(*byte) == c->threshold ? 2.0f * c->threshold : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond163_FocusObjectByte0Equals, Cond163Check);

f32 Cond161Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  Agent* agent = AgentNode(node);
  InstanceContext* focus = FocusObject(agent);
  return focus != nullptr ? Truth(focus == AgentRef1(agent)) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond161_FocusIsAgentRef1, Cond161Check);

f32 Cond77Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Truth(AgentRef1(AgentNode(node)) != nullptr);
}
QR_CONDITION_CLASS_TABLE(Cond77_GotAgentRef1, Cond77Check);

f32 Cond78Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Truth(AgentRef2(AgentNode(node), false) != nullptr);
}
QR_CONDITION_CLASS_TABLE(Cond78_GotAgentRef2, Cond78Check);

f32 Cond79Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  InstanceContext* ref = AgentRef1(AgentNode(node));
  return ref != nullptr ? Truth(ObjectIdIs(ref, ConditionParameter(c))) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond79_AgentRef1ActorEquals, Cond79Check);

f32 Cond80Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  InstanceContext* ref = AgentRef2(AgentNode(node), true);
  return ref != nullptr ? Truth(ObjectIdIs(ref, ConditionParameter(c))) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond80_AgentRef2ActorEquals, Cond80Check);

f32 Cond122Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  InstanceContext* ref = AgentRef1(AgentNode(node));
  return ref != nullptr ? ContextFlagOf(ref, kBusy) : 1.0f;
}
QR_CONDITION_CLASS_TABLE(Cond122_AgentRef1SpawnFlag, Cond122Check);

f32 Cond140Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  Agent* agent = AgentNode(node);
  InstanceContext* ref = AgentRef1(agent);
  if (ref == nullptr) return 0.0f;
  return InstancePosition(AgentContext(agent)).y - InstancePosition(ref).y;
}
QR_CONDITION_CLASS_TABLE(Cond140_AgentRef1HeightDifference, Cond140Check);
