// Full-screen movies and picture screens of the flow, the movie requests and the way back from a
// movie. Each is stepped once a frame until it reports that it is done.
#include "game/flow/flow_states.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/sound/game_pads.h"
#include "game/sound/movie_controller.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

constexpr u32 kSkipMovieButton = 5;
constexpr u32 kFadeLayout = 40;
constexpr u32 kPictureLayout = 41;
constexpr u32 kAllButFirstGroupsLayout = 43;
constexpr u32 kPictureSlot = 2;
constexpr u32 kEmptyPicture = 12;  // the loaded id of an empty slot 2

// A movie table entry: the name's guest address and flags (bits 1-3 equal to 1: one language only;
// bit 0, bits 4-15 and 16-27 handed to the movie controller).
struct MovieEntry {
  u32 name;
  u32 flags;
};

// The table's count is in words and an entry takes two, so a count of 20 would allow numbers 0 to
// 9. Negative numbers are refused before the cast, and a number out of range gives null, which
// ends the movie at once.
const MovieEntry* Movie(s32 number) {
  if (number < 0 || static_cast<u32>(number) >= qr::guest::kMovieTableCount / 2) return nullptr;
  return reinterpret_cast<const MovieEntry*>(qr::guest::MovieTable()) + number;
}

GameMovieController* MovieController() {
  return GuestPointer<GameMovieController>(qr::guest::GameMovieController());
}

// The caller may pass null when it does not care whether the movie was skipped.
void Skipped(u8* flag, u8 value) {
  if (flag != nullptr) *flag = value;
}

// Ends a movie: the fade layout at once, true.
bool Over(u8* controller, u8* skipped, u8 value) {
  Skipped(skipped, value);
  ShowLayout(controller, kFadeLayout, 0.0f);
  return true;
}

u32 PictureWord(u8* controller) { return ControllerField<u32>(controller, gc::kPictureSlot2); }

// First widget of the picture layout's group, or null when the layout has no group. Its state
// stands for that of the whole picture.
const Widget* PictureElement(u8* controller) {
  auto* widgets = reinterpret_cast<WidgetController*>(ControllerHud(controller));
  const s32 group = WidgetController::IndexOf(widgets, HudLayout(controller, kPictureLayout));
  if (group < 0) return nullptr;
  return GuestPointer<const Widget>(widgets->heads[group]);
}

bool Hidden(u32 state) { return state == widget_state::kNew || state == widget_state::kHidden; }

}  // namespace

// Returns true once the movie is over, false while it must be called again. The marker tells the
// stages apart: 0 until the start is attempted, then the step counter of that frame. It is cleared
// on entry and put back while a movie is under way, so a movie that has run leaves it at 0 for the
// next user.
bool GameController_PlayMovie(u8* controller, const TimeClock* clock, s32 delay, s32 movie,
                              bool skippable, u8* skipped) {
  u32& marker_field = ControllerField<u32>(controller, gc::kMarker);
  const u32 marker = marker_field;
  marker_field = 0;
  GameMovieController* player = MovieController();
  // Without a movie controller the movie counts as over and not skipped, and no layout is touched.
  if (player == nullptr) {
    Skipped(skipped, 0);
    return true;
  }
  if (FirstFrameOfState(controller)) {
    const s32 ticks = static_cast<s32>(delay);
    WidgetController::Hide(&ControllerHud(controller)->controller,
                           HudLayout(controller, kAllButFirstGroupsLayout), ticks, 0);
    WidgetController::Show(&ControllerHud(controller)->controller,
                           HudLayout(controller, kFadeLayout), ticks, 0);
    return false;
  }
  // Waits until the fade begun on the first frame has had its whole time and 0.1 more, so that the
  // movie starts behind a covered screen.
  if (TimeInState(controller, clock) <= delay + FlowTicks(0.1f)) return false;
  if (marker == 0) {
    marker_field = ControllerField<u32>(controller, gc::kStepCounter);
    HideLayout(controller, kFadeLayout, 0.1f);
    const MovieEntry* entry = Movie(movie);
    if (entry != nullptr && entry->name != 0) {
      const u32 flags = entry->flags;
      // Flags of 0x00400203 give 1 in bits 1-3 and so language 0 whatever the current one is; the
      // call below then gets 1 from bit 0, 32 from bits 4-15 and 64 from bits 16-27.
      const u32 language = ((flags >> 1) & 7u) == 1 ? 0 : qr::guest::CurrentLanguageIndex();
      if (GameMovieController::Play(player, GuestPointer<const char>(entry->name), language,
                                    flags & 1u, static_cast<s32>((flags >> 4) & 0xFFFu),
                                    static_cast<s32>((flags >> 16) & 0xFFFu)) != 0) {
        return false;
      }
    }
    // A number out of range, an entry without a name and a refused start all land here, so the
    // flow goes on instead of waiting for a movie that is not playing.
    return Over(controller, skipped, 0);
  }
  marker_field = marker;
  // Any phase other than playing counts as the end of the movie.
  if (((player->state >> kMoviePhaseShift) & 15u) == kMoviePlaying) {
    const GamePad* pad = GuestPointer<const GamePad>(ControllerField<u32>(controller, gc::kPad));
    if (skippable && pad != nullptr && GetButtonState(pad, kSkipMovieButton, true) != 0) {
      // The fade layout is put up at once and before the stop is requested, so the screen is
      // covered when the picture goes.
      Over(controller, skipped, 1);
      GameMovieController::RequestStop(player);
      return true;
    }
    return false;
  }
  return Over(controller, skipped, 0);
}

// Leads back by the state that came before the movie: the title loads again, a pause returns to
// its page, and all else, a new game included, goes to GameController_StartingPlay. Returns false,
// changing nothing, when no movie state is current.
bool GameController_MovieEnded(u8* controller) {
  if (GameFlowState(controller) != gs::kMovie) return false;
  RequestFlowState(controller, gs::kNoState);
  const u32 previous = PreviousFlowState(controller);
  if (previous != gs::kPaused) {
    RequestFlowState(controller, previous == gs::kTitle ? gs::kLoadingTitle : gs::kStartingPlay);
    return true;
  }
  RequestFlowState(controller, gs::kPaused);
  HideLayout(controller, kAllButFirstGroupsLayout, 0.25f);
  ShowPausePageLayout(controller);
  return true;
}

// Brings slot 2 to its wanted picture one step per call and returns true only while that picture
// is fully shown. Bit 0 of the slot word holds everything up, bits 1-8 are the loaded id and bits
// 9-16 the wanted one: 0x0A12 means 9 loaded and 5 wanted.
bool GameController_ShowPictureScreen(u8* controller, u32 k) {
  u32& marker_field = ControllerField<u32>(controller, gc::kMarker);
  const u32 marker = marker_field;
  marker_field = 0;
  const u32 slot = PictureWord(controller);
  if ((slot & 1u) != 0) return false;
  const u32 loaded = (slot >> 1) & 0xFFu;
  const u32 wanted = (slot >> 9) & 0xFFu;
  RendererRelatedInGameController* hud = ControllerHud(controller);
  if (loaded == kEmptyPicture) {
    RendererRelatedInGameController::LoadPicture(hud, kPictureSlot, 0);
    return false;
  }
  const Widget* element = PictureElement(controller);
  const u32 state = element != nullptr ? WidgetState(element) : widget_state::kNew;
  if (wanted != loaded) {
    // The old picture must leave the screen before its slot is released. While it is still fading
    // neither branch applies and the call just waits; once released, the slot reads as empty and a
    // later call loads the new picture.
    if (state == widget_state::kShown) {
      HideLayout(controller, kAllButFirstGroupsLayout, 0.5f);
      ShowLayout(controller, kFadeLayout, 0.5f);
    } else if (Hidden(state)) {
      RendererRelatedInGameController::ReleasePicture(hud, kPictureSlot);
    }
    return false;
  }
  if (Hidden(state)) {
    HideLayout(controller, kAllButFirstGroupsLayout, 0.5f);
    ShowLayout(controller, kFadeLayout, 0.5f);
    ShowLayout(controller, k, 0.5f);
    return false;
  }
  if (state != widget_state::kShown) return false;
  // Stamped on the first shown frame and kept afterwards, so a caller that finds the marker equal
  // to the step counter knows it is that first frame. Each call that returns false leaves 0.
  marker_field = marker != 0 ? marker : ControllerField<u32>(controller, gc::kStepCounter);
  return true;
}

QR_RETAIL_PORT(0x00172AE8, GameController_PlayMovie);
QR_RETAIL_PORT(0x0017BAE8, GameController_MovieEnded);
QR_RETAIL_PORT(0x00172D10, GameController_ShowPictureScreen);
