// Stand-ins of the instance services not built yet (game/platform/pending.h): each does its
// caller's safe fallback and says once that it is not built yet.
#include "game/instances/context_lists.h"
#include "game/platform/pending.h"

// The contexts' link lists are not built: nothing holds a link to release, so nothing is unloaded.
QR_PENDING_STAND_IN(UnloadChunkInstanceContexts);
void UnloadChunkInstanceContexts(u32) { QR_NOT_BUILT_YET(UnloadChunkInstanceContexts); }
