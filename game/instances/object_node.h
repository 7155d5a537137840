// What other subsystems use of an instance's object node (node class 1; the agent node is one):
// its record as they read it and the operations they call through its class table. The
// agents' own code gives the node its behaviour. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_node.h"

struct Mover;
struct PacketFlightRecord;

inline constexpr u32 kObjectNodeClass = 1;

// Bits of the node's flags word (+136).
inline constexpr u32 kObjectNodeProfiled =
    1u << 25;  // the packet's own speed profile drives the interpolation

// An instance's object node (class 1) as its record.
inline InstanceNodeType0* AsObjectNode(GameNode* node) {
  return reinterpret_cast<InstanceNodeType0*>(node);
}
inline Mover* ObjectNodeMover(GameNode* node) { return AsObjectNode(node)->mover; }

// Class-table operations of the object node that other code calls (entry k at byte 8 k).
namespace object_node_slot {
inline constexpr ClassSlot<88, void()> kRemoved{};  // 11: taken out of the game with its instance
inline constexpr ClassSlot<120, s32()>
    kMotionActive{};  // 15: non-zero while motion or physics runs
inline constexpr ClassSlot<208, void(f32, Vector4*)>
    kRelease{};  // 26 (speed, direction): released by its holder
// The three steps that put a node back at its placement; the level reset runs them in this order.
// Entry 35 takes a value (the destructor passes the node; the put-back, the level reset and a
// character's quiet mode none, which here is 0).
inline constexpr ClassSlot<280, void(u32)> kPlacementFirst{};  // 35 (value)
inline constexpr ClassSlot<160, void()> kPlacementSecond{};    // 20
inline constexpr ClassSlot<168, void(u32)> kPlacementThird{};  // 21 (1)
inline constexpr ClassSlot<104, void(InstanceContext*)>
    kRestartContext{};  // 13: before a put-back's placement
inline constexpr ClassSlot<352, void()>
    kMotionStopped{};  // 44: reset, shutdown, a queued or stuck motion ended
}  // namespace object_node_slot

inline void ObjectNodeRemoved(GameNode* node) {
  CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kRemoved);
}
// Operation 35 with `value`, except while an instance changes chunk (the guest map's
// ChunkTransferFlag); and operation 11 (the node taken out of the game).
void FUN_0023d668(InstanceNodeType0* node, u32 value);
void FUN_0023d6a0(InstanceNodeType0* node);
inline s32 ObjectNodeMotionActive(GameNode* node) {
  return CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kMotionActive);
}
inline void ObjectNodeRelease(GameNode* node, f32 speed, Vector4* direction) {
  CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kRelease, speed, direction);
}

// Notifies the suitable instances inside a box around the node's instance (its extent grown by
// 0.5) through their notification entry; answers the last notified node's answer, or the number
// found (0) when it notified none. `Cmd166_NotifyInstancesWithin` passes its size (half size of a
// cube about the instance box's centre; 0 or less: the box grown by 0.5).
s32 NotifyInstancesAround(GameNode* node, f32 size);
