// Stand-ins of the camera code until it is built (game/platform/pending.h): no camera view node is
// made, so camera-view instances carry none.
#include "game/camera/camera_nodes.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(InitCameraViewNode);
CameraViewNode* InitCameraViewNode(void*) {
  QR_NOT_BUILT_YET(InitCameraViewNode);
  return nullptr;
}

#include "game/camera/controls_handoff.h"
// No controls hand-over yet: the controls node keeps its table.
QR_PENDING_STAND_IN(ReplaceControlsHandler);
void ReplaceControlsHandler(GameNode*, u32) { QR_NOT_BUILT_YET(ReplaceControlsHandler); }
