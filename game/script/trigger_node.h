// Trigger nodes (node class 7 of a trigger's instance): BaseTriggerNode, which keeps the trigger's
// flags, the node classes it tells, its placement and up to 35 target contexts, and TriggerNode
// (416 bytes), which sends the trigger's four messages as trigger events. Also the ReferenceSet
// operations and the append of a node's targets. Targets come from disc records: the append never
// writes past its node's room. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/instances/game_node.h"
#include "game/instances/placement_store.h"
#include "game/instances/reference.h"

struct ChunkData;
struct InstanceContext;
struct LayoutTrigger;
struct TriggerEventCaller;

// Bits of the trigger word (+24): bits 0-7 the kind, bits 8-15 the number of targets.
inline constexpr u32 kTriggerMessage1 = 1u << 16;  // messages 1 to 4 present: bits 16 to 19
inline constexpr u32 kTriggerAlways = 1u << 20;
inline constexpr u32 kTriggerResetClears = 1u << 21;
inline constexpr u32 kTriggerNodeTargetRoom = 35;  // +228 to +367
inline constexpr u32 kTriggerNodeClass = 7;
inline constexpr u32 kTriggerNodeClassId = 0x1814;

inline u32 TriggerTargetCount(u32 word) { return (word >> 8) & 0xFF; }

struct BaseTriggerNode {
  GameNode base;
  u32 word;                      // +24 kind, target count, kTrigger* bits
  s32 interval;                  // +28 clock time between two touch checks
  u32 node_classes;              // +32 the classes told beside class 1
  ChunkData* chunk;              // +36 the chunk it was made in
  u32 words_28[2];
  CharacterPlacement placement;  // +48 named after the chunk
  ReferenceSet references;       // +96
  InstanceContext* targets[kTriggerNodeTargetRoom];  // +228

  // The reference set emptied, bit 21 cleared, the owner put back at the placement and told to
  // activate (slot 2 of its class table). A node without owner only forgets (retail 0x001F61A8).
  static void Reset(BaseTriggerNode* node);
};
static_assert(offsetof(BaseTriggerNode, word) == 24);
static_assert(offsetof(BaseTriggerNode, node_classes) == 32);
static_assert(offsetof(BaseTriggerNode, chunk) == 36);
static_assert(offsetof(BaseTriggerNode, placement) == 48);
static_assert(offsetof(BaseTriggerNode, references) == 96);
static_assert(offsetof(BaseTriggerNode, targets) == 228);
static_assert(sizeof(BaseTriggerNode) == 368);

inline constexpr u16 kTriggerNodeValueZero = 1u << 1;  // node flags: made for trigger value 0

struct TriggerNode {
  BaseTriggerNode trigger;
  u32 reserved_170;               // +368 0 when made and at a reset, not read
  u32 words_174[2];               // +372
  f32 scale;                      // +380 1.0
  u16 node_flags;                 // +384
  u16 messages[4];                // +386 the ids of messages 1 to 4 (present ones only)
  u16 unused_18e;
  TriggerEventCaller* events[4];  // +396 the event of each message this frame; not counted
  u32 reserved_19c;               // +412 0 when made, not read

  // The touch check's operations (class table slots 11 to 15). BeginCheck forgets the four cached
  // events (they are not counted); the other four send or tell the trigger volume code's messages 0
  // to 3 (the node's messages 1 to 4) to one instance.
  static void BeginCheck(TriggerNode* node);
  static void EnteredFirstTime(TriggerNode* node, InstanceContext* target);
  static void EnteredEveryTime(TriggerNode* node, InstanceContext* target);
  static void EnteredOrStayed(TriggerNode* node, InstanceContext* target);
  static void Left(TriggerNode* node, InstanceContext* target);
};
static_assert(offsetof(TriggerNode, reserved_170) == 368);
static_assert(offsetof(TriggerNode, scale) == 380);
static_assert(offsetof(TriggerNode, node_flags) == 384);
static_assert(offsetof(TriggerNode, messages) == 386);
static_assert(offsetof(TriggerNode, events) == 396);
static_assert(sizeof(TriggerNode) == 416);

// The base constructor: the GameNode part, mask 0, the chunk, its table, the placement named after
// the chunk, an empty reference set, the trigger word from the record's kind with bit 20 from its
// bit 12 (retail 0x001F6028).
BaseTriggerNode* TriggerNode_Construct(BaseTriggerNode* node, ChunkData* chunk,
                                       const LayoutTrigger* layout);
// Attach: the placement from where the context stands (with its chunk's name); the owner when none.
void AttachTriggerNode(BaseTriggerNode* node, InstanceContext* context);
void DestroyBaseTriggerNode(BaseTriggerNode* node, u32 flags);

void ResetTriggerNode(TriggerNode* node);
void DestroyTriggerNode(TriggerNode* node, u32 flags);
u32 TriggerNodeClass(TriggerNode* node);    // 7
u32 TriggerNodeClassId(TriggerNode* node);  // 0x1814

// Appends a target word to a node's list (count in bits 8-15 of +24, entries from +228): 1, or 0
// (nothing written, one line said) once the list holds `room` entries.
s32 AppendNodeTarget(BaseTriggerNode* node, u32 value, u32 room = kTriggerNodeTargetRoom);
// An instance appended to the node's own list (AppendNodeTarget with the instance's address).
s32 TriggerNodeAddInstance(BaseTriggerNode* node, InstanceContext* instance);
