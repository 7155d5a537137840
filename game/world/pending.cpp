// Stand-ins of the world's services until the world is built (game/platform/pending.h): each does
// its caller's safe fallback and says once that it is not built yet.
#include "game/platform/pending.h"
#include "game/world/collision_information.h"

QR_PENDING_STAND_IN(SetHullSurface);
void SetHullSurface(CollisionInformation*, u32, u32) { QR_NOT_BUILT_YET(SetHullSurface); }
