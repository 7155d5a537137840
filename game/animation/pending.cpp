// Stand-ins of the cutscene player's services until they are built (game/platform/pending.h).
#include "game/animation/cutscene_player.h"
#include "game/platform/pending.h"

// No cutscene plays: its stream is never ready.
QR_PENDING_STAND_IN(CutsceneStreamReady);
bool CutsceneStreamReady(u32) {
  QR_NOT_BUILT_YET(CutsceneStreamReady);
  return false;
}

// No cutscene controller yet: nothing is queued, started or stopped.
QR_PENDING_STAND_IN(QueueObjectCutscene);
void QueueObjectCutscene(u32, GameObject*, InstanceContext*, u32) {
  QR_NOT_BUILT_YET(QueueObjectCutscene);
}
QR_PENDING_STAND_IN(QueueCutscene);
bool QueueCutscene(u32, s32, TimeClock*, u32) {
  QR_NOT_BUILT_YET(QueueCutscene);
  return false;
}
QR_PENDING_STAND_IN(UpdateCutsceneController);
void UpdateCutsceneController(u32, TimeClock*) { QR_NOT_BUILT_YET(UpdateCutsceneController); }
QR_PENDING_STAND_IN(StartQueuedCutscene);
void StartQueuedCutscene(u32, TimeClock*) { QR_NOT_BUILT_YET(StartQueuedCutscene); }
QR_PENDING_STAND_IN(StopCutsceneTracks);
void StopCutsceneTracks(u32) { QR_NOT_BUILT_YET(StopCutsceneTracks); }
QR_PENDING_STAND_IN(StopCutscene);
void StopCutscene(u32) { QR_NOT_BUILT_YET(StopCutscene); }

#include "game/animation/video_frame_calls.h"
// Nothing plays yet: nothing to reset.
QR_PENDING_STAND_IN(FUN_0029e5a0);
void FUN_0029e5a0(u32) { QR_NOT_BUILT_YET(FUN_0029e5a0); }
// Nothing plays yet: nothing to pause, resume or step.
QR_PENDING_STAND_IN(FUN_0029eed8);
void FUN_0029eed8(u32) { QR_NOT_BUILT_YET(FUN_0029eed8); }
QR_PENDING_STAND_IN(FUN_0029eef0);
void FUN_0029eef0(u32) { QR_NOT_BUILT_YET(FUN_0029eef0); }
QR_PENDING_STAND_IN(FUN_0029ec60);
void FUN_0029ec60(u32) { QR_NOT_BUILT_YET(FUN_0029ec60); }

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
