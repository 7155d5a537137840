// Recording fakes of character placement (the instance framework's own, built later): a
// character with a placement store has nowhere to be sent unless the test answers 0.
#include "game/instances/placement_store.h"
#include "game/testkit/qtest.h"

s32 DismissToStore(PlacementStore* store, InstanceContext* context) {
  return static_cast<s32>(qt::NeighbourCall("DismissToStore", 1, store, context));
}
