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
