// Stand-ins of the agents' services until their node code and motion code are built
// (game/platform/pending.h).
#include "game/agents/contact_response.h"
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

// The launch and springy-contact block stays as it was.
QR_PENDING_STAND_IN(SetContactResponseKind);
void SetContactResponseKind(u32*, u32, const u32*) { QR_NOT_BUILT_YET(SetContactResponseKind); }

QR_PENDING_STAND_IN(SetContactResponseSelector);
void SetContactResponseSelector(u32*, u32) { QR_NOT_BUILT_YET(SetContactResponseSelector); }
