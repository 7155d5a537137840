// Stand-ins of the camera and path code until it is built (game/platform/pending.h): a path is a
// single point where the agent stands, with no direction; no camera node is made, so camera and
// camera-view instances carry none, and a camera description is left empty.
#include "game/camera/camera_nodes.h"
#include "game/camera/main_camera.h"
#include "game/camera/paths.h"
#include "game/libc/string.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(NearestPointOnPath);
f32 NearestPointOnPath(CameraPath*, const Vector4* position, Vector4* out) {
  QR_NOT_BUILT_YET(NearestPointOnPath);
  *out = *position;
  return 0.0f;
}

QR_PENDING_STAND_IN(PathDirectionAt);
void PathDirectionAt(CameraPath*, Vector4* out, f32) {
  QR_NOT_BUILT_YET(PathDirectionAt);
  *out = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}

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
