// Stand-ins of the agents' services until their node code is built (game/platform/pending.h).
#include "game/agents/instance_node.h"
#include "game/platform/pending.h"

// No object node holds a placement yet.
QR_PENDING_STAND_IN(NodeTargetPlacement);
CharacterPlacement* NodeTargetPlacement(GameNode*) {
  QR_NOT_BUILT_YET(NodeTargetPlacement);
  return nullptr;
}

QR_PENDING_STAND_IN(UseOwnPlacement);
void UseOwnPlacement(GameNode*) { QR_NOT_BUILT_YET(UseOwnPlacement); }
