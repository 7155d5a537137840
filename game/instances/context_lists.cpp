#include "game/instances/context_lists.h"

#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/global_instances.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/platform/ports.h"

namespace {

InstanceContext* g_context_deletion_queue;
InstanceContext* g_homeless;
s32 g_restart_value;

void** Head(InstanceContext*& head) { return reinterpret_cast<void**>(&head); }

void PushContext(InstanceContext*& head, InstanceContext* c) {
  AddGameNodeToList(c, Head(head), kContextListPrevious, kContextListNext);
}
void UnlinkContext(InstanceContext*& head, InstanceContext* c) {
  UnloadNode(c, Head(head), kContextListPrevious, kContextListNext);
}

// A zero-filled array (the retail image's zero fill) is made on first use: 10 holders, step 10.
ReferenceArray& Ready(u8* block) {
  ReferenceArray& array = *reinterpret_cast<ReferenceArray*>(block);
  if (array.elements == nullptr) InitReferenceArray(&array, 10, 10);
  return array;
}

// Calls `visit` on the context of every holder in use, reloading the count after each call (a
// call may push further entries, which this pass then reaches); gone contexts are skipped.
template <typename F>
void WalkContexts(ReferenceArray& array, F visit) {
  for (u32 i = 0; i < array.count; ++i) {
    auto* c = static_cast<InstanceContext*>(HolderTarget(&array.elements[i]));
    if (c != nullptr) visit(c);
  }
}

// The clock set that homeless contexts restart on: the game clock controller's (null before one
// exists: the global clock).
TimeClock* GameClocks() {
  const u32 controller = qr::guest::GameClockController();
  return controller != 0 ? GuestPointer<GameClockController>(controller)->clocks : nullptr;
}

void DrainQueues() {
  while (FreeOneAgain() != 0) {
  }
}

}  // namespace

GameNode*& NodeDeletionQueue() { return *reinterpret_cast<GameNode**>(&qr::guest::GameNodeList()); }
InstanceContext*& ContextDeletionQueue() { return g_context_deletion_queue; }
InstanceContext*& HomelessContexts() { return g_homeless; }
ReferenceArray& MovedContexts() { return Ready(qr::guest::MovedContexts()); }
ReferenceArray& PendingMessageContexts() { return Ready(qr::guest::PendingMessageContexts()); }
s32& ContextRestartValue() { return g_restart_value; }

void QueueNodeForDeletion(GameNode* node) {
  AddGameNodeToList(node, reinterpret_cast<void**>(&NodeDeletionQueue()),
                    offsetof(GameNode, previous), offsetof(GameNode, next));
}

void QueueContextForDeletion(InstanceContext* context) {
  PushContext(g_context_deletion_queue, context);
}

s32 FreeOneAgain() {
  if (GameNode* node = NodeDeletionQueue()) {
    UnloadNode(node, reinterpret_cast<void**>(&NodeDeletionQueue()), offsetof(GameNode, previous),
               offsetof(GameNode, next));
    NodeDestroy(node, 3);
    return 1;
  }
  if (InstanceContext* c = g_context_deletion_queue) {
    UnlinkContext(g_context_deletion_queue, c);
    DestroyInstanceContext(c, 3);
    return 1;
  }
  return 0;
}

void TellMovedContexts() {
  ReferenceArray& moved = MovedContexts();
  WalkContexts(moved, [](InstanceContext* c) { CallOnMoved(c); });
  moved.count = 0;
}

void QueueEvent(InstanceContext* context, ReferenceRecord** event) {
  MessageLink* link = QR_NEW(MessageLink, "QueueEvent");
  if (link == nullptr) {
    ReleaseEventCaller(event);  // the message is dropped, the caller's hold still goes
    return;
  }
  link->event = *event;
  CountReference(link->event);
  link->previous = nullptr;
  link->next = nullptr;
  if (context->pending_messages == nullptr) {
    ReferenceRecord* holder = AddReference(context);
    PushReference(&PendingMessageContexts(), &holder);
  }
  if (MessageLink* head = context->pending_messages) {
    head->previous = link;
    link->next = head;
  }
  context->pending_messages = link;
  ReleaseEventCaller(event);
}

void ReleaseMessageLink(MessageLink* link) {
  ReleaseEventCaller(&link->event);
  MemoryDeallocate2_(link);
}

void DeliverMessages(InstanceContext* context) {
  MessageLink* link = context->pending_messages;
  context->pending_messages = nullptr;
  while (link != nullptr) {
    MessageLink* next = link->next;
    ReferenceRecord* event = link->event;
    CountReference(event);
    if (auto* caller = static_cast<EventCaller*>(HolderTarget(&event))) {
      for (u32 k = 0; k < kNodeClassCount; ++k) {
        if ((context->nodes.classes >> k) == 0) break;  // no node at or above this slot
        GameNode* node = context->nodes.nodes[k];
        if (node == nullptr) continue;
        const u32 c = NodeClass(node);
        if (c >= 32 || ((caller->node_classes >> c) & 1u) == 0) continue;
        ReferenceRecord* copy = event;
        CountReference(copy);
        NodeHandleMessage(node, &copy);  // the node releases its copy
      }
    }
    ReleaseMessageLink(link);
    ReleaseEventCaller(&event);
    link = next;
  }
}

void DropMessages(InstanceContext* context) {
  MessageLink* link = context->pending_messages;
  context->pending_messages = nullptr;
  while (link != nullptr) {
    MessageLink* next = link->next;
    ReleaseMessageLink(link);
    link = next;
  }
}

void DeliverAllMessages() {
  ReferenceArray& pending = PendingMessageContexts();
  WalkContexts(pending, [](InstanceContext* c) { DeliverMessages(c); });
  pending.count = 0;
}

void DiscardAllMessages() {
  ReferenceArray& pending = PendingMessageContexts();
  WalkContexts(pending, [](InstanceContext* c) { DropMessages(c); });
  pending.count = 0;
}

void SendHomeless(s32 flag, InstanceContext* context) {
  TellNodesLeaveChunk(context, flag);
  PushContext(g_homeless, context);
}

void UnlinkToHomeless(InstanceContext** head, s32 flag, InstanceContext* context) {
  UnloadNode(context, reinterpret_cast<void**>(head), kContextListPrevious, kContextListNext);
  SendHomeless(flag, context);
}

void FlushHomelessContexts() {
  TimeClock* clocks = GameClocks();
  for (InstanceContext* c = g_homeless; c != nullptr;) {
    InstanceContext* next = c->list_next;
    UnlinkContext(g_homeless, c);
    RestartNodes(c, clocks, g_restart_value);
    if (c->chunk == nullptr && (c->flags & kContextRemoved) != 0) CallRemove(c);
    c = next;
  }
}

void UpdateInstances() {
  FlushHomelessContexts();
  DeliverAllMessages();
}

// The global instances are the homeless contexts (making an instance global sends it homeless,
// ChunkMakeGlobal): the level reset's make-global pass leaves its contexts there, and the reset
// ends by flushing them as the upkeep does, so each is restarted (its object node puts it back at
// its placement, into its chunk) before the next state looks for its characters. The upkeep would
// do so only at the first frame the run is not paused, after the play has begun without them.
void UpdateGlobalInstances() { FlushHomelessContexts(); }

void ResetContextLists(s32 value) {
  g_restart_value = value;
  DiscardAllMessages();
  TellMovedContexts();
  DrainQueues();
}

s32 RemoveHomelessAndDestroyOne() {
  while (InstanceContext* c = g_homeless) {
    UnlinkContext(g_homeless, c);
    CallRemove(c);
  }
  return FreeOneAgain();
}

void EvictContexts(InstanceContext** head, s32 flag, const ContextFilter* filter) {
  InstanceContext* c = *head;
  DrainQueues();
  while (c != nullptr) {
    InstanceContext* next = c->list_next;
    const bool qualifies = (c->flags & filter->required) == filter->required &&
                           (c->flags & filter->excluded) == 0 &&
                           (c->nodes.classes & filter->class_mask) != 0;
    if (qualifies) {
      UnloadNode(c, reinterpret_cast<void**>(head), kContextListPrevious, kContextListNext);
      TellNodesLeaveChunk(c, flag);
      PushContext(g_homeless, c);
    }
    c = next;
  }
}

// No retail steps are known for this unload. It takes the contexts the level reset's make-global
// pass sent homeless: each drops its pending events (their message links released), and one that
// is already removed leaves the homeless list for the deletion queue; the others stay for the
// upkeep, which restarts them and lets a chunk take them again. The word is the flag that pass gave
// their nodes' LeaveChunk; nothing more is done with it.
void UnloadChunkInstanceContexts(u32) {
  for (InstanceContext* c = g_homeless; c != nullptr;) {
    InstanceContext* next = c->list_next;
    DropMessages(c);
    if (c->chunk == nullptr && (c->flags & kContextRemoved) != 0) {
      UnlinkContext(g_homeless, c);
      QueueContextForDeletion(c);
    }
    c = next;
  }
}

QR_RETAIL_PORT(0x0011E890, ReleaseMessageLink);
QR_RETAIL_PORT(0x001981C0, QueueEvent);
QR_RETAIL_PORT(0x00199720, UpdateGlobalInstances);
QR_RETAIL_PORT(0x00199820, UpdateInstances);
QR_RETAIL_PORT(0x00199A00, FreeOneAgain);
QR_RETAIL_PORT(0x00199A20, QueueContextForDeletion);
