// The saving status: a small machine that follows the memory-card dialogues the flow starts and
// reacts when they end (the saving layouts, the pause during the first autosave, the requests that
// start a game), and the requests that start its dialogues.
#include "game/core/game_string.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/flow/game_progress.h"
#include "game/flow/save_dialogue.h"
#include "game/flow/save_files.h"
#include "game/flow/save_manager.h"
#include "game/flow/save_record.h"
#include "game/hud/hud_record.h"
#include "game/platform/ports.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;
namespace sw = save_code_word;

// The top byte of the 64-bit state word belongs to saving: bits 56-59 are the notices and bits
// 60-63 the saving state.
constexpr u32 kNoticeShift = 56;
constexpr u32 kSavingShift = 60;
constexpr u32 kNoticeCheckEnded = 0, kNoticeLoaded = 1, kNoticeAutosaved = 2;  // bits 56 + n
constexpr u32 kAutosaveNoticeLayout = 3;
constexpr u32 kMainMenuLayout = 11;
constexpr u32 kPauseLayout = 12;
constexpr u32 kSavingLayout = 31;
constexpr u32 kAllButFirstGroupsLayout = 43;
// Entry kind that RequestSavedLevel stores before it asks for the level.
constexpr u32 kEnterFromSave = 2;

u32 SavingState(u8* controller) { return StateField(controller, kSavingShift, 0xFu); }
void SetSavingState(u8* controller, u32 state) {
  SetStateField(controller, kSavingShift, 0xFu, state);
}
// Adds one notice and keeps those already raised, whereas SetStateField on the notice field
// replaces all four. The 64-bit constant is needed because the shift is at least 56.
void RaiseNotice(u8* controller, u32 n) { StateWord(controller) |= 1ull << (kNoticeShift + n); }
s32& WaitStart(u8* controller) { return ControllerField<s32>(controller, gc::kSavingTime); }
u32& AutosaveCount(u8* controller) { return ControllerHud(controller)->autosave_count; }

// A dialogue is running for as long as the type field of the save code is not zero.
bool Busy(const SaveManager* m) { return (m->code.word & sw::kType) != 0; }
bool EndResult(const SaveManager* m) { return (m->code.second & sw::kSecondEnded) != 0; }
bool Seen(const SaveManager* m) { return (m->code.word & sw::kCompletionSeen) != 0; }
// Clears the seen bit; whether it was set.
bool ClearSeen(SaveManager* m) {
  const bool was = Seen(m);
  m->code.word &= ~sw::kCompletionSeen;
  return was;
}


// The wait before the check is repeated.
void WaitAgain(u8* controller, const TimeClock* clock) {
  SetSavingState(controller, saving_state::kWaiting);
  WaitStart(controller) = clock->time;
}

// A load or pause-save dialogue that ended without its end result.
void LeftWithout(u8* controller, SaveManager* m) {
  // The notice depends on the seen bit, so the bit is tested before it is cleared.
  if (Seen(m)) {
    RaiseNotice(controller, kNoticeCheckEnded);
    ClearSeen(m);
  }
  SetSavingState(controller, saving_state::kIdle);
}

// The menu comes up again after a dialogue of the menus.
void BackToMenu(u8* controller, u32 layout) {
  HideLayout(controller, kAllButFirstGroupsLayout, 0.25f);
  ShowLayout(controller, layout, 0.25f);
}

// The request of the menus: the saving state with no notices, then the dialogue after 2 s.
u32 StartMenuDialogue(u8* controller, u32 state, u32 dialogue) {
  // Writes the top byte of the little-endian state word in one store. The state lands in bits
  // 60-63 and the notices in bits 56-59 become 0; state 3, for example, writes 0x30. This happens
  // even without a save manager, and the result is 1 either way.
  ControllerField<u8>(controller, gc::kStateWord + 7) = static_cast<u8>(state << 4);
  if (SaveManager* m = TheSaveManager()) SaveManagerRequest(&m->code, dialogue, FlowTicks(2.0f));
  return 1;
}

}  // namespace

// One step of the saving machine. It returns 1 when a check ends without its end result, when an
// autosave ends without it, or for a state with no case here. While waiting, idle or busy, and
// after the menu dialogues, it returns 0.
u32 GameController_UpdateSaving(u8* controller, const TimeClock* clock) {
  SaveManager* m = TheSaveManager();
  if (m == nullptr) return 0;
  const u32 state = SavingState(controller);
  if (state == saving_state::kWaiting) {
    // Zero means that the wait has not been timed yet. RequestNewGame and RequestSavedLevel leave
    // it at 0, so the quarter second is counted from the first update after them.
    if (WaitStart(controller) == 0) {
      WaitStart(controller) = clock->time;
      return 0;
    }
    if (clock->time - WaitStart(controller) < FlowTicks(0.25f)) return 0;
    SaveManagerRequest(&m->code, save_dialogue::kQuietCheck, 0);
    SetSavingState(controller, saving_state::kChecking);
    return 0;
  }
  // The waiting state is dealt with above because it has no dialogue of its own. All the states
  // below wait here until theirs has ended.
  if (Busy(m) || state == saving_state::kIdle) return 0;
  switch (state) {
    case saving_state::kChecking:
      // The end result leads back to the wait, so the quiet check repeats until it ends without
      // that result. Only then is the notice raised and the machine idle.
      if (EndResult(m)) {
        WaitAgain(controller, clock);
        return 0;
      }
      RaiseNotice(controller, kNoticeCheckEnded);
      SetSavingState(controller, saving_state::kIdle);
      ClearSeen(m);
      return 1;
    case saving_state::kAutosaving:
      HideLayout(controller, kSavingLayout, 0.25f);
      // Undoes what GameController_Autosave did for the first save: the notice layout goes and the
      // stopped game resumes. Both places must test for the same count, or the game would stay
      // paused.
      if (AutosaveCount(controller) == 1) {
        HideLayout(controller, kAutosaveNoticeLayout, 0.25f);
        StartChunkClocksAndResume();
      }
      if (EndResult(m)) {
        WaitAgain(controller, clock);
        return 0;
      }
      RaiseNotice(controller, kNoticeAutosaved);
      SetSavingState(controller, saving_state::kIdle);
      ClearSeen(m);
      return 1;
    case saving_state::kLoadingSaved:
      if (EndResult(m)) {
        RaiseNotice(controller, kNoticeLoaded);
        // The saving state is not set here because RequestSavedLevel chooses it from the save
        // code.
        GameController_RequestSavedLevel(controller, true);
        return 0;
      }
      // A load that did not go through returns to the menu it was started from, the main menu or
      // the pause menu.
      LeftWithout(controller, m);
      BackToMenu(controller,
                 GameFlowState(controller) == gs::kMainMenu ? kMainMenuLayout : kPauseLayout);
      return 0;
    case saving_state::kLoadingForNewGame:
      if (EndResult(m)) {
        GameController_RequestNewGame(controller, true);
        return 0;
      }
      BackToMenu(controller, kMainMenuLayout);
      SetSavingState(controller, saving_state::kIdle);
      ClearSeen(m);
      return 0;
    case saving_state::kSavingFromPause:
      // Both outcomes bring the pause menu back; only the end result raises the loaded notice and
      // calls StartSaveDue.
      if (EndResult(m)) {
        RaiseNotice(controller, kNoticeLoaded);
        StartSaveDue(controller);
      } else {
        LeftWithout(controller, m);
      }
      BackToMenu(controller, kPauseLayout);
      return 0;
    default:
      return 1;  // states 7 and above
  }
}

void GameController_Autosave(u8* controller, u32 record) {
  // The progress is taken into the description on each call, even if no dialogue follows.
  SaveController::Take(ControllerDescription(controller), ControllerProgress(controller),
                       ControllerChunks(controller), GuestPointer<Checkpoint>(record));
  SaveManager* m = TheSaveManager();
  // Without the seen bit nothing is written to the card and no layout appears. The bit is set when
  // a game starts from a completed dialogue, and the routines that end or abandon saving clear it.
  if (m == nullptr || !Seen(m)) return;
  SetSavingState(controller, saving_state::kAutosaving);
  const u32 count = ++AutosaveCount(controller);
  ShowLayout(controller, kSavingLayout, 0.25f);
  SaveManagerRequest(&m->code, save_dialogue::kAutosave, FlowTicks(2.0f));
  // Only the first autosave since the count was zeroed explains itself with a notice and stops the
  // game; later ones show just the saving layout.
  if (count == 1) {
    ShowLayout(controller, kAutosaveNoticeLayout, 0.25f);
    StopChunkClocksAndPause();
  }
}

u32 GameController_LoadForNewGame(u8* controller) {
  return StartMenuDialogue(controller, saving_state::kLoadingForNewGame, save_dialogue::kNewGame);
}
u32 GameController_LoadSavedGame(u8* controller) {
  return StartMenuDialogue(controller, saving_state::kLoadingSaved, save_dialogue::kLoad);
}
u32 GameController_SaveFromPause(u8* controller) {
  // The next autosave counts as the first again, so it shows the notice and pauses the game.
  AutosaveCount(controller) = 0;
  return StartMenuDialogue(controller, saving_state::kSavingFromPause,
                           save_dialogue::kSaveFromPause);
}

// An idle machine returns 0 and nothing changes. Otherwise the notices are replaced by the
// check-ended one alone and the flow is sent to its waiting state. The result then tells whether
// the seen bit was set.
u32 GameController_StopSaving(u8* controller) {
  if (SavingState(controller) == saving_state::kIdle) return 0;
  SetSavingState(controller, saving_state::kIdle);
  SetStateField(controller, kNoticeShift, 0xFu, 1u << kNoticeCheckEnded);
  RequestFlowState(controller, gs::kWaiting);
  SaveManager* m = TheSaveManager();
  return m != nullptr && ClearSeen(m) ? 1 : 0;
}

// Refuses only if the new game state is already current. With `from_card`, a missing or busy save
// manager leaves the saving state as it was; the request is still made.
bool GameController_RequestNewGame(u8* controller, bool from_card) {
  if (GameFlowState(controller) == gs::kNewGame) return false;
  SetStateField(controller, kNoticeShift, 0xFu, 1u << kNoticeCheckEnded);
  SaveManager* m = TheSaveManager();
  if (!from_card) {
    SetSavingState(controller, saving_state::kIdle);
    if (m != nullptr) ClearSeen(m);
  } else if (m != nullptr && !Busy(m)) {
    SetSavingState(controller, saving_state::kIdle);
    // A completed dialogue turns saving on for the new game: the seen bit is set, the autosave
    // count starts at 0 and the wait is untimed. The notices become the loaded one alone,
    // replacing the value written above.
    if ((m->code.word & sw::kCompleted) != 0) {
      SetSavingState(controller, saving_state::kWaiting);
      m->code.word |= sw::kCompletionSeen;
      AutosaveCount(controller) = 0;
      WaitStart(controller) = 0;
      SetStateField(controller, kNoticeShift, 0xFu, 1u << kNoticeLoaded);
    } else {
      ClearSeen(m);
    }
  }
  RequestFlowState(controller, gs::kNewGame);
  return true;
}

bool GameController_RequestSavedLevel(u8* controller, bool from_card) {
  if (GameFlowState(controller) == gs::kLoadingLevel) return false;
  SaveManager* m = TheSaveManager();
  if (from_card) {
    // The loaded description names the chunk to start in, so it has to reach the progress before
    // the level is requested.
    CopyToString(&ControllerProgress(controller)->start_chunk,
                 TextOf(&ControllerDescription(controller)->chunk_name));
    if (m != nullptr && !Busy(m)) {
      if ((m->code.word & sw::kCompleted) != 0) {
        SetSavingState(controller, saving_state::kWaiting);
        m->code.word |= sw::kCompletionSeen;
        WaitStart(controller) = 0;
      } else {
        SetSavingState(controller, saving_state::kIdle);
        ClearSeen(m);
      }
    }
  } else {
    // Without a card the progress is reset first, and the description is then taken from the
    // checkpoint that the reset returns. The other order would record the progress from before the
    // reset.
    Checkpoint* cp =
        GameProgress::Reset(ControllerProgress(controller), 0, ControllerChunks(controller));
    SaveController::Take(ControllerDescription(controller), ControllerProgress(controller),
                         ControllerChunks(controller), cp);
    SetSavingState(controller, saving_state::kIdle);
    if (m != nullptr) ClearSeen(m);
  }
  // Both branches enter the level with the same entry kind, set ahead of the request.
  SetStateField(controller, state_word::kEntryKindShift, 0xFu, kEnterFromSave);
  RequestFlowState(controller, gs::kLoadingLevel);
  return true;
}

// Goes idle even without a save manager. Returns true only if the seen bit was set, so a second
// call in a row returns false.
bool GameController_FinishSaving(u8* controller) {
  SetSavingState(controller, saving_state::kIdle);
  SaveManager* m = TheSaveManager();
  if (m == nullptr || (m->code.word & save_code_word::kCompletionSeen) == 0) return false;
  m->code.word &= ~save_code_word::kCompletionSeen;
  return true;
}

QR_RETAIL_PORT(0x001731C0, GameController_UpdateSaving);
QR_RETAIL_PORT(0x00177048, GameController_Autosave);
QR_RETAIL_PORT(0x0017C018, GameController_LoadForNewGame);
QR_RETAIL_PORT(0x0017BF38, GameController_LoadSavedGame);
QR_RETAIL_PORT(0x0017C0F8, GameController_SaveFromPause);
QR_RETAIL_PORT(0x0017BE18, GameController_StopSaving);
QR_RETAIL_PORT(0x00175E50, GameController_RequestNewGame);
QR_RETAIL_PORT(0x001760E0, GameController_RequestSavedLevel);
QR_RETAIL_PORT(0x0017B640, GameController_FinishSaving);
