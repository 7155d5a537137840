/*
 * Runs the rendering end of a frame. MainRender updates the sound, calls the context's render
 * hook, draws the overlays, then either waits on the movie or presents the game frame, and finally
 * reports the frame as rendered. While a movie plays, the sound update and the present are both
 * skipped. A missing renderer controller skips only the steps that need it.
 */
#include "game/render/render_step.h"

#include "game/core/clock.h"
#include "game/core/run_state.h"
#include "game/core/virtual_call.h"
#include "game/flow/background_work.h"
#include "game/flow/frame_hooks.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/renderer_controller.h"
#include "game/sound/movie_controller.h"
#include "game/sound/sound_update.h"

namespace {

// The game context's class table lies at +24; its entry 6 is the render hook.
inline constexpr u32 kContextTableWord = 24;
// Entry 6 at 8 bytes an entry gives offset 48.
inline constexpr ClassSlot<48, void(bool)> kContextRender{};

template <typename Slot, typename... A>
void CallController(GameRendererController* c, Slot slot, A... args) {
  CallClassTableAt(c, GameRendererController::kTableWord, slot, args...);
}

// The first present after a pause: from freshly reset buckets and an ended scene.
void PresentAfterPause(GameRendererController* c) {
  Platform::Graphics::WaitIdle();
  Platform::Graphics::ResetBuckets(false);
  CallController(c, renderer_slot::kEndScene, false);
  CallController(c, renderer_slot::kPresentFrame);
  // Cleared after the work, so the reset happens once per pause.
  qr::guest::ResumeRedraw() = 0;
}

void PresentGameFrame(GameRendererController* c) {
  // Runs before the null check, so background work goes on without a renderer controller.
  BackgroundWork(1);
  if (c == nullptr) return;
  if (qr::guest::ResumeRedraw() != 0) PresentAfterPause(c);
  // After a pause this is the second present of the frame, since PresentAfterPause has already
  // made one.
  CallController(c, renderer_slot::kPresentFrame);
}

}  // namespace

void MainRender(void* context, bool movie_playing) {
  if (!movie_playing) {
    // The sound update still runs while the game is paused; it is told so by its first argument.
    UpdateSound(qr::guest::GameState() == kRunPaused,
                reinterpret_cast<TimeClock*>(qr::guest::GlobalClock()));
  }
  CallClassTableAt(context, kContextTableWord, kContextRender, movie_playing);
  GameRendererController* c = TheRendererController();
  if (c != nullptr) CallController(c, renderer_slot::kDrawOverlays);
  if (movie_playing) {
    void* movie = TheMovieController();
    if (c != nullptr && movie != nullptr) {
      CallClassTableAt(movie, GameMovieController::kTableWord, movie_slot::kWaitFrame);
    }
  } else {
    PresentGameFrame(c);
  }
  if (qr::guest::GameClockController() != 0) GameTimeFrameRendered();
  DebugFrameRendered();
}
QR_RETAIL_PORT(0x0017DC68, MainRender);
