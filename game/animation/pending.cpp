// Stand-ins of the animation code's services until they are built (game/platform/pending.h).
#include "game/animation/cutscene_player.h"
#include "game/platform/pending.h"

#include "game/agents/interpolation.h"
// No skip catch-up of an interpolation yet: the normal step of the frame.
QR_PENDING_STAND_IN(StepSkippedInterpolation);
s32 StepSkippedInterpolation(InstanceNodeType0* node, BehaviourRunner* runner) {
  QR_NOT_BUILT_YET(StepSkippedInterpolation);
  return FUN_00232e30(node, runner);
}

#include "game/animation/ogi_animator.h"
// No skeleton calls listeners back yet: nothing is kept.
QR_PENDING_STAND_IN(FUN_00298bd0);
void FUN_00298bd0(u32, u32, void*) { QR_NOT_BUILT_YET(FUN_00298bd0); }
QR_PENDING_STAND_IN(FUN_00295a50);
void FUN_00295a50(u32, u32, void*) { QR_NOT_BUILT_YET(FUN_00295a50); }
