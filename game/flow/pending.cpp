// Stand-ins of the game flow's services until game flow is built (game/platform/pending.h).
#include "game/platform/pending.h"

#include "game/flow/game_controller.h"
// No camera modes yet: the view stays where it is.
QR_PENDING_STAND_IN(ShowCamera);
void ShowCamera(u8*, u32, u32) { QR_NOT_BUILT_YET(ShowCamera); }
QR_PENDING_STAND_IN(BlendToCamera);
void BlendToCamera(u8*, u32, const s32*, u32, u32) { QR_NOT_BUILT_YET(BlendToCamera); }

#include "game/flow/hud_pictures.h"
// No HUD picture loading yet: the slots keep what they hold.
QR_PENDING_STAND_IN(FUN_00170d30);
void FUN_00170d30(RendererRelatedInGameController*, u32, u32) { QR_NOT_BUILT_YET(FUN_00170d30); }
