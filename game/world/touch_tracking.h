// Touch tracking of trigger nodes: the instances whose hulls touch a trigger's sensor hull (its
// owner's hull 0), kept in the node's ReferenceSet sorted by address, compared at each check with
// one ordered merge that tells the node who entered, stayed and left (slots 11 to 15 of its class
// table). No allocation: sets, queries and results live on the stack. Game fiber only.
#pragma once

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct BaseTriggerNode;
struct ChunkData;
struct InstanceContext;
struct ReferenceSet;
struct TimeClock;

// Trigger flag bits (+24) that touch tracking reads.
inline constexpr u32 kTouchReportFirst = 0x10000;    // entries until a check first found something
inline constexpr u32 kTouchReportEvery = 0x20000;    // every entry
inline constexpr u32 kTouchReportInside = 0x40000;   // entries and every check while inside
inline constexpr u32 kTouchReportLeaving = 0x80000;
inline constexpr u32 kTouchChecksOff = 0x100000;
inline constexpr u32 kTouchFoundOnce = 0x200000;     // cleared by the node's Reset only

// The node operations a check calls (slots of the node's class table, 8 bytes each).
namespace touch_slot {
inline constexpr ClassSlot<11 * 8, void()> kBeginCheck{};
inline constexpr ClassSlot<12 * 8, void(InstanceContext*)> kEnteredFirstTime{};
inline constexpr ClassSlot<13 * 8, void(InstanceContext*)> kEnteredEveryTime{};
inline constexpr ClassSlot<14 * 8, void(InstanceContext*)> kEnteredOrStayed{};
inline constexpr ClassSlot<15 * 8, void(InstanceContext*)> kLeft{};
inline constexpr ClassSlot<16 * 8, void()> kNothing16{};
}  // namespace touch_slot

// Zero-filled; holding the instance (one counted reference) when it is not null.
// Also known as `InitContactReport`.
// The slots in use sorted by the referenced object's address, ascending (an empty slot is 0).
// Clears the set's slots and fills it with counted references to the instances of the kinds whose
// hulls touch the owner's hull 0 (at most 32; the owner and its skip partner never), sorted.
// Answers the count; an owner without a collision hull finds nothing.
u32 GatherTriggerInstances(ReferenceSet* set, ChunkData* chunk, u32 kinds, InstanceContext* owner);
// The node's update: nothing at all with checks off (0); a running clock checks once the interval
// has passed (else the check is postponed); then the node's UpdateNode.
s32 BaseTriggerNodeUpdate(BaseTriggerNode* node, TimeClock* clock);
// Compares the sorted set with the node's, tells the node, and keeps the new set.
void BaseTriggerNodeCompare(BaseTriggerNode* node, ReferenceSet* found);
// A check of a set holding only `instance` (an empty one for null), stamped with the owner's clock.
void BaseTriggerNodeCheckWith(BaseTriggerNode* node, InstanceContext* instance);
void BaseTriggerNodeNothing16(BaseTriggerNode* node);
