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
