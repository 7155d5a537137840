// The pause screen's pages: which page the pad steps to, and the page a pause begins on (the
// reasons other code raised, the stream service's and the pad's state).
#include "game/flow/flow_states.h"
#include "game/flow/game_progress.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/widget.h"
#include "game/platform/ports.h"
#include "game/sound/game_pads.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

constexpr u32 kNoticeShift = 56;
constexpr u32 kSavingShift = 60;
constexpr u32 kNoLayoutPage = 8;
constexpr u32 kPauseMenus[] = {6804, 7124};  // the pause menu and the main menu's first page
// Forward compares the furthest area with these bounds, and Back repeats them as literals (5, 12,
// 20). Both must change together, or the two directions would walk different pages.
constexpr u32 kPageThreshold[3] = {6, 13,
                                   20};  // pages 9, 10, 11: the furthest area below it skips on

u32 Page(u8* controller) { return StateField(controller, state_word::kPausePageShift, 0xFu); }

const GamePad* Pad(u8* controller) {
  return GuestPointer<const GamePad>(ControllerField<u32>(controller, gc::kPad));
}
bool Pressed(const GamePad* pad, u32 a, u32 b) {
  return pad != nullptr && (GetButtonState(pad, a, true) != 0 || GetButtonState(pad, b, true) != 0);
}

// Undoes Forward's step. From page 13 it lands on the last page Forward would have shown: with
// `furthest` 8 that is 10, then 9, then 1. Pages outside the ring come back unchanged.
u32 Back(u32 page, u32 furthest) {
  switch (page) {
    case 1: return 13;
    case 9: return 1;
    case 10: case 11: case 12: return page - 1;
    case 13: return furthest <= 5 ? 9 : furthest <= 12 ? 10 : furthest < 20 ? 11 : 12;
    default: return page;
  }
}

// With `furthest` 8, page 9 gives 10 (8 is not below 6) and page 10 gives 13 (8 is below 13), so
// 11 and 12 are passed over.
u32 Forward(u32 page, u32 furthest) {
  switch (page) {
    case 1: return 9;
    case 9: case 10: case 11: return furthest < kPageThreshold[page - 9] ? 13 : page + 1;
    case 12: return 13;
    case 13: return 1;
    default: return page;
  }
}

}  // namespace

u32 GameController_PausePage(u8* controller) {
  const u32 c = Page(controller);
  RendererRelatedInGameController* hud = ControllerHud(controller);
  // While one of these menus is in a state other than new or hidden, the pad is not consulted: a
  // page from 8 up stays and a lower one becomes 1.
  for (u32 offset : kPauseMenus) {
    const u32 state = WidgetEnteredState(HudWidget(hud, offset));
    if (state != widget_state::kNew && state != widget_state::kHidden) return c >= 8 ? c : 1;
  }
  const GamePad* pad = Pad(controller);
  const u32 furthest = (ControllerProgress(controller)->state >> 26) & 0x1Fu;
  if (Pressed(pad, 16, 17)) return Back(c, furthest);
  if (Pressed(pad, 19, 20)) return Forward(c, furthest);
  return c >= 8 ? c : 1;
}

u32 GameController_PauseReason(u8* controller, u32 ignored, u32 paused) {
  const u32 old = Page(controller);
  if (old == kNoLayoutPage) return kNoLayoutPage;
  const u32 notices = StateField(controller, kNoticeShift, 0xFu);
  const u32 saving = StateField(controller, kSavingShift, 0xFu);
  const u32 state = GameFlowState(controller);
  // Taking one notice clears all four bits, so notices raised alongside it are dropped.
  auto take = [&](u32 page) {
    SetStateField(controller, kNoticeShift, 0xFu, 0);
    return page;
  };
  s32 page = -1;  // -1: from the stream service and the pad
  bool decided = false;
  // Tested before the flow state, so this notice changes the page even during a pause.
  if ((notices & 4u) != 0) {
    page = static_cast<s32>(take(6));
    decided = true;
  } else if (state == gs::kPaused || state == gs::kGallery) {
    if (saving == saving_state::kLoadingSaved || saving == saving_state::kSavingFromPause)
      return old;
    if (old >= 4 && old <= 7) page = static_cast<s32>(old);
    decided = true;  // the other notices wait for the pause to end
  }
  if (!decided) {
    if ((notices & 1u) != 0) {
      page = static_cast<s32>(take(4));
    } else if ((notices & 8u) != 0) {
      page = static_cast<s32>(take(7));
    } else if ((notices & 2u) != 0 && saving != saving_state::kIdle) {
      // With saving idle this notice stays raised, and the page is chosen further down from the
      // stream service and the pad.
      page = static_cast<s32>(take(5));
    } else if ((notices & 2u) == 0 && saving == saving_state::kAutosaving) {
      // Leaves before the page is stored, so the old page number stays in the state word.
      return 0;
    }
  }
  if (page < 0) {
    const u32 stream = qr::guest::StreamService();
    const bool serving = stream != 0 && *GuestPointer<u32>(stream + 20) == 1;
    const GamePad* pad = Pad(controller);
    if (!serving) {
      page = 3;
    } else if (pad == nullptr || IsPadRead(pad) == 0) {
      page = 2;
    } else {
      // Outside a pause the button bit itself is the page: 0 means no pause, 1 begins on page 1.
      page = static_cast<s32>(paused != 0 ? GameController_PausePage(controller)
                                          : StateField(controller, state_word::kPadButtonBit, 1u));
    }
  }
  const u32 p = static_cast<u32>(page);
  // Stored before the early returns, so a result of 0 also clears the old page.
  SetStateField(controller, state_word::kPausePageShift, 0xFu, p);
  if (paused != 0 && p == old) return p;
  if (p == 0) return 0;
  HideLayout(controller, 43, 0.25f);
  ShowPausePageLayout(controller);
  if (paused != 0) return p;
  // Reached when a pause begins. A page change within a pause has returned above, so it leaves the
  // flow state kept here alone.
  SetStateField(controller, state_word::kWaitingShift, 0x3Fu, state);
  StopChunkClocksAndPause();
  return p;
}

QR_RETAIL_PORT(0x001764A0, GameController_PausePage);
QR_RETAIL_PORT(0x001766D0, GameController_PauseReason);
