// Stand-ins of the game flow's services until game flow is built (game/platform/pending.h).
#include "game/platform/pending.h"

#include "game/flow/game_controller.h"

// No boss mode, minigame or HUD icons are kept yet: nothing changes and every call answers 0.
QR_PENDING_STAND_IN(EnableBossMode);
u32 EnableBossMode(u8*, s32, const u16*, f32) {
  QR_NOT_BUILT_YET(EnableBossMode);
  return 0;
}
QR_PENDING_STAND_IN(ExitBossMode);
u32 ExitBossMode(u8*) {
  QR_NOT_BUILT_YET(ExitBossMode);
  return 0;
}
QR_PENDING_STAND_IN(StartThumpgrub);
u32 StartThumpgrub(u8*, s32, s32, const u16*) {
  QR_NOT_BUILT_YET(StartThumpgrub);
  return 0;
}
QR_PENDING_STAND_IN(EndThumpgrub);
u32 EndThumpgrub(u8*) {
  QR_NOT_BUILT_YET(EndThumpgrub);
  return 0;
}
QR_PENDING_STAND_IN(SetHudIcon);
void SetHudIcon(RendererRelatedInGameController*, u32, const u16*) { QR_NOT_BUILT_YET(SetHudIcon); }
// No checkpoints, restarts or game over yet: nothing is filled, requested or saved.
QR_PENDING_STAND_IN(Autosave);
void Autosave(u8*, u32) { QR_NOT_BUILT_YET(Autosave); }
QR_PENDING_STAND_IN(RestartFromCheckpoint);
u32 RestartFromCheckpoint(u8*) {
  QR_NOT_BUILT_YET(RestartFromCheckpoint);
  return 0;
}
QR_PENDING_STAND_IN(ForceGameOver);
u32 ForceGameOver(u8*) {
  QR_NOT_BUILT_YET(ForceGameOver);
  return 0;
}
// No taking of control or unlinking yet: the characters stay as they are.
QR_PENDING_STAND_IN(DisablePlayerControl);
void DisablePlayerControl(u8*, u32) { QR_NOT_BUILT_YET(DisablePlayerControl); }
QR_PENDING_STAND_IN(UnlinkCharacter);
void UnlinkCharacter(u8*, InstanceContext*) { QR_NOT_BUILT_YET(UnlinkCharacter); }

// The presentation states: nothing is shown and no state is requested yet.
QR_PENDING_STAND_IN(ShowBottomText);
u32 ShowBottomText(u8*, s32) {
  QR_NOT_BUILT_YET(ShowBottomText);
  return 0;
}
QR_PENDING_STAND_IN(HideBottomText);
u32 HideBottomText(u8*, s32) {
  QR_NOT_BUILT_YET(HideBottomText);
  return 0;
}
QR_PENDING_STAND_IN(StartCutscene);
u32 StartCutscene(u8*, s32) {
  QR_NOT_BUILT_YET(StartCutscene);
  return 0;
}
QR_PENDING_STAND_IN(EndCutscene);
u32 EndCutscene(u8*, s32) {
  QR_NOT_BUILT_YET(EndCutscene);
  return 0;
}
QR_PENDING_STAND_IN(RequestMovie);
u32 RequestMovie(u8*, s32, s32) {
  QR_NOT_BUILT_YET(RequestMovie);
  return 0;
}
QR_PENDING_STAND_IN(PlayCredits);
u32 PlayCredits(u8*) {
  QR_NOT_BUILT_YET(PlayCredits);
  return 0;
}
// No saving status or gallery yet: the menus' requests change nothing.
QR_PENDING_STAND_IN(LoadForNewGame);
u32 LoadForNewGame(u8*) {
  QR_NOT_BUILT_YET(LoadForNewGame);
  return 0;
}
QR_PENDING_STAND_IN(LoadSavedGame);
u32 LoadSavedGame(u8*) {
  QR_NOT_BUILT_YET(LoadSavedGame);
  return 0;
}
QR_PENDING_STAND_IN(SaveFromPause);
u32 SaveFromPause(u8*) {
  QR_NOT_BUILT_YET(SaveFromPause);
  return 0;
}
QR_PENDING_STAND_IN(StopSaving);
u32 StopSaving(u8*) {
  QR_NOT_BUILT_YET(StopSaving);
  return 0;
}
QR_PENDING_STAND_IN(QuitToTitle);
u32 QuitToTitle(u8*) {
  QR_NOT_BUILT_YET(QuitToTitle);
  return 0;
}
QR_PENDING_STAND_IN(RequestGallery);
u32 RequestGallery(u8*, s32, const GameString*, u32, u32) {
  QR_NOT_BUILT_YET(RequestGallery);
  return 0;
}

// No camera modes yet: the view stays where it is.
QR_PENDING_STAND_IN(ShowCamera);
void ShowCamera(u8*, u32, u32) { QR_NOT_BUILT_YET(ShowCamera); }
QR_PENDING_STAND_IN(BlendToCamera);
void BlendToCamera(u8*, u32, const s32*, u32, u32) { QR_NOT_BUILT_YET(BlendToCamera); }

#include "game/flow/game_context.h"
// No game context yet: nothing follows a language change.
QR_PENDING_STAND_IN(FUN_001004c8);
void FUN_001004c8(u32, u32) { QR_NOT_BUILT_YET(FUN_001004c8); }

#include "game/flow/progress_snapshot.h"
// No save snapshot yet: the save controller keeps what it holds.
QR_PENDING_STAND_IN(FUN_001684f0);
void FUN_001684f0(SaveController*, GameProgress*, ChunkTable*, Checkpoint*) { QR_NOT_BUILT_YET(FUN_001684f0); }

#include "game/flow/hud_reset.h"
// No HUD pictures yet: nothing to put back.
QR_PENDING_STAND_IN(FUN_00179f80);
void FUN_00179f80(RendererRelatedInGameController*) { QR_NOT_BUILT_YET(FUN_00179f80); }

#include "game/flow/hud_pictures.h"
// No HUD picture loading yet: the slots keep what they hold.
QR_PENDING_STAND_IN(FUN_00170bd8);
void FUN_00170bd8(RendererRelatedInGameController*, u32) { QR_NOT_BUILT_YET(FUN_00170bd8); }
QR_PENDING_STAND_IN(FUN_00170d30);
void FUN_00170d30(RendererRelatedInGameController*, u32, u32) { QR_NOT_BUILT_YET(FUN_00170d30); }
