/*
 * Builds a game controller that a test can step frame by frame, and sets or reads its flow state.
 * NewController comes first: it publishes the controller and the stream service through global
 * guest words, so a later call replaces the earlier one there. The other functions work on the
 * KitController it answers. Enter and RunToShownPicture advance it through Frame, so both also
 * write the global clock.
 */
#include "game/testkit/flow/controller_kit.h"

#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/menu_widget.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/testkit/builders.h"
#include "game/testkit/hud/hud_kit.h"

namespace qt {

KitController NewController() {
  PrepareHudStatics();
  auto* pad = NewRecord<GamePad>();
  pad->info = NewRecord<GamePadInfo>();
  auto* block = static_cast<u8*>(ZeroedBlock(game_controller::kControllerBytes));
  GameController_Construct(block, GuestAddress(pad), 0, 0, 0, 0, 0);
  qr::guest::GameContext() = GuestAddress(block);
  qr::guest::GameController() = GuestAddress(block);
  // The stream service serving (its +20 state word 1) and the pad read: play does not pause.
  auto* stream = static_cast<u32*>(ZeroedBlock(28));
  stream[5] = 1;
  qr::guest::StreamService() = GuestAddress(stream);
  KitController k{block, pad};
  PadRead(k, true);
  return k;
}

void HoldButtons(KitController& k, u32 buttons) {
  k.pad->previous = k.pad->pressed;
  k.pad->pressed = buttons;
}

void PadRead(KitController& k, bool read) {
  if (read) {
    k.pad->info->status |= kPadDataValid;
  } else {
    k.pad->info->status &= ~kPadDataValid;
  }
}

bool Frame(KitController& k, s32 ticks, bool movie) {
  TimeClock* clock = GlobalGameClock();
  clock->time += ticks;
  clock->delta = ticks;
  const bool answer = GameController_Update(k.controller, movie);
  HoldButtons(k, k.pad->pressed);  // a held button is not new on the next frame
  return answer;
}

u32 Current(const KitController& k) { return GameFlowState(k.controller); }
u32 Previous(const KitController& k) { return PreviousFlowState(k.controller); }
u32 Requested(const KitController& k) { return RequestedFlowState(k.controller); }

void Enter(KitController& k, u32 state) {
  RequestFlowState(k.controller, state);
  Frame(k, 0);
}

void LoadWantedPicture(KitController& k) {
  u32& slot = ControllerField<u32>(k.controller, game_controller::kPictureSlot2);
  // Bits 9-16 hold the wanted picture and bits 1-8 the held one; bit 0 is cleared too. With
  // picture 5 wanted, 0xA00 becomes 0xA0A.
  const u32 wanted = (slot >> 9) & 0xFFu;
  slot = (slot & ~0x1FFu) | (wanted << 1);
}
bool RunToShownPicture(KitController& k, s32 ticks, u32 frames) {
  // The check follows the step, so a picture already shown on entry still costs one frame.
  for (u32 i = 0; i < frames; ++i) {
    Frame(k, ticks);
    if (ControllerField<u32>(k.controller, game_controller::kMarker) ==
        ControllerField<u32>(k.controller, game_controller::kStepCounter)) {
      return true;
    }
  }
  return false;
}
u64 PictureGroupMask(KitController& k) {
  constexpr u32 kPictureLayout = 41;
  WidgetController* widgets = &ControllerHud(k.controller)->controller;
  const s32 g = WidgetController::IndexOf(widgets, HudLayout(k.controller, kPictureLayout));
  // A negative index, no group found, gives an empty mask.
  return g >= 0 ? 1ull << g : 0;
}
bool OwnLayoutGroups(KitController& k, const u32* layouts, u32 count, u64 avoid) {
  const RendererRelatedInGameController* hud = ControllerHud(k.controller);
  u32 g = 1;
  // `g` only moves up, so no group is given twice. With widgets in groups 1, 2 and 4 and `avoid`
  // 0x4, two layouts get 0x2 and 0x10; a third answers false, with the first two already changed.
  for (u32 i = 0; i < count; ++i) {
    const u32 layout = layouts[i];
    while (g < 64 && (hud->controller.heads[g] == 0 || ((avoid >> g) & 1u) != 0)) ++g;
    if (g >= 64) return false;
    ControllerField<u64>(k.controller, game_controller::kLayouts + 8 * layout) = 1ull << g++;
  }
  return true;
}
void MenuAtExitPage(KitController& k, u32 offset) {
  auto* menu = HudWidget<MenuWidget>(ControllerHud(k.controller), offset);
  menu->flags |= kMenuWidgetPollsExit;
  menu->page = qr::guest::kMenuExitPage;
  Widget* w = reinterpret_cast<Widget*>(menu);
  // Only the state bits are replaced; the word's other bits stay.
  w->state = (w->state & ~kWidgetStateMask) | widget_state::kShown;
}
}  // namespace qt
