// InstanceContext: one per placed or spawned instance (352 bytes): its ObjectPlace, collision
// record, chunk, node table, pending trigger events, counted reference, clock number and slot in
// the context slot table; its five operations through the class table at +164 (slot 1 the
// destructor, 2 Activate, 3 Deactivate, 4 Remove, 5 OnMoved). The offsets are read by the other
// subsystems and by the host. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/world/collision_information.h"

struct ChunkData;
struct MessageLink;
struct PlacementStore;
struct ReferenceRecord;
struct TimeClock;

inline constexpr u32 kContextDormant = 1u;      // sleeps: on its chunk's dormant list
inline constexpr u32 kContextOnMovedList = 2u;  // on the moved-contexts list
inline constexpr u32 kContextRemoved = 4u;      // removed, waiting for destruction
inline constexpr u32 kContextInDrawnChunk =
    1u << 9;  // cleared by its instance node when its chunk went undrawn

struct InstanceContext {
  static constexpr u32 kTableWord = 164;

  u32 reserved;
  u32 flags;                       // kContext* bits; bit 18 and others the world's and classes'
  ObjectPlace* place;              // owned
  u32 unused_0c;
  CollisionInformation collision;  // embedded, owner the context
  u8 collision_pad[12];
  ChunkData* chunk;                // the chunk it stands in, or null
  u32 table;                       // the class table
  u32 words_a8[2];
  ReferenceRecord* reference;      // the counted-reference record, null until the first reference
  u32 words_b4[3];
  Vector4 last_valid_position;     // where it last stood in a chunk
  InstanceContext* attachment_parent;
  NodeTable nodes;
  MessageLink* pending_messages;   // newest first
  PlacementStore* placement_store; // owned, made by character placement
  InstanceContext* list_previous;  // a grid cell, its chunk's dormant list, or a context list
  InstanceContext* list_next;
  InstanceContext* second_previous;  // the grid's indexed cell lists
  InstanceContext* second_next;
  u32 distance_clock;              // bits 0-23 a distance the world writes; byte 3 the clock number
  s32 slot;                        // in the context slot table, -1 none
  u32 words_158[2];
};
static_assert(offsetof(InstanceContext, flags) == 4);
static_assert(offsetof(InstanceContext, place) == 8);
static_assert(offsetof(InstanceContext, collision) == 16);
static_assert(offsetof(InstanceContext, collision) +
                  offsetof(CollisionInformation, borrowed_hull) ==
              24);
static_assert(offsetof(InstanceContext, collision) + offsetof(CollisionInformation, skip_partner) ==
              40);
static_assert(offsetof(InstanceContext, collision) + offsetof(CollisionInformation, world_box) ==
              64);
static_assert(offsetof(InstanceContext, collision) + offsetof(CollisionInformation, local_box) ==
              96);
static_assert(offsetof(InstanceContext, chunk) == 160);
static_assert(offsetof(InstanceContext, table) == InstanceContext::kTableWord);
static_assert(offsetof(InstanceContext, reference) == 176);
static_assert(offsetof(InstanceContext, last_valid_position) == 192);
static_assert(offsetof(InstanceContext, attachment_parent) == 208);
static_assert(offsetof(InstanceContext, nodes) == 212);
static_assert(offsetof(InstanceContext, pending_messages) == 312);
static_assert(offsetof(InstanceContext, placement_store) == 316);
static_assert(offsetof(InstanceContext, list_previous) == 320);
static_assert(offsetof(InstanceContext, second_previous) == 328);
static_assert(offsetof(InstanceContext, distance_clock) == 336);
static_assert(offsetof(InstanceContext, slot) == 340);
static_assert(sizeof(InstanceContext) == 352);

inline constexpr u32 kContextListPrevious = offsetof(InstanceContext, list_previous);
inline constexpr u32 kContextListNext = offsetof(InstanceContext, list_next);

inline u8 ContextClockNumber(const InstanceContext* c) {
  return static_cast<u8>(c->distance_clock >> 24);
}
inline void SetContextClockNumber(InstanceContext* c, u8 n) {
  c->distance_clock = (c->distance_clock & 0x00FFFFFFu) | (static_cast<u32>(n) << 24);
}

// The operations through the context's class table.
namespace context_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};
inline constexpr ClassSlot<16, s32()> kActivate{};
inline constexpr ClassSlot<24, s32()> kDeactivate{};
inline constexpr ClassSlot<32, s32()> kRemove{};
inline constexpr ClassSlot<40, void()> kOnMoved{};
}  // namespace context_slot
inline void CallContextDestroy(InstanceContext* c, u32 flag) {
  CallClassTableAt(c, InstanceContext::kTableWord, context_slot::kDestroy, flag);
}
inline s32 CallActivate(InstanceContext* c) {
  return CallClassTableAt(c, InstanceContext::kTableWord, context_slot::kActivate);
}
inline s32 CallDeactivate(InstanceContext* c) {
  return CallClassTableAt(c, InstanceContext::kTableWord, context_slot::kDeactivate);
}
inline s32 CallRemove(InstanceContext* c) {
  return CallClassTableAt(c, InstanceContext::kTableWord, context_slot::kRemove);
}
inline void CallOnMoved(InstanceContext* c) {
  CallClassTableAt(c, InstanceContext::kTableWord, context_slot::kOnMoved);
}

// The constructor (on memory from the game heap): a fresh context (no nodes, no chunk, slot -1,
// clock 255, its place reset to the origin).
InstanceContext* InitInstanceContext(InstanceContext* context);
// The destructor; bit 0 of `flag` frees the context.
void DestroyInstanceContext(InstanceContext* context, u32 flag);
// The InstanceContext operations (slots 2 to 5).
s32 Activate(InstanceContext* context);
s32 Deactivate(InstanceContext* context);
s32 Remove(InstanceContext* context);
void OnMoved(InstanceContext* context);

// The base class's bodies (InstanceContextBase): flag changes only.
void DestroyInstanceContextBase(InstanceContext* context, u32 flag);
s32 ActivateBase(InstanceContext* context);
s32 DeactivateBase(InstanceContext* context);
s32 RemoveBase(InstanceContext* context);
void OnMovedBase(InstanceContext* context);

// 0 when the place stands at the origin unturned (w = 1 or -1, within 5e-5; nothing changed), else
// moves it there with the identity quaternion and answers 1.
s32 ResetPlace(ObjectPlace* place);
// Copies a whole ObjectPlace over the context's own.
void SetPlace(InstanceContext* context, const ObjectPlace* place);
// Whether `ancestor` is met going up the attachment parents from the context's parent (a null
// ancestor is met at the top of every chain).
s32 IsAttachedUnder(const InstanceContext* context, const InstanceContext* ancestor);
// Clears the node's class bit and slot when that slot holds a node; 0 when it was empty.
s32 ClearNodeSlot(NodeTable* table, GameNode* node);
// With `clear`, empties the node's class slot; then takes the node off its chunk's class list
// (deferred while that class's list is walked). 1 with no chunk, 0 when the node was not listed.
// Also known as `DetachNodeFromContext`.
s32 UnregisterNode(InstanceContext* context, s32 clear, GameNode* node);
// LeaveChunk with `flag` to every node in slot order, then the chunk is cleared.
void TellNodesLeaveChunk(InstanceContext* context, s32 flag);
// The context's clock in a clock set of eight; a clock number that was never set (255) reads as 0.
TimeClock* ContextClockIn(TimeClock* set, const InstanceContext* context);
// The context's clock: in its chunk's clock set, else in the game clock controller's, else the
// global clock.
TimeClock* GetContextClock(const InstanceContext* context);
// Drops the pending events, then Restart(the context's clock in `clocks`, value) to every node (the
// global clock when there is no clock set).
void RestartNodes(InstanceContext* context, TimeClock* clocks, s32 value);
