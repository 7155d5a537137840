// The flow requests that script commands, menus and the flow's own states make: movies, credits,
// game over, restarts and the way back to the pause menu. Each writes the request field; the flow
// step applies it on the next frame and a later request replaces an earlier one.
#include "game/core/game_string.h"
#include "game/core/math/random.h"
#include "game/flow/character_switch.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {
namespace gc = game_controller;
namespace gs = game_state;
// Goes into the entry kind field of the state word, which has four bits.
constexpr u32 kRestartKind = 3;  // the level entry of a restart from the checkpoint
constexpr u32 kGalleryName = 100;  // GameString: the gallery pictures' base name
constexpr u32 kGalleryFields = 0xFFFFFFu << 5;  // flags bits 5-28: first, last and current picture
}  // namespace

// Makes the request from any state and always returns 1.
u32 GameController_QuitToTitle(u8* controller) {
  RequestFlowState(controller, gs::kRestartingTitle);
  return 1;
}

// Accepted only from the pause state; elsewhere it returns 0 and writes nothing. The duration goes
// into the field that RequestMovie also uses, so the later of the two calls decides it.
u32 GameController_RequestGallery(u8* controller, s32 ticks, const GameString* name, u32 first,
                                  u32 last) {
  if (GameFlowState(controller) != gs::kPaused) return 0;
  ControllerField<s32>(controller, gc::kMovieTicks) = ticks;
  u32& flags = ControllerField<u32>(controller, gc::kFlags);
  // The first picture goes into bits 5-12, the last into bits 13-20 and the current one, which
  // starts at the first, into bits 21-28. First 3 and last 10 give 0x60, 0x14000 and 0x600000,
  // together 0x614060. Numbers above 255 lose their upper bits.
  flags = (flags & ~kGalleryFields) | ((first & 0xFFu) << 5) | ((last & 0xFFu) << 13) |
          ((first & 0xFFu) << 21);
  // A null name and a name without text both store an empty string, so TextOf is not called for
  // either.
  CopyToString(&ControllerField<GameString>(controller, kGalleryName),
               name != nullptr && name->text != 0 ? TextOf(name) : "");
  RequestFlowState(controller, gs::kGallery);
  return 1;
}

// Passes `value` on for both characters of the mode word: the main one from bits 8-11, the partner
// from bits 12-15.
void GameController_DisablePlayerControl(u8* controller, u32 value) {
  const u32 mode = ControllerField<u32>(controller, gc::kModeWord);
  GameController_DisableCharacter(controller, (mode >> 8) & 15u, 0, value);
  GameController_DisableCharacter(controller, (mode >> 12) & 15u, 0, value);
}

// The number and the duration are stored along with the request, so a second call before the flow
// step replaces the movie as well.
u32 GameController_RequestMovie(u8* controller, s32 ticks, s32 number) {
  ControllerField<s32>(controller, gc::kMovieNumber) = number;
  ControllerField<s32>(controller, gc::kMovieTicks) = ticks;
  RequestFlowState(controller, gs::kMovie);
  return 1;
}

// Picks a number from `lowest` to `highest`, both included. With 4 and 5, r = 0.5 gives 4 + 0.5 *
// 2 = 5. At r = 1.0 the formula would give 6, one past the range, so that case takes `highest`
// directly.
u32 GameController_RequestRandomMovie(u8* controller, s32 ticks, s32 lowest, s32 highest) {
  const f32 r = GetRandFloat();
  const s32 movie =
      r < 1.0f ? lowest + FloatToInt(r * static_cast<f32>(highest - lowest + 1)) : highest;
  return GameController_RequestMovie(controller, ticks, movie);
}

// Returns 0 if the credits are already the current state, so they are not started over.
u32 GameController_PlayCredits(u8* controller) {
  if (GameFlowState(controller) == gs::kCredits) return 0;
  RequestFlowState(controller, gs::kCredits);
  return 1;
}

u32 GameController_ForceGameOver(u8* controller) {
  if (GameFlowState(controller) == gs::kGameOver) return 0;
  RequestFlowState(controller, gs::kGameOver);
  return 1;
}

// The lives are bits 7-13 of the counters: 0x180 means 3 lives. With none left the restart turns
// into a game over, and the result is then ForceGameOver's. This call only reads the count.
u32 GameController_RestartFromCheckpoint(u8* controller) {
  const u32 lives = (ControllerProgress(controller)->counters >> 7) & 0x7Fu;
  if (lives == 0) return GameController_ForceGameOver(controller);
  return GameController_RequestRestart(controller, kRestartKind) ? 1 : 0;
}

bool GameController_RequestRestart(u8* controller, u32 kind) {
  // A fade already under way refuses the request, so the entry kind it was started with is not
  // overwritten.
  if (GameFlowState(controller) == gs::kFadingOut) return false;
  SetStateField(controller, state_word::kEntryKindShift, 0xFu, kind);
  RequestFlowState(controller, gs::kFadingOut);
  return true;
}

// Refuses when the pause page is already 1. Otherwise the page becomes 0, for which
// PausePageLayout gives no layout, and the pause state is requested.
bool GameController_ReturnToPauseMenu(u8* controller) {
  if (StateField(controller, state_word::kPausePageShift, 0xFu) == 1) return false;
  SetStateField(controller, state_word::kPausePageShift, 0xFu, 0);
  RequestFlowState(controller, gs::kPaused);
  return true;
}

// Only swaps layouts: the page field and the flow state stay as they are, and the layout shown is
// that of the current page.
void GameController_BackToPauseMenu(u8* controller) {
  HideLayout(controller, 43, 0.25f);
  ShowPausePageLayout(controller);
}

u32 CrateGivesSecondContents() { return 0; }

QR_RETAIL_PORT(0x0017B990, GameController_QuitToTitle);
QR_RETAIL_PORT(0x0017BD38, GameController_RequestGallery);
QR_RETAIL_PORT(0x0017C310, GameController_DisablePlayerControl);
QR_RETAIL_PORT(0x0017B9D0, GameController_RequestMovie);
QR_RETAIL_PORT(0x0017BA18, GameController_RequestRandomMovie);
QR_RETAIL_PORT(0x0017B930, GameController_PlayCredits);
QR_RETAIL_PORT(0x00179690, CrateGivesSecondContents);
QR_RETAIL_PORT(0x0017B8D0, GameController_ForceGameOver);
QR_RETAIL_PORT(0x0017B7B8, GameController_RestartFromCheckpoint);
QR_RETAIL_PORT(0x0017B738, GameController_RequestRestart);
QR_RETAIL_PORT(0x0017B860, GameController_ReturnToPauseMenu);
QR_RETAIL_PORT(0x00176270, GameController_BackToPauseMenu);
