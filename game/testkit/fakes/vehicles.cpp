// Recording fakes of the rides' code: the barrel block's hull builder records the block and form
// and leaves the hull as it is.
#include "game/testkit/qtest.h"
#include "game/vehicles/vehicle_hulls.h"

void FUN_0015cd88(BarrelBlock* block, u32 form) { qt::NeighbourCall("FUN_0015cd88", 0, block, form); }
