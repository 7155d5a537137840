// The HUD's frame fill over a built HUD: the lives, fruit and mini-game texts, the completion, the
// boss bar and fruit counter, the ride gauge, the area picture's loading and the area gems.
#include "game/core/game_string.h"
#include "game/flow/game_progress.h"
#include "game/hud/hud_record.h"
#include "game/hud/hud_widgets.h"
#include "game/loading/reader_storage.h"
#include "game/loading/stream_file.h"
#include "game/testkit/builders.h"
#include "game/testkit/hud/hud_kit.h"
#include "game/testkit/qtest.h"
#include "game/vehicles/vehicle_base.h"

namespace {
GameProgress* Progress(const qt::KitHud& h) { return reinterpret_cast<GameProgress*>(h.progress); }
// A label whose text address is 0 reads as "", so Same can compare it without following a null
// pointer.
const char* TextAt(RendererRelatedInGameController* hud, u32 offset) {
  const GameString& s = HudWidget<StringLabel>(hud, offset)->text;
  return s.text != 0 ? TextOf(&s) : "";
}
bool Suppressed(RendererRelatedInGameController* hud, u32 offset) {
  return (HudWidget(hud, offset)->state & kWidgetSuppressed) != 0;
}
// Stops at the first difference or at the end of a. The check after the loop also catches a
// prefix: "0" against "0:00" differs at index 1, where a has ended and b has ':'. A failure
// reports b, the expected text.
void Same(const char* a, const char* b) {
  u32 i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  if (a[i] != b[i]) QT_FAIL(b);
}
// Replaces the state bits and keeps the widget's other flags, such as the suppressed one.
void Enter(RendererRelatedInGameController* hud, u32 offset, u32 state) {
  Widget* w = HudWidget(hud, offset);
  w->state = (w->state & ~kWidgetStateMask) | state;
}
s32 GaugeRideKind(void*) { return 6; }
}  // namespace

// The lives sit in counters from bit 7 up and the fruit in the seven bits below, so 7 lives and 42
// fruit make 7 x 128 + 42 = 938. The text is the lives less one, held at 0: without that hold, 0
// lives would wrap below zero.
QT_TEST(HudUpdate, LivesShowOneLessDownToZero) {
  struct Case {
    u32 lives;
    const char* text;
  };
  const Case cases[] = {{1, "0"}, {0, "0"}, {7, "6"}, {100, "99"}};
  for (const Case& c : cases) {
    qt::KitHud h = qt::NewHud();
    Progress(h)->counters = c.lives << 7 | 42u;
    Enter(h.hud, kHudLivesFace, widget_state::kShown);
    RendererRelatedInGameController::UpdateHud(h.hud, 0);
    Same(TextAt(h.hud, 17552), c.text);
    Same(TextAt(h.hud, 17208), "42");
    Same(TextAt(h.hud, 12056), "42");
  }
}

QT_TEST(HudUpdate, TheMiniGameClockShowsMinutesAndSeconds) {
  struct Case {
    s32 left;
    const char* text;
  };
  // The time left counts 9000 to the second: 4950000 / 9000 = 550 s, which is 9:10. 4905000 gives
  // 545 s and checks that the seconds keep their leading zero.
  const Case cases[] = {{5400000, "10:00"}, {4950000, "9:10"}, {4905000, "9:05"}, {0, "0:00"}};
  for (const Case& c : cases) {
    qt::KitHud h = qt::NewHud();
    GameProgress* p = Progress(h);
    p->state = 2;  // mini-game
    // The two numbers of "3/10": 3 from bit 26 and 10 from bit 20.
    p->counters = (3u << 26) | (10u << 20);
    p->mini_game_time_left = c.left;
    RendererRelatedInGameController::UpdateHud(h.hud, 0);
    Same(TextAt(h.hud, 16564), c.text);
    Same(TextAt(h.hud, 16220), "3/10");
    QT_EXPECT_FALSE(Suppressed(h.hud, 16220));
    QT_EXPECT_TRUE(Suppressed(h.hud, 16376));  // no second icon
  }
  // With no mini-game state set, the count and the clock's neighbour are both suppressed.
  qt::KitHud h = qt::NewHud();
  RendererRelatedInGameController::UpdateHud(h.hud, 0);
  QT_EXPECT_TRUE(Suppressed(h.hud, 16220));
  QT_EXPECT_TRUE(Suppressed(h.hud, 16720));
}

QT_TEST(HudUpdate, BossBarGaugeAndItemCount) {
  qt::KitHud h = qt::NewHud();
  Progress(h)->state = 1;  // boss fight
  RendererRelatedInGameController::UpdateHud(h.hud, 0);
  QT_EXPECT_FALSE(Suppressed(h.hud, 16908));
  QT_EXPECT_TRUE(Suppressed(h.hud, 17208));
  QT_EXPECT_TRUE(Suppressed(h.hud, 17052));  // no player, no gauge
  QT_EXPECT_TRUE(Suppressed(h.hud, 18272));

  // The second HUD gets a player built by hand: the ride's address at +184 and the item record's
  // at +164. The ride needs a class table as well, since its kind is asked through a method slot,
  // answered here by GaugeRideKind.
  qt::KitHud g = qt::NewHud();
  u8* ride = static_cast<u8*>(qt::ZeroedBlock(256));
  *reinterpret_cast<u32*>(ride + VehicleBase::kTableWord) =
      qt::ClassTable::New(9).Entry(ride_slot::kGetRideKind, &GaugeRideKind).address();
  *reinterpret_cast<s32*>(ride + 224) = 3;  // full gauge
  // The item count starts at bit 13 of the word at +8, so 17 there has to come out as the text
  // "17".
  u8* items = static_cast<u8*>(qt::ZeroedBlock(16));
  *reinterpret_cast<u32*>(items + 8) = 17u << 13;
  u8* player = static_cast<u8*>(qt::ZeroedBlock(256));
  *reinterpret_cast<u32*>(player + 184) = GuestAddress(ride);
  *reinterpret_cast<u32*>(player + 164) = GuestAddress(items);
  RendererRelatedInGameController::UpdateHud(g.hud, GuestAddress(player));
  const auto* slider = HudWidget<SliderWidget>(g.hud, 17052);
  QT_EXPECT_FALSE(Suppressed(g.hud, 17052));
  // Mode 3 gives a gauge of 1.0, while the slider's value is centred on 0 and reaches its track
  // ends at -0.5 and 0.5. A full gauge is therefore 1.0 - 0.5 = 0.5.
  QT_EXPECT_NEAR(slider->value, 0.5f, 1e-6f);
  QT_EXPECT_EQ(slider->left_end, GuestAddress(&g.hud->sprites[5]));
  QT_EXPECT_TRUE(Suppressed(g.hud, 16908));
  Same(TextAt(g.hud, 18272), "17");
  QT_EXPECT_FALSE(Suppressed(g.hud, 18428));
}

QT_TEST(HudUpdate, CompletionCountsAThirdOfTheGemsOnTheAreasBase) {
  struct Case {
    u32 base, words, gems_in_slot_2;
    const char* text;
  };
  // The percentage is the base plus the gem count divided by three, rounded down. With 16 slots of
  // six gems, 68 + 96 / 3 = 100; slot 2 at 0x05 holds two gems, so 68 + 92 / 3 = 98. In the third
  // case three gems add 1 to 10.
  const Case cases[] = {{68, 0x3Fu, 0x3Fu, "100%"}, {68, 0x3Fu, 0x05u, "98%"}, {10, 0, 0x07u, "11%"}, {0, 0, 0, "0%"}};
  for (const Case& c : cases) {
    qt::KitHud h = qt::NewHud();
    GameProgress* p = Progress(h);
    qr::guest::AreaPercentTable()[2] = static_cast<u8>(c.base);
    p->state = 2u << 21;  // furthestAreaB
    for (u32& w : p->level_words) w = c.words;
    // Has to follow the fill loop, which writes slot 2 as well.
    p->level_words[2] = c.gems_in_slot_2;
    RendererRelatedInGameController::UpdateHud(h.hud, 0);
    Same(TextAt(h.hud, 11900), c.text);
  }
}

QT_TEST(HudUpdate, CompletionAndTheAreaStatus) {
  InitStreamSystem(9);
  ReaderStorage* storage = InitReadersStorage(1);
  QT_ASSERT_TRUE(storage != nullptr);
  qt::UsePictureTexts();
  qt::KitHud h = qt::NewHud();
  GameProgress* p = Progress(h);
  // The state set below uses bits 16 and 17, so the field at bit 21 stays 0 and the base comes
  // from entry 0.
  qr::guest::AreaPercentTable()[0] = 68;
  // Bit 8 lies above the six gem bits and adds nothing to the gem count. Slot 2 loses it when it
  // is overwritten below, which leaves 15 of the 16 slots with it and gives the text "15".
  for (u32& w : p->level_words) w = 0x3Fu | 0x100u;
  // Area 3 finds its level word through this table, so its gems are read from slot 2 and not from
  // slot 3.
  qr::guest::LevelIdTable()[3] = 2;
  p->level_words[2] = 0x05u;  // gems 0 and 2 of area 3
  p->state = 3u << 16;
  RendererRelatedInGameController::UpdateHud(h.hud, 0);
  // 16 x 6 gems but slot 2's four: 92 / 3 = 30.
  Same(TextAt(h.hud, 11900), "98%");
  Same(TextAt(h.hud, 12744), "15");
  // Slot 1 holds picture 25: the area's picture is loaded (its file queued, the slot loading) and
  // the widget stays hidden; while it loads nothing more is queued.
  QT_EXPECT_EQ(h.hud->pictures[1], (3u << 9) | (3u << 1) | 1u);
  QT_EXPECT_EQ(storage->count, 1u);
  QT_EXPECT_TRUE(Suppressed(h.hud, 11712));
  RendererRelatedInGameController::UpdateHud(h.hud, 0);
  QT_EXPECT_EQ(storage->count, 1u);
  QT_EXPECT_TRUE(Suppressed(h.hud, 11712));
  // Clearing bit 0 by hand stands for the end of the load. The area number stays at bits 1 and 9,
  // so the next update takes the picture as area 3's and shows it.
  h.hud->pictures[1] = (3u << 9) | (3u << 1);  // loaded
  RendererRelatedInGameController::UpdateHud(h.hud, 0);
  QT_EXPECT_FALSE(Suppressed(h.hud, 11712));
  const auto* picture = HudWidget<AnimatedWidget>(h.hud, 11712);
  const f32 wide = picture->shown_size[0] - picture->shown_place[0];
  const u32* gems = HudWidget<const u32>(h.hud, kHudHeapSpriteWidgets);
  // A held gem k draws sprite 13 + k and a missing one sprite 12. 0x05 has bits 0 and 2 set, hence
  // 13 and 15 in the first and third places.
  const u32 expected[6] = {13, 12, 15, 12, 12, 12};
  for (u32 k = 0; k < 6; ++k) {
    const auto* gem = GuestPointer<const SpriteWidget>(gems[k]);
    QT_EXPECT_EQ(gem->sprite, GuestAddress(&h.hud->sprites[expected[k]]));
    QT_EXPECT_EQ(gem->emitter != 0, expected[k] != 12);
  }
  // Area 6's picture is narrower: 0.4 across for 0.6.
  p->state = 6u << 16;
  // The slot is set as already loaded for area 6, so this update can lay the picture out without
  // waiting for a file.
  h.hud->pictures[1] = (6u << 9) | (6u << 1);
  RendererRelatedInGameController::UpdateHud(h.hud, 0);
  QT_EXPECT_NEAR((picture->shown_size[0] - picture->shown_place[0]) / wide, 0.4f / 0.6f, 1e-5f);
}
