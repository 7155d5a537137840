// The movie controller on the product's movie player and audio service: the request phases, a
// movie started from the disc the host set-up writes (host/movie_host.cpp) and stopped with the
// screen cleared twice, a missing movie, the sound hand-over with the cores' reverb, and the screen
// rectangle of Draw. The renderer controller is the test's own record with a class table whose
// clear and present entries record their calls.
#include "game/core/class_table.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/render/render_target.h"
#include "game/render/renderer.h"
#include "game/render/renderer_controller.h"
#include "game/sound/movie_controller.h"
#include "game/sound/music.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_groups.h"
#include "game/testkit/qtest.h"

namespace {

// The renderer controller's entries the stop uses, in call order: entry offset and argument.
struct RendererCall {
  u32 offset;
  u32 argument;
};
RendererCall g_calls[16];
u32 g_call_count = 0;
u32 g_clear_at_call[16];  // the clear colour word when each call was made
RenderTargetDescription* g_target = nullptr;

void Note(u32 offset, u32 argument) {
  if (g_call_count < 16) {
    g_calls[g_call_count] = {offset, argument};
    g_clear_at_call[g_call_count] = *reinterpret_cast<u32*>(g_target->clear);
  }
  ++g_call_count;
}
void TestEndScene(GameRendererController*, u32 effects) { Note(renderer_slot::kEndScene, effects); }
void TestPresent(GameRendererController*) { Note(renderer_slot::kPresentFrame, 0); }
void TestPresentUnlessHeld(GameRendererController*, u32 held) {
  Note(renderer_slot::kPresentFrameUnlessHeld, held);
}
// As the rendering front's present: while the movie plays, its picture is queued.
void TestPresentMovieFrame() {
  auto* movie = GuestPointer<GameMovieController>(qr::guest::GameMovieController());
  if (movie != nullptr && ((movie->state >> kMoviePhaseShift) & 0xFu) == kMoviePlaying) {
    CallClassTableAt(movie, GameMovieController::kTableWord, movie_slot::kQueuePicture);
  }
}

OwnClassEntry g_renderer_table[15];

struct World {
  GameMovieController* movie;
};

// A movie player as game start makes it, a main renderer with its target and a renderer
// controller, a 640 x 448 screen.
World MakeWorld() {
  g_call_count = 0;
  for (OwnClassEntry& e : g_renderer_table) e = {0, 0, nullptr};
  g_renderer_table[renderer_slot::kEndScene / 8].method = ClassMethod(&TestEndScene);
  g_renderer_table[renderer_slot::kPresentFrame / 8].method = ClassMethod(&TestPresent);
  g_renderer_table[renderer_slot::kPresentFrameUnlessHeld / 8].method = ClassMethod(&TestPresentUnlessHeld);
  auto* rc = static_cast<GameRendererController*>(MemoryAllocate(sizeof(GameRendererController)));
  auto* renderer = static_cast<Renderer*>(MemoryAllocate(sizeof(Renderer)));
  g_target = static_cast<RenderTargetDescription*>(MemoryAllocate(sizeof(RenderTargetDescription)));
  auto* movie = static_cast<GameMovieController*>(MemoryAllocate(sizeof(GameMovieController)));
  QT_EXPECT_TRUE(rc != nullptr && renderer != nullptr && g_target != nullptr && movie != nullptr);
  rc->table = GuestAddress(g_renderer_table);
  renderer->target = g_target;
  *reinterpret_cast<u32*>(g_target->clear) = 0x11223344u;
  g_target->width = 640;
  g_target->height = 448;
  qr::guest::GameRendererController() = GuestAddress(rc);
  qr::guest::MainRenderer() = GuestAddress(renderer);
  qr::guest::HorizontalResolution() = 640;
  qr::guest::VerticalResolution() = 448;
  MoviePlayer::Construct(movie);
  qr::guest::GameMovieController() = GuestAddress(movie);
  qt::ClearCalls();
  return {movie};
}

u32 Phase(const GameMovieController* c) { return (c->state >> kMoviePhaseShift) & 0xFu; }
u32 Requested(const GameMovieController* c) { return (c->state >> kMovieRequestShift) & 0xFu; }

u32 HeapUsed() { return GetHeapManager_()->used_bytes; }

// A controller record as the heap hands it out, filled with a stale pattern.
GameMovieController* DirtyRecord() {
  auto* c = static_cast<GameMovieController*>(MemoryAllocate(sizeof(GameMovieController)));
  QT_EXPECT_TRUE(c != nullptr);
  u8* bytes = reinterpret_cast<u8*>(c);
  for (u32 i = 0; i < 64; ++i) bytes[i] = 0x5A;
  return c;
}

// The base class's sound entries: the state bit alone, nothing sent to the host.
void ExpectBaseSoundEntries(GameMovieController* c) {
  qt::ClearCalls();
  c->state &= ~kMovieHoldsSound;
  CallClassTableAt(c, GameMovieController::kTableWord, movie_slot::kLendSound);
  QT_EXPECT_EQ(c->state & kMovieHoldsSound, kMovieHoldsSound);
  CallClassTableAt(c, GameMovieController::kTableWord, movie_slot::kReclaimSound);
  QT_EXPECT_EQ(c->state & kMovieHoldsSound, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_lend_to_movie"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_reclaim_from_movie"), 0u);
}

}  // namespace

u32 MoviePresentFunction() { return GuestAddress(reinterpret_cast<const void*>(&TestPresentMovieFrame)); }

QT_TEST(MovieController, ConstructionMakesTheHostPlayer) {
  World w = MakeWorld();
  QT_EXPECT_EQ(w.movie->state, 0x400u);
  QT_EXPECT_EQ(w.movie->extension.length, 3);
  GameMovieController* again = static_cast<GameMovieController*>(MemoryAllocate(sizeof(GameMovieController)));
  MoviePlayer::Construct(again);
  QT_EXPECT_EQ(qt::Calls("orve_movie_construct"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_movie_construct", 0, 0), u64(GuestAddress(again->player)));
  MoviePlayer::Destroy(again, 1);
}

// Both constructors over a stale record: nothing pending and idle, an empty name; the base class
// with its own sound entries, the player with the extension "pss".
QT_TEST(MovieController, ConstructorsSetUpAStaleRecord) {
  MakeWorld();
  for (int player = 0; player < 2; ++player) {
    GameMovieController* c = DirtyRecord();
    if (player != 0) {
      MoviePlayer::Construct(c);
      QT_EXPECT_EQ(c->extension.length, 3);
    } else {
      GameMovieController::Construct(c);
      ExpectBaseSoundEntries(c);
    }
    QT_EXPECT_EQ(c->state, 0x400u);
    QT_EXPECT_EQ(c->name.text, 0u);
    QT_EXPECT_EQ(c->name.length, 0);
    QT_EXPECT_EQ(c->name.capacity, 0);
  }
}

// Destroying frees the strings and leaves the base class's entries; bit 0 of the flags alone frees
// the record as well.
QT_TEST(MovieController, DestroyFreesTheRecordOnlyWithBitZero) {
  MakeWorld();
  const u32 flags[] = {0, 1, 2};
  for (int player = 0; player < 2; ++player) {
    for (u32 f : flags) {
      GameMovieController* c = DirtyRecord();
      if (player != 0) {
        MoviePlayer::Construct(c);
      } else {
        GameMovieController::Construct(c);
      }
      QT_ASSERT_EQ(GameMovieController::Play(c, "FIRST", 0, 0, 64, 48), 1u);
      const u32 used = HeapUsed();
      if (player != 0) {
        MoviePlayer::Destroy(c, f);
      } else {
        GameMovieController::Destroy(c, f);
      }
      const bool freed = (f & 1u) != 0;
      QT_EXPECT_EQ(HeapUsed() + sizeof(GameMovieController) <= used, freed);
      if (freed) continue;
      QT_EXPECT_EQ(c->name.text, 0u);
      if (player != 0) QT_EXPECT_EQ(c->extension.text, 0u);
      ExpectBaseSoundEntries(c);
    }
  }
}

QT_TEST(MovieController, RequestsNeedTheRightPhase) {
  World w = MakeWorld();
  QT_EXPECT_EQ(GameMovieController::Play(w.movie, "FIRST", 2, 0, 320, 240), 1u);
  QT_EXPECT_EQ(w.movie->state & 0xFFu, 0x02u);  // track 2, 4:3
  QT_EXPECT_EQ(GameMovieController::RequestStop(w.movie), 0u);  // not playing yet: not heard
  QT_EXPECT_EQ(Requested(w.movie), kMovieStarting);
  QT_EXPECT_EQ(GameMovieController::Play(w.movie, "FMV\\INTRO", 1, 1, 64, 48), 1u);
  QT_EXPECT_EQ(w.movie->state & 0xFFu, 0x41u);  // track 1, 16:9
  QT_EXPECT_EQ(w.movie->width, 64);
  QT_EXPECT_EQ(w.movie->height, 48);
  QT_EXPECT_EQ(w.movie->name.length, 9);
  QT_EXPECT_EQ(GameMovieController::Update(w.movie), 1u);  // the second request plays
  QT_EXPECT_EQ(Phase(w.movie), kMoviePlaying);
  QT_EXPECT_EQ(GameMovieController::Play(w.movie, "OTHER", 0, 0, 64, 48), 0u);
  QT_EXPECT_EQ(qt::CallArg("orve_movie_open", 0, 2), 1u);   // track
  QT_EXPECT_EQ(qt::CallArg("orve_movie_open", 0, 3), 64u);  // width
}

QT_TEST(MovieController, StartOpensTheMovieAndLendsTheSound) {
  World w = MakeWorld();
  SetGroupVolume(2, 1.0f, 1.0f);
  SetGroupVolume(3, 0.5f, 0.25f);  // the movie's sound plays at game group 3's level
  SetGroupVolume(4, 1.0f, 1.0f);
  GameMovieController::Play(w.movie, "fmv\\intro", 0, 0, 64, 48);
  qt::ClearCalls();
  QT_EXPECT_EQ(GameMovieController::Update(w.movie), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_movie_start_sound", 0, 1), u64(__builtin_bit_cast(u32, 0.375f)));
  QT_EXPECT_EQ(qt::Calls("orve_graphics_wait_idle"), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_frame_reset"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_frame_reset", 0, 0), 1u);  // persistent items kept
  QT_EXPECT_TRUE(qt::CalledBefore("orve_gfx2_frame_reset", "orve_movie_open"));
  QT_EXPECT_EQ(qr::guest::LoadingMode(), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_movie_begin_presenting", 0, 1), u64(MoviePresentFunction()));
  QT_EXPECT_EQ(qt::Calls("orve_audio_pause_all"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 2u);
  QT_EXPECT_TRUE(qt::CalledBefore("orve_audio_lend_to_movie", "orve_movie_open"));
  QT_EXPECT_EQ(qt::Calls("orve_movie_start_sound"), 1u);
  QT_EXPECT_EQ(qr::guest::SoundLentToMovie(), 1u);
  QT_EXPECT_EQ(w.movie->state & kMovieHoldsSound, kMovieHoldsSound);
  QT_EXPECT_EQ(GameMovieController::Update(w.movie), 1u);  // steps while it plays
  QT_EXPECT_EQ(qt::Calls("orve_movie_step"), 1u);
}

QT_TEST(MovieController, AStopOnRequestClearsTheScreenTwiceAndGivesTheSoundBack) {
  World w = MakeWorld();
  GameMovieController::Play(w.movie, "FMV\\INTRO", 0, 0, 64, 48);
  GameMovieController::Update(w.movie);
  qr::guest::Colors()[8] = 0x00FF00FFu;  // the clear colour
  qr::guest::LoadingPasses() = 5;
  QT_EXPECT_EQ(GameMovieController::RequestStop(w.movie), 1u);
  qt::ClearCalls();
  QT_EXPECT_EQ(GameMovieController::Update(w.movie), 0u);
  QT_EXPECT_EQ(Phase(w.movie), kMovieStopping);
  QT_EXPECT_EQ(qt::Calls("orve_movie_close"), 1u);
  const RendererCall expected[] = {{renderer_slot::kEndScene, 0},
                                   {renderer_slot::kPresentFrameUnlessHeld, 1},
                                   {renderer_slot::kEndScene, 0},
                                   {renderer_slot::kPresentFrame, 0},
                                   {renderer_slot::kEndScene, 0},
                                   {renderer_slot::kPresentFrame, 0}};
  QT_ASSERT_EQ(g_call_count, 6u);
  for (u32 i = 0; i < 6; ++i) {
    QT_EXPECT_EQ(g_calls[i].offset, expected[i].offset);
    QT_EXPECT_EQ(g_calls[i].argument, expected[i].argument);
    QT_EXPECT_EQ(g_clear_at_call[i], 0x00FF00FFu);
  }
  QT_EXPECT_EQ(qt::Calls("orve_graphics_start_frame"), 2u);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_wait_idle"), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_gfx2_frame_reset"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_gfx2_frame_reset", 0, 0), 0u);  // nothing kept
  QT_EXPECT_EQ(*reinterpret_cast<u32*>(g_target->clear), 0x11223344u);  // restored
  QT_EXPECT_EQ(qt::Calls("orve_audio_reclaim_from_movie"), 1u);
  QT_EXPECT_EQ(qr::guest::SoundLentToMovie(), 0u);
  QT_EXPECT_EQ(w.movie->state & kMovieHoldsSound, 0u);
  QT_EXPECT_EQ(qr::guest::LoadingMode(), 2u);
  QT_EXPECT_EQ(qr::guest::LoadingPasses(), 0u);
  QT_EXPECT_EQ(GameMovieController::Update(w.movie), 0u);
  QT_EXPECT_EQ(Phase(w.movie), kMovieIdle);
  QT_EXPECT_EQ(Requested(w.movie), kMovieNothingPending);
  QT_EXPECT_EQ(MoviePlayer::Stop(w.movie), 1u);
}

// An idle music player's stream buffer is lent for the movie and given back at its stop.
QT_TEST(MovieController, TheMovieBorrowsAMusicBufferAndGivesItBack) {
  World w = MakeWorld();
  auto* system = static_cast<SoundSystem*>(MemoryAllocate(sizeof(SoundSystem)));
  QT_ASSERT_TRUE(system != nullptr);
  *system = SoundSystem{};
  MusicPlayer* p = &system->players[0];
  SetMusicState(p, kMusicIdle);
  p->buffer = GuestAddress(MemoryAllocate(64));
  qr::guest::SoundSystem() = GuestAddress(system);
  GameMovieController::Play(w.movie, "FMV\\INTRO", 0, 0, 64, 48);
  QT_ASSERT_EQ(GameMovieController::Update(w.movie), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_movie_open", 0, 4), u64(p->buffer));
  QT_EXPECT_EQ(MusicStateOf(p), kMusicLent);
  QT_ASSERT_EQ(GameMovieController::RequestStop(w.movie), 1u);
  GameMovieController::Update(w.movie);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicIdle);
  qr::guest::SoundSystem() = 0;
}

// The disc path keeps a name and an extension of one letter each (the host checks the path).
QT_TEST(MovieController, APathOfOneLetterParts) {
  World w = MakeWorld();
  StringDelete(&w.movie->extension);
  CopyToString(&w.movie->extension, "x");
  GameMovieController::Play(w.movie, "a", 0, 0, 64, 48);
  QT_EXPECT_EQ(GameMovieController::Update(w.movie), 0u);  // not on the disc
  QT_EXPECT_EQ(qt::Calls("orve_movie_open"), 1u);
}

QT_TEST(MovieController, AMovieEndingByItselfIsStoppedInTheSameUpdate) {
  World w = MakeWorld();
  GameMovieController::Play(w.movie, "FMV\\INTRO", 0, 0, 64, 48);
  QT_ASSERT_EQ(GameMovieController::Update(w.movie), 1u);
  u32 frames = 0;
  while (GameMovieController::Update(w.movie) == 1u && frames < 600) {
    CallClassTableAt(w.movie, GameMovieController::kTableWord, movie_slot::kDraw);
    CallClassTableAt(w.movie, GameMovieController::kTableWord, movie_slot::kWaitFrame);
    Platform::Graphics::WaitVSync();
    ++frames;
  }
  QT_EXPECT_LT(frames, 600u);
  QT_EXPECT_EQ(Phase(w.movie), kMovieIdle);
  QT_EXPECT_EQ(qt::Calls("orve_movie_close"), 1u);
  QT_EXPECT_EQ(qr::guest::LoadingMode(), 2u);
}

QT_TEST(MovieController, AMissingMovieLeavesTheControllerIdleWithTheSoundLent) {
  World w = MakeWorld();
  GameMovieController::Play(w.movie, "FMV\\NOWHERE", 0, 0, 64, 48);
  QT_EXPECT_EQ(GameMovieController::Update(w.movie), 0u);
  QT_EXPECT_EQ(Phase(w.movie), kMovieIdle);
  QT_EXPECT_EQ(w.movie->state & kMovieHoldsSound, kMovieHoldsSound);
  QT_EXPECT_EQ(qr::guest::LoadingMode(), 2u);
  QT_EXPECT_EQ(qt::Calls("orve_movie_start_sound"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_movie_close"), 0u);
  QT_EXPECT_EQ(GameMovieController::Play(w.movie, "FMV\\INTRO", 0, 0, 64, 48), 1u);
}

QT_TEST(MovieController, ReclaimingSendsTheCoresReverbAgain) {
  World w = MakeWorld();
  SoundCore* cores = SoundCores();
  cores[0].reverb_mode = 0;
  cores[1].reverb_mode = 3;
  cores[1].core_word = 1u | (40u << kCoreDelayShift) | (90u << kCoreFeedbackShift);
  cores[1].depth_left = 0x12345;  // only the low 16 bits are sent
  cores[1].depth_right = 0x0777;
  MoviePlayer::LendSound(w.movie);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_clear_reverb", 0, 0), 0u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_clear_reverb", 1, 0), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 0u);
  MoviePlayer::ReclaimSound(w.movie);
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
  QT_EXPECT_TRUE(qt::CalledBefore("orve_audio_reclaim_from_movie", "orve_audio_set_reverb"));
  const u64 args[6] = {1, 3, 0x2345, 0x0777, 40, 90};
  for (u32 i = 0; i < 6; ++i) QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, i), args[i]);
}

QT_TEST(MovieController, DrawFitsThePictureToTheScreen) {
  struct Case {
    const char* label;
    u8 widescreen;
    u32 host_aspect;  // display setting 0: 0 the TV's own, 4 is 21:9
    bool wide_movie;
    s32 movie_height;
    Platform::Movie::Area area;
    u32 offset;
  };
  const Case cases[] = {
      {"16:9 movie, option off", 0, 0, true, 448, {0, 44, 640, 360}, 0},
      {"4:3 movie, option off", 0, 0, false, 448, {0, 0, 640, 448}, 0},
      {"4:3 movie on 16:9", 1, 0, false, 448, {80, 0, 480, 448}, 0},
      {"16:9 movie on 16:9", 1, 0, true, 448, {0, 0, 640, 448}, 0},
      {"16:9 movie on 21:9", 1, 4, true, 448, {76, 0, 487, 448}, 0},  // 640 x 16 / 21
      {"16:9 movie on 16:10: letter box", 1, 3, true, 448, {0, 22, 640, 403}, 0},
      {"4:3 movie on 16:10: pillar box", 1, 3, false, 448, {53, 0, 533, 448}, 0},
      {"512 lines on 448", 0, 0, false, 512, {0, 0, 640, 448}, 32},
  };
  World w = MakeWorld();
  for (const Case& k : cases) {
    qr::guest::WidescreenOn() = k.widescreen;
    Platform::Graphics::SetDisplaySetting(0, k.host_aspect);
    w.movie->state = (w.movie->state & ~kMovieWide) | (k.wide_movie ? kMovieWide : 0u);
    w.movie->width = 512;
    w.movie->height = k.movie_height;
    qt::ClearCalls();
    MoviePlayer::Draw(w.movie);
    // The area lay in Draw's frame: copied before anything else can reuse the stack.
    const Platform::Movie::Area area =
        *GuestPointer<const Platform::Movie::Area>(u32(qt::CallArg("orve_movie_draw", 0, 1)));
    QT_ASSERT_EQ(qt::Calls("orve_movie_draw"), 1u);
    QT_EXPECT_EQ(area.x, k.area.x);
    QT_EXPECT_EQ(area.y, k.area.y);
    QT_EXPECT_EQ(area.width, k.area.width);
    QT_EXPECT_EQ(area.height, k.area.height);
    QT_EXPECT_EQ(qt::CallArg("orve_movie_draw", 0, 2), 512u);
    QT_EXPECT_EQ(qt::CallArg("orve_movie_draw", 0, 4), u64(k.offset));
  }
}
