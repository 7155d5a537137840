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
#include "game/physics/contact_list.h"
#include "game/platform/platform.h"
#include "game/sound/game_pads.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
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

}  // namespace

QT_TEST(FrameSteps, ConstructedPrototype) {
  GameContextPrototype* c = NewContext();
  if (c->flag != 0 || c->one != 1.0f || c->words[0] != 0 || c->words[2] != 0) QT_FAIL("fields");
  GameContextPrototype fresh;
  GameContextPrototype::Construct(&fresh);
  if (fresh.table != qr::guest::kGameContextPrototypeMethods) QT_FAIL("class table");
}

// A pause or resume request settles once at the frame's begin: the video player paused (its state
// saved, held) or resumed (the saved state back), the run state moved on, and the next frame
// leaves it alone.
QT_TEST(FrameSteps, RunStateSettles) {
  struct Case {
    const char* label;
    u32 before, after;
    s32 video;  // the player's state after: it was playing
  };
  const Case cases[] = {{"pause requested", kRunPauseRequested, kRunPaused, kVideoHeld},
                        {"resume requested", kRunResumeRequested, kRunRunning, kVideoPlaying},
                        {"running", kRunRunning, kRunRunning, kVideoPlaying},
                        {"paused", kRunPaused, kRunPaused, kVideoPlaying}};
  for (const Case& k : cases) {
    GameContextPrototype* c = NewContext();
    g_player->state = g_player->saved_state = kVideoPlaying;
    qr::guest::GameState() = k.before;
    GameContextPrototype::BeginFrame(c, 0);
    GameContextPrototype::BeginFrame(c, 0);
    if (qr::guest::GameState() != k.after) QT_FAIL(k.label);
    if (g_player->state != k.video || g_player->saved_state != kVideoPlaying) QT_FAIL(k.label);
    if (g_hook_calls[3] != 2 || g_hook_movie[3] != 0) QT_FAIL(k.label);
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
