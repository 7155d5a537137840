// The kit's agent as the notification of the instances around a node finds it (header only, so
// that only the areas that use it link the world's placement grid). Game fiber only.
#pragma once

#include "game/guest_map.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/world/world_kit.h"

namespace qt {

// A kit agent's instance at `at` in the chunk's placement grid: a box of half size 0.1 about `at`,
// the instance flags the notification asks for (0x10 and 0x8000) and, beside its class-1 node,
// class bit 13 of the game's notification mask (0x5A010, set here as the game's start-up sets it).
// Notified, the agent records "AgentNotifyDamage" (slot 27) with the notifying instance as its
// value.
inline InstanceContext* NewNotifiedAgent(ChunkData* chunk, const Vector4& at) {
  InstanceContext* c = NewAgentContext(chunk, NewTestAgent());
  c->place->MoveTo(&at);
  c->flags |= 0x8010u;
  c->nodes.classes |= 1u << 13;
  GiveBoxHull(c, Vector4{-0.1f, -0.1f, -0.1f, 1.0f}, Vector4{0.1f, 0.1f, 0.1f, 1.0f});
  SortIntoChunk(chunk, c);
  qr::guest::VisibilityKindMask() = 0x5A010u;
  return c;
}

}  // namespace qt
