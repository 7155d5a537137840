// Stand-ins of the camera code's services until it is built (game/platform/pending.h): each does its
// caller's safe fallback and says once that it is not built yet.
#include "game/camera/main_camera.h"
#include "game/libc/string.h"
#include "game/platform/pending.h"

// An empty description: nothing is read.
QR_PENDING_STAND_IN(ReadMainCamera);
void ReadMainCamera(void* block, Stream*) {
  QR_NOT_BUILT_YET(ReadMainCamera);
  memset(block, 0, 144);
}
