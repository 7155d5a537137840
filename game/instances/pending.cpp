// The instance service that nothing describes (game/platform/pending.h): it keeps its caller's
// neutral answer and prints nothing.
#include "game/platform/pending.h"

#include "game/instances/creation_helper.h"
// Left out, silently: the helpers' class tables have no update operation to run, so nothing is
// run (README, "does not do").
QR_PENDING_STAND_IN(FUN_00140908);
void FUN_00140908(ObjectInstanceContextBase*) {}
