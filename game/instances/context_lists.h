// The lists instance contexts and game nodes wait on, and the upkeep that walks them: the node and
// context deletion queues, the homeless list, the moved-contexts and pending-message lists (counted
// ReferenceArrays), the contexts' pending trigger events, and the per-frame upkeep. Nothing is
// destroyed where it is given up; the queues are drained under game flow's budget. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct GameNode;
struct InstanceContext;
struct ReferenceArray;
struct ReferenceRecord;

// One pending trigger event of a context (12 bytes from the game heap).
struct MessageLink {
  ReferenceRecord* event;  // holder of the event caller
  MessageLink* previous;   // newer, null at the head
  MessageLink* next;       // older
};
static_assert(sizeof(MessageLink) == 12);

// Which dormant contexts EvictContexts takes.
struct ContextFilter {
  u32 class_mask;  // the context must hold a node of one of these classes
  u32 required;    // flags that must all be set
  u32 excluded;    // flags none of which may be set
};
static_assert(sizeof(ContextFilter) == 12);

// The lists (the deletion queues and homeless list are module data; the reference arrays and the
// node queue are the game's globals).
GameNode*& NodeDeletionQueue();
InstanceContext*& ContextDeletionQueue();
InstanceContext*& HomelessContexts();
ReferenceArray& MovedContexts();
ReferenceArray& PendingMessageContexts();
s32& ContextRestartValue();

void QueueNodeForDeletion(GameNode* node);
void QueueContextForDeletion(InstanceContext* context);
// Destroys one queued node, or else one queued context; 0 when both queues are empty.
s32 FreeOneAgain();
// OnMoved to every moved context, then the list is emptied.
void TellMovedContexts();
// Queues a trigger event for a context and releases `event` (the holder passed by value).
// Also known as `AddContextLink` and `FUN_001981c0`.
void QueueEvent(InstanceContext* context, ReferenceRecord** event);
// Releases a link's event and frees the link.
void ReleaseMessageLink(MessageLink* link);
// Delivers (newest first) or drops the context's pending events.
void DeliverMessages(InstanceContext* context);
void DropMessages(InstanceContext* context);
// The same for every context of the pending-message list, which is then emptied.
void DeliverAllMessages();
void DiscardAllMessages();
// LeaveChunk(flag) to the context's nodes, chunk cleared, then onto the homeless list; the second
// form first unlinks it from the list whose head is given.
void SendHomeless(s32 flag, InstanceContext* context);
void UnlinkToHomeless(InstanceContext** head, s32 flag, InstanceContext* context);
// Takes every homeless context off, restarts its nodes, and removes it when it is removed and
// still has no chunk.
void FlushHomelessContexts();
// The per-frame upkeep: FlushHomelessContexts, then DeliverAllMessages.
void UpdateInstances();
// The level reload's reset: restart value, pending events discarded, moved contexts told, both
// queues drained.
void ResetContextLists(s32 value);
// Removes every homeless context, then FreeOneAgain.
s32 RemoveHomelessAndDestroyOne();
// Drains the queues, then sends the filter's contexts of a dormant list homeless.
void EvictContexts(InstanceContext** head, s32 flag, const ContextFilter* filter);

// The instance-context unload that ends a chunk reset, after its make-global pass has sent the
// reset's contexts homeless: every homeless context's message links are released, and those
// already removed (flag bit 0) and outside any chunk are unlinked and queued for deletion. A live
// homeless context is left to its owner, which removes it or gives it a chunk again: what the
// word would select beyond that is not known, so it is taken as the reset passes it on and not
// read.
void UnloadChunkInstanceContexts(u32 word);
