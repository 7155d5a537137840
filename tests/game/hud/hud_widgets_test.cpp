// The HUD's own widgets: the bar's pieces for a count of a maximum, the slider's knob at the track
// ends, the ride gauge by mode and the menu pulse's float between its keys and over its periods.
#include "game/core/clock.h"
#include "game/guest_map.h"
#include "game/frontend/menu_items.h"
#include "game/frontend/menu_page.h"
#include "game/hud/hud_statics.h"
#include "game/hud/hud_widgets.h"
#include "game/libc/string.h"
#include "game/render/renderer.h"
#include "game/testkit/builders.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"
#include "game/text2d/text_queue.h"

namespace {
// No sheet is built at this address. The tests give it to the widgets and compare the drawables
// queued as offsets from it.
inline constexpr u32 kSheet = 0x00500000u;
inline constexpr u32 kHudLayer = 2u << kWidgetLayerShift;

// Each draw gets a new list, so the entries found in heads[2] come from the one widget drawn into
// it.
Renderer* HudDrawList() {
  Renderer* r = qt::NewRecord<Renderer>();
  TextQueueConstruct(&r->texts);
  return r;
}

// Shown at once in layer 2 without the fit.
void ShowHud(AnimatedWidget* w, f32 x, f32 y, f32 sx, f32 sy) {
  qt::UseClockConstants();
  // The old layer bits have to be cleared before the new ones go in: layer 1 or-ed with 2 would
  // give 3, and the entries would not be under heads[2]. With the fit off, the tests can expect
  // matrix values worked out straight from the place and size given.
  w->base.state = (w->base.state & ~(kWidgetFitToScreen | (kWidgetLayerMask << kWidgetLayerShift))) | kHudLayer;
  const f32 place[2] = {x, y}, size[2] = {sx, sy};
  AnimatedWidget::FadeIn(w, 0x80808080u, place, size);
  // Zero delay and zero duration, followed by one update at time 0, bring the widget to where it
  // can be drawn without stepping through a fade.
  Widget::Appear(&w->base, 0, 0);
  TimeClock clock{kClockRunning, 0, 0};
  WidgetUpdate(&w->base, &clock);
}

// Reads the k-th float of the matrix by copying its bytes. In these tests entries 0 and 5 are the
// scales across and down, 12 and 13 the position.
f32 Entry(const RenderListEntry* e, u32 k) {
  f32 v;
  memcpy(&v, e->matrix + 4 * k, sizeof v);
  return v;
}
}  // namespace

QT_TEST(HudWidgets, ABarDrawsItsPiecesForTheCount) {
  struct Case {
    const char* label;
    u32 count, most;
    // Twelve is just enough: five of five takes 11 offsets and the closing 0. A longer bar needs a
    // larger array.
    u32 pieces[12];  // sheet offsets in queue order, 0 ends
  };
  // 96 is the head and 800 the start, then come the units (832) with a divider (864) between them.
  // In the full bar of five, 896 takes the place of the fifth unit, while one of one keeps its
  // plain 832. A count of 0 queues nothing, not even the head.
  const Case cases[] = {
      {"empty", 0, 5, {0}},
      {"one of five", 1, 5, {96, 800, 832, 0}},
      {"three of five", 3, 5, {96, 800, 832, 864, 832, 864, 832, 0}},
      {"five of five", 5, 5, {96, 800, 832, 864, 832, 864, 832, 864, 832, 864, 896, 0}},
      {"one of one", 1, 1, {96, 800, 832, 0}},
  };
  for (const Case& c : cases) {
    HudBarWidget* w = qt::NewRecord<HudBarWidget>();
    AnimatedWidget::Construct(&w->base, 0.05f);
    // Set after Construct, so that the drawing below goes through the bar's own methods.
    w->base.base.table = qr::guest::kHudBarWidgetMethods;
    // The word at +0 holds the maximum from bit 14 and the count from bit 17. That leaves three
    // bits for the maximum, so a case here can't go above 7.
    u8* value = qt::NewBlock(120);
    *reinterpret_cast<u32*>(value) = (c.count << 17) | (c.most << 14);
    *reinterpret_cast<f32*>(value + 116) = 2.0f;
    w->sheet = kSheet;
    w->value = GuestAddress(value);
    ShowHud(&w->base, 0.1f, 0.2f, 1.0f, 0.5f);
    Renderer* list = HudDrawList();
    WidgetDraw(&w->base.base, list);
    const RenderListEntry* e = list->heads[2];
    u32 i = 0;
    bool ok = true;
    for (; c.pieces[i] != 0; ++i, e = e->next) {
      if (e == nullptr || GuestAddress(e->drawable) != kSheet + c.pieces[i]) {
        ok = false;
        break;
      }
    }
    // The entry after the last expected piece must be null, so a surplus piece fails too. For
    // "empty" the loop doesn't run and this alone checks that the list is empty.
    if (!ok || e != nullptr) QT_FAIL(c.label);
  }
}

QT_TEST(HudWidgets, ABarsUnitsFollowTheHead) {
  HudBarWidget* w = qt::NewRecord<HudBarWidget>();
  AnimatedWidget::Construct(&w->base, 0.05f);
  w->base.base.table = qr::guest::kHudBarWidgetMethods;
  u8* value = qt::NewBlock(120);
  *reinterpret_cast<u32*>(value) = (2u << 17) | (5u << 14);
  *reinterpret_cast<f32*>(value + 116) = 2.0f;
  w->sheet = kSheet;
  w->value = GuestAddress(value);
  ShowHud(&w->base, 0.1f, 0.2f, 1.0f, 0.5f);
  Renderer* list = HudDrawList();
  WidgetDraw(&w->base.base, list);
  // The pieces are laid end to end: the head starts at x = 0.1 and is 0.3 wide, so the start piece
  // lies at 0.4; that one is 0.03 wide, so the first unit lies at 0.43.
  const RenderListEntry* head = list->heads[2];
  QT_ASSERT_TRUE(head != nullptr && head->next != nullptr);
  QT_EXPECT_NEAR(Entry(head, 0), 0.3f, 1e-6f);   // 2 x 0.15 x w
  QT_EXPECT_NEAR(Entry(head, 5), 0.1f, 1e-6f);   // h x 0.2
  const RenderListEntry* start = head->next;
  QT_EXPECT_NEAR(Entry(start, 0), 0.03f, 1e-6f);
  QT_EXPECT_NEAR(Entry(start, 12), 0.4f, 1e-6f);  // x + head
  QT_EXPECT_NEAR(Entry(start, 13), 0.22f, 1e-6f); // y + h x 0.04
  QT_EXPECT_NEAR(Entry(start->next, 12), 0.43f, 1e-6f);
}

QT_TEST(HudWidgets, ASlidersKnobReachesTheTrackEnds) {
  struct Case {
    f32 value, knob_x;
  };
  // The knob's x is the centre plus value times width: 0.5 - 0.5 x 0.4 = 0.3 at the left end and
  // 0.5 + 0.5 x 0.4 = 0.7 at the right.
  const Case cases[] = {{-0.5f, 0.3f}, {0.0f, 0.5f}, {0.5f, 0.7f}};
  for (const Case& c : cases) {
    SliderWidget* w = qt::NewRecord<SliderWidget>();
    AnimatedWidget::Construct(&w->base, 0.5f);
    w->base.base.table = qr::guest::kSliderWidgetMethods;
    w->value = c.value;
    w->track = kSheet;
    w->knob = kSheet + 32;
    w->left_end = kSheet + 64;
    w->right_end = 0;  // not set: left out
    ShowHud(&w->base, 0.5f, 0.15f, 0.4f, 0.1f);
    Renderer* list = HudDrawList();
    WidgetDraw(&w->base.base, list);
    const RenderListEntry* track = list->heads[2];
    // The checks below follow two next pointers, so the track, the knob and the left end must all
    // be there first.
    QT_ASSERT_TRUE(track != nullptr && track->next != nullptr && track->next->next != nullptr);
    // The place given is the slider's centre, so the track begins at 0.5 - 0.4 / 2 = 0.3. Its
    // height is a tenth of the slider's, 0.1 x 0.1 = 0.01.
    QT_EXPECT_NEAR(Entry(track, 12), 0.3f, 1e-6f);
    QT_EXPECT_NEAR(Entry(track, 5), 0.01f, 1e-6f);
    const RenderListEntry* knob = track->next;
    QT_EXPECT_EQ(GuestAddress(knob->drawable), kSheet + 32);
    QT_EXPECT_NEAR(Entry(knob, 12), c.knob_x, 1e-6f);
    // The knob's top is half a height above the centre: 0.15 - 0.1 / 2 = 0.1.
    QT_EXPECT_NEAR(Entry(knob, 13), 0.1f, 1e-6f);
    QT_EXPECT_NEAR(Entry(knob->next, 12), 0.25f, 1e-6f);  // x - (h + w) / 2
    // The left end is the last entry: a sprite address of 0 for the right end queues nothing.
    QT_EXPECT_TRUE(knob->next->next == nullptr);
  }
}

QT_TEST(HudWidgets, TheRideGaugeByMode) {
  struct Case {
    s32 mode;
    f32 reading, gauge;
  };
  // 0.5 is the middle of the gauge. The mode 1 rows lie from there up, with 3.4 held at 1.0 and
  // -1.0 at 0.5; the mode 2 rows lie at or below it. Modes 3 and 4 give a full and an empty gauge
  // at these readings, and mode 7 rests in the middle.
  const Case cases[] = {{1, 3.4f, 1.0f},  {1, -1.0f, 0.5f}, {1, 0.85f, 0.75f}, {2, 0.75f, 0.25f},
                        {2, -2.0f, 0.5f}, {3, 0.0f, 1.0f},  {4, 9.0f, 0.0f},   {7, 1.0f, 0.5f}};
  // One block serves all the cases, which works because each writes both the mode at +224 and the
  // reading at +240.
  u8* ride = qt::NewBlock(256);
  for (const Case& c : cases) {
    *reinterpret_cast<s32*>(ride + 224) = c.mode;
    *reinterpret_cast<f32*>(ride + 240) = c.reading;
    QT_EXPECT_NEAR(VehicleGauge(GuestAddress(ride)), c.gauge, 1e-6f);
  }
}

QT_TEST(HudWidgets, ACyclingScaleRunsBetweenItsKeys) {
  qt::UseClockConstants();
  f32* keys = reinterpret_cast<f32*>(qt::NewBlock(12));
  keys[0] = 1.0f;
  keys[1] = 1.1f;
  keys[2] = 1.0f;
  struct Step {
    s32 now;
    bool answer;
    f32 value;
  };
  struct Case {
    const char* label;
    u8 counted, periods;
    Step steps[4];
  };
  // The first step, at 100, starts the period. Three keys split 4500 into two spans of 2250, so
  // 1225 is halfway up the first span (1.05) and 2350 is on the middle key (1.1). Periods follow
  // on from 100: the second starts at 4600 and ends at 9100, where the counted scale has used up
  // both and answers false with the value back at 1.0.
  const Case cases[] = {
      {"for ever", 0, 0, {{100, true, 1.0f}, {1225, true, 1.05f}, {2350, true, 1.1f}, {4600 + 1125, true, 1.05f}}},
      {"two periods", 1, 2, {{100, true, 1.0f}, {4600, true, 1.0f}, {4600 + 3375, true, 1.05f}, {9100, false, 1.0f}}},
  };
  for (const Case& c : cases) {
    CyclingScale* s = qt::NewRecord<CyclingScale>();
    // The number of keys shares a field with the running flag.
    s->keys_and_running = 3 | kCyclingScaleRunning;
    s->counted = c.counted;
    s->periods_left = c.periods;
    s->period = 4500;
    s->keys = GuestAddress(keys);
    for (const Step& step : c.steps) {
      const TimeClock clock{kClockRunning, step.now, 0};
      const bool answer = CyclingScale::Step(s, &clock);
      if (answer != step.answer || __builtin_fabsf(s->value - step.value) > 1e-5f) QT_FAIL(c.label);
    }
  }
  // Without the running flag a step answers false and doesn't start a period, so period_start is
  // still 0 although the clock stands at 100.
  CyclingScale* stopped = qt::NewRecord<CyclingScale>();
  stopped->keys_and_running = 3;
  stopped->keys = GuestAddress(keys);
  const TimeClock clock{kClockRunning, 100, 0};
  QT_EXPECT_FALSE(CyclingScale::Step(stopped, &clock));
  QT_EXPECT_EQ(stopped->period_start, 0);
}

namespace {
// A game controller record with its progress state word (+1284) and level words (+1332).
u8* EntryController(u32 furthest) {
  u8* c = static_cast<u8*>(qt::NewBlock(20800));
  // Cleared so that level words and other fields a test doesn't set read as 0.
  memset(c, 0, 20800);
  *reinterpret_cast<u32*>(c + 1284) = furthest << 26;
  return c;
}
// The HUD record lies at +1504 in the controller and its sprites, 32 bytes each, at +2892 in that:
// sprite 12 is at 1504 + 2892 + 384 = 4780.
u32 HudSprite(const u8* controller, u32 n) { return GuestAddress(controller) + 1504 + 2892 + 32 * n; }
MenuItem* Row(u32 id) {
  auto* item = qt::NewRecord<MenuItem>();
  item->id_word = id;
  return item;
}
// The texts a save entry of a summary (date flags, summary word, time played) queues, in the
// group of the controller's own font (the record at +112, not a word read from it).
TextGroup* DrawSaveEntry(u8 date, u32 word, u32 played) {
  u8* controller = EntryController(0);
  u8* summary = qt::NewBlock(32);
  memset(summary, 0, 32);
  summary[7] = date;
  *reinterpret_cast<u32*>(summary + 24) = word;
  *reinterpret_cast<u32*>(summary + 28) = played;
  auto* w = SaveSlotWidget::Construct(qt::NewRecord<SaveSlotWidget>(), nullptr, Row(256), GuestAddress(controller),
                                      GuestAddress(summary), 0.5f);
  ShowHud(&w->base.base, 0.5f, 0.5f, 1.0f, 1.0f);
  Renderer* list = HudDrawList();
  WidgetDraw(&w->base.base.base, list);
  return TextQueueFind(&list->texts, static_cast<s32>(GuestAddress(controller) + 112));
}
}  // namespace

QT_TEST(HudWidgets, ALevelEntryShowsItsPictureAndGemMarks) {
  struct Case {
    const char* label;
    u32 level, furthest, word;
    u32 sprites[7];  // the picture, then the six marks
  };
  // Level 4 reads its gems from word 3, which is why the cases write theirs at 1332 + 4 x 3.
  qr::guest::LevelIdTable()[4] = 3;
  // A level equal to the furthest area is already open and shows picture 33; one past it shows 29,
  // yet its gem marks are still drawn. Mark k is sprite 13 + k when bit k is set, otherwise 12.
  // Bit 8 (0x100) is not a gem.
  const Case cases[] = {
      {"past the furthest area", 4, 3, 0x05u, {29, 13, 12, 15, 12, 12, 12}},
      {"open", 4, 4, 0x3Fu, {33, 13, 14, 15, 16, 17, 18}},
      {"open, no gems", 4, 9, 0x100u, {33, 12, 12, 12, 12, 12, 12}},
  };
  for (const Case& c : cases) {
    u8* controller = EntryController(c.furthest);
    *reinterpret_cast<u32*>(controller + 1332 + 4 * 3) = c.word;
    auto* w = LevelWidget::Construct(qt::NewRecord<LevelWidget>(), nullptr, Row(c.level), GuestAddress(controller), 0.5f);
    ShowHud(&w->base.base, 0.5f, 0.5f, 0.6f, 0.1f);
    Renderer* list = HudDrawList();
    WidgetDraw(&w->base.base.base, list);
    const RenderListEntry* e = list->heads[2];
    bool ok = true;
    // The walk goes on safely if the list ends early, and e must be null after seven entries, so
    // both too few and too many fail.
    for (u32 i = 0; i < 7; ++i, e = e != nullptr ? e->next : nullptr) {
      ok = ok && e != nullptr && GuestAddress(e->drawable) == HudSprite(controller, c.sprites[i]);
    }
    if (!ok || e != nullptr) QT_FAIL(c.label);
  }
}

QT_TEST(HudWidgets, ASaveEntryShowsThePlayTimeInHoursAndMinutes) {
  struct Case {
    u32 played;
    const char* time;
  };
  // Time played counts 9000 to the second: 3330000 is 370 s, or 6 minutes 10, and the odd seconds
  // are dropped.
  const Case cases[] = {{3330000, "0:06"}, {9000u * 3600u * 2u + 9000u * 60u * 15u, "2:15"}, {0, "0:00"}};
  const char* texts[200] = {};
  texts[60] = "Empty";
  u32 table[200];
  // Every line gets a valid string, so looking up a line other than 60 finds "" and not a null
  // address.
  for (u32 i = 0; i < 200; ++i) table[i] = GuestAddress(texts[i] != nullptr ? texts[i] : "");
  qr::guest::CurrentTextTable() = GuestAddress(table);
  qr::guest::TextLineCount() = 200;
  for (const Case& c : cases) {
    // As in the HUD, the lives shown are one less than those stored: 5 becomes "  4", padded to
    // three characters.
    TextGroup* g = DrawSaveEntry(3, (5u << 16) | (40u << 23), c.played);  // 5 lives, 40 %
    QT_ASSERT_NE(g, nullptr);
    bool time = false, percent = false, lives = false;
    for (s32 i = 0; i < g->count; ++i) {
      const char* t = GuestPointer<const char>(g->items[i]->text.text);
      time = time || strcmp(t, c.time) == 0;
      percent = percent || strcmp(t, "40%") == 0;
      lives = lives || strcmp(t, "  4") == 0;
    }
    if (!time) QT_FAIL(c.time);
    QT_EXPECT_TRUE(percent);
    QT_EXPECT_TRUE(lives);
  }
  // An empty slot says so.
  TextGroup* g = DrawSaveEntry(0, 0, 0);
  QT_ASSERT_NE(g, nullptr);
  QT_EXPECT_EQ(g->count, 1);
  QT_EXPECT_EQ(strcmp(GuestPointer<const char>(g->items[0]->text.text), "Empty"), 0);
}

QT_TEST(HudWidgets, ANewlySelectedLevelEntryRestartsItsBobAndEmptiesTheSparkles) {
  u8* controller = EntryController(0);
  auto* emitters = reinterpret_cast<Emitter2D*>(controller + 1504 + 2140);
  // One item is taken from each pool so that there is something to empty; free_head at 0 is the
  // sign of an emptied pool further down.
  for (u32 i = 0; i < 6; ++i) {
    Emitter2D::Construct(&emitters[i]);
    ReserveItems(&emitters[i].pool, 4);
    AllocItem(&emitters[i].pool);
  }
  auto* page = MenuPage::Construct(qt::NewRecord<MenuPage>(), "Levels", 1);
  MenuItem* first = Row(2);
  MenuItem* second = Row(5);
  MenuPage::Add(page, first);
  MenuPage::Add(page, second);
  MenuPage::Select(page, 0, 2);
  auto* a = LevelWidget::Construct(qt::NewRecord<LevelWidget>(), page, first, GuestAddress(controller), 0.5f);
  auto* b = LevelWidget::Construct(qt::NewRecord<LevelWidget>(), page, second, GuestAddress(controller), 0.5f);
  HudStatics* st = GetHudStatics();
  // These statics are shared by the level entries. A phase of 1.0 with no entry selected lets the
  // test tell a restart from a phase that simply ran on.
  st->selected_level = 0;
  st->level_phase = 1.0f;
  b->bob = 1.0f;
  // An entry that isn't selected clears its own bob but leaves the shared selection alone.
  WidgetCall(&b->base.base.base, widget_slot::kBeginFrame);  // not selected
  QT_EXPECT_EQ(b->bob, 0.0f);
  QT_EXPECT_EQ(st->selected_level, 0u);
  WidgetCall(&a->base.base.base, widget_slot::kBeginFrame);
  QT_EXPECT_EQ(st->selected_level, GuestAddress(a));
  // The old 1.0 is dropped and one step is added in the same call; without the restart this would
  // be about 1.07. The bob is still 0 on this frame and rises on the next.
  QT_EXPECT_NEAR(st->level_phase, 0.07052876f, 1e-7f);
  QT_EXPECT_NEAR(a->bob, 0.0f, 1e-7f);
  for (u32 i = 0; i < 6; ++i) QT_EXPECT_EQ(emitters[i].pool.free_head, 0);
  // Taken again after the emptying, so that a second emptying would show: the pool must still be
  // in use after the next frame.
  AllocItem(&emitters[0].pool);
  WidgetCall(&a->base.base.base, widget_slot::kBeginFrame);  // still the same entry: the phase runs on
  QT_EXPECT_NEAR(st->level_phase, 2 * 0.07052876f, 1e-6f);
  QT_EXPECT_GT(a->bob, 0.0f);
  QT_EXPECT_NE(emitters[0].pool.free_head, 0);
}
