// Stand-ins of the instance services not built yet (game/platform/pending.h): each does its
// caller's safe fallback and says once that it is not built yet.
#include "game/platform/pending.h"


#include "game/instances/creation_helper.h"
// No creation-helper updates yet: nothing is run.
QR_PENDING_STAND_IN(FUN_00140908);
void FUN_00140908(ObjectInstanceContextBase*) { QR_NOT_BUILT_YET(FUN_00140908); }
