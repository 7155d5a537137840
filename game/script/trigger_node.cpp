/*
 * Builds trigger nodes from layout records and runs them frame by frame. The factory makes a node,
 * copies the messages the record has, and derives from the record's value what the trigger reacts
 * to. Every update clears the cached events and then runs the touch check, whose results come back
 * through the class table as entered, stayed and left calls that send the messages. Attaching
 * records the owner's placement, and a restart puts the owner back there. Both class tables are
 * registered at the end.
 */
#include "game/script/trigger_node.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/layout_trigger.h"
#include "game/objects/chunk_table.h"
#include "game/world/touch_tracking.h"
#include "game/platform/ports.h"

// Makes the base part only. The word keeps the layout's low 8 bits plus the always flag, and
// node_classes starts at 0 until GetTriggerNode derives it.
BaseTriggerNode* TriggerNode_Construct(BaseTriggerNode* node, ChunkData* chunk,
                                       const LayoutTrigger* layout) {
  InitGameNode_(&node->base);
  node->node_classes = 0;
  node->chunk = chunk;
  node->base.table = qr::guest::kBaseTriggerNodeMethods;
  CharacterPlacement::Construct(&node->placement, chunk);
  InitReferenceSet(&node->references);
  node->word =
      (layout->word & 0xFFu) | ((layout->word & kTriggerAlwaysFlag) != 0 ? kTriggerAlways : 0u);
  return node;
}
QR_RETAIL_PORT(0x001F6028, TriggerNode_Construct);

void AttachTriggerNode(BaseTriggerNode* node, InstanceContext* context) {
  // Records the placement that BaseTriggerNode::Reset later applies, so attaching has to come
  // before a restart that is meant to move the owner.
  CharacterPlacement::Take(&node->placement, context, 0);
  SetContextIfNone(&node->base, context);
}

void BaseTriggerNode::Reset(BaseTriggerNode* node) {
  node->references.count = 0;
  node->word &= ~kTriggerResetClears;
  InstanceContext* owner = node->base.owner;
  // The references and word bits are reset even without an owner; only the placement and
  // activation need one.
  if (owner == nullptr) return;
  // The owner is moved back before it is activated, so activation finds it at its recorded
  // placement.
  CharacterPlacement::Apply(&node->placement, owner);
  CallActivate(owner);
}
QR_RETAIL_PORT(0x001F61A8, BaseTriggerNode::Reset);

void DestroyBaseTriggerNode(BaseTriggerNode* node, u32 flags) {
  // Puts the base table back first, so calls through the table during teardown reach the base
  // methods and not those of a derived part that is already gone.
  node->base.table = qr::guest::kBaseTriggerNodeMethods;
  ReleaseAll(&node->references);
  StringDelete(&node->placement.chunk);
  DestroyNode_(&node->base, flags);
}

// Resets the base part and then the trigger's own state. The message ids stay, since they come
// from the layout and are not read again on a restart.
void ResetTriggerNode(TriggerNode* node) {
  BaseTriggerNode::Reset(&node->trigger);
  node->reserved_170 = 0;
  node->words_174[0] = 0;
  node->words_174[1] = 0;
  node->scale = 1.0f;
  // Clears bit 0 alone, whereas InitTriggerNode clears bits 0 and 1.
  node->node_flags &= ~1u;
}

void TriggerNode::BeginCheck(TriggerNode* node) {
  for (TriggerEventCaller*& e : node->events) e = nullptr;
}
QR_RETAIL_PORT(0x00209D60, TriggerNode::BeginCheck);

void DestroyTriggerNode(TriggerNode* node, u32 flags) {
  node->trigger.base.table = qr::guest::kTriggerNodeMethods;
  DestroyBaseTriggerNode(&node->trigger, flags);
}

void TriggerNode::EnteredFirstTime(TriggerNode* node, InstanceContext* target) {
  NoteCutscenePassedEvent();
  // The cached event is passed in and the result stored back, so a further target entering during
  // the same check is handled with the event already made. The cache lasts until the next
  // BeginCheck.
  node->events[0] = CreateTriggerEvent(node, node->messages[0], target, node->events[0]);
}
QR_RETAIL_PORT(0x00209D78, TriggerNode::EnteredFirstTime);
void TriggerNode::EnteredEveryTime(TriggerNode* node, InstanceContext* target) {
  NoteCutscenePassedEvent();
  node->events[1] = CreateTriggerEvent(node, node->messages[1], target, node->events[1]);
}
QR_RETAIL_PORT(0x00209DB0, TriggerNode::EnteredEveryTime);
// Unlike the other three touch methods, this one does not call NoteCutscenePassedEvent. The 2 is
// the zero-based index of message 3.
void TriggerNode::EnteredOrStayed(TriggerNode* node, InstanceContext* target) {
  TellInto(node, 2, target);
}
QR_RETAIL_PORT(0x00207C00, TriggerNode::EnteredOrStayed);
void TriggerNode::Left(TriggerNode* node, InstanceContext* target) {
  NoteCutscenePassedEvent();
  TellInto(node, 3, target);
}
QR_RETAIL_PORT(0x00207EE0, TriggerNode::Left);

u32 TriggerNodeClass(TriggerNode*) { return kTriggerNodeClass; }
u32 TriggerNodeClassId(TriggerNode*) { return kTriggerNodeClassId; }

namespace {

// The frame operation: the cached events are this frame's only (also when no check runs, so none
// outlives the frame's delivery); then the touch check of the trigger's hull, which tells the
// node's messages through slots 11 to 15.
s32 UpdateTriggerNode(TriggerNode* node, TimeClock* clock) {
  TriggerNode::BeginCheck(node);
  return BaseTriggerNodeUpdate(&node->trigger, clock);
}
void RestartBaseTriggerNode(BaseTriggerNode* node, TimeClock*, s32) {
  BaseTriggerNode::Reset(node);
}
void RestartTriggerNode(TriggerNode* node, TimeClock*, s32) { ResetTriggerNode(node); }
// An event sent to a trigger is not acted on, only released.
void ReleaseMessage(GameNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }

// Messages 1 to 4 with their present bits (16 to 19) and the record's bits, in the order they
// are taken.
struct MessageBit {
  u32 layout_bit;
  u32 index;
};
constexpr MessageBit kMessageBits[] = {{kTriggerHasMessage1, 0},
                                       {kTriggerHasMessage2, 1},
                                       {kTriggerHasMessage3, 2},
                                       {kTriggerHasMessage4, 3}};

// Gives null when the entry is null or has no data, so a node can be built without a chunk.
ChunkData* EntryChunk(const ChunkEntry* entry) {
  return entry != nullptr && entry->data != nullptr ? static_cast<ChunkData*>(entry->data->target)
                                                    : nullptr;
}

}  // namespace

TriggerNode* InitTriggerNode(TriggerNode* node, ChunkData* chunk, const LayoutTrigger* layout) {
  TriggerNode_Construct(&node->trigger, chunk, layout);
  node->scale = 1.0f;
  node->reserved_170 = 0;
  // Has to follow TriggerNode_Construct, which stores the base class table.
  node->trigger.base.table = qr::guest::kTriggerNodeMethods;
  node->words_174[0] = 0;
  node->words_174[1] = 0;
  node->node_flags &= ~3u;
  for (const MessageBit& m : kMessageBits) {
    // An absent message gets no id (rather than what the heap block held).
    node->messages[m.index] = 0xFFFF;
    if ((layout->word & m.layout_bit) == 0) continue;
    // The present bits are consecutive, so the index works as the shift: message 3 has index 2 and
    // sets bit 18.
    node->trigger.word |= kTriggerMessage1 << m.index;
    node->messages[m.index] = layout->messages[m.index];
  }
  // The cached events are read before the first frame clears them.
  TriggerNode::BeginCheck(node);
  node->reserved_19c = 0;
  return node;
}

// Turns the layout's value, a bit set of types, into the class bits stored in node_classes. Value
// 0x0D (bits 0, 2 and 3) gives classes 12, 13 and 15, which is 0xB000. Bits above 9 are dropped.
u32 TriggerValueClasses(u32 value) {
  u32 classes = 0;
  if ((value & 1u) != 0) classes |= 1u << 12;
  // Types 1 and 2 are crossed: bit 1 gives class 14 and bit 2 gives class 13.
  if ((value & 2u) != 0) classes |= 1u << 14;
  if ((value & 4u) != 0) classes |= 1u << 13;
  classes |= ((value >> 3) & 0x7Fu) << 15;  // types 3 to 9: classes 15 to 21
  return classes;
}

TriggerNode* MakeBaseTriggerNode(void*, ChunkEntry* entry, const LayoutTrigger* layout,
                                 InstanceContext*) {
  auto* node = QR_NEW(TriggerNode, "MakeBaseTriggerNode");
  // A failed allocation is reported as null, which GetTriggerNode passes on to its caller.
  if (node == nullptr) return nullptr;
  InitTriggerNode(node, EntryChunk(entry), layout);
  if ((layout->word & kTriggerAlwaysFlag) != 0) node->trigger.word |= kTriggerAlways;
  return node;
}

TriggerNode* GetTriggerNode(void* factory, ChunkEntry* entry, const LayoutTrigger* layout,
                            InstanceContext* context) {
  TriggerNode* node = MakeBaseTriggerNode(factory, entry, layout, context);
  if (node == nullptr) return nullptr;
  const bool message4 = (layout->word & kTriggerHasMessage4) != 0;
  // Value 0 sets the value-zero flag and leaves node_classes at 0. The trigger also becomes an
  // always trigger, unless the record has message 4.
  if (layout->value == 0) {
    if (!message4) node->trigger.word |= kTriggerAlways;
    node->node_flags |= kTriggerNodeValueZero;
  } else if (layout->value == 1 && !message4) {
    node->trigger.word |= kTriggerAlways;
    node->node_flags &= ~kTriggerNodeValueZero;
  } else {
    // Reached by values above 1, and by value 1 with message 4, which gives class 12 alone
    // (0x1000). The always bit is not added here, but one taken from the layout's own flag stays.
    node->trigger.node_classes = TriggerValueClasses(layout->value);
  }
  // The context is optional; without one the node is still returned.
  if (context != nullptr) SetContextClockNumber(context, 1);
  return node;
}

namespace {
// The base table has no entered or left methods and updates through the plain UpdateNode, so a
// node with this table runs no touch check of its own.
const ClassTableSlot kBaseTriggerNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &ReleaseMessage),
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyBaseTriggerNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &AttachTriggerNode),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &RestartBaseTriggerNode),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &UpdateNode),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
    QR_SLOT_METHOD(touch_slot::kNothing16, 0, &BaseTriggerNodeNothing16),
};
// The touch slots here are what the check started by UpdateTriggerNode calls back into, so
// BeginCheck and the four message methods must stay in their slots.
const ClassTableSlot kTriggerNodeSlots[] = {
    QR_SLOT_METHOD(node_slot::kHandleMessage, 0, &ReleaseMessage),
    QR_SLOT_METHOD(node_slot::kDestroy, 0, &DestroyTriggerNode),
    QR_SLOT_METHOD(node_slot::kAttachToContext, 0, &AttachTriggerNode),
    QR_SLOT_METHOD(node_slot::kCanChangeChunk, 0, &NodeAgreesToChange),
    QR_SLOT_METHOD(node_slot::kGetNodeIndex, 0, &TriggerNodeClass),
    QR_SLOT_METHOD(node_slot::kLeaveChunk, 0, &NodeIgnoresFlag),
    QR_SLOT_METHOD(node_slot::kRestart, 0, &RestartTriggerNode),
    QR_SLOT_METHOD(node_slot::kUpdate, 0, &UpdateTriggerNode),
    QR_SLOT_METHOD(node_slot::kOnUnlisted, 0, &NodeIgnoresUnlisted),
    QR_SLOT_METHOD(touch_slot::kBeginCheck, 0, &TriggerNode::BeginCheck),
    QR_SLOT_METHOD(touch_slot::kEnteredFirstTime, 0, &TriggerNode::EnteredFirstTime),
    QR_SLOT_METHOD(touch_slot::kEnteredEveryTime, 0, &TriggerNode::EnteredEveryTime),
    QR_SLOT_METHOD(touch_slot::kEnteredOrStayed, 0, &TriggerNode::EnteredOrStayed),
    QR_SLOT_METHOD(touch_slot::kLeft, 0, &TriggerNode::Left),
    QR_SLOT_METHOD(touch_slot::kNothing16, 0, &BaseTriggerNodeNothing16),
};
}  // namespace
QR_CLASS_TABLE(BaseTriggerNode, qr::guest::kBaseTriggerNodeMethods, kBaseTriggerNodeSlots);
QR_CLASS_TABLE(TriggerNode, qr::guest::kTriggerNodeMethods, kTriggerNodeSlots);
