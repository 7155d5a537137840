// Stand-ins of the path queries until the camera and path code is built (game/platform/pending.h):
// a path is a single point where the agent stands, with no direction.
#include "game/camera/paths.h"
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
