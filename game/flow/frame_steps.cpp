/*
 * Boots the renderer once, then runs a frame in three steps: BeginFrame, UpdatePrototype and
 * EndFrame. Each step does the engine's share itself and reaches the title through the context's
 * class table. The run-state word ties the steps together: StartUp moves it from boot to running,
 * SettleRunState turns a requested pause or resume into the settled state, and later code reads it
 * to hold back instances and physics. Engine services are looked up through guest globals at each
 * use, so one that is made or dropped between frames is noticed.
 */
#include "game/flow/frame_steps.h"

#include <stddef.h>

#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/run_state.h"
#include "game/core/virtual_call.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/game_controller.h"
#include "game/flow/save_dialogue.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/physics/physics_world.h"
#include "game/platform/eabi.h"
#include "game/platform/ports.h"
#include "game/render/render_target.h"
#include "game/render/renderer_controller.h"
#include "game/sound/game_pads.h"
#include "game/sound/movie_controller.h"
#include "game/sound/sound_groups.h"
#include "game/text2d/colours.h"
#include "game/world/chunk_update.h"

namespace {

constexpr u32 kPrototypeColour = 8;     // colour-table entry of the context's colour
// Byte offsets: the flags and the view's address lie in the renderer object, while the colour at
// +20 lies in the view.
constexpr u32 kRendererFlags = 12;      // renderer object words
constexpr u32 kRendererView = 8;
constexpr u32 kViewColour = 20;

GameRendererController* RendererController() {
  return GuestPointer<GameRendererController>(qr::guest::GameRendererController());
}
GameClockController* FrameClock() {
  return GuestPointer<GameClockController>(qr::guest::GameClockController());
}
TimeClock* GlobalClockRecord() { return reinterpret_cast<TimeClock*>(qr::guest::GlobalClock()); }

template <typename Slot, typename... A>
void CallRenderer(Slot slot, A... args) {
  if (GameRendererController* r = RendererController())
    CallClassTableAt(r, GameRendererController::kTableWord, slot, args...);
}

template <typename Slot, typename... A>
void CallContext(GameContextPrototype* context, Slot slot, A... args) {
  // The table word is read at +24 of the record, so a title's context must keep this base as its
  // first member.
  CallClassTableAt(context, offsetof(GameContextPrototype, table), slot, args...);
}

template <typename Slot, typename... A>
void CallSaveManager(Slot slot, A... args) {
  if (const u32 manager = qr::guest::SaveManager()) {
    CallClassTableAt(GuestPointer<void>(manager), offsetof(SaveCode, table), slot, args...);
  }
}

GamePadController* Pads() {
  return GuestPointer<GamePadController>(qr::guest::GamePadController());
}

// The pads' frame, through the EABI trampoline: the controller and the last frame in seconds.
void UpdatePads(GamePadController* pads) {
  const ClassEntry* entry = GuestPointer<const ClassEntry>(pads->table + pad_slot::kUpdate);
  EabiRegisters regs;
  memset(&regs, 0, sizeof regs);
  // A negative adjust wraps in the unsigned add: -4 becomes 0xFFFFFFFC and the sum lands four
  // bytes lower.
  regs.ints[0] = GuestAddress(pads) + static_cast<u32>(static_cast<s32>(entry->adjust));
  // Whatever its name suggests, the factor turns a tick count into seconds.
  regs.floats[0] = qr::guest::TimeToTicks() * static_cast<f32>(GlobalClockRecord()->delta);
  CallEabiTrampoline(entry->function, GuestAddress(regs.ints), GuestAddress(regs.floats));
}

// Acts on the two request states only and writes the settled state last, so a second call in the
// same frame does nothing. BeginFrame calls it before the clock's tick, so that tick already finds
// the clocks started or stopped.
void SettleRunState() {
  u32& state = qr::guest::GameState();
  if (state == kRunResumeRequested) {
    if (GamePadController* pads = Pads()) CallClassTable(pads, pad_slot::kResume);
    if (const u32 player = qr::guest::VideoController()) VideoController::Resume(player);
    ResumeSound();
    if (GameClockController* clock = FrameClock()) TimeClocksStart(clock->clocks);
    state = kRunRunning;
  } else if (state == kRunPauseRequested) {
    if (GamePadController* pads = Pads()) CallClassTable(pads, pad_slot::kPause);
    if (const u32 player = qr::guest::VideoController()) VideoController::Pause(player);
    PauseSound();
    if (GameClockController* clock = FrameClock()) TimeClocksStop(clock->clocks);
    state = kRunPaused;
  }
}

// The movie's frame: 1 while a movie plays. The frame it ends in marks the movie ended.
u32 StepMovie() {
  const u32 controller = qr::guest::GameMovieController();
  const u32 playing =
      controller != 0 ? GameMovieController::Update(GuestPointer<GameMovieController>(controller))
                      : 0;
  u8& played = qr::guest::MoviePlayedLastFrame();
  // With played 1 and playing 0 the redraw is asked for and played drops to 0, so the next frame
  // without a movie doesn't ask again.
  if (playing == 0 && played != 0) qr::guest::ResumeRedraw() = 1;
  if (playing != played) played = static_cast<u8>(playing);
  return playing;
}

}  // namespace

GameContextPrototype* GameContextPrototype::Construct(GameContextPrototype* c) {
  c->flag = 0;
  c->table = qr::guest::kGameContextPrototypeMethods;
  c->one = 1.0f;
  GetColor(&c->colour, kPrototypeColour);
  // Zero means no text here: the title reads words[0] as the address of its level prefix.
  for (u32& word : c->words) word = 0;
  return c;
}

void GameContextPrototype::StartUp(GameContextPrototype* c) {
  // Leaving early for want of a renderer controller keeps the boot state, so a later call can
  // still do the work.
  if (qr::guest::GameState() != kRunBoot) return;
  GameRendererController* controller = RendererController();
  if (controller == nullptr) return;
  RenderTargetDescription description;
  RenderTargetDescription::Construct(&description, controller);
  description.width = description.screen_width = qr::guest::ScreenWidth();
  description.height = description.screen_height = qr::guest::ScreenHeight();
  const u32 renderer = GuestAddress(CallClassTableAt(controller, GameRendererController::kTableWord,
                                                     renderer_slot::kMakeRenderer, &description));
  if (renderer != 0) {
    *GuestPointer<u32>(renderer + kRendererFlags) |= 1u;
    if (const u32 view = *GuestPointer<u32>(renderer + kRendererView))
      *GuestPointer<u32>(view + kViewColour) = c->colour;
  }
  // Stored before the title starts, because StartGame hands MainRenderer to the game controller. A
  // zero renderer is stored too, and the start goes on.
  qr::guest::MainRenderer() = renderer;
  CallContext(c, context_slot::kStartGame);
  qr::guest::GameState() = kRunRunning;
  RenderTargetDescription::Destroy(&description, 2);
}

// The second argument is unused; the movie state is worked out afresh here and passed to the
// title's hook.
void GameContextPrototype::BeginFrame(GameContextPrototype* c, u32) {
  SettleRunState();
  if (GameClockController* clock = FrameClock()) GameTimeTick(clock);
  const u32 movie = StepMovie();
  if (movie == 0) CallRenderer(renderer_slot::kBeginFrame);
  if (GamePadController* pads = Pads()) UpdatePads(pads);
  CallContext(c, context_slot::kGameBeginFrame, movie);
  if (movie == 0 && qr::guest::GameState() != kRunPaused) UpdateInstances();
}

void GameContextPrototype::UpdatePrototype(GameContextPrototype* c, u32 movie_playing) {
  // Read once at the top, so a run-state change made by the calls below doesn't alter this step.
  const bool paused = qr::guest::GameState() == kRunPaused;
  if (movie_playing == 0) {
    if (const u32 player = qr::guest::VideoController()) VideoController::Update(player);
    // Chunks are still visited in a pause and told of it by the flag, whereas physics is skipped
    // altogether.
    UpdateChunks(GetChunkListData_(), paused ? 1 : 0, FrameClock());
    if (!paused && qr::guest::PhysicsWorld() != 0) {
      StepPhysicsWorld(GuestPointer<PhysicsWorld>(qr::guest::PhysicsWorld()));
    }
  }
  CallSaveManager(save_code_slot::kFrame, GlobalClockRecord());
  CallContext(c, context_slot::kGameUpdate, movie_playing);
  // Comes after the title's update, and also runs while a movie plays.
  if (GameClockController* clock = FrameClock())
    CallRenderer(renderer_slot::kStepAnimations, clock->clocks);
}

void GameContextPrototype::EndFrame(GameContextPrototype* c, u32 movie_playing) {
  CallRenderer(renderer_slot::kBeforeDraw);
  // The title draws between the renderer controller's two calls; the save manager's drawing
  // follows both.
  CallContext(c, context_slot::kGameEndFrame, movie_playing);
  CallRenderer(renderer_slot::kAfterDraw);
  CallSaveManager(save_code_slot::kDraw, qr::guest::MainRenderer());
}

void GameContextPrototype::LanguageChangedPrototype(GameContextPrototype*) {}

QR_RETAIL_PORT(0x001816F8, GameContextPrototype::Construct);
QR_RETAIL_PORT(0x00181880, GameContextPrototype::StartUp);
QR_RETAIL_PORT(0x0017D9A8, GameContextPrototype::BeginFrame);
QR_RETAIL_PORT(0x0017DB88, GameContextPrototype::UpdatePrototype);
QR_RETAIL_PORT(0x00181968, GameContextPrototype::EndFrame);
QR_RETAIL_PORT(0x001816F0, GameContextPrototype::LanguageChangedPrototype);
