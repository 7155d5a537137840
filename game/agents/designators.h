// The object node's designators (class-table slots 36 to 39) and its event delivery: how script
// commands and conditions name the node's focus, its head-tracking target and its two stored
// instances, and how events and user messages reach the node and start its handler behaviours.
// Stored instances hold no reference: a read that finds one removed (byte +4 bit 0) forgets it.
// Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;
struct InstanceNodeType0;
struct MessageLink;
struct ReferenceRecord;

// Designator codes the object node answers.
namespace designator {
inline constexpr u32 kSlotWord = 223;        // the slot table's word of the instance's slot
inline constexpr u32 kSelf = 240;
inline constexpr u32 kPlayer = 242;
inline constexpr u32 kHeadTarget = 245;
inline constexpr u32 kFocusPoint = 246;      // node +224 while kAgentPlayerPositionValid
inline constexpr u32 kStored247 = 247;       // node +284
inline constexpr u32 kStored248 = 248;       // node +280
inline constexpr u32 kFocusInstance = 251;   // node +48 while kAgentFocusInstance
inline constexpr u32 kFocusPosition = 252;   // node +48 while kAgentFocusPosition
}  // namespace designator

// The instance a code names, 0 none (slot 36).
InstanceContext* ObjectNodeDesignatedInstance(InstanceNodeType0* node, u32 code);
// Writes the position a code names into `out`: 1 when written, 0 when the code names none (slot
// 37).
s32 ObjectNodeDesignatedPosition(InstanceNodeType0* node, u32 code, Vector4* out);
// Moves the instance a code names to `position` (put on the moved list when it moved), or sets the
// focus point or position: 1 when done (slot 38).
s32 ObjectNodeMoveDesignated(InstanceNodeType0* node, u32 code, const Vector4* position);
// Stores an instance under a code (245 the head-tracking target): 1 when stored (slot 39).
s32 ObjectNodeStoreDesignated(InstanceNodeType0* node, u32 code, InstanceContext* value);
// Forgets a designator: 0 the focus, 1 designator 248, 2 designator 247, 3 the focus point.
void ObjectNodeClearDesignator(InstanceNodeType0* node, u32 kind);
// The focus setter: StoreFocusPosition (game/agents/focus.h) with the point at `point`.
void FUN_0023d958(InstanceNodeType0* node, const Vector4* point);

// Delivers the event a pending-message link holds (script events through their own class table,
// user messages into the node's message words) and releases the link.
void ObjectNodeDeliverEvent(InstanceNodeType0* node, MessageLink* link);
// The object node's message operation (slot 1): the same delivery of the event the holder refers
// to, then the holder's reference released (the context's delivery hands each node a counted copy).
void ObjectNodeHandleMessage(InstanceNodeType0* node, ReferenceRecord** holder);
// Starts the handler behaviour the linked object's event table gives for `code`; the answer of the
// start, 0 when no entry matches or the entry names no starter (header script).
s32 ObjectNodeHandleEvent(InstanceNodeType0* node, u32 code);
