// Stand-ins of the graphics front's deletions (game/platform/pending.h). No graphics record is
// made yet, so every ring stays empty: the steps delete nothing and answer 0.
#include "game/graphics/graphics_deletes.h"
#include "game/graphics/model_animations.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(DeleteOldestGraphics);
namespace {
// One line for every kind's step.
s32 NoGraphicsDeleted() {
  QR_NOT_BUILT_YET(DeleteOldestGraphics);
  return 0;
}
}  // namespace
#define QR_GRAPHICS_STAND_IN(Kind) \
  template <>                      \
  s32 DeleteOldestGraphics<Kind>(DeletionQueue*) { return NoGraphicsDeleted(); }
QR_GRAPHICS_STAND_IN(MaterialResource)
QR_GRAPHICS_STAND_IN(GameTexture)
QR_GRAPHICS_STAND_IN(RigidModelData)
QR_GRAPHICS_STAND_IN(Skin)
QR_GRAPHICS_STAND_IN(BlendSkin)
QR_GRAPHICS_STAND_IN(Sky)
QR_GRAPHICS_STAND_IN(Lod)

QR_PENDING_STAND_IN(DeleteRigidModel);
void Platform::Graphics::DeleteRigidModel(RigidModel*) { QR_NOT_BUILT_YET(DeleteRigidModel); }
QR_PENDING_STAND_IN(DeleteMesh);
void Platform::Graphics::DeleteMesh(RigidModel*) { QR_NOT_BUILT_YET(DeleteMesh); }

// No material animates yet: nothing to restart.
QR_PENDING_STAND_IN(RestartAnimations);
void Platform::Graphics::RestartAnimations(Skin*) { QR_NOT_BUILT_YET(RestartAnimations); }
void Platform::Graphics::RestartAnimations(BlendSkin*) { QR_NOT_BUILT_YET(RestartAnimations); }
void Platform::Graphics::RestartAnimations(RigidModel*) { QR_NOT_BUILT_YET(RestartAnimations); }
