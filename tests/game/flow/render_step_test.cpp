// The render step over paused and running frames, with and without a movie and a renderer
// controller, and the first frame after a pause, on the product's graphics host functions.
#include "game/core/heap.h"
#include "game/core/clock.h"
#include "game/flow/harness_hooks.h"
#include "game/guest_map.h"
#include "game/loading/stream_file.h"
#include "game/render/render_step.h"
#include "game/sound/music.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"

namespace {

struct KitContext {
  u32 words[6];
  u32 table;  // +24
};

void ContextRender(KitContext* context, bool movie) {
  qt::NeighbourCall("ContextRender", 0, context, static_cast<u32>(movie));
}

struct KitMovie {
  u32 state;  // bits 12..15: 2 while playing
  u32 words[5];
  u32 table;  // +24
};

void MoviePresent(KitMovie* movie) { qt::NeighbourCall("MoviePresent", 0, movie); }

KitContext* NewKitContext() {
  auto* c = static_cast<KitContext*>(MemoryAllocate(sizeof(KitContext)));
  c->table = qt::ClassTable::New(8).Entry(48, &ContextRender).address();
  return c;
}

void NewPlayingMovie() {
  auto* m = static_cast<KitMovie*>(MemoryAllocate(sizeof(KitMovie)));
  m->state = 2u << 12;
  m->table = qt::ClassTable::New(8).Entry(48, &MoviePresent).address();
  qr::guest::GameMovieController() = GuestAddress(m);
}

// A player fading in from silence to full level over 1 s.
void FadingInPlayer(MusicPlayer* p) {
  SetMusicState(p, kMusicFadingIn);
  p->fade_time = 1.0f;
  p->current_left = p->current_right = p->fade_start_left = p->fade_start_right = 0.0f;
  p->target_left = p->target_right = 1.0f;
}

}  // namespace

QT_TEST(RenderStep, TheCallsOfOneFrame) {
  const struct {
    bool paused, movie, controller;
    u32 presents;
  } cases[] = {{false, false, true, 1}, {true, false, true, 1}, {false, true, true, 0},
               {false, false, false, 0}, {false, true, false, 0}};
  KitContext* context = NewKitContext();
  CreateMusic();
  MusicPlayer* fading = &TheSoundSystem()->players[0];
  GameRendererController* controller = qt::NewRendererController();
  qt::NewRenderer(controller, 0, 0, 640, 448, true);
  qr::guest::StreamService() = GuestAddress(qt::NewRecord<GameStreamService>());
  for (const auto& c : cases) {
    qt::ClearCalls();
    const u32 frames = DebugFrames().frame;
    qr::guest::GameState() = c.paused ? 3 : 1;
    qr::guest::GameRendererController() = c.controller ? GuestAddress(controller) : 0;
    qr::guest::GameMovieController() = 0;
    if (c.movie) NewPlayingMovie();
    // The sound update's frame time is the global clock's: 2 units of 0.25 s.
    reinterpret_cast<TimeClock*>(qr::guest::GlobalClock())->delta = 2;
    qr::guest::TimeToTicks() = 0.25f;
    FadingInPlayer(fading);
    const s32 compactions = qr::guest::SoundCompactCounter();
    MainRender(context, c.movie);
    QT_EXPECT_EQ(qr::guest::SoundCompactCounter(), compactions + (c.movie ? 0 : 1));
    // The music players step by the frame time (half of a 1 s fade-in), not while a movie plays.
    const u32 level = c.movie ? 0u : 0x3F000000u;
    QT_EXPECT_BITS(fading->current_left, level);
    QT_EXPECT_EQ(qt::Calls("ContextRender"), 1u);
    QT_EXPECT_EQ(qt::CallArg("ContextRender", 0, 1), u64{c.movie ? 1u : 0u});
    // The background work's one pass (nothing to load or free) updates the stream service once.
    QT_EXPECT_EQ(qt::Calls("orve_stream_update"), c.movie ? 0u : 1u);
    QT_EXPECT_EQ(qt::Calls("MoviePresent"), c.movie && c.controller ? 1u : 0u);
    QT_EXPECT_EQ(qt::Calls("orve_graphics_present"), c.presents);
    if (c.presents != 0) {
      QT_EXPECT_EQ(qt::CallArg("orve_graphics_present", 0, 0), u64{qr::guest::kMainGifDmaTag});
    }
    QT_EXPECT_EQ(qt::Calls("orve_graphics_wait_idle"), 0u);
    // The particle frame is the title's end-frame hook's, not the render step's.
    QT_EXPECT_EQ(qt::Calls("orve_graphics_use_helper_programs"), 0u);
    QT_EXPECT_EQ(qt::Calls("orve_graphics_draw_decals"), 0u);
    QT_EXPECT_EQ(DebugFrames().frame, frames + 1);  // the debug record counts the frame
    // The context's hook and the controller come before the present.
    if (c.presents != 0) {
      QT_EXPECT_TRUE(qt::CalledBefore("orve_stream_update", "orve_graphics_present"));
    }
  }
}

// The first frame after a pause presents twice: first after the wait for idle, the bucket reset
// and the scene's end, all with false; the flag is then clear and the next frame presents once.
QT_TEST(RenderStep, TheFirstFrameAfterAPausePresentsTwice) {
  KitContext* context = NewKitContext();
  qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  qr::guest::GameState() = 1;
  qr::guest::ResumeRedraw() = 1;
  qt::ClearCalls();
  MainRender(context, false);
  QT_ASSERT_EQ(qt::Calls("orve_graphics_present"), 2u);
  QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_wait_idle", "orve_gfx2_frame_reset"));
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_frame_reset", "orve_graphics_finish_scene"));
  QT_EXPECT_TRUE(qt::CalledBefore("orve_graphics_finish_scene", "orve_graphics_present"));
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_frame_reset", 0, 0), u64{0});
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_finish_scene", 0, 0), u64{0});
  QT_EXPECT_EQ(qr::guest::ResumeRedraw(), 0);
  QT_EXPECT_EQ(qr::guest::FrameParity(), 0);
  qt::ClearCalls();
  MainRender(context, false);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_present"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_wait_idle"), 0u);
  QT_EXPECT_EQ(qr::guest::FrameParity(), 1);
}

// With the frame clock the rendered frame is counted; without it not.
QT_TEST(RenderStep, CountsTheFrameWhenTheFrameClockExists) {
  KitContext* context = NewKitContext();
  const u32 frames = qr::guest::FrameCounter();
  MainRender(context, false);
  QT_EXPECT_EQ(qr::guest::FrameCounter(), frames);
  // A clock as the game builds it: a tick rate and a field rate (the background work's budgets
  // read them).
  auto* clock = qt::NewRecord<GameClockController>();
  clock->ticks_per_second = 576000;
  clock->field_rate = 60;
  qr::guest::GameClockController() = GuestAddress(clock);
  MainRender(context, false);
  QT_EXPECT_EQ(qr::guest::FrameCounter(), frames + 1);
}
