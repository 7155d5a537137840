// Stand-ins of the rides' code until it is built (game/platform/pending.h).
#include "game/platform/pending.h"
#include "game/vehicles/vehicle_hulls.h"

// No ride hull builder yet: the block keeps the empty hull its constructor made.
QR_PENDING_STAND_IN(FUN_0015cd88);
void FUN_0015cd88(BarrelBlock*, u32) { QR_NOT_BUILT_YET(FUN_0015cd88); }
