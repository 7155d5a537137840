// The agent's mover (node +296, 96 bytes, made by the agents' motion code): what other subsystems
// read of it. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/instances/object_node.h"

inline constexpr u32 kMoverVelocity = 32;  // Vector4

// Copies the velocity of the agent's mover; the node must have one.
inline void GetMoverVelocity(GameNode* node, Vector4* out) {
  *out = *GuestPointer<Vector4>(GuestAddress(ObjectNodeMover(node)) + kMoverVelocity);
}
