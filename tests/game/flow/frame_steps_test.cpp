// The base game context's boot step and its begin, update and end of every frame, with the title's
// hooks recorded and no renderer, pads or clock unless a case gives one.
#include "game/core/clock.h"
#include "game/core/run_state.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/flow_states.h"
#include "game/flow/frame_steps.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/chunk_data.h"
#include "game/instances/context_lists.h"
#include "game/physics/contact_list.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/physics_world.h"
#include "game/platform/platform.h"
#include "game/render/render_target.h"
#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"
#include "game/flow/save_dialogue.h"
#include "game/sound/game_pads.h"
#include "game/sound/movie_controller.h"
#include "game/text2d/colours.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"
#include "game/world/chunk_list.h"

namespace {

u32 g_hook_calls[6];
u32 g_hook_movie[6];

void HookStart(GameContextPrototype*) { ++g_hook_calls[2]; }
void HookBegin(GameContextPrototype*, u32 movie) { ++g_hook_calls[3]; g_hook_movie[3] = movie; }
void HookUpdate(GameContextPrototype*, u32 movie) { ++g_hook_calls[4]; g_hook_movie[4] = movie; }
void HookEnd(GameContextPrototype*, u32 movie) { ++g_hook_calls[5]; g_hook_movie[5] = movie; }

// The cutscene player, held (state 4) after playing (state 3), on a stopped clock: its step gives
// the playing state back.
VideoController* g_player = nullptr;
TimeClock g_stopped_clock{0, 0, 0};

GameContextPrototype* NewContext() {
  for (u32 i = 0; i < 6; ++i) g_hook_calls[i] = g_hook_movie[i] = 0;
  auto* context = qt::NewRecord<GameContextPrototype>();
  GameContextPrototype::Construct(context);
  context->table = qt::ClassTable::New(8)
                       .Entry(context_slot::kStartGame, &HookStart)
                       .Entry(context_slot::kGameBeginFrame, &HookBegin)
                       .Entry(context_slot::kGameUpdate, &HookUpdate)
                       .Entry(context_slot::kGameEndFrame, &HookEnd)
                       .address();
  qr::guest::GamePadController() = 0;
  qr::guest::GameClockController() = 0;
  qr::guest::GameMovieController() = 0;
  qr::guest::GameRendererController() = 0;
  qr::guest::SaveManager() = 0;
  qr::guest::PhysicsWorld() = 0;
  g_player = ConstructVideoController(qt::NewRecord<VideoController>(), 0, 1);
  g_player->state = kVideoHeld;
  g_player->saved_state = kVideoPlaying;
  g_player->clock = GuestAddress(&g_stopped_clock);
  qr::guest::VideoController() = GuestAddress(g_player);
  qr::guest::MoviePlayedLastFrame() = 0;
  qr::guest::ResumeRedraw() = 0;
  qt::ClearCalls();
  return context;
}

u32 KeepPlaying(GameMovieController*) { return 1; }

}  // namespace

QT_TEST(FrameSteps, ConstructedPrototype) {
  GameContextPrototype* c = NewContext();
  if (c->flag != 0 || c->one != 1.0f || c->words[0] != 0 || c->words[2] != 0) QT_FAIL("fields");
  for (u32 i = 0; i < qr::guest::kColorsCount; ++i) qr::guest::Colors()[i] = 0x01010101u * (i + 1);
  GameContextPrototype fresh;
  memset(&fresh, 0xA5, sizeof fresh);
  GameContextPrototype::Construct(&fresh);
  if (fresh.table != qr::guest::kGameContextPrototypeMethods) QT_FAIL("class table");
  u32 colour = 0;
  GetColor(&colour, 8);
  if (fresh.flag != 0 || fresh.colour != colour) QT_FAIL("flag and colour over a used record");
}

// A pause or resume request settles once at the frame's begin: the video player paused (its state
// saved, held) or resumed (the saved state back), the run state moved on, and the next frame
// leaves it alone.
QT_TEST(FrameSteps, RunStateSettles) {
  struct Case {
    const char* label;
    u32 before, after;
    s32 video;  // the player's state after: it was playing
    u32 sound_pauses, sound_resumes;
    u32 clock_running;  // the frame clock's first clock: it was running (paused: stopped)
  };
  const Case cases[] = {
      {"pause requested", kRunPauseRequested, kRunPaused, kVideoHeld, 1, 0, 0},
      {"resume requested", kRunResumeRequested, kRunRunning, kVideoPlaying, 0, 1, kClockRunning},
      {"running", kRunRunning, kRunRunning, kVideoPlaying, 0, 0, kClockRunning},
      {"paused", kRunPaused, kRunPaused, kVideoPlaying, 0, 0, 0}};
  for (const Case& k : cases) {
    GameContextPrototype* c = NewContext();
    auto* clock = GameTimeConstruct(qt::NewRecord<GameClockController>(), 60);
    if (k.before == kRunPaused || k.before == kRunResumeRequested) TimeClocksStop(clock->clocks);
    qr::guest::GameClockController() = GuestAddress(clock);
    g_player->state = g_player->saved_state = kVideoPlaying;
    qr::guest::GameState() = k.before;
    GameContextPrototype::BeginFrame(c, 0);
    GameContextPrototype::BeginFrame(c, 0);
    if (qr::guest::GameState() != k.after) QT_FAIL(k.label);
    if (g_player->state != k.video || g_player->saved_state != kVideoPlaying) QT_FAIL(k.label);
    if (g_hook_calls[3] != 2 || g_hook_movie[3] != 0) QT_FAIL(k.label);
    if (qt::Calls("orve_audio_pause_all") != k.sound_pauses) QT_FAIL(k.label);
    if (qt::Calls("orve_audio_resume_all") != k.sound_resumes) QT_FAIL(k.label);
    if ((clock->clocks[0].flags & kClockRunning) != k.clock_running) QT_FAIL(k.label);
  }
}

// The frame after a movie played asks for the clean present once and forgets the movie.
QT_TEST(FrameSteps, MovieEnded) {
  GameContextPrototype* c = NewContext();
  qr::guest::GameState() = kRunRunning;
  qr::guest::MoviePlayedLastFrame() = 1;
  GameContextPrototype::BeginFrame(c, 0);
  if (qr::guest::ResumeRedraw() != 1 || qr::guest::MoviePlayedLastFrame() != 0) QT_FAIL("movie end");
  qr::guest::ResumeRedraw() = 0;
  GameContextPrototype::BeginFrame(c, 0);
  if (qr::guest::ResumeRedraw() != 0) QT_FAIL("only the frame it ended in");
}

// The update steps the video and the chunks only while no movie plays, telling the chunks whether
// the game is paused; the title's update runs every frame with the movie flag. A live chunk with
// bodies shows the pause (its collider pass runs only unpaused); a closing chunk with nothing left
// shows the step (it leaves the chunk list).
QT_TEST(FrameSteps, UpdateSteps) {
  struct Case {
    const char* label;
    u32 state, movie;
    u32 video_steps;
    bool chunks_stepped;
    bool collider_pass;
  };
  const Case cases[] = {{"running", kRunRunning, 0, 1, true, true},
                        {"paused", kRunPaused, 0, 1, true, false},
                        {"movie", kRunRunning, 1, 0, false, false}};
  for (const Case& k : cases) {
    GameContextPrototype* c = NewContext();
    ChunkList* list = GetChunkListData_();
    auto* live = CreateChunkData(static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData))), list, "live");
    auto* closing = CreateChunkData(static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData))), list, "closing");
    live->flags = kChunkShown << kChunkStateShift;
    ContactList* contacts = qt::GiveChunkMovingObject(live);
    closing->flags = kChunkReleased << kChunkStateShift;
    ChunkListAdd(list, live);
    ChunkListAdd(list, closing);
    qr::guest::GameState() = k.state;
    GameContextPrototype::UpdatePrototype(c, k.movie);
    const u32 video_steps = g_player->state == kVideoPlaying ? 1 : 0;
    if (video_steps != k.video_steps) QT_FAIL(k.label);
    if (qt::TakeColliderPassMark(contacts) != k.collider_pass) QT_FAIL(k.label);
    if ((list->head == live) != k.chunks_stepped) QT_FAIL(k.label);
    if (g_hook_calls[4] != 1 || g_hook_movie[4] != k.movie) QT_FAIL(k.label);
    while (list->head != nullptr) ChunkListRemove(list, list->head);
  }
}

// The boot step runs only in the boot state, and needs the renderer controller.
QT_TEST(FrameSteps, StartUpOnlyAtBoot) {
  const u32 states[] = {kRunRunning, kRunPaused, kRunBoot};
  for (u32 state : states) {
    GameContextPrototype* c = NewContext();
    qr::guest::GameState() = state;
    GameContextPrototype::StartUp(c);
    if (g_hook_calls[2] != 0 || qr::guest::GameState() != state) QT_FAIL("started");
  }
}

// At boot, with the renderer controller: the main renderer is made over the whole screen, marked
// in use and given the context's colour as its target's clear colour; then the title starts and
// the game runs.
QT_TEST(FrameSteps, BootMakesTheMainRenderer) {
  GameContextPrototype* c = NewContext();
  c->colour = 0x11223344u;
  qr::guest::ScreenWidth() = 512;
  qr::guest::ScreenHeight() = 448;
  qt::NewRendererController();
  qr::guest::MainRenderer() = 0;
  qr::guest::GameState() = kRunBoot;
  GameContextPrototype::StartUp(c);
  QT_EXPECT_EQ(qr::guest::GameState(), kRunRunning);
  QT_EXPECT_EQ(g_hook_calls[2], 1u);
  QT_ASSERT_NE(qr::guest::MainRenderer(), 0u);
  const auto* renderer = GuestPointer<Renderer>(qr::guest::MainRenderer());
  QT_EXPECT_EQ(renderer->flags, kRendererMadeFlags);  // active, and no other bit set
  QT_ASSERT_NE(renderer->target, nullptr);
  QT_EXPECT_EQ(renderer->target->width, 512);
  QT_EXPECT_EQ(renderer->target->height, 448);
  QT_EXPECT_EQ(renderer->target->screen_width, 512);
  QT_EXPECT_EQ(renderer->target->screen_height, 448);
  QT_EXPECT_EQ(renderer->target->origin_x, 0);
  QT_EXPECT_EQ(renderer->target->origin_y, 0);
  QT_EXPECT_EQ(*reinterpret_cast<const u32*>(renderer->target->clear), 0x11223344u);
  // A second start-up, the game running, makes nothing.
  GameContextPrototype::StartUp(c);
  QT_EXPECT_EQ(g_hook_calls[2], 1u);
}

namespace {

// A renderer controller and a save dialogue whose slots note their calls.
void NoteRenderer(const char* name) { qt::NeighbourCall(name, 0); }
void RendererBegin(GameRendererController*) { NoteRenderer("RendererBegin"); }
void RendererAnimations(GameRendererController*, TimeClock* clocks) {
  qt::NeighbourCall("RendererAnimations", 0, clocks);
}
void RendererBeforeDraw(GameRendererController*) { NoteRenderer("RendererBeforeDraw"); }
void RendererAfterDraw(GameRendererController*) { NoteRenderer("RendererAfterDraw"); }
u32 DialogueFrame(SaveCode*, const TimeClock* clock) {
  qt::NeighbourCall("DialogueFrame", 0, clock);
  return 0;
}
void DialogueDraw(SaveCode*, u32 renderer) { qt::NeighbourCall("DialogueDraw", 0, renderer); }

void NotingRendererAndDialogue() {
  auto* r = qt::NewRecord<GameRendererController>();
  r->table = qt::ClassTable::New(16)
                 .Entry(renderer_slot::kBeginFrame, &RendererBegin)
                 .Entry(renderer_slot::kStepAnimations, &RendererAnimations)
                 .Entry(renderer_slot::kBeforeDraw, &RendererBeforeDraw)
                 .Entry(renderer_slot::kAfterDraw, &RendererAfterDraw)
                 .address();
  qr::guest::GameRendererController() = GuestAddress(r);
  auto* d = qt::NewRecord<SaveCode>();
  d->table = qt::ClassTable::New(12)
                 .Entry(save_code_slot::kFrame, &DialogueFrame)
                 .Entry(save_code_slot::kDraw, &DialogueDraw)
                 .address();
  qr::guest::SaveManager() = GuestAddress(d);
}

}  // namespace

// The frame's calls on the renderer controller and the save dialogue: the renderer's begin only
// while no movie plays, its animations stepped on the frame clock's clocks after the title's
// update, the dialogue's frame on the global clock; the draw between the renderer's two draw
// slots, then the dialogue's draw with the main renderer.
QT_TEST(FrameSteps, RendererAndDialogueCalls) {
  const u32 movies[] = {0, 1};
  for (const u32 movie : movies) {
    GameContextPrototype* c = NewContext();
    NotingRendererAndDialogue();
    auto* clock = GameTimeConstruct(qt::NewRecord<GameClockController>(), 60);
    qr::guest::GameClockController() = GuestAddress(clock);
    qr::guest::MainRenderer() = 0x1234u;
    qr::guest::GameState() = kRunRunning;
    if (movie != 0) {
      auto* m = qt::NewRecord<GameMovieController>();
      m->state = (kMovieNothingPending << kMovieRequestShift) | (kMoviePlaying << kMoviePhaseShift);
      m->table = qt::ClassTable::New(10).Entry(movie_slot::kStep, &KeepPlaying).address();
      qr::guest::GameMovieController() = GuestAddress(m);
    }
    GameContextPrototype::BeginFrame(c, movie);
    QT_EXPECT_EQ(qt::Calls("RendererBegin"), movie != 0 ? 0u : 1u);
    GameContextPrototype::UpdatePrototype(c, movie);
    QT_EXPECT_EQ(qt::Calls("DialogueFrame"), 1u);
    QT_EXPECT_EQ(qt::CallArg("DialogueFrame", 0, 0), u64{GuestAddress(qr::guest::GlobalClock())});
    QT_EXPECT_EQ(qt::Calls("RendererAnimations"), 1u);
    QT_EXPECT_EQ(qt::CallArg("RendererAnimations", 0, 0), u64{GuestAddress(clock->clocks)});
    GameContextPrototype::EndFrame(c, movie);
    QT_EXPECT_TRUE(qt::CalledBefore("RendererBeforeDraw", "RendererAfterDraw"));
    QT_EXPECT_EQ(g_hook_calls[5], 1u);
    QT_EXPECT_EQ(qt::Calls("DialogueDraw"), 1u);
    QT_EXPECT_EQ(qt::CallArg("DialogueDraw", 0, 0), u64{0x1234u});
    qr::guest::GameRendererController() = 0;
    qr::guest::SaveManager() = 0;
  }
}

// The instances' upkeep (a homeless context taken back) and the physics world's step (a body's
// contact pass) run only in play: not while paused, not while a movie plays.
QT_TEST(FrameSteps, TheWorldStepsOnlyInPlay) {
  const struct {
    const char* label;
    u32 state, movie;
    bool steps;
  } cases[] = {{"running", kRunRunning, 0, true},
               {"paused", kRunPaused, 0, false},
               {"movie", kRunRunning, 1, false}};
  for (const auto& k : cases) {
    GameContextPrototype* c = NewContext();
    qt::InitInstanceFramework();
    qt::InstallBodyClassSlots();
    PhysicsWorld* world = qt::NewPhysicsWorld();
    FUN_00290880(world, qt::NewBodyOwner(), 1);  // a sized body
    qr::guest::GameClockController() =
        GuestAddress(GameTimeConstruct(qt::NewRecord<GameClockController>(), 60));
    qt::SetGameClock(150);
    InstanceContext* homeless = qt::NewContext(nullptr);
    SendHomeless(1, homeless);
    if (k.movie != 0) {
      auto* m = qt::NewRecord<GameMovieController>();
      m->state = (kMovieNothingPending << kMovieRequestShift) | (kMoviePlaying << kMoviePhaseShift);
      m->table = qt::ClassTable::New(10).Entry(movie_slot::kStep, &KeepPlaying).address();
      qr::guest::GameMovieController() = GuestAddress(m);
    }
    qr::guest::GameState() = k.state;
    qt::ClearCalls();
    GameContextPrototype::BeginFrame(c, k.movie);
    if ((HomelessContexts() == nullptr) != k.steps) QT_FAIL(k.label);
    GameContextPrototype::UpdatePrototype(c, k.movie);
    if (qt::Calls("BodyContactFirst") != (k.steps ? 1u : 0u)) QT_FAIL(k.label);
    FlushHomelessContexts();
    qr::guest::PhysicsWorld() = 0;
  }
}

QT_TEST(FrameSteps, EndFrameHook) {
  GameContextPrototype* c = NewContext();
  GameContextPrototype::EndFrame(c, 1);
  if (g_hook_calls[5] != 1 || g_hook_movie[5] != 1) QT_FAIL("end hook");
}

// A pause and a resume settled at the frame's begin pause and resume the pads: vibration stays
// enabled (flags bit 9) and a rumble asked for after the resume is sent to the pad.
QT_TEST(FrameSteps, PauseAndResumeKeepThePadsVibration) {
  GameContextPrototype* c = NewContext();
  auto* pads = static_cast<GamePadController*>(MemoryAllocate(sizeof(GamePadController)));
  QT_ASSERT_TRUE(pads != nullptr);
  GamePadController::Construct(pads, 1);
  qr::guest::GamePadController() = GuestAddress(pads);
  struct Step {
    const char* label;
    u32 request;
    u32 flags;  // vibration bits after the frame
  };
  const Step steps[] = {{"paused", kRunPauseRequested, kVibrationEnabled | kVibrationPaused},
                        {"resumed", kRunResumeRequested, kVibrationEnabled}};
  for (const Step& s : steps) {
    qr::guest::GameState() = s.request;
    Platform::Graphics::WaitVSync();
    GameContextPrototype::BeginFrame(c, 0);
    if ((pads->flags & (kVibrationEnabled | kVibrationPaused)) != s.flags) QT_FAIL(s.label);
  }
  qt::ClearCalls();
  const VibrationRequest rumble{0x21u | (200u << 7), 0.5f};
  RequestVibration(&rumble);
  Platform::Graphics::WaitVSync();
  GameContextPrototype::BeginFrame(c, 0);
  QT_EXPECT_EQ(qt::Calls("orve_pads_set_actuator_direct"), 1u);
  QT_EXPECT_EQ(pads->pads[0]->info->motors[1], 200u);
  // The pads are given the last frame's length: a frame of 0.5 s runs the 0.5 s rumble out, and
  // the next frame stops the motor.
  reinterpret_cast<TimeClock*>(qr::guest::GlobalClock())->delta = 2;
  qr::guest::TimeToTicks() = 0.25f;
  Platform::Graphics::WaitVSync();
  GameContextPrototype::BeginFrame(c, 0);
  Platform::Graphics::WaitVSync();
  GameContextPrototype::BeginFrame(c, 0);
  QT_EXPECT_EQ(pads->pads[0]->info->motors[1], 0u);
  qr::guest::GamePadController() = 0;
}

// The flow's stop of the chunks' clocks: all eight clocks of every listed chunk with a clock set
// stop (a chunk without one is passed over), then the world is asked to pause.
QT_TEST(FrameSteps, StoppingTheChunksClocksPauses) {
  ChunkData* first = qt::NewLoadedChunk("first");
  ChunkData* bare = qt::NewLoadedChunk("bare");
  TimeClock* set = bare->clocks;
  bare->clocks = nullptr;
  ChunkData* last = qt::NewLoadedChunk("last");
  ChunkData* timed[] = {first, last};
  for (ChunkData* c : timed) QT_ASSERT_EQ(c->clocks[7].flags & kClockRunning, kClockRunning);
  qr::guest::GameState() = kRunRunning;
  StopChunkClocksAndPause();
  QT_EXPECT_EQ(qr::guest::GameState(), kRunPauseRequested);
  for (ChunkData* c : timed) {
    for (int j = 0; j < 8; ++j) QT_EXPECT_EQ(c->clocks[j].flags & kClockRunning, 0u);
  }
  bare->clocks = set;
  ChunkData* all[] = {first, bare, last};
  for (ChunkData* c : all) qt::UnlistChunk(c);
}
