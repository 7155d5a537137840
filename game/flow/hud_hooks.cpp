// The controller's small services of its HUD: which menu stands shown, the frame hooks and the
// controller's draw.
#include "game/character/character_agent.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_progress.h"
#include "game/flow/game_texts.h"
#include "game/frontend/credits_roll.h"
#include "game/frontend/global_resources.h"
#include "game/guest_map.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/hud/hud_widgets.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/render/renderer_services.h"
#include "game/text2d/colours.h"
#include "game/text2d/text_queue.h"
#include "game/hud/menu_widget.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/platform/ports.h"

namespace {
// The HUD's menus in the order they are asked.
constexpr u32 kMenus[] = {7124, 14096, 7444, 13112, 13284, 13456, 13628, 6804,
                          7804, 7976,  8296, 9356,  10012, 10332, 10800};

// The HUD's widgets, then its text line (retail 0x0017A1D8).
void RendererRelatedInGameController_Draw(RendererRelatedInGameController* hud, Renderer* list) {
  // The text line is queued after the widgets.
  WidgetController::Draw(&hud->controller, list);
  TextLineDraw(&hud->text_line, list);
}
}  // namespace

// The first menu in kMenus order whose entered state is shown wins, so that order decides when
// several are shown. The table holds byte offsets into the HUD record and must follow its layout.
MenuWidget* RendererRelatedInGameController_ShownMenu(RendererRelatedInGameController* hud) {
  for (u32 offset : kMenus) {
    auto* menu = HudWidget<MenuWidget>(hud, offset);
    if (WidgetEnteredState(reinterpret_cast<const Widget*>(menu)) == widget_state::kShown)
      return menu;
  }
  return nullptr;
}

// Accepts null, so ShownMenu's answer can be passed straight in. The page number counts only for a
// menu with the polls-exit flag; another menu on the same page number answers false.
bool AtExitPage(const MenuWidget* menu) {
  return menu != nullptr && (menu->flags & kMenuWidgetPollsExit) != 0 &&
         menu->page == qr::guest::kMenuExitPage;
}

QR_RETAIL_PORT(0x001715A0, RendererRelatedInGameController_ShownMenu);

// The controller's frame hooks: the HUD's frame brackets and the renderer's view.
void GameController_BeginFrame(u8* controller) {
  // The HUD record is passed as its own widget controller, which holds only while the controller
  // is the record's first member. EndFrame relies on the same layout.
  WidgetController::BeginFrame(reinterpret_cast<WidgetController*>(ControllerHud(controller)));
}
void GameController_EndFrame(u8* controller) {
  WidgetController::EndFrame(reinterpret_cast<WidgetController*>(ControllerHud(controller)));
}
void GameController_SetView(u8* controller, u32 movie) {
  // During a movie the renderer keeps the view it has. Otherwise it is given the view embedded in
  // the controller record at 176.
  if (movie != 0) return;
  auto* renderer = GuestPointer<Renderer>(ControllerField<u32>(controller, 44));
  if (renderer != nullptr)
    SetRendererView(renderer, reinterpret_cast<RenderView*>(controller + 176));
}

namespace {
constexpr u32 kTitleHintLine = 70;     // of the game's texts: the title's "press start"
constexpr u32 kTitleHintDelay = 50;    // flow steps into the title before it shows
constexpr u32 kTitleHintStyle = 34;
constexpr u32 kCreditsRollField = 20784;
constexpr u32 kAgentNode = 12;

// The font, colour, flags and scale are set on the renderer before the text is queued. The scale
// follows the menu pulse, which the HUD's Update steps, so the hint swells and shrinks with it.
void DrawTitleHint(u8* controller, Renderer* renderer) {
  renderer->font = GuestAddress(controller + game_controller::kFont);
  GetColor(&renderer->colour, 15);
  renderer->text_flags = kTitleHintStyle;
  renderer->text_scale_x = renderer->text_scale_y = MenuPulse()->value * 0.75f;
  QueueText(renderer, GameTextLine(kTitleHintLine), 0.5f, 0.9f);
}
}  // namespace

// A movie leaves out the title hint, the credits and the character overlays, but the HUD and the
// platform's texts are still queued, in that order, after them.
void GameController_Draw(u8* controller, u32 movie) {
  auto* renderer =
      GuestPointer<Renderer>(ControllerField<u32>(controller, game_controller::kRendererObject));
  if (renderer == nullptr) return;  // no renderer made yet: nothing to queue into
  if (movie == 0) {
    const u32 state = GameFlowState(controller);
    // The unsigned difference stays right when the step counter wraps: a step of 5 and an entry of
    // 0xFFFFFFFE give 7. The hint first shows at a difference of 51, and bit 0 of the flags holds
    // it back.
    const u32 since = ControllerField<u32>(controller, game_controller::kStepCounter) -
                      ControllerField<u32>(controller, game_controller::kEntryCounter);
    if (state == game_controller::kTitle &&
        (ControllerField<u32>(controller, game_controller::kFlags) & 1u) == 0 &&
        since > kTitleHintDelay) {
      DrawTitleHint(controller, renderer);
    }
    // The state alone is not enough: the roll's address may still be 0 in the credits state.
    const u32 roll = ControllerField<u32>(controller, kCreditsRollField);
    if (state == game_controller::kCredits && roll != 0)
      CreditsRoll::Draw(GuestPointer<CreditsRoll>(roll), renderer);
    // Each slot is followed through several links: reference record, its first word the instance
    // context, the context's class 12 node, and the agent record's address at 24 in that node. An
    // empty link at any step skips only that character.
    for (ReferenceRecord* reference : ControllerProgress(controller)->character_refs) {
      auto* context = reference != nullptr
                          ? GuestPointer<InstanceContext>(*reinterpret_cast<u32*>(reference))
                          : nullptr;
      GameNode* node = context != nullptr ? GetGameNode_(&context->nodes, kAgentNode) : nullptr;
      const u32 agent = node != nullptr ? *GuestPointer<u32>(GuestAddress(node) + 24) : 0;
      if (agent != 0) CharacterAgent_DrawOverlay(agent);
    }
  }
  RendererRelatedInGameController_Draw(ControllerHud(controller), renderer);
  Platform::Graphics::QueuePlatformTexts(renderer, controller + game_controller::kFont);
}

QR_RETAIL_PORT(0x00177A18, GameController_Draw);
QR_RETAIL_PORT(0x0017A1D8, RendererRelatedInGameController_Draw);
QR_RETAIL_PORT(0x0017C1E0, GameController_BeginFrame);
QR_RETAIL_PORT(0x0017C228, GameController_EndFrame);
QR_RETAIL_PORT(0x0017C200, GameController_SetView);
