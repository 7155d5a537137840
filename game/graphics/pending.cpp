// Stand-ins of the graphics front's services not built yet (game/platform/pending.h).
#include "game/graphics/graphics_item.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(StartShadowPass);
void StartShadowPass(u32) { QR_NOT_BUILT_YET(StartShadowPass); }
