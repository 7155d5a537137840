// Recording fakes of the instance services not built yet.
#include "game/instances/context_lists.h"
#include "game/testkit/qtest.h"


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
