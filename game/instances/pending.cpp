// Stand-ins of the instance services not built yet (game/platform/pending.h): each does its
// caller's safe fallback and says once that it is not built yet.
#include "game/platform/pending.h"

#include "game/instances/instance_placement.h"
// No title-object finishing yet: the object keeps its flags, place and shadows.
QR_PENDING_STAND_IN(FUN_0013d5f8);
void FUN_0013d5f8(ObjectInstanceContextBase*, u32) { QR_NOT_BUILT_YET(FUN_0013d5f8); }

#include "game/instances/creation_helper.h"
// Left out, silently: the helpers' class tables have no update operation to run, so nothing is
// run (README, "does not do").
QR_PENDING_STAND_IN(FUN_00140908);
void FUN_00140908(ObjectInstanceContextBase*) {}
#include "game/instances/agent_node_queries.h"
// No linked-node scoring yet: no node offers a point, so callers take their own fallback.
QR_PENDING_STAND_IN(FUN_00172358);
Vector4* FUN_00172358(GameNode*, ObjectPlace*) {
  QR_NOT_BUILT_YET(FUN_00172358);
  return nullptr;
}

#include "game/instances/instance_placement.h"
// No landing check yet: no landing or fall is started from the frame.
QR_PENDING_STAND_IN(FUN_001409e0);
void FUN_001409e0(ObjectInstanceContextBase*, TimeClock*) { QR_NOT_BUILT_YET(FUN_001409e0); }
