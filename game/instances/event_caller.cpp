/*
 * Makes, posts and destroys the counted events that instances send each other. NewTriggerEvent
 * takes a reference to the sender and moves it into the event; PostEvent takes a reference to the
 * event and hands it to the target's queue. HandleEvent is the receiving end, where object events
 * reach the object context and the holder is given back. One event can be posted to several
 * targets, each post with a holder of its own.
 */
#include "game/instances/event_caller.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/cutscene_player.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/linked_record.h"
#include "game/instances/reference.h"
#include "game/script/trigger_node.h"

namespace {

// A counted reference to the context for a new event's sender (null for none).
ReferenceRecord* SenderHolder(InstanceContext* sender) {
  return sender != nullptr ? AddReference(sender) : nullptr;
}

InstanceContext* NodeOwner(const BaseTriggerNode* node) { return node->base.owner; }

}  // namespace

// `sender` must point to a holder variable, though that may hold null. The tables are written from
// base to most derived, so `final` is the one later calls go through.
EventCaller* InitEventCaller(EventCaller* caller, u16 class_code, ReferenceRecord** sender,
                             u32 node_classes, u32 middle, u32 final) {
  caller->reference = nullptr;
  caller->class_code = class_code;
  caller->message_id = 0;
  caller->node_classes = node_classes;
  caller->table = qr::guest::kEventCallerMethods;
  caller->sender = *sender;  // moved in: the count stays with the caller
  *sender = nullptr;
  caller->table = middle;
  caller->table = final;
  return caller;
}

TriggerEventCaller* InitTriggerEvent(TriggerEventCaller* caller, u16 message,
                                     ReferenceRecord** sender, u32 node_classes) {
  InitEventCaller(&caller->head, kTriggerEventCode, sender, node_classes,
                  qr::guest::kSenderEventCallerMethods, qr::guest::kTriggerEventCallerMethods);
  // Has to follow InitEventCaller, which sets the message to 0.
  caller->head.message_id = message;
  return caller;
}

ObjectEventCaller* InitObjectEventCaller(ObjectEventCaller* caller, u32 kind,
                                         ReferenceRecord** sender, u32 node_classes) {
  InitEventCaller(&caller->head, kObjectEventCode, sender, node_classes,
                  qr::guest::kObjectEventCallerBaseMethods, qr::guest::kObjectEventCallerMethods);
  caller->kind = kind;
  return caller;
}

void DestroyEventCaller(EventCaller* caller, u32 flags) {
  caller->table = qr::guest::kEventCallerMethods;
  RemoveReference(&caller->sender);
  caller->sender = nullptr;
  // The record can outlast the event; with its target cut, a remaining holder finds null, which
  // HandleEvent checks for.
  if (caller->reference != nullptr) caller->reference->target = nullptr;
  if ((flags & 1u) != 0) MemoryDeallocate2_(caller);
}

// Not shaped like an EventCaller: the table is the object's first word, where a caller has it at
// byte 16.
void DestroyBuilderFamilyObject(u32* object, u32 flags) {
  *object = qr::guest::kScriptBuilderObjectMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(object);
}

void PostEvent(EventCaller* event, InstanceContext* target) {
  if (event == nullptr) return;  // none could be made
  ReferenceRecord* holder = AddRecordReference(&event->reference, event);
  // An event that already has a record may still be held by earlier posts, so it is left alone.
  // Flags 3 include bit 0, so an unheld one is freed as well as destroyed.
  if (holder == nullptr) {
    // No record for it on a full heap: an event nothing holds yet goes at once.
    if (event->reference == nullptr)
      CallClassTableAt(event, EventCaller::kTableWord, kDestructorSlot, 3u);
    return;
  }
  holder->count_flags |= kReferenceOwning;
  QueueEvent(target, &holder);
}

TriggerEventCaller* NewTriggerEvent(u16 message, InstanceContext* sender, u32 node_classes) {
  ReferenceRecord* holder = SenderHolder(sender);
  auto* event = QR_NEW(TriggerEventCaller, "NewTriggerEvent");
  if (event == nullptr) {
    // The sender's reference was taken before the allocation, so it is given back here; on success
    // InitTriggerEvent empties `holder`.
    RemoveReference(&holder);
    return nullptr;
  }
  return InitTriggerEvent(event, message, &holder, node_classes);
}

void TellInstances(BaseTriggerNode* node, const u16* message, InstanceContext* sender,
                   u32 node_classes) {
  TriggerEventCaller* event = nullptr;
  const u32 count = TriggerTargetCount(node->word);
  for (u32 i = 0; i < count && i < kTriggerNodeTargetRoom; ++i) {
    InstanceContext* target = node->targets[i];
    // Made on the first pass and then shared; after a failed allocation the next target tries
    // again. The cutscene note is made either way.
    if (event == nullptr) event = NewTriggerEvent(*message, sender, node_classes);
    NoteCutsceneTold(sender, target);
    if (event != nullptr) PostEvent(&event->head, target);
  }
}

TriggerEventCaller* CreateTriggerEvent(TriggerNode* node, u16 message, InstanceContext* target,
                                       TriggerEventCaller* event) {
  BaseTriggerNode* t = &node->trigger;
  // kInstanceNodeClasses is bit 1, so a node mask of 8 becomes 10 and the instance node is
  // included.
  const u32 classes = t->node_classes | kInstanceNodeClasses;
  if (event == nullptr) event = NewTriggerEvent(message, NodeOwner(t), classes);
  if (event != nullptr) PostEvent(&event->head, target);
  // Here `target` becomes the sender, while an event made above names the node's owner, so the
  // node's targets need an event of their own.
  TellInstances(t, &message, target, classes);
  return event;
}

void TellInto(TriggerNode* node, u32 slot, InstanceContext* target) {
  BaseTriggerNode* t = &node->trigger;
  // Only the low two bits count: slot 5 uses entry 1.
  const u32 s = slot & 3;
  const u32 classes = t->node_classes | kInstanceNodeClasses;
  // A reference into the node, so an event made below is kept there for the next call.
  TriggerEventCaller*& event = node->events[s];
  if (event == nullptr) event = NewTriggerEvent(node->messages[s], NodeOwner(t), classes);
  if (event != nullptr) PostEvent(&event->head, target);
  TellInstances(t, &node->messages[s], target, classes);
}

void HandleEvent(GameNode* node, ReferenceRecord** holder) {
  auto* caller = static_cast<EventCaller*>(HolderTarget(holder));
  if (caller != nullptr && caller->class_code == kObjectEventCode) {
    auto* sender = static_cast<InstanceContext*>(HolderTarget(&caller->sender));
    // The instance node's object context (its word after the GameNode part), operation 20.
    void* object = *GuestPointer<void*>(GuestAddress(node) + sizeof(GameNode));
    if (object != nullptr)
      CallClassTableAt(object, linked_record_slot::kTableWord, linked_record_slot::kOnObjectEvent,
                       reinterpret_cast<ObjectEventCaller*>(caller), sender);
  }
  // Comes last because `caller` and `sender` are reached through the holder, and runs for every
  // event, even one whose target is gone.
  ReleaseEventCaller(holder);
}

// The kind is not examined, unlike in RecentEvent, so a reset record counts as an event at tick 0.
bool EventWithinSeconds(InstanceCreationHelperBase* helper, const s32* tick, f32 seconds) {
  const s32 elapsed = *tick - static_cast<s32>(helper->touch.tick);
  return seconds >= qr::guest::TimeToTicks() * static_cast<f32>(elapsed);
}

namespace {
// One destructor fits all five classes because what it releases is in the common head;
// ObjectEventCaller adds only a number.
const ClassTableSlot kEventCallerSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyEventCaller)};
const ClassTableSlot kBuilderFamilySlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &DestroyBuilderFamilyObject)};
}  // namespace
QR_CLASS_TABLE(EventCaller, qr::guest::kEventCallerMethods, kEventCallerSlots);
QR_CLASS_TABLE(SenderEventCaller, qr::guest::kSenderEventCallerMethods, kEventCallerSlots);
QR_CLASS_TABLE(TriggerEventCaller, qr::guest::kTriggerEventCallerMethods, kEventCallerSlots);
QR_CLASS_TABLE(ObjectEventCallerBase, qr::guest::kObjectEventCallerBaseMethods, kEventCallerSlots);
QR_CLASS_TABLE(ObjectEventCaller, qr::guest::kObjectEventCallerMethods, kEventCallerSlots);
QR_CLASS_TABLE(BuilderFamilyObject, qr::guest::kScriptBuilderObjectMethods, kBuilderFamilySlots);
