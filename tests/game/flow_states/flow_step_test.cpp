// The game flow stepped frame by frame on the product's controller (its construction, its HUD and
// widgets): the request field, the states the step serves itself, the movies and their way back,
// the title's attract movie and menu button, the saving status over the kit's save manager, the
// HUD's fruit roll-up and the screen models whose deletion waits a frame.
#include "game/camera/game_camera_rig.h"
#include "game/cutscenes/cutscene_data.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/cutscenes/video_controller.h"
#include "game/flow/flow_states.h"
#include "game/flow/game_progress.h"
#include "game/core/run_state.h"
#include "game/flow/hud_frame.h"
#include "game/flow/save_dialogue.h"
#include "game/flow/save_files.h"
#include "game/flow/save_record.h"
#include "game/frontend/global_resources.h"
#include "game/frontend/menu_page.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/hud_groups.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_statics.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/load_failures.h"
#include "game/objects/chunk_table.h"
#include "game/render/renderer.h"
#include "game/sound/movie_controller.h"
#include "game/testkit/builders.h"
#include "game/testkit/flow/controller_kit.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/hud/hud_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_hull.h"
#include "game/testkit/saves/save_kit.h"
#include "game/testkit/script/title_kit.h"
#include "game/testkit/streaming/streaming_kit.h"

namespace {

namespace gc = game_controller;
namespace gs = game_state;

constexpr s32 kSecond = 9000;
constexpr u32 kButton(u32 bit) { return 1u << bit; }

u64 Word(const qt::KitController& k) { return *reinterpret_cast<const u64*>(k.controller + gc::kStateWord); }

// The state of the first widget of HUD group `g` (New when the group is empty).
u32 GroupState(const qt::KitController& k, u32 g) {
  const auto* hud = reinterpret_cast<const RendererRelatedInGameController*>(k.controller + gc::kHud);
  const u32 head = hud->controller.heads[g];
  return head != 0 ? WidgetState(GuestPointer<const Widget>(head)) : widget_state::kNew;
}
bool Coming(const qt::KitController& k, u32 g) {
  const u32 s = GroupState(k, g);
  return s == widget_state::kAppearing || s == widget_state::kShown;
}

// Whether the lowest group of HUD layout `layout` is coming up.
bool LayoutComing(const qt::KitController& k, u32 layout) {
  const u64 mask = HudLayout(k.controller, layout);
  return mask != 0 && Coming(k, static_cast<u32>(__builtin_ctzll(mask)));
}
// The first widget of HUD group `g`, if any.
const Widget* HeadOf(const qt::KitController& k, u32 g) {
  const auto* hud = reinterpret_cast<const RendererRelatedInGameController*>(k.controller + gc::kHud);
  return hud->controller.heads[g] != 0 ? GuestPointer<const Widget>(hud->controller.heads[g]) : nullptr;
}
// The first widget of the lowest group of HUD layout `layout`, if any.
const Widget* LayoutHead(const qt::KitController& k, u32 layout) {
  const u64 mask = HudLayout(k.controller, layout);
  return mask != 0 ? HeadOf(k, static_cast<u32>(__builtin_ctzll(mask))) : nullptr;
}
GameMovieController* NewMovieController() {
  auto* movie = qt::NewRecord<GameMovieController>();
  MoviePlayer::Construct(movie);
  qr::guest::GameMovieController() = GuestAddress(movie);
  return movie;
}
// Movie `n` of the table named `name` (one language only).
void NameMovie(u32 n, const char* name) {
  auto* text = static_cast<char*>(qt::ZeroedBlock(32));
  for (u32 i = 0; name[i] != 0 && i < 31; ++i) text[i] = name[i];
  qr::guest::MovieTable()[2 * n] = GuestAddress(text);
  qr::guest::MovieTable()[2 * n + 1] = 1u << 1;
}
u32 MoviePhase(const GameMovieController* m) { return (m->state >> kMoviePhaseShift) & 15u; }
u32 MovieRequest(const GameMovieController* m) { return (m->state >> kMovieRequestShift) & 15u; }

}  // namespace

// The construction: WaitingForLoader, previous 0, no request; the description without a checkpoint
// over a zeroed progress buffer; the pad in the global; the freed-model lists empty.
QT_TEST(FlowStep, Construction) {
  qr::guest::FreedModelTotal() = 5;
  qt::KitController k = qt::NewController();
  QT_EXPECT_EQ(qt::Current(k), 0u);
  QT_EXPECT_EQ(qt::Previous(k), 0u);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  QT_EXPECT_EQ(Word(k), (u64{gs::kNoState} << 50) | (1ull << 16));
  const auto* d = reinterpret_cast<const SaveController*>(k.controller + kSaveControllerOffset);
  QT_EXPECT_EQ(d->checkpoint_id, -1);
  QT_EXPECT_EQ(d->progress, GuestAddress(k.controller + 1280));
  QT_ASSERT_TRUE(d->progress_buffer != 0);
  const u8* buffer = GuestPointer<const u8>(d->progress_buffer);
  u32 set = 0;
  for (u32 i = 0; i < kProgressBufferBytes; ++i) set |= buffer[i];
  QT_EXPECT_EQ(set, 0u);
  QT_EXPECT_EQ(qr::guest::MainGamePad(), GuestAddress(k.pad));
  QT_EXPECT_EQ(qr::guest::FreedModelTotal(), 0u);
  QT_EXPECT_TRUE(ControllerProgress(k.controller)->quick_checkpoint != nullptr);
  // The shared flat box hull is built into its header at 0x30BB00: a box's 8 points and 6 faces.
  const auto* hull = GuestPointer<const CollisionHull>(qr::guest::kCharacterEmptyHull);
  QT_EXPECT_TRUE(hull->point_count == 8 && hull->face_count == 6 && hull->data != 0);
}

// On a full heap the construction leaves the progress buffer and the checkpoints at none.
QT_TEST(FlowStep, ConstructionOnAFullHeap) {
  qt::PrepareHudStatics();
  auto* block = static_cast<u8*>(qt::ZeroedBlock(gc::kControllerBytes));
  qt::FillHeap();
  GameController_Construct(block, 0, 0, 0, 0, 0, 0);
  const auto* d = reinterpret_cast<const SaveController*>(block + kSaveControllerOffset);
  QT_EXPECT_EQ(d->progress_buffer, 0u);
  QT_EXPECT_TRUE(ControllerProgress(block)->entry_checkpoint == nullptr);
  QT_EXPECT_EQ(GameFlowState(block), 0u);
}

// A request takes effect at the next step and only bits 38-55 change; a later request in the same
// frame wins; a state without a handler (23) stays with no request.
QT_TEST(FlowStep, RequestsKeepTheRestOfTheWord) {
  qt::KitController k = qt::NewController();
  const u64 kept = 0xF5000002AAAA0000ull | (u64{gs::kWatching} << 32) | (5ull << 27);  // bits 0-37, 56-63
  u64& word = *reinterpret_cast<u64*>(k.controller + gc::kStateWord);
  word = (word & (0xFFFFFull << 38)) | (kept & ~(1ull << 31));
  RequestFlowState(k.controller, gs::kTitle);
  RequestFlowState(k.controller, 23);
  QT_EXPECT_EQ(qt::Current(k), 0u);
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Current(k), 23u);
  QT_EXPECT_EQ(qt::Previous(k), 0u);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  QT_EXPECT_EQ(Word(k) & ~(0x3FFFFull << 38), kept & ~(1ull << 31));
  QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kEntryCounter), ControllerField<u32>(k.controller, gc::kStepCounter));
  for (u32 i = 0; i < 3; ++i) qt::Frame(k, kSecond);
  QT_EXPECT_EQ(qt::Current(k), 23u);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
}

// Waiting: the state of bits 32-37 after 0.25 s, none with 24 however long it waits.
QT_TEST(FlowStep, WaitingLeadsToTheStateItHolds) {
  struct Case {
    u32 next;
    s32 ticks;     // after entry
    u32 request;   // then
  };
  static const Case cases[] = {{gs::kLoadingLevel, 2249, gs::kNoState},
                               {gs::kLoadingLevel, 2250, gs::kLoadingLevel},
                               {gs::kNoState, 100 * kSecond, gs::kNoState}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SetStateField(k.controller, state_word::kWaitingShift, 0x3Fu, c.next);
    qt::Enter(k, gs::kWaiting);
    qt::Frame(k, c.ticks);
    QT_EXPECT_EQ(qt::Current(k), gs::kWaiting);
    QT_EXPECT_EQ(qt::Requested(k), c.request);
  }
}

// WaitingForLoader: straight to StartingPlay while the loader traverses; else Starting with a pause
// requested.
QT_TEST(FlowStep, WaitingForLoaderChoosesTheRoad) {
  struct Case {
    u32 mode;  // of the chunk loading manager, 16 none
    u32 request, run_state;
  };
  static const Case cases[] = {{1, gs::kStartingPlay, 1}, {0, gs::kStarting, 2}, {16, gs::kStarting, 2}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::GameState() = 1;
    if (c.mode < 16) {
      auto* manager = qt::NewRecord<ChunkLoadingManager>();
      manager->flags = c.mode << kManagerModeShift;
      qr::guest::ChunkLoadingManager() = GuestAddress(manager);
    } else {
      qr::guest::ChunkLoadingManager() = 0;
    }
    qt::Frame(k, 10);
    QT_EXPECT_EQ(qt::Requested(k), c.request);
    QT_EXPECT_EQ(qr::guest::GameState(), c.run_state);
  }
}

// WaitingForPad fades the menu backdrop in on its first frame and waits for the pad to be read;
// CheckingCard starts the start-up card check on its first frame and waits while the dialogue runs.
QT_TEST(FlowStep, PadAndCardChecks) {
  qt::KitController k = qt::NewController();
  qt::PadRead(k, false);
  ShowGroups(k.controller, 1ull << 37, 0.0f);
  qt::Frame(k, 10);
  qt::Enter(k, gs::kWaitingForPad);
  QT_EXPECT_TRUE(Coming(k, 20));
  QT_EXPECT_FALSE(Coming(k, 37));  // every other group goes
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  qt::Frame(k, kSecond);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  qt::PadRead(k, true);
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kCheckingCard);

  SaveManager* m = qt::NewKitSaveManager();
  qt::Frame(k, 10);  // CheckingCard's first frame
  QT_EXPECT_EQ(qt::Current(k), gs::kCheckingCard);
  QT_EXPECT_EQ(m->code.word & save_code_word::kType, save_dialogue::kStartUpCheck);
  QT_EXPECT_EQ(m->device.delay, 2 * kSecond);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  qt::Frame(k, kSecond);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  m->code.word &= ~save_code_word::kType;  // the dialogue ended
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kMallowbyLogo);

  // Without a manager the check has nothing to wait for.
  qr::guest::SaveManager() = 0;
  qt::Enter(k, gs::kCheckingCard);
  QT_EXPECT_EQ(qt::Requested(k), gs::kMallowbyLogo);
}

// A delay-0 movie is asked for on the first frame after 0.1 s; a movie the controller refuses, one
// outside the table, or no controller at all counts as over at once.
QT_TEST(FlowStep, MoviesStartAfterTheirDelay) {
  qt::KitController k = qt::NewController();
  GameMovieController* movie = NewMovieController();
  NameMovie(0, "quorrel");
  NameMovie(3, "three");
  qt::Enter(k, gs::kQuorrelLogo);  // movie 0, no delay
  const s32 steps[] = {450, 450};  // 0.05 s, 0.1 s: not yet
  for (s32 t : steps) {
    qt::Frame(k, t);
    QT_EXPECT_EQ(MovieRequest(movie), kMovieNothingPending);
  }
  qt::Frame(k, 1);
  QT_EXPECT_EQ(MovieRequest(movie), kMovieStarting);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  GameMovieController::Update(movie);  // the host has no such movie: it ends at once
  qt::Frame(k, 10);
  QT_EXPECT_EQ(MoviePhase(movie), kMovieIdle);
  QT_EXPECT_EQ(qt::Requested(k), gs::kLoadingTitle);  // no start chunk

  struct Case {
    const char* label;
    bool controller;
    s32 number;
    bool busy;
  };
  static const Case cases[] = {{"no controller", false, 3, false},
                               {"past the table", true, 20, false},
                               {"negative", true, -1, false},
                               {"refused", true, 3, true}};
  for (const Case& c : cases) {
    qt::KitController m = qt::NewController();
    qr::guest::GameMovieController() = 0;
    if (c.controller) {
      GameMovieController* player = NewMovieController();
      if (c.busy) player->state |= kMoviePlaying << kMoviePhaseShift;
    }
    qt::Enter(m, gs::kTitle);
    GameController_RequestMovie(m.controller, 0, c.number);
    qt::Frame(m, 10);  // Movie's first frame: without a controller already over
    if (qt::Requested(m) != (c.controller ? gs::kNoState : gs::kLoadingTitle)) QT_FAIL(c.label);
    if (!c.controller) continue;
    qt::Frame(m, 901);
    if (qt::Requested(m) != gs::kLoadingTitle) QT_FAIL(c.label);
  }
}

// PlayMovie on its own (state 23 has no handler): the first frame clears a marker left before,
// hides layout 43 and shows the fade (40) over the delay, with no stay; the movie is asked for on
// the first frame past delay + 0.1 s with the fade hidden over 0.1 s and the marker at that frame's
// counter. The entry's flags give the track
// (0 when bits 1-3 are 1, else the speech language), the 16:9 bit (bit 0) and the picture size
// (bits 4-15 and 16-27). A refused movie, one without a name or one past the table's 20 (the word
// after the table named) is over at once, flag cleared and the fade shown at once.
QT_TEST(FlowStep, PlayMovieAsksForItsEntry) {
  struct Case {
    const char* label;
    s32 number;
    u32 name, flags, language;
    bool busy, accepted;
    u32 track;
    bool wide;
    s32 width, height;
  };
  static const Case cases[] = {
      {"one language, 16:9", 4, 1, 1u | (1u << 1) | (640u << 4) | (448u << 16), 3, false, true, 0, true, 640, 448},
      {"variants, bit 0 alone", 4, 1, 1u | (2u << 1) | (0xFFFu << 4) | (0xFFFu << 16) | (0xFu << 28), 3, false, true, 3, true, 4095, 4095},
      {"one language, bit 1 alone", 4, 1, (1u << 1) | (1u << 4) | (1u << 16), 2, false, true, 0, false, 1, 1},
      {"no variant bits", 4, 1, 0, 2, false, true, 2, false, 0, 0},
      {"refused", 4, 1, 0, 2, true, false, 0, false, 0, 0},
      {"no name", 4, 0, 0, 2, false, false, 0, false, 0, 0},
      {"past the table", 20, 1, 0, 2, false, false, 0, false, 0, 0},
  };
  u32* after_table = qr::guest::MovieTable() + qr::guest::kMovieTableCount;
  const u32 kept_after_table = after_table[0];
  constexpr u32 kShownGroup = 37;  // one of layout 43's
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    GameMovieController* player = NewMovieController();
    if (c.busy) player->state |= kMoviePlaying << kMoviePhaseShift;
    NameMovie(4, "entry");
    if (c.name == 0) qr::guest::MovieTable()[8] = 0;
    qr::guest::MovieTable()[9] = c.flags;
    qr::guest::CurrentLanguageIndex() = c.language;
    after_table[0] = c.number == 20 ? qr::guest::MovieTable()[8] : 0;
    ShowGroups(k.controller, 1ull << kShownGroup, 0.0f);
    qt::Enter(k, 23);
    ControllerField<u32>(k.controller, gc::kMarker) = 99;
    const Widget* fade = LayoutHead(k, 40);
    const Widget* shown = GuestPointer<const Widget>(ControllerHud(k.controller)->controller.heads[kShownGroup]);
    QT_ASSERT_TRUE(fade != nullptr && shown != nullptr);
    u8 skipped = 7;
    const TimeClock* clock = GlobalGameClock();
    if (GameController_PlayMovie(k.controller, clock, 4500, c.number, true, &skipped)) QT_FAIL(c.label);
    if (ControllerField<u32>(k.controller, gc::kMarker) != 0) QT_FAIL(c.label);
    if (WidgetState(fade) != widget_state::kAppearing || fade->duration != 4500 || fade->stay != 0) QT_FAIL(c.label);
    if (WidgetState(shown) != widget_state::kDisappearing || shown->duration != 4500 || shown->stay != 0) {
      QT_FAIL(c.label);
    }
    auto* widgets = &ControllerHud(k.controller)->controller;
    WidgetController::Update(widgets, clock);  // the HUD's step: the fade comes in
    qt::Frame(k, 5400);
    WidgetController::Update(widgets, clock);
    if (GameController_PlayMovie(k.controller, clock, 4500, c.number, true, &skipped)) QT_FAIL(c.label);
    if (MovieRequest(player) != kMovieNothingPending) QT_FAIL(c.label);
    qt::Frame(k, 1);
    const u32 counter = ControllerField<u32>(k.controller, gc::kStepCounter);
    const bool over = GameController_PlayMovie(k.controller, clock, 4500, c.number, true, &skipped);
    if (over == c.accepted) QT_FAIL(c.label);
    if (ControllerField<u32>(k.controller, gc::kMarker) != counter) QT_FAIL(c.label);
    if (!c.accepted) {
      if (skipped != 0 || WidgetState(fade) != widget_state::kShown) QT_FAIL(c.label);
      continue;
    }
    if (skipped != 7) QT_FAIL(c.label);
    if (WidgetState(fade) != widget_state::kDisappearing || fade->duration != 900) QT_FAIL(c.label);
    if (MovieRequest(player) != kMovieStarting) QT_FAIL(c.label);
    if ((player->state & kMovieTrack) != c.track) QT_FAIL(c.label);
    if (((player->state & kMovieWide) != 0) != c.wide) QT_FAIL(c.label);
    if (player->width != c.width || player->height != c.height) QT_FAIL(c.label);
    if (strcmp(TextOf(&player->name), "entry") != 0) QT_FAIL(c.label);
  }
  after_table[0] = kept_after_table;
}

// A started movie (marker set): while it plays, false with the marker kept; button 5 newly pressed
// in a skippable movie sets the flag to 1, shows the fade at once, asks the controller to stop and
// reports true in that frame; a movie no longer playing is over with the flag 0. No controller at
// all is over at once, flag 0.
QT_TEST(FlowStep, PlayMovieWhilePlayingAndItsSkip) {
  struct Case {
    const char* label;
    u32 phase;
    bool skippable;
    u32 held, pressed;  // buttons held on the frame before and on this one
    bool over;
    u8 skipped;
    bool stop;
  };
  static const Case cases[] = {
      {"playing", kMoviePlaying, true, 0, 0, false, 7, false},
      {"button 5", kMoviePlaying, true, 0, kButton(5), true, 1, true},
      {"button 5 held", kMoviePlaying, true, kButton(5), kButton(5), false, 7, false},
      {"button 5, not skippable", kMoviePlaying, false, 0, kButton(5), false, 7, false},
      {"button 4", kMoviePlaying, true, 0, kButton(4), false, 7, false},
      {"button 6", kMoviePlaying, true, 0, kButton(6), false, 7, false},
      {"ended", kMovieIdle, true, 0, kButton(5), true, 0, false},
      {"stopping", kMovieStopping, true, 0, 0, true, 0, false},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    GameMovieController* player = NewMovieController();
    NameMovie(4, "entry");
    qt::Enter(k, 23);
    const TimeClock* clock = GlobalGameClock();
    u8 skipped = 7;
    GameController_PlayMovie(k.controller, clock, 0, 4, c.skippable, &skipped);
    qt::Frame(k, 901);
    const u32 started = ControllerField<u32>(k.controller, gc::kStepCounter);
    if (GameController_PlayMovie(k.controller, clock, 0, 4, c.skippable, &skipped)) QT_FAIL(c.label);
    player->state = (player->state & ~(0xFFu << kMovieRequestShift)) | (kMovieNothingPending << kMovieRequestShift) |
                    (kMoviePlaying << kMoviePhaseShift);  // as the controller's step leaves it
    for (u32 frame = 0; frame < 2; ++frame) {  // the marker is kept from frame to frame
      qt::Frame(k, 10);
      if (GameController_PlayMovie(k.controller, clock, 0, 4, c.skippable, &skipped)) QT_FAIL(c.label);
    }
    player->state = (player->state & ~(15u << kMoviePhaseShift)) | (c.phase << kMoviePhaseShift);
    qt::HoldButtons(k, c.held);
    qt::Frame(k, 10);
    qt::HoldButtons(k, c.pressed);
    const bool over = GameController_PlayMovie(k.controller, clock, 0, 4, c.skippable, &skipped);
    if (over != c.over || skipped != c.skipped) QT_FAIL(c.label);
    if ((MovieRequest(player) == kMovieStopping) != c.stop) QT_FAIL(c.label);
    if (ControllerField<u32>(k.controller, gc::kMarker) != started) QT_FAIL(c.label);
    if (c.over && WidgetState(LayoutHead(k, 40)) != widget_state::kShown) QT_FAIL(c.label);
  }
  qt::KitController k = qt::NewController();
  qr::guest::GameMovieController() = 0;
  qt::Enter(k, 23);
  u8 skipped = 7;
  QT_EXPECT_TRUE(GameController_PlayMovie(k.controller, GlobalGameClock(), 4500, 4, true, &skipped));
  QT_EXPECT_EQ(skipped, 0);
}

// Where a movie returns: LoadingTitle after Title, StartingPlay after play, Paused after the pause
// with every group but the first three hidden over 0.25 s (group 37 here) and the pause page's
// layout shown (none for page 8). Outside the Movie state MovieEnded writes nothing.
QT_TEST(FlowStep, MovieEndedReturns) {
  struct Case {
    u32 from, page, request;
    u32 group;  // of the page's layout shown, 64 none
  };
  static const Case cases[] = {{gs::kTitle, 0, gs::kLoadingTitle, 64},
                               {gs::kPlaying, 0, gs::kStartingPlay, 64},
                               {gs::kPaused, 1, gs::kPaused, 16},
                               {gs::kPaused, 8, gs::kPaused, 64}};
  constexpr u32 kShownGroup = 37;  // of layout 43, of no pause page's
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::GameMovieController() = 0;
    qt::Enter(k, c.from);
    SetStateField(k.controller, state_word::kPausePageShift, 0xFu, c.page);
    ShowGroups(k.controller, 1ull << kShownGroup, 0.0f);
    GameController_RequestMovie(k.controller, 0, 1);
    qt::Frame(k, 10);
    QT_EXPECT_EQ(qt::Requested(k), c.request);
    if (c.group < 64) QT_EXPECT_TRUE(Coming(k, c.group));
    const Widget* shown = GuestPointer<const Widget>(ControllerHud(k.controller)->controller.heads[kShownGroup]);
    if (c.from == gs::kPaused) {
      QT_EXPECT_EQ(WidgetState(shown), widget_state::kDisappearing);
      QT_EXPECT_EQ(shown->duration, 2250);
    } else {
      QT_EXPECT_EQ(WidgetState(shown), widget_state::kShown);
    }
  }
  qt::KitController k = qt::NewController();
  qt::Enter(k, gs::kPaused);
  RequestFlowState(k.controller, gs::kTitle);
  QT_EXPECT_FALSE(GameController_MovieEnded(k.controller));
  QT_EXPECT_EQ(qt::Requested(k), gs::kTitle);
}

// The title shows its attract movie (13, after 0.5 s) at exactly 50 s without the menu button,
// and goes to the main menu at a press of it; the attract movie comes back without a reload (the
// game reset).
QT_TEST(FlowStep, TitleAttractAndMenu) {
  qt::KitController k = qt::NewController();
  qr::guest::GameMovieController() = 0;
  qt::Enter(k, gs::kTitle);
  qt::Frame(k, 50 * kSecond - 1);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  qt::Frame(k, 1);
  QT_EXPECT_EQ(qt::Requested(k), gs::kMovie);
  QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kMovieNumber), 13);
  QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kMovieTicks), 4500);
  qt::Frame(k, 10);  // no movie controller: over on the Movie state's first frame
  QT_EXPECT_EQ(qt::Requested(k), gs::kLoadingTitle);
  ControllerHud(k.controller)->pulse_countdown = 0;
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Current(k), gs::kLoadingTitle);
  QT_EXPECT_EQ(qt::Requested(k), gs::kTitle);  // straight back, no picture, no chunk
  QT_EXPECT_EQ(ControllerHud(k.controller)->pulse_countdown, kSecond * 15 / 100);  // the game reset

  qt::Frame(k, 10);  // Title again: the 50 s start over
  qt::Frame(k, 49 * kSecond);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  qt::HoldButtons(k, kButton(22));
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kMainMenu);
}

// The first frames of the title and the main menu: the title hides every group over 0.5 s, takes
// the progress snapshot into the save description (the start chunk's name) and runs the world; the
// main menu hides every group over 0.25 s, shows its layout (11) and pauses the world, and goes
// back to the title once its menu stands on the exit page.
QT_TEST(FlowStep, TitleAndMainMenuFirstFrames) {
  struct Case {
    u32 state, run_before, run_after;
    s32 hide;
    u32 layout;  // 64: none
  };
  static const Case cases[] = {{gs::kTitle, 3, 4, kSecond / 2, 64},
                               {gs::kMainMenu, 1, 2, kSecond / 4, 11}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    LoadGlobalResources(k.controller);
    MenuPage::Construct(MenuExitPage(), "", 0);
    qr::guest::ChunkLoadingManager() = 0;
    auto* d = reinterpret_cast<SaveController*>(k.controller + kSaveControllerOffset);
    CopyToString(&d->chunk_name, "old");
    CopyToString(&ControllerProgress(k.controller)->start_chunk, "ttl");
    ShowLayout(k.controller, 35, 0.0f, 2.0f);
    QT_ASSERT_TRUE(qt::OwnLayoutGroups(k, {10, 11, 12}, HudLayout(k.controller, 35)));
    qr::guest::GameState() = c.run_before;
    qt::Enter(k, c.state);
    QT_EXPECT_EQ(qr::guest::GameState(), c.run_after);
    QT_EXPECT_FALSE(LayoutComing(k, 35));
    QT_EXPECT_EQ(LayoutHead(k, 35)->duration, c.hide);
    QT_EXPECT_EQ(LayoutHead(k, 35)->stay, 0);  // the shown stay of 2 s dropped
    QT_EXPECT_EQ(strcmp(TextOf(&d->chunk_name), c.state == gs::kTitle ? "ttl" : "old"), 0);
    if (c.layout < 64) {
      QT_EXPECT_TRUE(LayoutComing(k, c.layout));
      QT_EXPECT_EQ(LayoutHead(k, c.layout)->duration, kSecond / 4);
      QT_EXPECT_FALSE(LayoutComing(k, c.layout - 1));  // its neighbours have groups of their own
      QT_EXPECT_FALSE(LayoutComing(k, c.layout + 1));
    }
    if (c.state != gs::kMainMenu) continue;
    qt::Frame(k, 10);
    QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
    qt::MenuAtExitPage(k, 7804);
    qt::Frame(k, 10);
    QT_EXPECT_EQ(qt::Requested(k), gs::kTitle);
  }
}

// Only the first autosave pauses the world and shows its notice; later ones show only the saving
// layout. The autosave ends with notice bit 58 and the layouts hidden.
QT_TEST(FlowStep, OnlyTheFirstAutosavePauses) {
  qt::KitController k = qt::NewController();
  SaveManager* m = qt::NewKitSaveManager();
  qt::Enter(k, 23);  // a state without a handler: play would turn the notice into a pause page
  qr::guest::GameState() = 1;
  const u32 checkpoint = GuestAddress(ControllerProgress(k.controller)->quick_checkpoint);
  m->code.word |= save_code_word::kCompletionSeen;
  for (u32 n = 1; n <= 2; ++n) {
    GameController_Autosave(k.controller, checkpoint);
    QT_EXPECT_EQ(ControllerHud(k.controller)->autosave_count, n);
    QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), saving_state::kAutosaving);
    QT_EXPECT_EQ(m->code.word & save_code_word::kType, save_dialogue::kAutosave);
    QT_EXPECT_EQ(SaveCodeDevice(&m->code)->delay, 2 * kSecond);
    QT_EXPECT_EQ(qr::guest::GameState(), n == 1 ? 2u : 1u);
    qt::Frame(k, 10);
    QT_EXPECT_TRUE(Coming(k, 37));
    QT_EXPECT_EQ(Coming(k, 4), n == 1);
    m->code.word &= ~save_code_word::kType;  // the dialogue ended without its end result
    m->code.word |= save_code_word::kCompletionSeen;
    qt::Frame(k, 10);
    QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), saving_state::kIdle);
    QT_EXPECT_EQ(StateField(k.controller, 56, 0xFu), 4u);
    QT_EXPECT_EQ(qr::guest::GameState(), 1u);
    SetStateField(k.controller, 56, 0xFu, 0);
    m->code.word |= save_code_word::kCompletionSeen;
  }
  // Without the seen bit only the snapshot is taken.
  m->code.word &= ~save_code_word::kCompletionSeen;
  GameController_Autosave(k.controller, checkpoint);
  QT_EXPECT_EQ(ControllerHud(k.controller)->autosave_count, 2u);
  QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), saving_state::kIdle);
}

// A check that ends with its end result waits 0.25 s and checks again, for ever.
QT_TEST(FlowStep, ChecksRepeatWhileTheResultStays) {
  qt::KitController k = qt::NewController();
  SaveManager* m = qt::NewKitSaveManager();
  qt::Enter(k, 23);
  SetStateField(k.controller, 60, 0xFu, saving_state::kWaiting);
  for (u32 round = 0; round < 3; ++round) {
    qt::Frame(k, 10);  // the wait begins
    qt::Frame(k, 2249);
    QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), saving_state::kWaiting);
    qt::Frame(k, 1);
    QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), saving_state::kChecking);
    QT_EXPECT_EQ(m->code.word & save_code_word::kType, save_dialogue::kQuietCheck);
    m->code.word &= ~save_code_word::kType;
    m->code.second |= save_code_word::kSecondEnded;
    qt::Frame(k, 10);
    QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), saving_state::kWaiting);
    ControllerField<s32>(k.controller, gc::kSavingTime) = 0;
  }
}

namespace {

// The saving layouts each given a HUD group of their own (the kit's layout table shares groups
// between neighbours): the autosave notice 3, the main menu 11, the pause 12, saving 31 and every
// group but the first, 43. Bit n of a mask below stands for kSavingLayouts[n].
constexpr u32 kSavingLayouts[] = {3, 11, 12, 31, 43};
constexpr u32 kL3 = 1, kL11 = 2, kL12 = 4, kL31 = 8, kL43 = 16;
void OwnSavingLayouts(qt::KitController& k, u32 shown) {
  const auto* hud = reinterpret_cast<const RendererRelatedInGameController*>(k.controller + gc::kHud);
  u32 n = 0;
  for (u32 g = 1; g < 64 && n < 5; ++g) {
    if (hud->controller.heads[g] == 0) continue;
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * kSavingLayouts[n]) = 1ull << g;
    ++n;
  }
  QT_ASSERT_EQ(n, 5u);
  HideGroups(k.controller, kAllGroups, 0.0f);
  for (u32 i = 0; i < 5; ++i) {
    if ((shown >> i) & 1u) ShowLayout(k.controller, kSavingLayouts[i], 0.0f);
  }
}
u32 SavingLayoutsComing(qt::KitController& k) {
  u32 mask = 0;
  for (u32 i = 0; i < 5; ++i) {
    const u64 groups = HudLayout(k.controller, kSavingLayouts[i]);
    if (Coming(k, static_cast<u32>(__builtin_ctzll(groups)))) mask |= 1u << i;
  }
  return mask;
}

}  // namespace

// One step of the saving status when a dialogue has ended (the manager idle), by saving state,
// end result, and the manager's saved (bit 28) and seen (bit 29) bits. Notice bits 56-59 start at
// bit 59 alone; the wait's start +40 at 77, the clock at 5000; the autosave count at 3 (2 and 1
// for an autosave); the world paused; layouts 3, 31 and 43 standing shown, 11 and 12 not.
QT_TEST(FlowStep, EachDialogueEndsAsItsSavingStateSays) {
  constexpr s32 kNow = 5000;
  struct Case {
    const char* label;
    u32 saving, flow;  // the saving state and the current flow state
    bool ended, saved, seen;
    u32 count;
    u32 result, saving_after, notices, request;
    bool seen_after;
    s32 wait;  // +40 after
    u32 count_after, coming;
    u32 run_state;  // 1: the world resumed
  };
  constexpr u32 kKept = kL3 | kL31 | kL43, kNone = gs::kNoState;
  static const Case cases[] = {
      {"check ended", 2, 23, true, false, true, 3, 0, 1, 8, kNone, true, kNow, 3, kKept, 2},
      {"check without", 2, 23, false, false, true, 3, 1, 0, 9, kNone, false, 77, 3, kKept, 2},
      {"check without, unseen", 2, 23, false, false, false, 3, 1, 0, 9, kNone, false, 77, 3, kKept, 2},
      {"first autosave ended", 3, 23, true, false, true, 1, 0, 1, 8, kNone, true, kNow, 1, kL43, 1},
      {"first autosave", 3, 23, false, false, true, 1, 1, 0, 12, kNone, false, 77, 1, kL43, 1},
      {"second autosave", 3, 23, false, false, true, 2, 1, 0, 12, kNone, false, 77, 2, kL3 | kL43, 2},
      {"load ended, saved", 4, 23, true, true, false, 3, 0, 1, 10, gs::kLoadingLevel, true, 0, 3, kKept, 2},
      {"load ended", 4, 23, true, false, true, 3, 0, 0, 10, gs::kLoadingLevel, false, 77, 3, kKept, 2},
      {"load ended in LoadingLevel", 4, gs::kLoadingLevel, true, true, true, 3, 0, 4, 10, kNone, true, 77, 3, kKept, 2},
      {"load left, main menu", 4, gs::kMainMenu, false, false, true, 3, 0, 0, 9, kNone, false, 77, 3, kL3 | kL11 | kL31, 2},
      {"load left, pause", 4, gs::kPaused, false, false, false, 3, 0, 0, 8, kNone, false, 77, 3, kL3 | kL12 | kL31, 2},
      {"new game ended, saved", 5, 23, true, true, false, 3, 0, 1, 2, gs::kNewGame, true, 0, 0, kKept, 2},
      {"new game ended", 5, 23, true, false, true, 3, 0, 0, 1, gs::kNewGame, false, 77, 3, kKept, 2},
      {"new game ended in NewGame", 5, gs::kNewGame, true, true, true, 3, 0, 5, 8, kNone, true, 77, 3, kKept, 2},
      {"new game left", 5, gs::kPaused, false, true, true, 3, 0, 0, 8, kNone, false, 77, 3, kL3 | kL11 | kL31, 2},
      {"pause save ended, saved", 6, 23, true, true, false, 3, 0, 1, 10, kNone, true, 0, 3, kL3 | kL12 | kL31, 2},
      {"pause save ended", 6, 23, true, false, true, 3, 0, 0, 10, kNone, false, 77, 3, kL3 | kL12 | kL31, 2},
      {"pause save left", 6, 23, false, false, true, 3, 0, 0, 9, kNone, false, 77, 3, kL3 | kL12 | kL31, 2},
      {"pause save left, unseen", 6, 23, false, false, false, 3, 0, 0, 8, kNone, false, 77, 3, kL3 | kL12 | kL31, 2},
      {"idle", 0, 23, true, true, true, 3, 0, 0, 8, kNone, true, 77, 3, kKept, 2},
      {"state 7", 7, 23, false, false, true, 3, 1, 7, 8, kNone, true, 77, 3, kKept, 2},
      {"state 15", 15, 23, false, false, true, 3, 1, 15, 8, kNone, true, 77, 3, kKept, 2},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SaveManager* m = qt::NewKitSaveManager();
    qt::Enter(k, 23);
    qt::Frame(k, 10);
    GlobalGameClock()->time = kNow;
    OwnSavingLayouts(k, kKept);
    auto* d = reinterpret_cast<SaveController*>(k.controller + kSaveControllerOffset);
    CopyToString(&d->chunk_name, "Saved");
    GameProgress* progress = ControllerProgress(k.controller);
    CopyToString(&progress->start_chunk, "Before");
    SetStateField(k.controller, state_word::kCurrentShift, 0x3Fu, c.flow);
    SetStateField(k.controller, 60, 0xFu, c.saving);
    SetStateField(k.controller, 56, 0xFu, 8);
    SetStateField(k.controller, state_word::kEntryKindShift, 0xFu, 0);
    ControllerField<s32>(k.controller, gc::kSavingTime) = 77;
    ControllerHud(k.controller)->autosave_count = c.count;
    qr::guest::GameState() = 2;
    m->code.word &= ~(save_code_word::kType | save_code_word::kCompleted | save_code_word::kCompletionSeen);
    if (c.saved) m->code.word |= save_code_word::kCompleted;
    if (c.seen) m->code.word |= save_code_word::kCompletionSeen;
    m->code.second = c.ended ? save_code_word::kSecondEnded : 0;
    const u32 result = GameController_UpdateSaving(k.controller, GlobalGameClock());
    if (result != c.result) QT_FAIL(c.label);
    if (StateField(k.controller, 60, 0xFu) != c.saving_after) QT_FAIL(c.label);
    if (StateField(k.controller, 56, 0xFu) != c.notices) QT_FAIL(c.label);
    if (qt::Requested(k) != c.request) QT_FAIL(c.label);
    if (((m->code.word & save_code_word::kCompletionSeen) != 0) != c.seen_after) QT_FAIL(c.label);
    if (ControllerField<s32>(k.controller, gc::kSavingTime) != c.wait) QT_FAIL(c.label);
    if (ControllerHud(k.controller)->autosave_count != c.count_after) QT_FAIL(c.label);
    if (SavingLayoutsComing(k) != c.coming) QT_FAIL(c.label);
    if (qr::guest::GameState() != c.run_state) QT_FAIL(c.label);
    // A load from the card names the description's chunk and enters as kind 2.
    const bool loads = c.request == gs::kLoadingLevel;
    if (strcmp(TextOf(&progress->start_chunk), loads ? "Saved" : "Before") != 0) QT_FAIL(c.label);
    if (StateField(k.controller, state_word::kEntryKindShift, 0xFu) != (loads ? 2u : 0u)) QT_FAIL(c.label);
  }
}

// The main menu steps the saving status once more in its frame: a pause save that ended with the
// card saved waits again from 0 on the frame's first step, and the menu's own step notes the
// frame's time as the wait's start (where another state would leave it 0 till the next frame).
QT_TEST(FlowStep, TheMainMenuStepsTheSavingStatusAgain) {
  qt::KitController k = qt::NewController();
  SaveManager* m = qt::NewKitSaveManager();
  LoadGlobalResources(k.controller);
  MenuPage::Construct(MenuExitPage(), "", 0);
  qt::Enter(k, gs::kMainMenu);
  qt::Frame(k, 10);
  SetStateField(k.controller, 60, 0xFu, 6);
  m->code.word &= ~(save_code_word::kType | save_code_word::kCompletionSeen);
  m->code.word |= save_code_word::kCompleted;
  m->code.second = save_code_word::kSecondEnded;
  ControllerField<s32>(k.controller, gc::kSavingTime) = 77;
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Current(k), gs::kMainMenu);
  QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), 1u);  // waiting
  QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kSavingTime), GlobalGameClock()->time);
  QT_EXPECT_NE(GlobalGameClock()->time, 0);
}

// Waiting: the step notes the clock in +40 when it is 0, and 0.25 s after the noted time asks for
// the quiet check (dialogue 2) at once and goes to Checking; every one of these steps answers 0.
QT_TEST(FlowStep, TheWaitBeforeACheck) {
  constexpr s32 kNow = 50000;
  struct Case {
    s32 start;  // +40
    s32 start_after;
    u32 saving_after, dialogue;
  };
  static const Case cases[] = {{0, kNow, 1, 0},
                               {kNow - 2249, kNow - 2249, 1, 0},
                               {kNow - 2250, kNow - 2250, 2, save_dialogue::kQuietCheck}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SaveManager* m = qt::NewKitSaveManager();
    m->code.word &= ~save_code_word::kType;
    SaveCodeDevice(&m->code)->delay = 99;
    SetStateField(k.controller, 60, 0xFu, saving_state::kWaiting);
    ControllerField<s32>(k.controller, gc::kSavingTime) = c.start;
    GlobalGameClock()->time = kNow;
    QT_EXPECT_EQ(GameController_UpdateSaving(k.controller, GlobalGameClock()), 0u);
    QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kSavingTime), c.start_after);
    QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), c.saving_after);
    QT_EXPECT_EQ(m->code.word & save_code_word::kType, c.dialogue);
    QT_EXPECT_EQ(SaveCodeDevice(&m->code)->delay, c.dialogue != 0 ? 0 : 99);
  }
}

// While the manager is busy (a dialogue type set) nothing but Waiting moves.
QT_TEST(FlowStep, ABusyManagerHoldsTheSavingState) {
  for (u32 saving = 2; saving <= 7; ++saving) {
    qt::KitController k = qt::NewController();
    SaveManager* m = qt::NewKitSaveManager();
    qt::Enter(k, 23);
    SetStateField(k.controller, 60, 0xFu, saving);
    m->code.word = (m->code.word & ~save_code_word::kType) | save_dialogue::kLoad | save_code_word::kCompletionSeen;
    m->code.second = 0;
    QT_EXPECT_EQ(GameController_UpdateSaving(k.controller, GlobalGameClock()), 0u);
    QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), saving);
    QT_EXPECT_EQ(StateField(k.controller, 56, 0xFu), 0u);
    QT_EXPECT_NE(m->code.word & save_code_word::kCompletionSeen, 0u);
  }
  // Without a save manager the step answers 0 whatever the state.
  qt::KitController k = qt::NewController();
  qr::guest::SaveManager() = 0;
  SetStateField(k.controller, 60, 0xFu, 7);
  QT_EXPECT_EQ(GameController_UpdateSaving(k.controller, GlobalGameClock()), 0u);
}

// The menus' requests write their saving state with no notices into the top byte and start their
// dialogue after 2 s; the pause's save clears the autosave count first. StopSaving ends a saving
// state that is not Idle: notice 56 alone, Waiting requested, true only when the seen bit was set.
// FinishSaving ends one quietly.
QT_TEST(FlowStep, TheMenusStartAndStopTheirDialogues) {
  struct Case {
    const char* label;
    u32 (*request)(u8*);
    u32 saving, dialogue, count_after;
  };
  static const Case cases[] = {{"new game", GameController_LoadForNewGame, 5, save_dialogue::kNewGame, 3},
                               {"load", GameController_LoadSavedGame, 4, save_dialogue::kLoad, 3},
                               {"pause save", GameController_SaveFromPause, 6, save_dialogue::kSaveFromPause, 0}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SaveManager* m = qt::NewKitSaveManager();
    StateWord(k.controller) |= 0xFFull << 56;
    StateWord(k.controller) |= 0x3Full << 26;  // the bits below the top byte stay
    ControllerHud(k.controller)->autosave_count = 3;
    if (c.request(k.controller) != 1) QT_FAIL(c.label);
    if ((StateWord(k.controller) >> 56) != (c.saving << 4)) QT_FAIL(c.label);
    if (((StateWord(k.controller) >> 26) & 0x3Fu) != 0x3Fu) QT_FAIL(c.label);
    if ((m->code.word & save_code_word::kType) != c.dialogue) QT_FAIL(c.label);
    if (SaveCodeDevice(&m->code)->delay != 2 * kSecond) QT_FAIL(c.label);
    if (ControllerHud(k.controller)->autosave_count != c.count_after) QT_FAIL(c.label);
  }

  struct Stop {
    u32 saving;
    bool seen, manager;
    u32 answer, notices, request;
    bool seen_after;
  };
  static const Stop stops[] = {{0, true, true, 0, 8, gs::kNoState, true}, {3, true, true, 1, 1, gs::kWaiting, false},
                               {6, false, true, 0, 1, gs::kWaiting, false}, {1, true, false, 0, 1, gs::kWaiting, true}};
  for (const Stop& s : stops) {
    qt::KitController k = qt::NewController();
    SaveManager* m = qt::NewKitSaveManager();
    m->code.word = s.seen ? save_code_word::kCompletionSeen : 0;
    if (!s.manager) qr::guest::SaveManager() = 0;
    SetStateField(k.controller, 60, 0xFu, s.saving);
    SetStateField(k.controller, 56, 0xFu, 8);
    QT_EXPECT_EQ(GameController_StopSaving(k.controller), s.answer);
    QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), 0u);
    QT_EXPECT_EQ(StateField(k.controller, 56, 0xFu), s.notices);
    QT_EXPECT_EQ(qt::Requested(k), s.request);
    QT_EXPECT_EQ((m->code.word & save_code_word::kCompletionSeen) != 0, s.seen_after);
  }

  // FinishSaving makes any saving state Idle, Idle included, with no notice and no request; true
  // only when the seen bit was set, which it clears (the code word's other bits stay).
  struct Finish {
    const char* label;
    u32 saving;
    bool seen, manager, answer, seen_after;
  };
  static const Finish finishes[] = {{"seen", 3, true, true, true, false},
                                    {"not seen", 6, false, true, false, false},
                                    {"seen while Idle", 0, true, true, true, false},
                                    {"no manager", 1, true, false, false, true}};
  for (const Finish& f : finishes) {
    qt::KitController k = qt::NewController();
    SaveManager* m = qt::NewKitSaveManager();
    m->code.word = save_code_word::kCompleted | (f.seen ? save_code_word::kCompletionSeen : 0);
    if (!f.manager) qr::guest::SaveManager() = 0;
    SetStateField(k.controller, 60, 0xFu, f.saving);
    SetStateField(k.controller, 56, 0xFu, 8);
    if (GameController_FinishSaving(k.controller) != f.answer) QT_FAIL(f.label);
    if (StateField(k.controller, 60, 0xFu) != 0u) QT_FAIL(f.label);
    if (StateField(k.controller, 56, 0xFu) != 8u) QT_FAIL(f.label);
    if (qt::Requested(k) != gs::kNoState) QT_FAIL(f.label);
    if (((m->code.word & save_code_word::kCompletionSeen) != 0) != f.seen_after) QT_FAIL(f.label);
    if ((m->code.word & save_code_word::kCompleted) == 0) QT_FAIL(f.label);
  }
}

// The requests not made by a card dialogue: a new game and a level from the last snapshot, each
// with the saving state Idle and the seen bit cleared; the level's snapshot follows a new game's
// reset (the level words cleared, so no crystal in the summary, and the entry checkpoint's mark).
QT_TEST(FlowStep, RequestsWithoutACardDialogue) {
  for (u32 level = 0; level < 2; ++level) {
    qt::KitController k = qt::NewController();
    SaveManager* m = qt::NewKitSaveManager();
    m->code.word = save_code_word::kCompleted | save_code_word::kCompletionSeen;
    SetStateField(k.controller, 60, 0xFu, 3);
    SetStateField(k.controller, 56, 0xFu, 8);
    GameProgress* progress = ControllerProgress(k.controller);
    for (u32 i = 0; i < 3; ++i) progress->level_words[i] |= 1u << 8;
    QT_ASSERT_TRUE(progress->entry_checkpoint != nullptr);
    progress->entry_checkpoint->mark.word = 0x3C;  // a mark a restore would take
    progress->entry_checkpoint->mark.flag_id = 3;
    auto* d = reinterpret_cast<SaveController*>(k.controller + kSaveControllerOffset);
    d->summary = ~0u;
    const bool made = level != 0 ? GameController_RequestSavedLevel(k.controller, false)
                                 : GameController_RequestNewGame(k.controller, false);
    QT_EXPECT_TRUE(made);
    QT_EXPECT_EQ(StateField(k.controller, 60, 0xFu), 0u);
    QT_EXPECT_EQ(m->code.word & save_code_word::kCompletionSeen, 0u);
    QT_EXPECT_EQ(qt::Requested(k), level != 0 ? gs::kLoadingLevel : gs::kNewGame);
    QT_EXPECT_EQ(StateField(k.controller, 56, 0xFu), level != 0 ? 8u : 1u);
    if (level != 0) {
      QT_EXPECT_EQ(progress->level_words[0], 0u);
      QT_EXPECT_EQ((d->summary >> 7) & 0x3Fu, 0u);
      QT_EXPECT_EQ(StateField(k.controller, state_word::kEntryKindShift, 0xFu), 2u);
      // A fresh game's reset (kind 0), not a restore: the entry checkpoint's mark is cleared.
      QT_EXPECT_EQ(progress->entry_checkpoint->mark.word, 0u);
      QT_EXPECT_EQ(progress->entry_checkpoint->mark.flag_id, 0xFFFFu);
    }
  }
}

// The fruit counter rolls up one fruit a step: 0.15 s apart for one fruit, 0.15 x sin(1/w) s for
// w waiting; the hundredth fruit is a life, with its pop-up, and the counter less 99.
QT_TEST(FlowStep, FruitRollsUp) {
  struct Case {
    u32 fruit, waiting;
    s32 interval;  // clock units to the next fruit after the first
    u32 fruit_after, lives_after;
  };
  static const Case cases[] = {{0, 1, 1350, 1, 5}, {5, 10, 134, 6, 5}, {99, 1, 1350, 0, 6},
                               {100, 1, 1350, 1, 6}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    RendererRelatedInGameController* hud = ControllerHud(k.controller);
    GameProgress* p = ControllerProgress(k.controller);
    p->counters = (p->counters & ~0x7Fu) | c.fruit;
    reinterpret_cast<u8*>(&hud->pickup)[1] = static_cast<u8>(c.waiting);
    hud->pulse_countdown = 0;
    qt::Enter(k, 23);
    QT_EXPECT_EQ(p->counters & 0x7Fu, c.fruit_after);
    QT_EXPECT_EQ((p->counters >> 7) & 0x7Fu, c.lives_after);
    QT_EXPECT_NEAR(static_cast<f32>(hud->pulse_countdown), static_cast<f32>(c.interval), 1.0f);
    // The pulse's duration is the interval in seconds.
    QT_EXPECT_NEAR(hud->pulse.base.duration, static_cast<f32>(c.interval) / kSecond, 2e-4f);
    QT_EXPECT_TRUE(Coming(k, 41));
    const Widget* popup = LayoutHead(k, 37);
    QT_ASSERT_TRUE(popup != nullptr);
    QT_EXPECT_EQ(popup->effect, GuestAddress(&hud->pulse));  // the pop-up pulses
    const u32 face = WidgetState(HudWidget(hud, kHudPopUpFace));
    QT_EXPECT_EQ(face == widget_state::kAppearing || face == widget_state::kShown, c.lives_after != 5);
  }
}

// While the game is paused the HUD adds no fruit: the countdown starts again at 0.15 s and the
// fruit's pop-up goes.
QT_TEST(FlowStep, PausedHudHoldsTheFruit) {
  qt::KitController k = qt::NewController();
  RendererRelatedInGameController* hud = ControllerHud(k.controller);
  GameProgress* p = ControllerProgress(k.controller);
  p->counters = (p->counters & ~0x7Fu) | 5u;
  reinterpret_cast<u8*>(&hud->pickup)[1] = 3;
  hud->pulse_countdown = 0;
  WidgetController::Show(&hud->controller, hud->controller.layouts[37], 0, kSecond);
  QT_ASSERT_TRUE(LayoutComing(k, 37));
  Widget* companion = HudWidget(hud, 17896);
  Widget::Appear(companion, 0, kSecond);
  QT_ASSERT_EQ(WidgetState(companion), widget_state::kShown);
  qr::guest::GameState() = kRunPaused;
  TimeClock clock{1, 0, 10};
  RendererRelatedInGameController::Update(hud, &clock, 0);
  QT_EXPECT_EQ(p->counters & 0x7Fu, 5u);
  QT_EXPECT_EQ(reinterpret_cast<u8*>(&hud->pickup)[1], 3u);
  QT_EXPECT_EQ(hud->pulse_countdown, kSecond * 15 / 100);
  QT_EXPECT_FALSE(LayoutComing(k, 37));
  const Widget* popup = LayoutHead(k, 37);
  QT_ASSERT_TRUE(popup != nullptr);
  QT_EXPECT_EQ(popup->duration, kSecond / 10);
  QT_EXPECT_EQ(popup->stay, 0);
  // The pop-up's companion goes over the same 0.1 s, with no stay.
  QT_EXPECT_EQ(WidgetState(companion), widget_state::kDisappearing);
  QT_EXPECT_EQ(companion->duration, kSecond / 10);
  QT_EXPECT_EQ(companion->stay, 0);
  qr::guest::GameState() = kRunRunning;
}

// Out of a pause the countdown to the next fruit loses the frame's delta while the delta is less
// than it; a delta of the countdown or more adds the fruit. The run of fruit added falls back to
// 1 once none is waiting; with no progress record nothing is added. The menu pulse is stepped
// with the frame's clock every frame.
QT_TEST(FlowStep, FruitCountdown) {
  struct Case {
    s32 countdown, delta;
    u32 waiting;
    bool progress;
    s32 countdown_after;
    u32 fruit_after, waiting_after;
    s32 run_after;
  };
  static const Case cases[] = {
      {1000, 300, 2, true, 700, 5, 2, 1},   // the delta taken off
      {300, 300, 2, true, 647, 6, 1, 2},    // a delta of the countdown adds the fruit
      {300, 301, 1, true, 1350, 6, 0, 1},   // the last fruit: the run of 2 falls back to 1
      {5, 10, 2, false, 5, 5, 2, 1},        // no progress record: nothing added
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    RendererRelatedInGameController* hud = ControllerHud(k.controller);
    GameProgress* p = ControllerProgress(k.controller);
    p->counters = (p->counters & ~0x7Fu) | 5u;
    if (!c.progress) hud->progress = 0;
    reinterpret_cast<u8*>(&hud->pickup)[1] = static_cast<u8>(c.waiting);
    s32& run = *reinterpret_cast<s32*>(reinterpret_cast<u8*>(hud) + 820);
    run = 1;
    hud->pulse_countdown = c.countdown;
    CyclingScale* pulse = MenuPulse();
    QT_ASSERT_NE(pulse->keys, 0u);
    pulse->keys_and_running |= kCyclingScaleRunning;
    pulse->period_start = 0;
    qr::guest::GameState() = kRunRunning;
    TimeClock clock{1, 777, c.delta};
    RendererRelatedInGameController::Update(hud, &clock, 0);
    QT_EXPECT_EQ(p->counters & 0x7Fu, c.fruit_after);
    QT_EXPECT_EQ(reinterpret_cast<u8*>(&hud->pickup)[1], c.waiting_after);
    QT_EXPECT_EQ(hud->pulse_countdown, c.countdown_after);
    QT_EXPECT_EQ(run, c.run_after);
    QT_EXPECT_EQ(pulse->period_start, 777);
  }
}

// The particle set-up: the four key tables filled, each emitter bound to the particle sprite with
// its particle count and given the colour and size tracks, its rotation range, size, spread and
// (but the sparkle's) lifetime and spawn chance; the eighth offset, the sparkle green for 1.6 s.
QT_TEST(FlowStep, HudParticles) {
  qt::KitController k = qt::NewController();
  RendererRelatedInGameController* hud = ControllerHud(k.controller);
  for (const HudKeyTrack& t : hud->particle_tracks) QT_ASSERT_NE(t.keys, 0u);
  hud->particle_material = 0;
  RendererRelatedInGameController::SetUpParticles(hud);
  // The particle material made from the HUD's texture material, the sprite over that material's
  // quarter-size cell at (0.25, 0).
  QT_EXPECT_NE(hud->particle_material, 0u);
  QT_EXPECT_EQ(GuestAddress(hud->particle_sprite.base.material), GuestAddress(&hud->material));
  const TextureRect& uv = hud->particle_sprite.uv;
  QT_EXPECT_EQ(uv.u, 0.25f);
  QT_EXPECT_EQ(uv.v, 0.0f);
  QT_EXPECT_EQ(uv.width, 0.25f);
  QT_EXPECT_EQ(uv.height, 0.25f);
  struct Keys {
    u32 track, index;
    f32 value;
  };
  const Keys keys[] = {{0, 0, 0.2f}, {0, 7, 0.5f}, {0, 31, 0.1f}, {1, 0, 0.5f}, {1, 6, 1.25f},
                       {1, 8, 1.5f}, {1, 15, 0.1f}, {2, 0, 0.0f}, {2, 1, 1.0471976f},
                       {3, 1, 6.2831855f}};
  for (const Keys& c : keys) {
    QT_EXPECT_EQ(GuestPointer<const f32>(hud->particle_tracks[c.track].keys)[c.index], c.value);
  }
  // Every key of the four tables: the colour keys (r, g, b, a), the size keys (x, y) and the two
  // angle ranges, each key in its place.
  const f32 colours[8][4] = {{0.2f, 0.2f, 0.2f, 0.1f}, {0.6f, 0.6f, 0.6f, 0.5f},
                             {0.8f, 0.8f, 0.8f, 0.9f}, {1.0f, 1.0f, 1.0f, 1.0f},
                             {1.0f, 1.0f, 1.0f, 1.0f}, {0.8f, 0.8f, 0.8f, 0.9f},
                             {0.4f, 0.4f, 0.4f, 0.5f}, {0.1f, 0.1f, 0.1f, 0.1f}};
  const f32 sizes[8] = {0.5f, 0.6f, 0.8f, 1.25f, 1.5f, 1.1f, 0.6f, 0.1f};
  const f32* colour_keys = GuestPointer<const f32>(hud->particle_tracks[0].keys);
  const f32* size_keys = GuestPointer<const f32>(hud->particle_tracks[1].keys);
  for (u32 key = 0; key < 8; ++key) {
    for (u32 c = 0; c < 4; ++c) QT_EXPECT_EQ(colour_keys[4 * key + c], colours[key][c]);
    QT_EXPECT_EQ(size_keys[2 * key], sizes[key]);
    QT_EXPECT_EQ(size_keys[2 * key + 1], sizes[key]);
  }
  const f32 ranges[2][2] = {{0.0f, 1.0471976f}, {0.0f, 6.2831855f}};
  for (u32 r = 0; r < 2; ++r) {
    const f32* range = GuestPointer<const f32>(hud->particle_tracks[2 + r].keys);
    QT_EXPECT_EQ(range[0], ranges[r][0]);
    QT_EXPECT_EQ(range[1], ranges[r][1]);
  }
  struct Setup {
    u32 emitter;
    s16 particles;
    u32 range;
    f32 size, spread_x, spread_y, life, chance;
  };
  const Setup setups[] = {{0, 6, 2, 0.05f, 0.65f, 0.75f, 0.5f, 0.03f},
                          {1, 4, 3, 0.05f, 0.5f, 0.5f, 0.45f, 0.023f},
                          {2, 4, 3, 0.05f, 0.5f, 0.5f, 0.45f, 0.023f},
                          {3, 4, 3, 0.05f, 0.5f, 0.5f, 0.45f, 0.023f},
                          {4, 4, 3, 0.05f, 0.5f, 0.5f, 0.45f, 0.023f},
                          {5, 4, 3, 0.05f, 0.5f, 0.5f, 0.45f, 0.023f},
                          {6, 4, 3, 0.05f, 0.5f, 0.5f, 0.45f, 0.023f},
                          {7, 2, 3, 0.05f, 0.33f, 0.25f, 0.4f, 0.001f},
                          {8, 128, 3, 0.052f, 0.5f, 0.5f, 0.0f, 0.0f}};
  for (const Setup& c : setups) {
    const Emitter2D* e = c.emitter == 8 ? &hud->sparkle.emitter.base : &hud->emitters[c.emitter];
    QT_EXPECT_EQ(e->sprite, &hud->particle_sprite);
    QT_EXPECT_EQ(e->pool.capacity, c.particles);
    QT_EXPECT_EQ(GuestAddress(e->colour_track), GuestAddress(&hud->particle_tracks[0]));
    QT_EXPECT_EQ(GuestAddress(e->scale_track), GuestAddress(&hud->particle_tracks[1]));
    QT_EXPECT_EQ(GuestAddress(e->rotation_track), GuestAddress(&hud->particle_tracks[c.range]));
    QT_EXPECT_EQ(e->size_x, c.size);
    QT_EXPECT_EQ(e->size_y, c.size);
    QT_EXPECT_EQ(e->spread_x, c.spread_x);
    QT_EXPECT_EQ(e->spread_y, c.spread_y);
    if (c.emitter == 8) continue;
    QT_EXPECT_EQ(e->lifetime, c.life);
    QT_EXPECT_EQ(e->spawn_chance, c.chance);
  }
  QT_EXPECT_EQ(hud->emitters[7].origin_x, -0.01f);
  QT_EXPECT_EQ(hud->emitters[7].origin_y, 0.04f);
  const RadialEmitter2D& sparkle = hud->sparkle.emitter;
  QT_EXPECT_EQ(hud->sparkle.base.duration, 1.6f);
  QT_EXPECT_EQ(sparkle.red, 0.0f);
  QT_EXPECT_EQ(sparkle.green, 1.0f);
  QT_EXPECT_EQ(sparkle.blue, 0.0f);
  QT_EXPECT_EQ(sparkle.alpha, 1.0f);
}

// A track left without a key table (the construction's on a full heap) stays without one: the
// set-up copies nothing for it, the others filled as ever.
QT_TEST(FlowStep, HudParticlesSkipATrackWithoutKeys) {
  qt::KitController k = qt::NewController();
  RendererRelatedInGameController* hud = ControllerHud(k.controller);
  hud->particle_tracks[1].keys = 0;  // the size track
  RendererRelatedInGameController::SetUpParticles(hud);
  QT_EXPECT_EQ(hud->particle_tracks[1].keys, 0u);
  QT_EXPECT_EQ(GuestPointer<const f32>(hud->particle_tracks[0].keys)[7], 0.5f);  // the colours
}

// Every frame the HUD's text line is pointed at the HUD's own label (HUD +5424), which takes the
// line's text; a line with text starts its showing at the clock's time.
QT_TEST(FlowStep, HudTextLineFillsItsLabel) {
  qt::KitController k = qt::NewController();
  RendererRelatedInGameController* hud = ControllerHud(k.controller);
  CreateStringFromChar(&hud->text_line.text, "12:34");
  hud->text_line.target = 0;
  hud->text_line.shown_since = 0;
  hud->text_line.show_time = kSecond;
  const u32 label = GuestAddress(hud) + 5424;
  TimeClock clock{1, 777, 10};
  RendererRelatedInGameController::Update(hud, &clock, 0);
  QT_EXPECT_EQ(hud->text_line.target, label);
  QT_EXPECT_EQ(hud->text_line.shown_since, 777);
  const GameString& shown = GuestPointer<StringLabel>(label)->text;
  QT_ASSERT_NE(shown.text, 0u);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(shown.text), "12:34"), 0);
}

// The start's clear of the freed models forgets every model queued before it: the next entries
// queued are the first of their list, and the two releases after them delete the one model among
// them (an entry of 0 is skipped).
QT_TEST(FlowStep, FreedModelsClearedAtTheStart) {
  for (u32 i = 0; i < 4; ++i) {
    qr::guest::PendingModelList()[i] = 0x2000 + i;
    qr::guest::FreedModelList()[i] = 0x3000 + i;
  }
  qr::guest::PendingModelTotal() = 3;
  qr::guest::FreedModelTotal() = 4;
  ClearFreedMemory();
  qt::ClearCalls();
  u32& queued = qr::guest::PendingModelTotal();
  qr::guest::PendingModelList()[queued++] = 0;
  qr::guest::PendingModelList()[queued++] = 0x1234;
  ReleaseFreedMemory();
  QT_EXPECT_EQ(qr::guest::FreedModelTotal(), 2u);
  ReleaseFreedMemory();
  QT_EXPECT_EQ(qt::Calls("orve_graphics_delete_screen_model"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_delete_screen_model", 0, 0), 0x1234u);
}

// A full pending list of 1,024 models is taken whole by one release and deleted by the next.
QT_TEST(FlowStep, FreedModelsAFullList) {
  ClearFreedMemory();
  qt::ClearCalls();
  constexpr u32 kFull = qr::guest::kPendingModelListCount;
  for (u32 i = 0; i < kFull; ++i) qr::guest::PendingModelList()[i] = 0x4000 + i;
  qr::guest::PendingModelTotal() = kFull;
  ReleaseFreedMemory();
  QT_EXPECT_EQ(qr::guest::FreedModelTotal(), 1024u);
  ReleaseFreedMemory();
  QT_EXPECT_EQ(qt::Calls("orve_graphics_delete_screen_model"), 1024u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_delete_screen_model", 1023, 0), 0x4000u + 1023);
}

// A screen model queued for deletion is deleted by the next frame's release, never in the frame
// that queued it; the release runs in play only while no movie plays.
QT_TEST(FlowStep, FreedModelsWaitAFrame) {
  qt::KitController k = qt::NewController();
  qt::Enter(k, gs::kPlaying);
  qt::ClearCalls();
  qr::guest::PendingModelList()[0] = 0x1234;
  qr::guest::PendingModelTotal() = 1;
  qt::Frame(k, 10, true);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_delete_screen_model"), 0u);
  QT_EXPECT_EQ(qr::guest::PendingModelTotal(), 1u);
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_delete_screen_model"), 0u);
  QT_EXPECT_EQ(qr::guest::FreedModelTotal(), 1u);
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Calls("orve_graphics_delete_screen_model"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_graphics_delete_screen_model", 0, 0), 0x1234u);
  QT_EXPECT_EQ(qr::guest::FreedModelTotal(), 0u);
}

namespace {
void SetFurthest(qt::KitController& k, u32 area) {
  u32& state = ControllerProgress(k.controller)->state;
  state = (state & ~(0x1Fu << 26)) | (area << 26);
}
}  // namespace

// The pad steps the pause pages: forward from 9 skips to 13 below the page's furthest area, back
// from 13 lands by the furthest area; no button keeps pages from 8 up and makes the others 1.
QT_TEST(FlowStep, PausePagesStepByTheFurthestArea) {
  struct Case {
    u32 page, furthest, button, next;  // button 64: none
  };
  static const Case cases[] = {{9, 5, 19, 13},  {9, 6, 19, 10},  {10, 12, 20, 13}, {11, 20, 19, 12},
                               {12, 0, 19, 13}, {13, 0, 19, 1},  {1, 0, 19, 9},    {13, 20, 16, 12},
                               {13, 0, 17, 9},  {13, 12, 16, 10}, {13, 19, 16, 11}, {1, 0, 16, 13},
                               {9, 0, 16, 1},   {11, 0, 16, 10},  {5, 0, 64, 1},    {10, 0, 64, 10},
                               {13, 5, 16, 9},  {13, 6, 17, 10},  {13, 13, 16, 11}, {10, 13, 20, 11},
                               {11, 19, 19, 13}, {8, 0, 64, 8},   {7, 0, 64, 1}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SetStateField(k.controller, state_word::kPausePageShift, 0xFu, c.page);
    SetFurthest(k, c.furthest);
    qt::HoldButtons(k, c.button < 64 ? kButton(c.button) : 0);
    QT_EXPECT_EQ(GameController_PausePage(k.controller), c.next);
  }
}

// While either of the pause's menus (HUD +6804, +7124) is past Hidden the pad steps no page: pages
// from 8 stay, the others become 1; a New or Hidden menu leaves the pad its steps.
QT_TEST(FlowStep, PausePagesWaitForTheMenus) {
  namespace ws = widget_state;
  struct Case {
    u32 offset, state, page, button, next;
  };
  static const Case cases[] = {
      {6804, ws::kShown, 9, 19, 9},       {7124, ws::kAppearing, 5, 16, 1},
      {7124, ws::kDisappearing, 12, 19, 12}, {6804, ws::kShown, 8, 16, 8},
      {6804, ws::kHidden, 9, 19, 10},     {7124, ws::kNew, 13, 16, 12},
      {7124, ws::kHidden, 1, 19, 9},     {6804, ws::kShown, 7, 19, 1},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SetStateField(k.controller, state_word::kPausePageShift, 0xFu, c.page);
    SetFurthest(k, 20);
    Widget* menu = HudWidget<Widget>(ControllerHud(k.controller), c.offset);
    menu->state = (menu->state & ~kWidgetStateMask) | c.state;
    qt::HoldButtons(k, kButton(c.button));
    QT_EXPECT_EQ(GameController_PausePage(k.controller), c.next);
  }
}

// PauseReason: notice 58 gives page 6 (clearing the notices) and shows its layout; without the
// stream service the page is 3; with the pad unread 2; page 8 stays; a pause that begins keeps the
// state to return to and stops the world.
QT_TEST(FlowStep, PauseReasons) {
  struct Case {
    const char* label;
    u32 notices, saving, stream_word, pad_read, paused, page_before;
    u32 page, layout;  // layout 64: none
  };
  static const Case cases[] = {
      {"autosaved", 4, 0, 1, 1, 0, 0, 6, 19},   {"card seen", 1, 0, 1, 1, 0, 0, 4, 17},
      {"loaded", 2, 6, 1, 1, 0, 0, 5, 18},      {"loaded, idle", 2, 0, 0, 1, 0, 0, 3, 16},
      {"no stream", 0, 0, 0, 1, 0, 0, 3, 16},   {"pad unread", 0, 0, 1, 0, 0, 0, 2, 15},
      {"autosaving", 0, 3, 1, 1, 0, 0, 0, 64},  {"page 8", 4, 0, 1, 1, 0, 8, 8, 64},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::Enter(k, gs::kPlaying);
    qr::guest::GameState() = 1;
    u32* service = static_cast<u32*>(qt::ZeroedBlock(28));
    service[5] = c.stream_word;
    qr::guest::StreamService() = GuestAddress(service);
    qt::PadRead(k, c.pad_read != 0);
    SetStateField(k.controller, 56, 0xFu, c.notices);
    SetStateField(k.controller, 60, 0xFu, c.saving);
    SetStateField(k.controller, state_word::kPausePageShift, 0xFu, c.page_before);
    const u32 page = GameController_PauseReason(k.controller, 0, c.paused);
    if (page != c.page) QT_FAIL(c.label);
    if (c.page != 8 && c.page != 0 && StateField(k.controller, state_word::kPausePageShift, 0xFu) != c.page) QT_FAIL(c.label);
    if (c.notices != 0 && c.page != 8 && c.page != 3 && StateField(k.controller, 56, 0xFu) != 0) QT_FAIL(c.label);
    if (c.layout < 64 && !LayoutComing(k, c.layout)) QT_FAIL(c.label);
    if (c.page != 0 && c.page != 8) {
      if (StateField(k.controller, state_word::kWaitingShift, 0x3Fu) != gs::kPlaying) QT_FAIL(c.label);
      if (qr::guest::GameState() != 2) QT_FAIL(c.label);
    }
  }
}

// PauseReason's order and states: bit 58 before every other notice and before the pause's own
// rules; in Paused and Gallery a load or a save from the pause (saving 4, 6) keeps the page at
// once, pages 4-7 stay and the other notices wait; then bit 56, 59, 57 (57 only while saving),
// autosaving (3) alone gives 0 untouched; the rest from the stream service and the pad (the pad's
// page when paused, else state bit 31). A page shown hides layout 43; a paused call that finds its
// page shows nothing; a pause that begins keeps the state to return to and stops the world.
QT_TEST(FlowStep, PauseReasonsInOrder) {
  struct Case {
    const char* label;
    u32 state, notices, saving, stream_word, paused, page_before, bit31;
    u32 page, stored, notices_after, layout, not_layout;  // 64: none
  };
  constexpr u32 P = gs::kPlaying, kP = gs::kPaused, G = gs::kGallery;
  static const Case cases[] = {
      {"58 before 56", P, 5, 0, 1, 0, 0, 0, 6, 6, 0, 19, 64},
      {"58 before a pause's load", kP, 4, 4, 0, 1, 2, 0, 6, 6, 0, 19, 64},
      {"56 before 59", P, 9, 0, 1, 0, 0, 0, 4, 4, 0, 17, 64},
      {"59 before 57", P, 10, 6, 1, 0, 0, 0, 7, 7, 0, 20, 64},
      {"57 while saving 1", P, 2, 1, 1, 0, 0, 0, 5, 5, 0, 18, 64},
      {"57 while autosaving", P, 2, 3, 1, 0, 0, 0, 5, 5, 0, 18, 64},
      {"57 idle: the pad's bit", P, 2, 0, 1, 0, 5, 1, 1, 1, 2, 12, 64},
      {"autosaving keeps the page", P, 0, 3, 1, 0, 5, 1, 0, 5, 0, 64, 12},
      {"saving 4 is no autosave", P, 0, 4, 1, 0, 5, 1, 1, 1, 0, 12, 64},
      {"saving 2 is no autosave", P, 0, 2, 1, 0, 5, 1, 1, 1, 0, 12, 64},
      {"paused, loading saved", kP, 1, 4, 0, 1, 2, 0, 2, 2, 1, 64, 16},
      {"gallery, saving from pause", G, 8, 6, 0, 1, 2, 0, 2, 2, 8, 64, 16},
      {"paused, saving 5", kP, 1, 5, 0, 1, 2, 0, 3, 3, 1, 16, 64},
      {"paused, saving 3", kP, 1, 3, 0, 1, 2, 0, 3, 3, 1, 16, 64},
      {"paused keeps page 4", kP, 1, 0, 0, 1, 4, 0, 4, 4, 1, 64, 17},
      {"gallery keeps page 7", G, 1, 0, 0, 1, 7, 0, 7, 7, 1, 64, 20},
      {"paused drops page 3", kP, 1, 0, 1, 0, 3, 1, 1, 1, 1, 12, 64},
      {"paused drops page 9", kP, 8, 0, 0, 1, 9, 0, 3, 3, 8, 16, 64},
      {"movie: 56 is taken", gs::kMovie, 1, 0, 1, 0, 0, 0, 4, 4, 0, 17, 64},
      {"paused call: the pause page", P, 0, 0, 1, 1, 5, 0, 1, 1, 0, 12, 64},
      {"paused call, page 9 found", P, 0, 0, 1, 1, 9, 1, 9, 9, 0, 64, 21},
      {"paused call, 59 found", P, 8, 0, 1, 1, 7, 0, 7, 7, 0, 64, 20},
      {"begins on 59's page", P, 8, 0, 1, 0, 7, 0, 7, 7, 0, 20, 64},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::Enter(k, gs::kPlaying);
    static const u32 kPageLayouts[] = {12, 15, 16, 17, 18, 19, 20, 21};
    constexpr u64 kOwn43 = 1ull << 37;
    if (!qt::OwnLayoutGroups(k, kPageLayouts, kOwn43)) QT_FAIL("groups");
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * 43) = kOwn43;
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * 42) = 0;  // its neighbours hide nothing
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * 44) = 0;
    ShowGroups(k.controller, kOwn43, 0.0f);
    SetStateField(k.controller, state_word::kCurrentShift, 0x3Fu, c.state);
    SetStateField(k.controller, state_word::kWaitingShift, 0x3Fu, gs::kTitle);
    qr::guest::GameState() = 1;
    u32* service = static_cast<u32*>(qt::ZeroedBlock(28));
    service[5] = c.stream_word;
    qr::guest::StreamService() = GuestAddress(service);
    SetStateField(k.controller, 56, 0xFu, c.notices);
    SetStateField(k.controller, 60, 0xFu, c.saving);
    SetStateField(k.controller, state_word::kPausePageShift, 0xFu, c.page_before);
    SetStateField(k.controller, state_word::kPadButtonBit, 1u, c.bit31);
    const u32 page = GameController_PauseReason(k.controller, 0, c.paused);
    if (page != c.page) QT_FAIL(c.label);
    if (StateField(k.controller, state_word::kPausePageShift, 0xFu) != c.stored) QT_FAIL(c.label);
    if (StateField(k.controller, 56, 0xFu) != c.notices_after) QT_FAIL(c.label);
    if (c.layout < 64 && !LayoutComing(k, c.layout)) QT_FAIL(c.label);
    if (c.not_layout < 64 && LayoutComing(k, c.not_layout)) QT_FAIL(c.label);
    if (Coming(k, 37) != (c.layout >= 64)) QT_FAIL(c.label);  // layout 43 hidden with a page shown
    const bool begins = c.paused == 0 && c.layout < 64;
    if ((StateField(k.controller, state_word::kWaitingShift, 0x3Fu) == c.state) != begins) QT_FAIL(c.label);
    if ((qr::guest::GameState() == 2) != begins) QT_FAIL(c.label);
  }
}

// The requests with a check of the state: each answers whether it wrote its request (a request
// already written stays when it does not). A restart from the checkpoint needs a life (progress
// counters bits 7-13) and enters as kind 3; the pause menu is not asked for from its first page.
// The crates' service for second contents always answers 0.
QT_TEST(FlowStep, RequestsAndTheirChecks) {
  struct Case {
    const char* label;
    u32 which, state, counters, page;
    u32 answer, request, kind, page_after;
  };
  enum : u32 { kQuit, kCredits, kGameOver, kRestart, kPause };
  constexpr u32 kKept = gs::kTitle;  // the request written before
  static const Case cases[] = {
      {"quit to the title", kQuit, gs::kPaused, 0, 0, 1, gs::kRestartingTitle, 0, 0},
      {"credits", kCredits, gs::kPlaying, 0, 0, 1, gs::kCredits, 0, 0},
      {"credits in the credits", kCredits, gs::kCredits, 0, 0, 0, kKept, 0, 0},
      {"game over", kGameOver, gs::kPlaying, 0, 0, 1, gs::kGameOver, 0, 0},
      {"game over in game over", kGameOver, gs::kGameOver, 0, 0, 0, kKept, 0, 0},
      {"restart with a life", kRestart, gs::kPlaying, 1u << 7, 0, 1, gs::kFadingOut, 3, 0},
      {"restart with 64 lives", kRestart, gs::kPlaying, 1u << 13, 0, 1, gs::kFadingOut, 3, 0},
      {"restart while fading", kRestart, gs::kFadingOut, 1u << 7, 0, 0, kKept, 0, 0},
      {"no lives: game over", kRestart, gs::kPlaying, 0x7Fu | (0x3FFFFu << 14), 0, 1, gs::kGameOver, 0, 0},
      {"no lives in game over", kRestart, gs::kGameOver, 0, 0, 0, kKept, 0, 0},
      {"back to the pause menu", kPause, gs::kGallery, 0, 2, 1, gs::kPaused, 0, 0},
      {"from page 0", kPause, gs::kGallery, 0, 0, 1, gs::kPaused, 0, 0},
      {"from page 3", kPause, gs::kGallery, 0, 3, 1, gs::kPaused, 0, 0},
      {"not from page 1", kPause, gs::kGallery, 0, 1, 0, kKept, 0, 1},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SetStateField(k.controller, state_word::kCurrentShift, 0x3Fu, c.state);
    RequestFlowState(k.controller, kKept);
    ControllerProgress(k.controller)->counters = c.counters;
    SetStateField(k.controller, state_word::kPausePageShift, 0xFu, c.page);
    SetStateField(k.controller, state_word::kEntryKindShift, 0xFu, 0);
    u32 answer = 0;
    switch (c.which) {
      case kQuit: answer = GameController_QuitToTitle(k.controller); break;
      case kCredits: answer = GameController_PlayCredits(k.controller); break;
      case kGameOver: answer = GameController_ForceGameOver(k.controller); break;
      case kRestart: answer = GameController_RestartFromCheckpoint(k.controller); break;
      default: answer = GameController_ReturnToPauseMenu(k.controller) ? 1 : 0; break;
    }
    if (answer != c.answer) QT_FAIL(c.label);
    if (qt::Requested(k) != c.request) QT_FAIL(c.label);
    if (StateField(k.controller, state_word::kEntryKindShift, 0xFu) != c.kind) QT_FAIL(c.label);
    if (StateField(k.controller, state_word::kPausePageShift, 0xFu) != c.page_after) QT_FAIL(c.label);
  }
  QT_EXPECT_EQ(CrateGivesSecondContents(), 0u);
}

// The gallery is asked for only from the pause: the movie word +92, the first, last and current
// picture in flags bits 5-12, 13-20 and 21-28 (each kept to eight bits, the other flags kept, the
// fields' old bits gone) and the base name at +100.
QT_TEST(FlowStep, TheGalleryIsAskedForFromThePause) {
  struct Case {
    const char* label;
    bool paused;
    u32 first, last, flags;
  };
  static const Case cases[] = {
      {"playing", false, 0x105, 0x2FF, 0xFFFFFFFFu},
      {"paused", true, 0x105, 0x2FF, 0xE000001Fu | (5u << 5) | (0xFFu << 13) | (5u << 21)},
      {"paused, even numbers", true, 0x104, 0x2FE, 0xE000001Fu | (4u << 5) | (0xFEu << 13) | (4u << 21)},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    SetStateField(k.controller, state_word::kCurrentShift, 0x3Fu, c.paused ? gs::kPaused : gs::kPlaying);
    u32& flags = ControllerField<u32>(k.controller, gc::kFlags);
    flags = 0xFFFFFFFFu;
    GameString name{};
    CopyToString(&name, "Gal");
    const u32 answer = GameController_RequestGallery(k.controller, 4321, &name, c.first, c.last);
    if (answer != (c.paused ? 1u : 0u) || flags != c.flags) QT_FAIL(c.label);
    if (!c.paused) {
      if (qt::Requested(k) != gs::kNoState) QT_FAIL(c.label);
      continue;
    }
    if (ControllerField<s32>(k.controller, gc::kMovieTicks) != 4321) QT_FAIL(c.label);
    if (strcmp(TextOf(&ControllerField<GameString>(k.controller, 100)), "Gal") != 0) QT_FAIL(c.label);
    if (qt::Requested(k) != gs::kGallery) QT_FAIL(c.label);
  }
}

// A random movie from 3 to 7 by the library's generator (its next value over 2^31, times five,
// toward zero): seeds 0, 1 and 13 give 0.0000057, 0.5139 and 0.6802, so movies 3, 5 and 6; seed
// 2430136371 gives the generator's largest value, 2^31 - 16, so the highest movie, 7.
QT_TEST(FlowStep, ARandomMovieWithinItsRange) {
  struct Case {
    u32 seed;
    s32 movie;
  };
  static const Case cases[] = {{0, 3}, {1, 5}, {13, 6}, {2430136371u, 7}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::SeedLibraryRandom(c.seed);
    QT_EXPECT_EQ(GameController_RequestRandomMovie(k.controller, 450, 3, 7), 1u);
    QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kMovieNumber), c.movie);
    QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kMovieTicks), 450);
    QT_EXPECT_EQ(qt::Requested(k), gs::kMovie);
  }
}

// The pause-page table: pages 1 to 13 show layouts 12, 15 to 20, none (page 8), 21 to 25; page 0
// and pages past 13 none. Back to the pause menu hides layout 43 and shows the page's layout; the
// first three groups (here the bottom text strip, 2) stay.
QT_TEST(FlowStep, ThePausePagesLayouts) {
  static const s32 layouts[16] = {-1, 12, 15, 16, 17, 18, 19, 20, -1, 21, 22, 23, 24, 25, -1, -1};
  for (u32 page = 0; page < 16; ++page) {
    if (PausePageLayout(page) != layouts[page]) QT_FAIL("page");
  }
  struct Case {
    u32 page, layout;  // 64: none shown
  };
  static const Case cases[] = {{3, 16}, {13, 25}, {8, 64}, {14, 64}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    constexpr u64 kOwn43 = 1ull << 37, kOwnPage = 1ull << 38;
    for (u32 layout = 12; layout <= 25; ++layout) ControllerField<u64>(k.controller, gc::kLayouts + 8 * layout) = 0;
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * 43) = kOwn43;
    if (c.layout < 64) ControllerField<u64>(k.controller, gc::kLayouts + 8 * c.layout) = kOwnPage;
    HideGroups(k.controller, kAllGroups, 0.0f);
    ShowGroups(k.controller, kOwn43 | (1ull << 2), 0.0f);
    SetStateField(k.controller, state_word::kPausePageShift, 0xFu, c.page);
    GameController_BackToPauseMenu(k.controller);
    QT_EXPECT_FALSE(Coming(k, 37));
    QT_EXPECT_TRUE(Coming(k, 2));
    QT_EXPECT_EQ(Coming(k, 38), c.layout < 64);
  }
}

// A restart is refused while the fade-out runs and leaves the request alone; otherwise it requests
// FadingOut with its kind.
QT_TEST(FlowStep, RestartWhileFadingIsRefused) {
  qt::KitController k = qt::NewController();
  qt::Enter(k, gs::kFadingOut);
  RequestFlowState(k.controller, gs::kTitle);
  QT_EXPECT_FALSE(GameController_RequestRestart(k.controller, 3));
  QT_EXPECT_EQ(qt::Requested(k), gs::kTitle);
  qt::Enter(k, gs::kPlaying);
  QT_EXPECT_TRUE(GameController_RequestRestart(k.controller, 5));
  QT_EXPECT_EQ(qt::Requested(k), gs::kFadingOut);
  QT_EXPECT_EQ(StateField(k.controller, state_word::kEntryKindShift, 0xFu), 5u);
}

// RestartingTitle fades out: the layout of every group but the first goes, the fade takes colours 0
// and 8 of the colour table, and the title loads next.
QT_TEST(FlowStep, RestartingTitleFadesToTheTitle) {
  qt::KitController k = qt::NewController();
  constexpr u64 kGroup37 = 1ull << 37;
  ControllerField<u64>(k.controller, gc::kLayouts + 8 * 43) = kGroup37;
  qr::guest::Colors()[0] = 0x80102030u;
  qr::guest::Colors()[8] = 0x80405060u;
  ShowGroups(k.controller, kGroup37, 0.0f);
  qt::Frame(k, 10);
  QT_ASSERT_TRUE(Coming(k, 37));
  qt::Enter(k, gs::kRestartingTitle);  // its one frame
  QT_EXPECT_EQ(qt::Requested(k), gs::kLoadingTitle);
  QT_EXPECT_FALSE(Coming(k, 37));
  QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kSecondFadeColour), 0x80102030u);
  QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kFadeColour), 0x80405060u);
}

// The bottom text comes only in play and goes only while it is on show: it comes emptied, over
// every other group hidden, both for good, and goes for good with its flag bit 0 (the other bits
// kept); the boss fight and the mini-game set their state in any state but show their layout only
// in play, and end only when they run. Layouts 2, 34 and 33 get groups of their own, and a fourth
// group outside them stands shown before.
QT_TEST(FlowStep, HudModesByState) {
  struct Case {
    u32 state;
    bool playing;
  };
  static const Case cases[] = {{gs::kPlaying, true}, {gs::kTitle, false}, {gs::kWatching, false}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::Enter(k, c.state);
    QT_ASSERT_TRUE(qt::OwnLayoutGroups(k, {2u, 34u, 33u}));
    u32 other = static_cast<u32>(__builtin_ctzll(HudLayout(k.controller, 33))) + 1;
    while (other < 64 && HeadOf(k, other) == nullptr) ++other;
    QT_ASSERT_TRUE(other < 64);
    ShowGroups(k.controller, 1ull << other, 0.0f);
    QT_ASSERT_TRUE(Coming(k, other));
    CopyToString(&ControllerField<GameString>(k.controller, gc::kBottomText), "Hi");
    ControllerField<u32>(k.controller, gc::kFlags) = 0x108u;
    QT_EXPECT_EQ(GameController_HideBottomText(k.controller, 900), 0u);
    QT_EXPECT_EQ(GameController_ShowBottomText(k.controller, 900), c.playing ? 1u : 0u);
    QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kFlags), c.playing ? 0x109u : 0x108u);
    QT_EXPECT_EQ(LayoutComing(k, 2), c.playing);
    QT_EXPECT_EQ(Coming(k, other), !c.playing);
    QT_EXPECT_EQ(strcmp(TextOf(&ControllerField<GameString>(k.controller, gc::kBottomText)), c.playing ? "" : "Hi"), 0);
    if (c.playing) {
      QT_EXPECT_EQ(LayoutHead(k, 2)->stay, 0);
      QT_EXPECT_EQ(HeadOf(k, other)->stay, 0);
    }
    QT_EXPECT_EQ(GameController_HideBottomText(k.controller, 900), c.playing ? 1u : 0u);
    QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kFlags), 0x108u);
    QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kPlayingHudDelay), c.playing ? 900 : 0);
    if (c.playing) {
      QT_EXPECT_FALSE(LayoutComing(k, 2));
      QT_EXPECT_EQ(LayoutHead(k, 2)->stay, 0);
    }

    GameProgress* p = ControllerProgress(k.controller);
    const u16 id = 0xFFFF;  // no object: the icon on the flat material, its material word 0
    RendererRelatedInGameController* hud = ControllerHud(k.controller);
    hud->icon_materials[0] = hud->icon_materials[1] = 0xDEAD;
    p->counters = 0xFFFFFFFFu;
    p->state |= 0xFFF0u;
    QT_EXPECT_EQ(GameController_ExitBossMode(k.controller), 0u);
    QT_EXPECT_EQ(GameController_EnableBossMode(k.controller, 10, &id, 2.5f), 1u);
    QT_EXPECT_EQ(p->state & 0xFFFFu, 0xFFF1u);
    QT_EXPECT_EQ(p->counters, ~(0x2Du << 14));  // health limit and health 10 & 7 = 2, the rest kept
    QT_EXPECT_EQ(p->boss_value, 2.5f);
    QT_EXPECT_EQ(hud->icon_materials[0], 0u);
    QT_EXPECT_EQ(hud->icon_materials[1], 0xDEADu);
    QT_EXPECT_EQ(LayoutComing(k, 34), c.playing);
    QT_EXPECT_EQ(GameController_EndThumpgrub(k.controller), 0u);
    QT_EXPECT_EQ(GameController_ExitBossMode(k.controller), 1u);
    QT_EXPECT_EQ(p->state & 0xFFFFu, 0xFFF0u);
    QT_EXPECT_EQ(GameController_StartThumpgrub(k.controller, 9000, 70, &id), 1u);
    QT_EXPECT_EQ(p->state & 0xFFFFu, 0xFFF2u);
    QT_EXPECT_EQ(p->counters, (~(0x2Du << 14) & 0xFFFFFu) | (6u << 20) | (6u << 26));  // 70 & 63 = 6
    QT_EXPECT_EQ(p->mini_game_time, 9000);
    QT_EXPECT_EQ(p->mini_game_time_left, 9000);
    QT_EXPECT_EQ(hud->icon_materials[1], 0u);
    QT_EXPECT_EQ(LayoutComing(k, 33), c.playing);
    QT_EXPECT_EQ(GameController_EndThumpgrub(k.controller), 1u);
    QT_EXPECT_EQ(p->state & 0xFu, 0u);
  }
}

// In play with the mini-game on, its time left runs down by the frame clock's last frame.
QT_TEST(FlowStep, MiniGameTimeRunsDownInPlay) {
  qt::KitController k = qt::NewController();
  auto* frame = qt::NewRecord<GameClockController>();
  qr::guest::GameClockController() = GuestAddress(frame);
  const u16 id = 0xFFFF;
  qt::Enter(k, gs::kTitle);
  GameController_StartThumpgrub(k.controller, 9000, 1, &id);
  frame->clocks[1].delta = 300;
  qt::Frame(k, 10);
  QT_EXPECT_EQ(ControllerProgress(k.controller)->mini_game_time_left, 9000);
  qt::Enter(k, gs::kPlaying);
  qt::Frame(k, 10);
  QT_EXPECT_EQ(ControllerProgress(k.controller)->mini_game_time_left, 9000 - 600);
}

// Playing shows its HUD once the delay +20 has run (by the special mode), then clears it; a pause
// reason asks for Paused. Outside a special mode the counters (32) come for a stay of 3 s, the
// play HUD (35) and the outside text (39, not over the bottom text) for good. A new game fades out
// and plays movie 1.
QT_TEST(FlowStep, PlayingHudAfterItsDelay) {
  struct Case {
    u32 mode, text;
    u32 layouts[3], not_layout;  // 64: none
  };
  static const Case cases[] = {{0, 0, {32, 35, 39}, 64}, {0, 1, {32, 35, 64}, 39},
                               {1, 0, {34, 64, 64}, 35}, {2, 0, {33, 64, 64}, 35},
                               {2, 1, {64, 64, 64}, 33}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    u32& state = ControllerProgress(k.controller)->state;
    state = (state & ~0xFu) | c.mode;
    ControllerField<u32>(k.controller, gc::kFlags) = c.text;
    ControllerField<s32>(k.controller, gc::kPlayingHudDelay) = 2250;
    qr::guest::GameState() = 3;
    qt::Enter(k, gs::kPlaying);
    QT_EXPECT_EQ(qr::guest::GameState(), 4u);  // the world resumed on the first frame
    qt::Frame(k, 2249);
    QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kPlayingHudDelay), 2250);
    QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
    qt::Frame(k, 1);
    QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kPlayingHudDelay), 0);
    for (u32 layout : c.layouts) {
      if (layout >= 64) continue;
      QT_EXPECT_TRUE(LayoutComing(k, layout));
      const Widget* head = LayoutHead(k, layout);
      QT_ASSERT_TRUE(head != nullptr);
      QT_EXPECT_EQ(head->duration, kSecond / 4);
      QT_EXPECT_EQ(head->stay, layout == 32 ? 3 * kSecond : 0);
    }
    if (c.not_layout < 64) QT_EXPECT_FALSE(LayoutComing(k, c.not_layout));
  }
  qt::KitController k = qt::NewController();
  qt::Enter(k, gs::kPlaying);
  qt::PadRead(k, false);
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kPaused);
  QT_EXPECT_EQ(StateField(k.controller, state_word::kPausePageShift, 0xFu), 2u);
}

// LoadingLevel and LoadingTitle: a loading picture 1..3 wanted (1 + 3r toward zero for the
// library's next r; LoadingTitle pauses the world and takes the title's chunk name); on the
// picture's first shown frame (layout 42, not its neighbours; a picture failure left from before
// forgotten) the HUD reset, the chunks unloaded (the controller's chunk list dropped, but not for
// a restart, kind 3), the start chunk queued and, for a saved level (kind 2), the save description
// restored. Then the next state once the chunk is loaded (with its links under flag bit 1, not bit
// 0, in a traversing mode), a level's road back to the title for a chunk that failed.
QT_TEST(FlowStep, LoadingStatesQueueTheirChunkThenGoOn) {
  struct Case {
    const char* label;
    u32 state, seed, picture;
    u32 kind;
    const char* chunk;
    u32 flags;  // controller +16
    bool link, failed;
    u16 chunks_left;
    bool restored;
    u32 request;
  };
  constexpr u32 kLevel = gs::kLoadingLevel, kTitleLoad = gs::kLoadingTitle;
  constexpr u32 kPlay = gs::kStartingPlay, kStay = gs::kNoState, kTitleUp = gs::kTitle;
  static const Case cases[] = {
      {"a saved level", kLevel, 0, 1, 2, "lvl", 0, false, false, 0, true, kPlay},
      {"a restart keeps the chunk list", kLevel, 1, 2, 3, "lvl", 0, false, false, 1, false, kPlay},
      {"a new level", kLevel, 13, 3, 0, "lvl", 0, false, false, 0, false, kPlay},
      // This seed's next draw is the largest, 0x7FFFFFFF: toward zero it converts to just under
      // 2^31, so r stays below 1 and the picture is 3.
      {"the largest draw", kLevel, 0x0DBDBB1Eu, 3, 0, "lvl", 0, false, false, 0, false, kPlay},
      {"links wait under flag bit 1", kLevel, 0, 1, 2, "lvl", 2, true, false, 0, true, kStay},
      {"links unasked without flag bit 1", kLevel, 0, 1, 0, "lvl", 0, true, false, 0, false, kPlay},
      {"flag bit 0 asks no links", kLevel, 0, 1, 0, "lvl", 1, true, false, 0, false, kPlay},
      {"a failed chunk", kLevel, 0, 1, 0, "lvl", 0, false, true, 0, false, gs::kRestartingTitle},
      {"no chunk named", kLevel, 0, 1, 0, "", 0, false, false, 1, false, kStay},
      {"the title", kTitleLoad, 1, 2, 3, "ttl", 0, false, false, 0, false, kTitleUp},
      {"the title's links wait", kTitleLoad, 13, 3, 0, "ttl", 2, true, false, 0, false, kStay},
      {"the title, links unasked", kTitleLoad, 0, 1, 0, "ttl", 0, true, false, 0, false, kTitleUp},
      {"the title, flag bit 0 asks none", kTitleLoad, 0, 1, 0, "ttl", 1, true, false, 0, false, kTitleUp},
      {"no title chunk", kTitleLoad, 0, 1, 0, "", 0, false, false, 1, false, kStay},
  };
  for (const Case& c : cases) {
    const bool title = c.state == kTitleLoad;
    qt::KitController k = qt::NewController();
    qt::UseKitSubLoaderOps();
    ChunkLoadingManager* manager = qt::NewStreamingManager(c.link ? 1 : 0);
    auto* table = qt::NewRecord<ChunkTable>();
    table->count = 1;
    ControllerField<u32>(k.controller, gc::kChunkInfoTable) = GuestAddress(table);
    ControllerField<u32>(k.controller, gc::kFlags) = c.flags;
    auto* d = reinterpret_cast<SaveController*>(k.controller + kSaveControllerOffset);
    d->time_played = 0x1234;
    *GuestPointer<u32>(d->progress_buffer) = 0x13Fu;  // the first level's gems and crystal, saved
    GameProgress* progress = ControllerProgress(k.controller);
    progress->counters = (progress->counters & ~0x7Fu) | 0x55u;  // 85 fruit
    CopyToString(title ? TitleChunkPath() : &progress->start_chunk, c.chunk);
    if (title) CopyToString(&progress->start_chunk, "stale");
    SetStateField(k.controller, state_word::kEntryKindShift, 0xFu, c.kind);
    u32& slot = ControllerField<u32>(k.controller, gc::kPictureSlot2);
    slot |= 0xFFu << 9;  // a stale picture wanted, every bit of the field set
    RendererRelatedInGameController* hud = ControllerHud(k.controller);
    hud->pulse_countdown = 0;
    // A failure an earlier picture left is forgotten.
    ReportLoadFailure(HudGroupStateWord(hud, 2), "Pics\\Old.psm", "missing", LoadFailure::kEnded);
    // Layout 42 gets a group of its own besides the picture's, 43 one of its own; 41 holds the
    // picture's alone.
    const u64 picture = qt::PictureGroupMask(k);
    QT_ASSERT_TRUE(qt::OwnLayoutGroups(k, {42, 43}, picture));
    const u64 own = HudLayout(k.controller, 42);
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * 41) = picture;
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * 42) |= picture;
    qt::SeedLibraryRandom(c.seed);
    qr::guest::GameState() = 1;
    qt::Enter(k, c.state);
    if (qr::guest::GameState() != (title ? 2u : 1u)) QT_FAIL(c.label);
    if (((slot >> 9) & 0xFFu) != c.picture) QT_FAIL(c.label);
    const char* named = progress->start_chunk.length != 0 ? TextOf(&progress->start_chunk) : "";
    if (strcmp(named, c.chunk) != 0) QT_FAIL(c.label);
    qt::LoadWantedPicture(k);
    if (!qt::RunToShownPicture(k, kSecond / 10, 40)) QT_FAIL(c.label);
    if (qt::Requested(k) != gs::kNoState || !LayoutComing(k, 42)) QT_FAIL(c.label);
    if (!Coming(k, static_cast<u32>(__builtin_ctzll(own))) || LayoutComing(k, 43)) QT_FAIL(c.label);
    if (hud->pulse_countdown != kSecond * 15 / 100) QT_FAIL(c.label);
    if (table->count != c.chunks_left) QT_FAIL(c.label);
    if ((progress->time_played == 0x1234) != c.restored) QT_FAIL(c.label);
    // The reset by the entry kind: the fruit cleared but for a restart (3); the saved level words
    // read back with a saved level's restore.
    if (!title && (progress->counters & 0x7Fu) != (c.kind == 3 ? 0x55u : 0u)) QT_FAIL(c.label);
    if (!title && (progress->level_words[0] == 0x13Fu) != c.restored) QT_FAIL(c.label);
    ChunkLoader* loader = FindChunkLoader(manager, &progress->start_chunk);
    const bool queued = loader != nullptr && manager->focus_loader == loader;
    if (queued != (c.chunk[0] != 0)) QT_FAIL(c.label);
    if (loader != nullptr) {
      loader->rm2->base.state = chunk_layout::kLoaded;
      loader->sm2->base.state = chunk_layout::kLoaded;
      if (c.link) qt::Link(loader, "beyond", 0);
      if (c.failed) loader->flags |= kLoaderRm2Failed;
    }
    qt::Frame(k, 10);
    if (qt::Requested(k) != c.request) QT_FAIL(c.label);
  }
  CopyToString(TitleChunkPath(), "");
}

// The title's own chunk failing ends the run (status 7): there are no menus to go back to. The
// line it says, with the chunk's name, is read by host/run_end_host.cpp.
namespace {
void FailTheTitleChunk(const char* name) {
  qt::KitController k = qt::NewController();
  qt::UseKitSubLoaderOps();
  ChunkLoadingManager* manager = qt::NewStreamingManager(0);
  CopyToString(TitleChunkPath(), name);
  qt::SeedLibraryRandom(0);
  qt::Enter(k, gs::kLoadingTitle);
  qt::LoadWantedPicture(k);
  QT_ASSERT_TRUE(qt::RunToShownPicture(k, kSecond / 10, 40));
  ChunkLoader* loader = FindChunkLoader(manager, &ControllerProgress(k.controller)->start_chunk);
  QT_ASSERT_TRUE(loader != nullptr);
  loader->flags |= kLoaderRm2Failed;
  qt::Frame(k, 10);
  QT_FAIL("the run goes on");
}
}  // namespace
// A name of one character is said too.
QT_TEST_EXITS(FlowStep, ATitleChunkThatFailsEndsTheRun, 7) { FailTheTitleChunk("t"); }
// A name of 200 characters is said cut to its first 160.
QT_TEST_EXITS(FlowStep, ALongTitleChunkNameIsSaidCut, 7) {
  char name[201] = {};
  for (u32 i = 0; i < 200; ++i) name[i] = static_cast<char>('a' + i % 26);
  FailTheTitleChunk(name);
}

// The loading picture failing once asked for (the full-screen picture bank, 2) ends the run too.
QT_TEST_EXITS(FlowStep, ALoadingPictureThatFailsEndsTheRun, 7) {
  qt::KitController k = qt::NewController();
  CopyToString(TitleChunkPath(), "ttl");
  qt::SeedLibraryRandom(0);
  qt::Enter(k, gs::kLoadingTitle);
  ReportLoadFailure(HudGroupStateWord(ControllerHud(k.controller), 2), "Pics\\Load1.psm", "missing",
                    LoadFailure::kEnded);
  qt::Frame(k, 10);
  QT_FAIL("the run goes on");
}

// A new game: the fade colours 0 and 8, every group hidden and the fade layout (40) shown over
// 0.5 s; once the fade stands shown the description restored (its wide-screen option), the game
// reset (the HUD's pulse) and movie 1 asked for after 0.5 s.
QT_TEST(FlowStep, NewGamePlaysMovieOne) {
  qt::KitController k = qt::NewController();
  qr::guest::GameMovieController() = 0;
  qr::guest::Colors()[0] = 0x80102030u;
  qr::guest::Colors()[8] = 0x80405060u;
  auto* d = reinterpret_cast<SaveController*>(k.controller + kSaveControllerOffset);
  d->options |= save_options::kWidescreen;
  qr::guest::WidescreenOn() = 0;
  RendererRelatedInGameController* hud = ControllerHud(k.controller);
  ShowLayout(k.controller, 35, 0.0f);
  qt::Enter(k, gs::kNewGame);
  QT_EXPECT_TRUE(LayoutComing(k, 40));
  QT_EXPECT_EQ(LayoutHead(k, 40)->duration, kSecond / 2);
  QT_EXPECT_FALSE(LayoutComing(k, 35));
  QT_EXPECT_EQ(LayoutHead(k, 35)->duration, kSecond / 2);
  QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kSecondFadeColour), 0x80102030u);
  QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kFadeColour), 0x80405060u);
  hud->pulse_countdown = 0;
  u32 frames = 0;
  for (; frames < 10 && qt::Requested(k) == gs::kNoState; ++frames) qt::Frame(k, 900);
  QT_EXPECT_GE(frames, 5u);  // not before the fade stands shown
  QT_EXPECT_EQ(qt::Requested(k), gs::kMovie);
  QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kMovieNumber), 1);
  QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kMovieTicks), kSecond / 2);
  QT_EXPECT_EQ(qr::guest::WidescreenOn(), 1u);
  QT_EXPECT_EQ(hud->pulse_countdown, kSecond * 15 / 100);
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kStartingPlay);  // no movie controller: over at once
}

// StartingPlay takes two frames whatever it comes from; then Playing shows its HUD 0.25 s later.
// Its first frame resumes the world after a load, the credits or a restart; after those and after
// a cutscene it clears the layout flag (+16 bit 0); always the counted instances. Its second frame
// prepares the game camera (+544: both followers' default rate 6, the look follower's default curve
// 3 and the position follower's 1, flags bits 4-7), resumes the sounds (once), hides every group
// over 0.25 s, hands the cutscene player the controller's cutscene rig (+1152) and empties the three
// chunk names.
QT_TEST(FlowStep, StartingPlayTakesTwoFrames) {
  struct Case {
    u32 from;
    bool resumes, clears_flag;
  };
  static const Case cases[] = {{gs::kWaitingForLoader, true, true}, {gs::kLoadingLevel, true, true},
                               {gs::kCredits, true, true},          {gs::kRestarting, true, true},
                               {gs::kWatching, false, true},        {gs::kMovie, false, true},
                               {gs::kTitle, false, false}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qt::SeedLibraryRandom(0);
    qr::guest::GameMovieController() = 0;
    qr::guest::VideoController() = 0;
    qt::Enter(k, c.from);
    u8* player = qt::NewBlock(256);
    qr::guest::GameState() = 3;
    qr::guest::CountedInstances() = 7;
    ControllerField<u32>(k.controller, gc::kFlags) |= 1u;
    GameProgress* progress = ControllerProgress(k.controller);
    GameString* names[] = {&progress->start_chunk, &progress->second_chunk, &progress->third_chunk};
    for (GameString* name : names) CopyToString(name, "left");
    ShowLayout(k.controller, 35, 0.0f);
    auto* camera = reinterpret_cast<GameCameraRig*>(k.controller + 544);
    camera->look_follower.default_rate = camera->position_follower.default_rate = 1.0f;
    camera->look_follower.flags = camera->position_follower.flags = 0x1FFu;
    qt::Enter(k, gs::kStartingPlay);
    qr::guest::VideoController() = GuestAddress(player);
    QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
    QT_EXPECT_EQ(qr::guest::GameState(), c.resumes ? 4u : 3u);
    QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kFlags) & 1u, c.clears_flag ? 0u : 1u);
    QT_EXPECT_EQ(qr::guest::CountedInstances(), 0);
    QT_EXPECT_TRUE(LayoutComing(k, 35));
    qt::ClearCalls();
    qt::Frame(k, 10);
    QT_EXPECT_EQ(qt::Requested(k), gs::kPlaying);
    QT_EXPECT_EQ(qt::Calls("orve_audio_resume_all"), 1u);
    QT_EXPECT_EQ(ControllerField<s32>(k.controller, gc::kPlayingHudDelay), 2250);
    QT_EXPECT_FALSE(LayoutComing(k, 35));
    QT_EXPECT_EQ(LayoutHead(k, 35)->duration, kSecond / 4);
    QT_EXPECT_EQ(*reinterpret_cast<u32*>(player + 248), GuestAddress(k.controller + 1152));
    QT_EXPECT_EQ(camera->look_follower.default_rate, 6.0f);
    QT_EXPECT_EQ(camera->position_follower.default_rate, 6.0f);
    QT_EXPECT_EQ(camera->look_follower.flags, 0x13Fu);
    QT_EXPECT_EQ(camera->position_follower.flags, 0x11Fu);
    qr::guest::VideoController() = 0;
    for (GameString* name : names) QT_EXPECT_EQ(name->length, 0);
    qr::guest::GameState() = 1;
    qt::Frame(k, 10);
    QT_EXPECT_EQ(qt::Current(k), gs::kPlaying);
    qt::Frame(k, 2249);
    QT_EXPECT_FALSE(LayoutComing(k, 35));
    qt::Frame(k, 1);
    QT_EXPECT_TRUE(LayoutComing(k, 35));
  }
}

// The view goes to the renderer only while no movie plays.
QT_TEST(FlowStep, ViewOnlyWithoutAMovie) {
  qt::KitController k = qt::NewController();
  auto* renderer = qt::NewRecord<Renderer>();
  ControllerField<u32>(k.controller, 44) = GuestAddress(renderer);
  GameController_SetView(k.controller, 1);
  QT_EXPECT_TRUE(renderer->view == nullptr);
  GameController_SetView(k.controller, 0);
  QT_EXPECT_EQ(GuestAddress(renderer->view), GuestAddress(k.controller + 176));
}

// Watching starts the world on its first frame and asks for Paused when a pause reason comes; the
// skip button without a cutscene to skip shows no fade.
QT_TEST(FlowStep, WatchingStartsTheWorldAndPauses) {
  qt::KitController k = qt::NewController();
  qr::guest::GameState() = 3;
  qt::Enter(k, gs::kWatching);
  QT_EXPECT_EQ(qr::guest::GameState(), 4u);
  qt::HoldButtons(k, kButton(5));
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
  QT_EXPECT_FALSE(LayoutComing(k, 40));
  qt::PadRead(k, false);
  qt::Frame(k, 10);
  QT_EXPECT_EQ(qt::Requested(k), gs::kPaused);
}

// Button 5 newly pressed in Watching starts a skip of a recorded cutscene, and a skip that starts
// brings the fade (colours 0 and 8, layout 40 over 0.1 s); another button, a skip already running
// or a cutscene that refuses the skip shows no fade. A cutscene player that plays (state 3: started,
// with its piece) is first finished at once (ended, its piece let go); one in another state (held,
// 4; ready, 2) is left as it is.
QT_TEST(FlowStep, WatchingSkipsWithItsFade) {
  struct Case {
    const char* label;
    u32 button;
    u8 skipping;
    s32 refused;
    bool fade;
    s32 player;  // the cutscene player's state, -1 no player
    bool finished;
  };
  static const Case cases[] = {{"button 5", 5, 0, -1, true, -1, false},
                               {"button 4", 4, 0, -1, false, -1, false},
                               {"a skip running", 5, 1, -1, false, -1, false},
                               {"a refused cutscene", 5, 0, 3, false, -1, false},
                               {"a playing cutscene", 5, 0, -1, true, kVideoPlaying, true},
                               {"a held cutscene", 5, 0, -1, true, kVideoHeld, false},
                               {"a ready cutscene", 5, 0, -1, true, kVideoReady, false},
                               {"button 4, a playing cutscene", 4, 0, -1, false, kVideoPlaying, false}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::VideoController() = 0;
    qr::guest::Colors()[0] = 0x80102030u;
    qr::guest::Colors()[8] = 0x80405060u;
    qt::Enter(k, gs::kWatching);
    VideoController* player = nullptr;
    if (c.player >= 0) {
      player = ConstructVideoController(qt::NewRecord<VideoController>(), 0, 1);
      player->piece = GuestAddress(InitCutscenePiece(qt::NewRecord<CutscenePiece>()));
      player->flags |= kVideoStarted;
      player->state = c.player;
      qr::guest::VideoController() = GuestAddress(player);
    }
    CutsceneSkipState& skip = SkipState();
    ResetSkipRecord();
    skip.director = 1;
    skip.skipping = c.skipping;
    skip.cutscene_site = c.refused;
    skip.refusal_logged = 1;
    qt::HoldButtons(k, kButton(c.button));
    qt::Frame(k, 10);
    if (qt::Requested(k) != gs::kNoState) QT_FAIL(c.label);
    if (LayoutComing(k, 40) != c.fade) QT_FAIL(c.label);
    if (c.fade) {
      QT_EXPECT_EQ(LayoutHead(k, 40)->duration, kSecond / 10);
      QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kSecondFadeColour), 0x80102030u);
      QT_EXPECT_EQ(ControllerField<u32>(k.controller, gc::kFadeColour), 0x80405060u);
    }
    if (player != nullptr) {
      if (player->state != (c.finished ? kVideoEnded : c.player)) QT_FAIL(c.label);
      if ((player->piece == 0) != c.finished) QT_FAIL(c.label);
    }
    qr::guest::VideoController() = 0;
    ResetSkipRecord();
    skip.skipping = 0;
    skip.director = 0;
  }
}

// Every step reads two buttons: the start button (22) newly pressed sets state-word bit 31; button
// 4 held in play without a special mode brings the fruit and lives counters (layout 32) up.
QT_TEST(FlowStep, TheStartAndCountersButtons) {
  struct Case {
    const char* label;
    u32 state, mode, button;
    bool start, counters;
  };
  static const Case cases[] = {
      {"start", 23, 0, 22, true, false},
      {"21 is not start", 23, 0, 21, false, false},
      {"23 is not start", 23, 0, 23, false, false},
      {"counters in play", gs::kPlaying, 0, 4, false, true},
      {"3 is not the counters", gs::kPlaying, 0, 3, false, false},
      {"5 is not the counters", gs::kPlaying, 0, 5, false, false},
      {"no counters in a boss fight", gs::kPlaying, 1, 4, false, false},
      {"no counters outside play", 23, 0, 4, false, false},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    u32& state = ControllerProgress(k.controller)->state;
    state = (state & ~0xFu) | c.mode;
    qt::Enter(k, c.state);
    qt::HoldButtons(k, kButton(c.button));
    qt::Frame(k, 10);
    if (((Word(k) >> state_word::kPadButtonBit & 1u) != 0) != c.start) QT_FAIL(c.label);
    if (LayoutComing(k, 32) != c.counters) QT_FAIL(c.label);
    if (!c.counters) continue;
    // Let go, they stay up for 3 s.
    qt::HoldButtons(k, 0);
    for (u32 f = 0; f < 75; ++f) qt::Frame(k, 300);  // 2.5 s
    if (!LayoutComing(k, 32)) QT_FAIL(c.label);
    for (u32 f = 0; f < 30; ++f) qt::Frame(k, 300);
    if (LayoutComing(k, 32)) QT_FAIL(c.label);
  }
}

// The states that hide a layout of their own on their first frame hide that one and not its
// neighbours: CheckingCard the start-up picture (41), RestartingTitle every group but the first (43).
QT_TEST(FlowStep, EachStateHidesItsOwnLayout) {
  struct Case {
    const char* label;
    u32 state, layout;
  };
  static const Case cases[] = {{"CheckingCard", gs::kCheckingCard, 41}, {"RestartingTitle", gs::kRestartingTitle, 43}};
  constexpr u64 kOwn = 1ull << 37, kNeighbours = 1ull << 38;
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::SaveManager() = 0;
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * c.layout) = kOwn;
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * (c.layout - 1)) = kNeighbours;
    ControllerField<u64>(k.controller, gc::kLayouts + 8 * (c.layout + 1)) = kNeighbours;
    ShowGroups(k.controller, kOwn | kNeighbours, 0.0f);
    qt::Frame(k, 10);
    qt::Enter(k, c.state);
    if (Coming(k, 37) || !Coming(k, 38)) QT_FAIL(c.label);
  }
}

// After the second studio logo: the title, or the level given at start-up (a start chunk of even
// one character) entered as kind 2.
QT_TEST(FlowStep, TheLogosLeadToTheTitleOrTheGivenLevel) {
  // The entry kind before: the level's kind 2 replaces the whole field, an odd kind's bit 0 too.
  struct Case {
    const char* label;
    const char* chunk;
    u32 before, next, kind;
  };
  static const Case cases[] = {{"no start chunk", "", 0, gs::kLoadingTitle, 0},
                               {"a chunk of one character", "a", 0, gs::kLoadingLevel, 2},
                               {"a level", "level", 0, gs::kLoadingLevel, 2},
                               {"a level over kind 15", "level", 0xF, gs::kLoadingLevel, 2},
                               {"a level over kind 1", "level", 1, gs::kLoadingLevel, 2},
                               {"the title keeps kind 1", "", 1, gs::kLoadingTitle, 1}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::GameMovieController() = 0;  // no movie controller: the logo is over at once
    CopyToString(&ControllerProgress(k.controller)->start_chunk, c.chunk);
    SetStateField(k.controller, state_word::kEntryKindShift, 0xFu, c.before);
    qt::Enter(k, gs::kQuorrelLogo);
    if (qt::Requested(k) != c.next) QT_FAIL(c.label);
    if (StateField(k.controller, state_word::kEntryKindShift, 0xFu) != c.kind) QT_FAIL(c.label);
  }
}

// The first studio logo is movie 19 (a movie missing from the table would count as over at once).
QT_TEST(FlowStep, TheFirstLogoIsMovie19) {
  qt::KitController k = qt::NewController();
  GameMovieController* movie = NewMovieController();
  NameMovie(19, "mallowby");
  qt::Enter(k, gs::kMallowbyLogo);
  qt::Frame(k, 450);
  QT_EXPECT_EQ(MovieRequest(movie), kMovieNothingPending);
  qt::Frame(k, 9000);
  QT_EXPECT_EQ(MovieRequest(movie), kMovieStarting);
  QT_EXPECT_EQ(qt::Requested(k), gs::kNoState);
}

// The step answers whether the world runs (Playing and Watching); only then the pickups' shared
// phase moves on with the clock.
QT_TEST(FlowStep, TheWorldRunsInPlayAndWatching) {
  struct Case {
    const char* label;
    u32 state;
    bool runs;
  };
  static const Case cases[] = {{"Playing", gs::kPlaying, true}, {"Watching", gs::kWatching, true},
                               {"Title", gs::kTitle, false}, {"Waiting", gs::kWaiting, false}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::GameMovieController() = 0;
    qt::Enter(k, c.state);
    GlobalGameClock()->flags |= kClockRunning;
    qr::guest::PickupPhaseTime() = 0.0f;
    if (qt::Frame(k, 900) != c.runs) QT_FAIL(c.label);
    if ((qr::guest::PickupPhaseTime() != 0.0f) != c.runs) QT_FAIL(c.label);
  }
}

// Every step hands the main character (mode word bits 8-11, slots 0 to 5) to the HUD's frame, in
// every state: its agent record (node 12's word +24), whose item block (+164, its count in bits
// 13-19 of word +8) the HUD's item counter (+18272) shows. In play and Watching the sound listener
// is the camera its follow camera node (22) anchors (+32). No main character (type 6, an empty
// slot) gives the HUD none and the listener none; type 6 reads no slot past the six: the word after
// them leads to the quick checkpoint, whose first word is made the character's address here.
QT_TEST(FlowStep, TheStepHandsOnTheMainCharacter) {
  struct Case {
    const char* label;
    u32 state, main;
    bool follow_camera, items, listener;
  };
  static const Case cases[] = {
      {"in play", gs::kPlaying, 1, true, true, true},
      {"watching", gs::kWatching, 1, true, true, true},
      {"waiting: the HUD only", gs::kWaiting, 1, true, true, false},
      {"no follow camera", gs::kPlaying, 1, false, true, false},
      {"type 6: none", gs::kPlaying, 6, true, false, false},
      {"an empty slot", gs::kPlaying, 2, true, false, false},
  };
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::GameMovieController() = 0;
    qr::guest::VideoController() = 0;
    qr::guest::SoundListener() = 0;
    qt::Enter(k, c.state);
    ControllerField<u32>(k.controller, gc::kModeWord) = (6u << 12) | (c.main << 8) | (1u << 4);
    const qt::KitCharacter hero = qt::NewKitCharacter(1);
    qt::PutCharacterInSlot(k.controller, 1, hero.instance);
    u8* items = qt::NewBlock(16);
    *reinterpret_cast<u32*>(items + 8) = 7u << 13;
    *reinterpret_cast<u32*>(hero.agent + 164) = GuestAddress(items);
    InstanceContext* camera = nullptr;
    if (c.follow_camera) camera = qt::AddKitCameras(k.controller, hero.instance).camera;
    Checkpoint* quick = ControllerProgress(k.controller)->quick_checkpoint;
    QT_ASSERT_TRUE(quick != nullptr);
    quick->mark.word = GuestAddress(hero.instance);
    RendererRelatedInGameController* hud = ControllerHud(k.controller);
    qt::Frame(k, 10);
    const bool shown = (HudWidget(hud, 18272)->state & kWidgetSuppressed) == 0;
    if (shown != c.items) QT_FAIL(c.label);
    if (c.items && strcmp(TextOf(&HudWidget<StringLabel>(hud, 18272)->text), "7") != 0) QT_FAIL(c.label);
    const auto* listener = GuestPointer<const ReferenceRecord>(qr::guest::SoundListener());
    const void* heard = listener != nullptr ? listener->target : nullptr;
    if (heard != (c.listener ? camera : nullptr)) QT_FAIL(c.label);
  }
}

// A cutscene skip that waited 120 frames on nothing it drives is given back by the step: the skip
// ended and its fade (layout 40) hidden over 0.25 s; at 119 it runs on, the fade shown. The skip is
// stepped once a frame (its frame counter). Layouts 39, 40 and 41 get groups of their own.
QT_TEST(FlowStep, AStalledSkipIsGivenBack) {
  struct Case {
    const char* label;
    u32 stalled;
    bool given_back;
  };
  static const Case cases[] = {{"120 frames", 120, true}, {"119 frames", 119, false}};
  for (const Case& c : cases) {
    qt::KitController k = qt::NewController();
    qr::guest::VideoController() = 0;
    QT_ASSERT_TRUE(qt::OwnLayoutGroups(k, {39, 40, 41}));
    qt::Enter(k, gs::kWatching);
    ShowLayout(k.controller, 39, 0.0f);
    ShowLayout(k.controller, 40, 0.0f);
    ShowLayout(k.controller, 41, 0.0f);
    qt::Frame(k, 10);
    CutsceneSkipState& skip = SkipState();
    ResetSkipRecord();
    skip.director = 1;
    skip.skipping = 1;
    skip.stalled_frames = c.stalled;
    skip.waits_closed = 2;  // holding: this frame adds no stall of its own
    const u32 frames = skip.frame_counter;
    qt::Frame(k, 10);
    if (skip.frame_counter != frames + 1) QT_FAIL(c.label);
    if ((skip.skipping == 0) != c.given_back) QT_FAIL(c.label);
    if (LayoutComing(k, 40) == c.given_back) QT_FAIL(c.label);
    if (c.given_back && LayoutHead(k, 40)->duration != kSecond / 4) QT_FAIL(c.label);
    if (!LayoutComing(k, 39) || !LayoutComing(k, 41)) QT_FAIL(c.label);
    ResetSkipRecord();
    skip.skipping = 0;
    skip.director = 0;
  }
}
