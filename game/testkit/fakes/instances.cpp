// Recording fakes of the instance services not built yet.
#include "game/instances/context_lists.h"
#include "game/testkit/qtest.h"


#include "game/guest_map.h"
#include "game/instances/agent_status.h"
// The invincibility start as the instances describe it: bit 10 of the status flags (word +16 of
// the status record at agent +16) set with bits 4-7 of agent +112 = 1 and the duration in ticks
// at agent +120, unless already set; recorded with its arguments.
void FUN_0013f9a0(u32 agent, u32 kind) {
  qt::NeighbourCall("FUN_0013f9a0", 0, agent, kind);
  u32* flags = GuestPointer<u32>(*GuestPointer<u32>(agent + 16) + 16);
  if ((*flags & 0x400u) != 0) return;
  *flags |= 0x400u;
  u32* word = GuestPointer<u32>(agent + 112);
  *word = (*word & ~0xF0u) | 0x10u;
  if (kind <= 1) *GuestPointer<u32>(agent + 120) = (kind == 1 ? 8u : 2u) * 9000u;
}

#include "game/instances/global_instances.h"
void FUN_00199720() { qt::NeighbourCall("FUN_00199720", 0); }

#include "game/instances/creation_helper.h"
#include "game/instances/instance_placement.h"
// The title object's finishing and the creation helper's update, recorded with their arguments.
void FUN_0013d5f8(ObjectInstanceContextBase* object, u32 argument) {
  qt::NeighbourCall("FUN_0013d5f8", 0, object, argument);
}
void FUN_00140908(ObjectInstanceContextBase* character) { qt::NeighbourCall("FUN_00140908", 0, character); }
// The landing check recorded with its arguments.
void FUN_001409e0(ObjectInstanceContextBase* context, TimeClock* clock) {
  qt::NeighbourCall("FUN_001409e0", 0, context, clock);
}
#include "game/instances/agent_node_queries.h"
// The linked-node point recorded with its arguments; answers the address a test queued (none: 0).
Vector4* FUN_00172358(GameNode* node, ObjectPlace* place) {
  return GuestPointer<Vector4>(static_cast<u32>(qt::NeighbourCall("FUN_00172358", 0, node, place)));
}
