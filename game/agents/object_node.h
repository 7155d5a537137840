// What other subsystems use of an instance's object node (node class 1; the agent node is one):
// its record as they read it and the operations they call through its class table. The
// agents' own code gives the node its behaviour. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/agents/instance_node.h"
#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/instances/game_node.h"

struct Mover;
struct PacketFlightRecord;

inline constexpr u32 kObjectNodeClass = 1;

// Bits of the node's flags word (+136).
inline constexpr u32 kObjectNodeProfiled = 1u << 25;  // the packet's own speed profile drives the interpolation

// An instance's object node (class 1) as its record.
inline InstanceNodeType0* AsObjectNode(GameNode* node) { return reinterpret_cast<InstanceNodeType0*>(node); }
inline Mover* ObjectNodeMover(GameNode* node) { return AsObjectNode(node)->mover; }

// Class-table operations of the object node used by the attachments (byte offsets).
namespace object_node_slot {
inline constexpr u32 kRemoved = 88;        // slot 11 (): taken out of the game with its instance
inline constexpr u32 kMotionActive = 120;  // slot 15 () -> non-zero while motion or physics runs
inline constexpr u32 kRelease = 208;       // slot 26 (speed, Vector4*): released by its holder
// The three steps that put a node back at its placement; the level reset runs them in this order.
inline constexpr u32 kPlacementFirst = 280;   // slot 35 ()
inline constexpr u32 kPlacementSecond = 160;  // slot 20 ()
inline constexpr u32 kPlacementThird = 168;   // slot 21 (1)
inline constexpr u32 kRestartContext = 104;   // slot 13 (context): before a put-back's placement
inline constexpr u32 kMotionStopped = 352;    // slot 44 (): reset, shutdown, a queued or stuck motion ended
}  // namespace object_node_slot

inline void ObjectNodeRemoved(GameNode* node) { CallClassTableAt<void>(node, 20, object_node_slot::kRemoved); }
inline s32 ObjectNodeMotionActive(GameNode* node) {
  return CallClassTableAt<s32>(node, 20, object_node_slot::kMotionActive);
}
inline void ObjectNodeRelease(GameNode* node, f32 speed, Vector4* direction) {
  CallClassTableAt<void>(node, 20, object_node_slot::kRelease, speed, direction);
}

// Notifies the suitable instances inside a box around the node's instance (its extent grown by
// 0.5) through their notification entry; answers the last notified node's answer, or the number
// found (0) when it notified none. `Cmd166_NotifyInstancesWithin` passes its size (half size of a
// cube about the instance box's centre; 0 or less: the box grown by 0.5). Also known as
// `NotifyInstancesAround`.
s32 FUN_0022f018_n32(GameNode* node, f32 size);
