/*
 * Makes nodes, events, chunks and contexts for tests and keeps one log of what happens to the
 * recording nodes and test events. A recording node's class table leads to functions that count
 * the call in the node, log it or both, and then do the base operation where the node needs it.
 * Events log their destruction in the same place, so the log shows the order across nodes and
 * events. No builder empties the log, so a test calls ClearNodeLog before the part it wants to
 * look at.
 */
#include "game/testkit/instances/instances_kit.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/instances/slot_table.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"

namespace qt {
namespace {

constexpr u32 kLogCapacity = 512;
NodeLogEntry g_log[kLogCapacity];
u32 g_log_count;
u32 g_recording_table;  // the recording class's table, made on first use in a test

void Log(RecordingNode* node, NodeEvent event) {
  // Once 512 entries are in, later events are dropped and the count stays at 512.
  if (g_log_count < kLogCapacity) g_log[g_log_count++] = NodeLogEntry{event, node->tag};
}

void HandleMessage(RecordingNode* node, ReferenceRecord** event) {
  node->messages += 1;
  Log(node, NodeEvent::kMessage);
  // The callback runs before the release, so it can still read the event, and it has to leave that
  // release to this function. Whatever it causes to be logged comes after this message's own
  // entry.
  if (node->on_message != nullptr) node->on_message(node, event);
  ReleaseEventCaller(event);
}
void Destroy(RecordingNode* node, u32 flag) {
  // Logged first because the entry needs the node's tag, and the node's memory may be gone after
  // DestroyNode_.
  Log(node, NodeEvent::kDestroyed);
  DestroyNode_(&node->base, flag);
}
void Attach(RecordingNode* node, InstanceContext* context) {
  Log(node, NodeEvent::kAttached);
  SetContextIfNone(&node->base, context);
}
s32 CanChange(RecordingNode* node, ChunkData*, LinkView*) {
  // Asks are counted but not logged, so they do not show up in NodeLog.
  node->change_asks += 1;
  return node->change_answer;
}
u32 Class(RecordingNode* node) { return node->node_class; }
void LeaveChunk(RecordingNode* node, s32 flag) {
  node->left += 1;
  // LeaveChunk and Restart share `last_value`, which holds the value of whichever came last.
  node->last_value = flag;
  Log(node, NodeEvent::kLeftChunk);
}
void Restart(RecordingNode* node, TimeClock* clock, s32 value) {
  node->restarts += 1;
  node->last_clock = clock;
  node->last_value = value;
  Log(node, NodeEvent::kRestarted);
}
s32 Update(RecordingNode* node, TimeClock* clock) {
  node->updates += 1;
  node->last_clock = clock;
  Log(node, NodeEvent::kUpdated);
  // The callback comes before the base update, and the answer is read last, so `on_update` can
  // change the answer of this very call. It must not free the node, which is still used below.
  if (node->on_update != nullptr) node->on_update(node);
  UpdateNode(&node->base, clock);
  return node->update_answer;
}
void Unlisted(RecordingNode* node) {
  node->unlisted += 1;
  Log(node, NodeEvent::kUnlisted);
}

u32 RecordingTable() {
  if (g_recording_table == 0) {
    g_recording_table = ClassTable::New(10)
                            .Entry(node_slot::kHandleMessage, &HandleMessage)
                            .Entry(node_slot::kDestroy, &Destroy)
                            .Entry(node_slot::kAttachToContext, &Attach)
                            .Entry(node_slot::kCanChangeChunk, &CanChange)
                            .Entry(node_slot::kGetNodeIndex, &Class)
                            .Entry(node_slot::kLeaveChunk, &LeaveChunk)
                            .Entry(node_slot::kRestart, &Restart)
                            .Entry(node_slot::kUpdate, &Update)
                            .Entry(node_slot::kOnUnlisted, &Unlisted)
                            .address();
  }
  return g_recording_table;
}

// `caller` has to stay the first member: the record's target is one address, used both as the
// EventCaller and as the whole TestEvent.
struct TestEvent {
  EventCaller caller;
  u32 tag;
};
u32 g_event_table;

void DestroyEvent(TestEvent* event, u32 flag) {
  if (g_log_count < kLogCapacity)
    g_log[g_log_count++] = NodeLogEntry{NodeEvent::kEventDestroyed, event->tag};
  // Bit 0 of the flag asks for the memory to be freed too. The tag is read above, while the event
  // still exists.
  if ((flag & 1u) != 0) MemoryDeallocate2_(event);
}

}  // namespace

ReferenceRecord* NewTestEvent(u32 node_classes, u32 tag) {
  if (g_event_table == 0) g_event_table = ClassTable::New(3).Entry(8, &DestroyEvent).address();
  TestEvent* event = NewRecord<TestEvent>();
  event->caller.class_code = 0x0103;
  event->caller.node_classes = node_classes;
  event->caller.table = g_event_table;
  event->tag = tag;
  auto* record = static_cast<ReferenceRecord*>(MemoryAllocate(sizeof(ReferenceRecord)));
  record->target = event;
  // The count starts at 1, which is the caller's own reference. Record and event name each other,
  // and a recording node that is sent the event gives a reference up through ReleaseEventCaller.
  record->count_flags = kReferenceOwning | 1u;
  event->caller.reference = record;
  return record;
}

const NodeLogEntry* NodeLog() { return g_log; }
u32 NodeLogCount() { return g_log_count; }
void ClearNodeLog() { g_log_count = 0; }

// Answers the number of all matching entries, even beyond `max`: with 5 matches and a `max` of 3
// it writes 3 tags, in the order logged, and returns 5. With a `max` of 0 it only counts and
// leaves `tags` alone.
u32 NodeLogTags(NodeEvent event, u32* tags, u32 max) {
  u32 n = 0;
  for (u32 i = 0; i < g_log_count; ++i) {
    if (g_log[i].event != event) continue;
    if (n < max) tags[n] = g_log[i].tag;
    n += 1;
  }
  return n;
}

namespace {
void ReleaseKitNodeMessage(GameNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }
}  // namespace

// The class query (kGetNodeIndex) gets no entry here since its answer differs from class to class;
// whoever builds a class on this table adds it.
ClassTable DefaultNodeOperations(u32 entries) {
  ClassTable table = ClassTable::New(entries);
  table.Entry(node_slot::kHandleMessage, &ReleaseKitNodeMessage)
      .Entry(node_slot::kDestroy, &DestroyNode_)
      .Entry(node_slot::kAttachToContext, &SetContextIfNone)
      .Entry(node_slot::kCanChangeChunk, &NodeAgreesToChange)
      .Entry(node_slot::kLeaveChunk, &NodeIgnoresFlag)
      .Entry(node_slot::kRestart, &NodeIgnoresRestart)
      .Entry(node_slot::kUpdate, &UpdateNode)
      .Entry(node_slot::kOnUnlisted, &NodeIgnoresUnlisted);
  return table;
}

GameNode* NewKitNode(void* memory, u32 bytes, u32 table) {
  // `memory` has to start with a GameNode and have room for `bytes`. Clearing comes first, as it
  // would wipe out the set-up and the table if done later.
  memset(memory, 0, bytes);
  auto* node = static_cast<GameNode*>(memory);
  InitGameNode_(node);
  node->table = table;
  return node;
}

RecordingNode* NewRecordingNode(u32 node_class, u32 tag) {
  RecordingNode* node = NewRecord<RecordingNode>();
  InitGameNode_(&node->base);
  node->base.table = RecordingTable();
  node->node_class = node_class;
  node->tag = tag;
  node->update_answer = 1;
  node->change_answer = 1;
  return node;
}

// A bare chunk: it is not in the chunk list and gets no clocks here, unlike one from
// NewLoadedChunk.
ChunkData* NewTestChunk() {
  ChunkData* chunk = NewRecord<ChunkData>();
  // All 32 bits are set, so no bit of the mask holds an update back.
  chunk->update_mask = 0xFFFFFFFFu;
  chunk->node_lists = InitChunkNodeLists(NewRecord<ChunkNodeLists>());
  return chunk;
}

InstanceContext* NewContext(ChunkData* chunk) {
  InstanceContext* c =
      InitInstanceContext(static_cast<InstanceContext*>(MemoryAllocate(sizeof(InstanceContext))));
  SetContextClockNumber(c, 0);
  if (chunk != nullptr) PlaceInChunk(c, chunk);
  return c;
}

void AddNodeToContext(InstanceContext* context, GameNode* node) {
  // The node is put in the context's list before its attach operation runs, so that operation
  // finds a context which already lists it.
  AttachNodeToContext(&context->nodes, node);
  NodeAttachToContext(node, context);
}

// The chunk must have its node lists, and the context should be in no other chunk's lists, because
// nothing here takes it out of them.
void PlaceInChunk(InstanceContext* context, ChunkData* chunk) {
  context->chunk = chunk;
  JoinChunkLists(chunk->node_lists, context);
}

// Counts contexts, not nodes: a context with nodes of two classes stands in two class lists but is
// counted once, because `note` looks it up in `seen` first. Nodes without an owner are passed
// over, and the count stops at 256.
u32 ChunkMemberCount(const ChunkData* chunk) {
  const ChunkNodeLists* lists = chunk->node_lists;
  if (lists == nullptr) return 0;
  constexpr u32 kRoom = 256;
  const InstanceContext* seen[kRoom];
  u32 count = 0;
  auto note = [&](const InstanceContext* c) {
    for (u32 i = 0; i < count; ++i) {
      if (seen[i] == c) return;
    }
    if (c != nullptr && count < kRoom) seen[count++] = c;
  };
  for (const InstanceContext* c = lists->dormant; c != nullptr; c = c->list_next) note(c);
  for (const GameNode* head : lists->classes) {
    for (const GameNode* n = head; n != nullptr; n = n->next) note(n->owner);
  }
  return count;
}

InstanceContext* ChunkMemberWithNode(const ChunkData* chunk, u32 node_class) {
  // A class number out of range answers null instead of reading past the array of list heads.
  if (chunk->node_lists == nullptr || node_class >= kNodeClassCount) return nullptr;
  // Only the head of the class list is looked at, so with several members this is the one listed
  // first.
  const GameNode* n = chunk->node_lists->classes[node_class];
  return n != nullptr ? n->owner : nullptr;
}

void InitInstanceFramework() {
  InitTitleNodeClassOrder();
  // Each call installs a new, zeroed slot table, so slots filled in an earlier table are no longer
  // reached through the global.
  ContextSlotTable* table = NewRecord<ContextSlotTable>();
  qr::guest::ContextSlotTable() = GuestAddress(table);
}

}  // namespace qt
