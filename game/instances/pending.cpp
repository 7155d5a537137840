// Stand-ins of the title's pickup and projectile nodes until their code is built
// (game/platform/pending.h): no node is made, so such instances carry no object node.
#include "game/instances/title_object_nodes.h"
#include "game/platform/pending.h"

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
