// The module test kit's builders for the instance framework: a recording node class of any class
// id, a test chunk with its ChunkNodeLists, a context with given nodes in it, and the start-up
// values the framework reads. Areas that use them name game/testkit/instances/*.cpp in GAME
// (with game/instances/*.cpp and the fakes of game/testkit/fakes/ for the unbuilt neighbours).
#pragma once

#include "game/instances/chunk_node_lists.h"
#include "game/instances/game_node.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/builders.h"

namespace qt {

// What a recording node logs, in one sequence for all nodes of a test.
enum class NodeEvent : u8 {
  kUpdated, kMessage, kUnlisted, kDestroyed, kLeftChunk, kRestarted, kAttached, kEventDestroyed
};
struct NodeLogEntry {
  NodeEvent event;
  u32 tag;  // the node's tag
};
// The log (in order) and its length; ClearNodeLog starts it again.
const NodeLogEntry* NodeLog();
u32 NodeLogCount();
void ClearNodeLog();
// Entries of one event, in order, as tags (at most `max`); answers how many there were.
u32 NodeLogTags(NodeEvent event, u32* tags, u32 max);

struct RecordingNode {
  GameNode base;
  u32 node_class;         // what GetNodeIndex answers
  u32 tag;                // the test's name for the node in the log
  s32 update_answer;      // 1: stay listed
  s32 change_answer;      // CanChangeChunk's answer
  u32 updates, messages, unlisted, left, restarts, change_asks;
  TimeClock* last_clock;  // of the last Update or Restart
  s32 last_value;         // of the last LeaveChunk or Restart
  void (*on_update)(RecordingNode* node);                          // run inside Update
  void (*on_message)(RecordingNode* node, ReferenceRecord** event);  // before the node releases it
};

// A recording node on the game heap (constructed as a GameNode with the kit's recording class).
RecordingNode* NewRecordingNode(u32 node_class, u32 tag = 0);

// A node class of the kit's own with the GameNode defaults (messages released, the base destructor,
// the owner set on attach, agreeing to chunk changes, UpdateNode) and `node_class` as its class
// index, in a table of `entries` entries; a caller adds its own operations to the answer:
//   node->table = qt::DefaultNodeClass(13, &MyClass).Entry(96, &MyOperation).address();
ClassTable DefaultNodeOperations(u32 entries);  // all but the class index
template <typename C>
ClassTable DefaultNodeClass(u32 entries, C node_class) {
  ClassTable table = DefaultNodeOperations(entries);
  table.Entry(node_slot::kGetNodeIndex, node_class);
  return table;
}
// A zeroed node of `bytes` on the game heap, constructed as a GameNode with the class table.
GameNode* NewKitNode(void* memory, u32 bytes, u32 table);

// A chunk record with empty ChunkNodeLists (update mask all classes, the game clocks).
ChunkData* NewTestChunk();
// A constructed context on the game heap (clock number 0) holding the given nodes (each attached),
// standing in `chunk` as the world puts it there (chunk set, its lists joined); no chunk for null.
InstanceContext* NewContext(ChunkData* chunk);
void AddNodeToContext(InstanceContext* context, GameNode* node);
void PlaceInChunk(InstanceContext* context, ChunkData* chunk);
template <typename... N>
InstanceContext* NewContext(ChunkData* chunk, N*... nodes) {
  InstanceContext* c = NewContext(nullptr);
  (AddNodeToContext(c, &nodes->base), ...);
  if (chunk != nullptr) PlaceInChunk(c, chunk);
  return c;
}

// The instances a chunk's ChunkNodeLists hold (a listed node's owner or a sleeping instance), each
// once: how many, and the owner of the first listed node of a class (null for none).
u32 ChunkMemberCount(const ChunkData* chunk);
InstanceContext* ChunkMemberWithNode(const ChunkData* chunk, u32 node_class);

// An event caller (a trigger event) for the given node classes, made as a sender makes one: its
// owning record with the one holder returned. Its destruction is logged (kEventDestroyed, tag).
ReferenceRecord* NewTestEvent(u32 node_classes, u32 tag = 0);

// The start-up values: the title's node class order, an empty context slot table.
void InitInstanceFramework();

}  // namespace qt
