// Stand-ins of the camera subsystem's nodes until the camera code is built (game/platform/pending.h):
// no node is made, so camera and camera-view instances carry none.
#include "game/camera/camera_nodes.h"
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
