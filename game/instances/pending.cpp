// Stand-ins of the instance services not built yet (game/platform/pending.h): each does its
// caller's safe fallback and says once that it is not built yet.
#include "game/instances/context_lists.h"
#include "game/instances/title_object_nodes.h"
#include "game/platform/pending.h"

// The contexts' link lists are not built: nothing holds a link to release, so nothing is unloaded.
QR_PENDING_STAND_IN(UnloadChunkInstanceContexts);
void UnloadChunkInstanceContexts(u32) { QR_NOT_BUILT_YET(UnloadChunkInstanceContexts); }

// The title's pickup and projectile nodes: none is made, so such instances carry no object node.
QR_PENDING_STAND_IN(NewPickupNode);
GameNode* NewPickupNode(ChunkEntry*) {
  QR_NOT_BUILT_YET(NewPickupNode);
  return nullptr;
}

QR_PENDING_STAND_IN(NewProjectileNode);
GameNode* NewProjectileNode() {
  QR_NOT_BUILT_YET(NewProjectileNode);
  return nullptr;
}
