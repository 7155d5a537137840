// Stand-ins of the camera code until it is built (game/platform/pending.h): no camera node is made,
// so camera and camera-view instances carry none, and a camera description is left empty.
#include "game/camera/camera_nodes.h"
#include "game/camera/main_camera.h"
#include "game/libc/string.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(InitCameraNode);
GameNode* InitCameraNode(void*, ChunkData*, const LayoutTrigger*) {
  QR_NOT_BUILT_YET(InitCameraNode);
  return nullptr;
}

QR_PENDING_STAND_IN(InitCameraViewNode);
CameraViewNode* InitCameraViewNode(void*) {
  QR_NOT_BUILT_YET(InitCameraViewNode);
  return nullptr;
}

// An empty description: nothing is read.
QR_PENDING_STAND_IN(ReadMainCamera);
void ReadMainCamera(void* block, Stream*) {
  QR_NOT_BUILT_YET(ReadMainCamera);
  memset(block, 0, kCameraDescriptionBytes);
}

#include "game/camera/camera_shake.h"
// No camera shakes and no pad rumbles yet.
QR_PENDING_STAND_IN(ShakeFromPoint);
void ShakeFromPoint(u32, const Vector4*, f32, f32) { QR_NOT_BUILT_YET(ShakeFromPoint); }
QR_PENDING_STAND_IN(ShakeFromPointDirected);
void ShakeFromPointDirected(u32, const Vector4*, f32, f32, f32, f32) {
  QR_NOT_BUILT_YET(ShakeFromPointDirected);
}
QR_PENDING_STAND_IN(RumblePads);
void RumblePads(f32) { QR_NOT_BUILT_YET(RumblePads); }

#include "game/camera/controls_handoff.h"
// No controls hand-over yet: the controls node keeps its table.
QR_PENDING_STAND_IN(ReplaceControlsHandler);
void ReplaceControlsHandler(GameNode*, u32) { QR_NOT_BUILT_YET(ReplaceControlsHandler); }
