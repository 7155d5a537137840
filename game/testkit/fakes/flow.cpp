// Recording fakes of the game flow's services.
#include "game/testkit/qtest.h"

#include "game/flow/game_controller.h"

// The camera mode changes, recorded with their arguments (the blend's ticks by value, argument 2).
void ShowCamera(u8* controller, u32 mode, u32 start) { qt::NeighbourCall("ShowCamera", 0, controller, mode, start); }
void BlendToCamera(u8* controller, u32 mode, const s32* ticks, u32 start, u32 kind) {
  qt::NeighbourCall("BlendToCamera", 0, controller, mode, *ticks, start, kind);
}

#include "game/flow/game_context.h"


#include "game/flow/hud_pictures.h"
// The picture slots' load, recorded with the bank.
void FUN_00170d30(RendererRelatedInGameController* hud, u32 bank, u32 now) {
  qt::NeighbourCall("FUN_00170d30", 0, hud, bank, now);
}
