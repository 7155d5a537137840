// The body, motion, attachment, message and perception conditions: the agent's rigid-body record
// (modes, ground, wall and contact bits, a message-surface touch), its mover and position, its
// trajectory's cycle angles, its attachments, the last user message and the value a child level
// handed up, its senses and its head tracker's limits. A missing record reads its row's fixed value
// (0.0, never a fault); three checks consume what they see (the touch bit, the lost-attachment bit
// and the handed-up value).
#include "game/agents/focus.h"
#include "game/agents/head_tracking.h"
#include "game/agents/perception_set.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/objects/attachment_node.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/behaviour_runner.h"
#include "game/script/conditions/condition_frame.h"
#include "game/script/packet_targets.h"
#include "game/script/support_routines.h"

namespace {

// Body flags (+140) and control-word (+144) bits the conditions test.
constexpr u32 kTouchingAgent = 1u << 19;
// Tested in flags_f, while kMessageSurface below has the same value but is tested in flags_g. The
// two constants are not interchangeable: each helper reads one fixed word, so a bit passed to the
// wrong helper compiles and tests something else.
constexpr u32 kTouchingWorld = 1u << 20;
constexpr u32 kOnGround = 1u << 1;
constexpr u32 kAgainstWall = 1u << 5;
constexpr u32 kMessageSurface = 1u << 20;
// Contact bits of the dynamic body's byte +24.
constexpr u8 kDynamicTouchingWorld = 1u << 2;
// Only Cond53 counts this bit; Cond147 looks at the world bit alone.
constexpr u8 kDynamicTouchingOther = 1u << 4;
constexpr u32 kContextAttachedToHolder = 1u << 6;
constexpr u32 kContextHoldsAttachment = 1u << 7;
// Sixteen set bits, the width of the upper half of the level's flags word, where Cond117 stores it
// to mean that no value is waiting.
constexpr u32 kNoExecutionValue = 0xFFFFu;
// Equals 360 / 65536, so one angle unit becomes degrees here and kPerDegree (1 / 360) then makes
// the degrees a fraction of a full cycle.
constexpr f32 kTurnsPerUnit = 0.005493164f;
constexpr f32 kPerDegree = 0.0027777778f;
constexpr u32 kCycleAngles = 228;  // Trajectory: s32 X, Y, Z cycle angles

Agent* AgentNode(GameNode* node) { return reinterpret_cast<Agent*>(node); }
// Asks the node's own class through its table, so the answer depends on the node's class. Any
// nonzero reply passes. Conditions that skip this call read the agent's records whatever the class
// would answer.
bool AgentCheck(GameNode* node) {
  return CallClassTableAt(node, GameNode::kTableWord, agent_slot::kMayAct) != 0;
}
ObjectRigidBody* Body(GameNode* node) { return AgentNode(node)->rigid_body; }
// Needs a nonzero dynamic_body: it is a guest address that is offset and read without a test, so
// callers check it first.
u8 DynamicContacts(const ObjectRigidBody* body) {
  return *GuestPointer<u8>(body->dynamic_body + 24);
}
// Null stands for an agent with no owner context as well as for a failed lookup, so callers need
// one test for both.
AttachmentNode* Attachments(GameNode* node) {
  InstanceContext* context = node->owner;
  if (context == nullptr) return nullptr;
  return reinterpret_cast<AttachmentNode*>(GetGameNode_(&context->nodes, kAttachmentNodeClass));
}

// Reads flags_f; `checked` decides whether the class is asked first. A refused check, a missing
// body and a clear bit all give the same 0.0.
f32 FlagsBit(GameNode* node, u32 bit, bool checked) {
  if (checked && !AgentCheck(node)) return 0.0f;
  const ObjectRigidBody* body = Body(node);
  return body != nullptr ? Truth((body->flags_f & bit) != 0) : 0.0f;
}
// The flags_g counterpart of FlagsBit, which asks the class on each call.
f32 ControlBit(GameNode* node, u32 bit) {
  if (!AgentCheck(node)) return 0.0f;
  const ObjectRigidBody* body = Body(node);
  return body != nullptr ? Truth((body->flags_g & bit) != 0) : 0.0f;
}

f32 Cycle(GameNode* node, u32 axis) {
  if (!AgentCheck(node)) return 0.0f;
  const Trajectory* trajectory = AgentNode(node)->trajectory;
  if (trajectory == nullptr) return 0.0f;
  // Axes 0, 1 and 2 read the words at 228, 232 and 236. Nothing bounds `axis`, so a larger one
  // would read past the three angles.
  const s32 angle = *GuestPointer<s32>(GuestAddress(trajectory) + kCycleAngles + 4 * axis);
  // The angle is not wrapped: 16384 gives 90 degrees and then 0.25, 65536 gives 1.0, 98304 gives
  // 1.5, and a negative angle stays negative.
  return static_cast<f32>(angle) * kTurnsPerUnit * kPerDegree;
}

f32 Sense(GameNode* node, u32 kind) {
  if (!AgentCheck(node)) return 0.0f;
  const u32 set = AgentNode(node)->perception_set;
  if (set == 0) return 0.0f;
  // Starts at 0.0 so that the result is defined even if the lookup writes nothing. The caller gets
  // the weight itself, not a 1.0 or 0.0 answer.
  f32 weight = 0.0f;
  PerceptionKindWeight(GuestPointer<PerceptionSet>(set), kind, &weight);
  return weight;
}

f32 HeadLimit(GameNode* node, u32 bit) {
  if (!AgentCheck(node)) return 0.0f;
  const HeadTrackingController* head = AgentNode(node)->hearing;
  if (head == nullptr) return 0.0f;
  // The limit bit counts only together with kHeadBound. With bit 24 set but kHeadBound clear, the
  // masked value differs from `want` and the answer is 0.0.
  const u32 want = kHeadBound | (1u << bit);
  return Truth((head->joints & want) == want);
}

f32 Position(GameNode* node, u32 axis) {
  const Vector4 p = InstancePosition(node->owner);
  // Any axis other than 0 or 1 reads z.
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

}  // namespace

// Answers 1.0 if at least one of bits 0 to 3 is set, however many are; it does not return the
// number they hold.
f32 Cond105Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const ObjectRigidBody* body = Body(node);
  return body != nullptr ? Truth((body->flags_f & 0xFu) != 0) : 0.0f;
}
// The first name selects the Dtor and the method table, the second the Check. All Checks share one
// signature, so pairing a class with another's Check would still compile.
QR_CONDITION_CLASS_TABLE(Cond105_PhysicsCount8c, Cond105Check);

// Looks at bits 4 to 7 only: flags of 0x30 give 1.0, flags of 0x0F give 0.0.
f32 Cond106Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const ObjectRigidBody* body = Body(node);
  return body != nullptr ? Truth((body->flags_f & 0xF0u) != 0) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond106_PhysicsHasContacts, Cond106Check);

// Without a record: 0.0, as the other body conditions answer.
f32 Cond108Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const ObjectRigidBody* body = Body(node);
  return body != nullptr ? Truth(body->carrier != nullptr) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond108_PhysicsHasGround, Cond108Check);

f32 Cond162Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const ObjectRigidBody* body = Body(node);
  return body != nullptr ? Truth(body->dynamic_body != 0) : 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond162_PhysicsHasCollisionNode, Cond162Check);

f32 Cond87Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return ControlBit(node, kOnGround);
}
QR_CONDITION_CLASS_TABLE(Cond87_PhysicsBodyFlag1, Cond87Check);

f32 Cond116Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return ControlBit(node, kAgainstWall);
}
QR_CONDITION_CLASS_TABLE(Cond116_PhysicsBodyFlag5, Cond116Check);

// Each touch is seen once: the bit is cleared as it is read.
f32 Cond125Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  ObjectRigidBody* body = Body(node);
  if (body == nullptr || (body->flags_g & kMessageSurface) == 0) return 0.0f;
  // Clears this one bit and keeps the rest of the control word. If two conditions of this class
  // test the same agent, only the first sees the touch until the bit is set again.
  body->flags_g &= ~kMessageSurface;
  return 1.0f;
}
QR_CONDITION_CLASS_TABLE(Cond125_PhysicsImpact, Cond125Check);

// Uses the body flag alone and, unlike Cond53, does not consult a dynamic body's contacts.
f32 Cond54Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return FlagsBit(node, kTouchingAgent, true);
}
QR_CONDITION_CLASS_TABLE(Cond54_TouchingAnyAgent, Cond54Check);

f32 Cond147Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  if (!AgentCheck(node)) return 0.0f;
  const ObjectRigidBody* body = Body(node);
  if (body == nullptr) return 0.0f;
  // Once a dynamic body exists its contact byte decides alone: a set kTouchingWorld in flags_f is
  // then ignored.
  if (body->dynamic_body != 0) return Truth((DynamicContacts(body) & kDynamicTouchingWorld) != 0);
  return Truth((body->flags_f & kTouchingWorld) != 0);
}
QR_CONDITION_CLASS_TABLE(Cond147_PhysicsTouching, Cond147Check);

f32 Cond53Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  if (!AgentCheck(node)) return 0.0f;
  const ObjectRigidBody* body = Body(node);
  if (body == nullptr) return 0.0f;
  // This branch comes before the parameter test, so with a dynamic body the parameter has no
  // effect and either contact bit is enough.
  if (body->dynamic_body != 0) {
    return Truth((DynamicContacts(body) & (kDynamicTouchingWorld | kDynamicTouchingOther)) != 0);
  }
  // Without a dynamic body, only parameter 0 reaches the flag test; parameter 1 gives 0.0 even
  // while both touch bits are set.
  if (ConditionParameter(c) != 0) return 0.0f;
  return Truth((body->flags_f & (kTouchingAgent | kTouchingWorld)) != 0);
}
QR_CONDITION_CLASS_TABLE(Cond53_TouchingTerrain, Cond53Check);

// Squared, not rooted; 0.0 for an agent without a mover.
f32 Cond62Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const Mover* mover = AgentNode(node)->mover;
  if (mover == nullptr) return 0.0f;
  const f32* v = GuestPointer<f32>(GuestAddress(mover) + 32);
  // A velocity of (3, 0, 4) gives 25.0, not 5.0, so a threshold in script data has to be squared
  // too. Floating-point sums depend on grouping, so moving the brackets can change the last bits.
  return (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
}
QR_CONDITION_CLASS_TABLE(Cond62_SqrMoveSpeed, Cond62Check);

f32 Cond119Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Position(node, 0);
}
QR_CONDITION_CLASS_TABLE(Cond119_PositionX, Cond119Check);
f32 Cond120Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Position(node, 1);
}
QR_CONDITION_CLASS_TABLE(Cond120_PositionY, Cond120Check);
f32 Cond121Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Position(node, 2);
}
QR_CONDITION_CLASS_TABLE(Cond121_PositionZ, Cond121Check);

f32 Cond110Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const f32 y = Position(node, 1);
  const CharacterPlacement* spawn = AgentNode(node)->prototype.current_placement;
  // Without a placement the result is the raw world height, not 0.0: y 12 over a start at 10 gives
  // 2, but with no placement it gives 12.
  return spawn != nullptr ? y - spawn->position.y : y;
}
QR_CONDITION_CLASS_TABLE(Cond110_HeightAboveStart, Cond110Check);

f32 Cond157Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  ObjectPlace* place = node->owner->place;
  // Has to run before the read below; otherwise the result would be whatever the matrix held
  // before this call.
  RotateAndTranslate(place);
  return place->matrix.m[5];
}
QR_CONDITION_CLASS_TABLE(Cond157_UpVectorX, Cond157Check);

f32 Cond74Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) { return Cycle(node, 0); }
QR_CONDITION_CLASS_TABLE(Cond74_XCycle, Cond74Check);
f32 Cond75Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) { return Cycle(node, 1); }
QR_CONDITION_CLASS_TABLE(Cond75_YCycle, Cond75Check);
f32 Cond76Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) { return Cycle(node, 2); }
QR_CONDITION_CLASS_TABLE(Cond76_ZCycle, Cond76Check);

// Cond48, Cond49, Cond124 and Cond73 each use a different source: two separate context flags, the
// parent pointer and the presence of an attachment node. One answer does not imply another.
f32 Cond48Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Truth((node->owner->flags & kContextAttachedToHolder) != 0);
}
QR_CONDITION_CLASS_TABLE(Cond48_AttachedToAnAgent, Cond48Check);
f32 Cond49Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Truth((node->owner->flags & kContextHoldsAttachment) != 0);
}
QR_CONDITION_CLASS_TABLE(Cond49_GotAttachedObject, Cond49Check);
f32 Cond124Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return Truth(node->owner->attachment_parent != nullptr);
}
QR_CONDITION_CLASS_TABLE(Cond124_IsAttached, Cond124Check);
f32 Cond73Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  // The node's presence is enough; its links are not counted, so this can hold while Cond118 reads
  // 0.0.
  return Truth(Attachments(node) != nullptr);
}
QR_CONDITION_CLASS_TABLE(Cond73_GotLinkedObject, Cond73Check);

f32 Cond118Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const AttachmentNode* a = Attachments(node);
  if (a == nullptr) return 0.0f;
  // Returns the count itself, so three linked objects read 3.0.
  return static_cast<f32>(LinkedCount(a));
}
QR_CONDITION_CLASS_TABLE(Cond118_HasXLinks, Cond118Check);

f32 Cond109Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  const AttachmentNode* a = Attachments(node);
  // An empty list leaves here, before the subtraction below could take one from zero.
  if (a == nullptr || LinkedCount(a) == 0) return 0.0f;
  // Bits 7 to 11 of the state hold an index from 0 to 31, and the answer is whether it names the
  // last linked object. A state of 0x100 gives index 2: 1.0 with three linked, 0.0 with four.
  return Truth(((a->state >> 7) & 0x1Fu) == LinkedCount(a) - 1);
}
QR_CONDITION_CLASS_TABLE(Cond109_CurrentLinkIndex, Cond109Check);

// Seen once: the lost bit is cleared as it is read.
f32 Cond64Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  AttachmentNode* a = Attachments(node);
  if (a == nullptr || (a->state & kStateListFreed) == 0) return 0.0f;
  a->state &= ~kStateListFreed;
  return 1.0f;
}
QR_CONDITION_CLASS_TABLE(Cond64_LostAllAttachments, Cond64Check);

f32 Cond55Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32*) {
  const AttachmentNode* a = Attachments(node);
  if (a == nullptr || a->links == nullptr) return 0.0f;
  // The stored count is capped at kMaxLinks, so a larger number cannot carry the loop past that
  // many entries.
  const u32 count = LinkCount(a->links) < kMaxLinks ? LinkCount(a->links) : kMaxLinks;
  for (u32 i = 0; i < count; ++i) {
    const AttachmentLink* link = a->links->entries[i];
    // Empty entries are skipped rather than ending the search. Only the parameter's low eight bits
    // are compared, so 0x102 looks for slot 2.
    if (link != nullptr && LinkSlot(link) == ConditionParameterByte(c)) return 1.0f;
  }
  return 0.0f;
}
QR_CONDITION_CLASS_TABLE(Cond55_GotAttachmentOnExit, Cond55Check);

// A message whose arrival tick lies after now never counts.
f32 Cond50Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32* now) {
  Agent* agent = AgentNode(node);
  // A message that arrived on the current tick passes: with arrival tick 500, now 499 gives 0.0
  // and now 500 goes on to the time test.
  if (*now < agent->prototype.user_message_tick) return 0.0f;
  return Truth(SecondsSinceUserMessage(agent, now, ConditionArgument(c)));
}
QR_CONDITION_CLASS_TABLE(Cond50_GotAnyUserMessage, Cond50Check);

f32 Cond51Check(ScriptCondition* c, GameNode* node, ExecutionState*, s32* now) {
  Agent* agent = AgentNode(node);
  if (*now < agent->prototype.user_message_tick) return 0.0f;
  // The parameter is a 32-bit header shifted right by 17, at most 0x7FFF, so the narrowing loses
  // nothing.
  const u16 id = static_cast<u16>(ConditionParameter(c));
  return Truth(UserMessageWithinSeconds(agent, id, now, ConditionArgument(c)));
}
QR_CONDITION_CLASS_TABLE(Cond51_GotUserMessageEquals, Cond51Check);

// Taken once: the handed-up value becomes none.
f32 Cond117Check(ScriptCondition* c, GameNode*, ExecutionState* level, s32*) {
  // A parameter has at most 15 bits and so can never equal the 0xFFFF that means none. On a
  // mismatch the value stays in place for another condition to take.
  if ((level->flags >> 16) != (ConditionParameter(c) & 0xFFFFu)) return 0.0f;
  // Setting all upper bits needs no clearing first and leaves the lower half alone: 0x00050003
  // with parameter 5 becomes 0xFFFF0003, and the same check then gives 0.0.
  level->flags |= kNoExecutionValue << 16;
  return 1.0f;
}
QR_CONDITION_CLASS_TABLE(Cond117_GotUserMessageOnceEquals, Cond117Check);

f32 Cond111Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) { return Sense(node, 0); }
QR_CONDITION_CLASS_TABLE(Cond111_HasPerception0, Cond111Check);
// The kinds do not follow the class order: Cond112 reads kind 2 and Cond113 kind 1.
f32 Cond112Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) { return Sense(node, 2); }
QR_CONDITION_CLASS_TABLE(Cond112_HasPerception2, Cond112Check);
f32 Cond113Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) { return Sense(node, 1); }
QR_CONDITION_CLASS_TABLE(Cond113_HasPerception1, Cond113Check);

// Cond93 to Cond97 test joint bits 24 to 28 in order, the bit being the class number minus 69.
f32 Cond93Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return HeadLimit(node, 24);
}
QR_CONDITION_CLASS_TABLE(Cond93_HeadTrackingFlag24, Cond93Check);
f32 Cond94Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return HeadLimit(node, 25);
}
QR_CONDITION_CLASS_TABLE(Cond94_HeadTrackingFlag25, Cond94Check);
f32 Cond95Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return HeadLimit(node, 26);
}
QR_CONDITION_CLASS_TABLE(Cond95_HeadTrackingFlag26, Cond95Check);
f32 Cond96Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return HeadLimit(node, 27);
}
QR_CONDITION_CLASS_TABLE(Cond96_HeadTrackingFlag27, Cond96Check);
f32 Cond97Check(ScriptCondition*, GameNode* node, ExecutionState*, s32*) {
  return HeadLimit(node, 28);
}
QR_CONDITION_CLASS_TABLE(Cond97_HeadTrackingFlag28, Cond97Check);
