// The HUD modes the title's commands ask the flow for: the bottom text, the boss fight and the
// Thumpgrub mini-game.
#include "game/core/game_string.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/hud/hud_notices.h"
#include "game/platform/ports.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

constexpr u32 kBottomTextLayout = 2;
constexpr u32 kMiniGameLayout = 33;
constexpr u32 kBossLayout = 34;
constexpr u32 kSpecialMode = 0xFu;
constexpr u32 kBoss = 1, kMiniGame = 2;

bool Playing(u8* controller) { return GameFlowState(controller) == gs::kPlaying; }
u32& Flags(u8* controller) { return ControllerField<u32>(controller, gc::kFlags); }

void SetSpecialMode(GameProgress* p, u32 mode) { p->state = (p->state & ~kSpecialMode) | mode; }

// Only while `mode` runs: it ends and its layout hides over 0.25 s.
u32 EndSpecialMode(u8* controller, u32 mode, u32 layout) {
  GameProgress* p = ControllerProgress(controller);
  if ((p->state & kSpecialMode) != mode) return 0;
  SetSpecialMode(p, 0);
  HideLayout(controller, layout, 0.25f);
  return 1;
}

}  // namespace

u32 ShowBottomText(u8* controller, s32 ticks) {
  if (!Playing(controller)) return 0;
  Flags(controller) |= 1u;
  CreateStringFromChar(&ControllerField<GameString>(controller, gc::kBottomText), "");
  FUN_0025a418(ControllerHud(controller), kAllGroups, static_cast<u32>(ticks), 0);
  FUN_0025a378(ControllerHud(controller), HudLayout(controller, kBottomTextLayout), static_cast<u32>(ticks), 0);
  return 1;
}

u32 HideBottomText(u8* controller, s32 ticks) {
  if ((Flags(controller) & 1u) == 0) return 0;
  ControllerField<s32>(controller, gc::kPlayingHudDelay) = ticks;
  Flags(controller) &= ~1u;
  FUN_0025a418(ControllerHud(controller), HudLayout(controller, kBottomTextLayout), static_cast<u32>(ticks), 0);
  return 1;
}

u32 EnableBossMode(u8* controller, s32 maximum, const u16* id, f32 value) {
  GameProgress* p = ControllerProgress(controller);
  p->boss_value = value;
  SetSpecialMode(p, kBoss);
  const u32 m = static_cast<u32>(maximum) & 7u;
  p->counters = (p->counters & ~(0x3Fu << 14)) | (m << 14) | (m << 17);
  SetHudIcon(ControllerHud(controller), 0, id);
  if (Playing(controller)) ShowLayout(controller, kBossLayout, 0.25f);
  return 1;
}

u32 ExitBossMode(u8* controller) { return EndSpecialMode(controller, kBoss, kBossLayout); }

u32 StartThumpgrub(u8* controller, s32 ticks, s32 target, const u16* id) {
  GameProgress* p = ControllerProgress(controller);
  p->mini_game_time_left = ticks;
  p->mini_game_time = ticks;
  SetSpecialMode(p, kMiniGame);
  const u32 t = static_cast<u32>(target) & 63u;
  p->counters = (p->counters & 0xFFFFFu) | (t << 20) | (t << 26);
  SetHudIcon(ControllerHud(controller), 1, id);
  if (Playing(controller)) ShowLayout(controller, kMiniGameLayout, 0.25f);
  return 1;
}

u32 EndThumpgrub(u8* controller) { return EndSpecialMode(controller, kMiniGame, kMiniGameLayout); }

QR_RETAIL_PORT(0x00176DB0, ShowBottomText);
QR_RETAIL_PORT(0x0017BBE0, HideBottomText);
QR_RETAIL_PORT(0x00176E60, EnableBossMode);
QR_RETAIL_PORT(0x0017BC38, ExitBossMode);
QR_RETAIL_PORT(0x00176F50, StartThumpgrub);
QR_RETAIL_PORT(0x0017BCB8, EndThumpgrub);
