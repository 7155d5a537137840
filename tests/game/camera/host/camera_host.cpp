// Host side of the camera tests: the display standard the lens node's aspect follows.
#include "hle/gfx/frame_front.h"
#include "tests/game/kit/module_test.h"

QR_MODULE_SETUP("CameraLensOnPal") { qr::gfx::Front().pal = true; }
QR_MODULE_SETUP("CameraLensOnNtsc") { qr::gfx::Front().pal = false; }
