// Widgets and the widget controller: the state machine with its transitions, stays and reversals,
// the animated widget's colour, place and size, the rectangle setters, and the controller's group
// walks (Show, Hide with excluded groups, IndexOf, SetEffect, HideAll, the frame walks in order).
#include "game/core/clock.h"
#include "game/hud/widget.h"
#include "game/hud/widget_controller.h"
#include "game/testkit/builders.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"

using namespace widget_state;

namespace {
// Each test builds a widget or controller in a fresh record, requests a transition, then steps a
// hand-driven clock and reads the result. A request generally only leaves a pending state, and the
// next update makes it current, so the tests check pending and current states separately. The
// controller tests name groups by the bits of a 64-bit mask, and each group is a chain reached
// through its head widget.
struct Clock {
  TimeClock clock{kClockRunning, 0, 0};
  // Advances to `time` and updates the widget (and its chain).
  void At(Widget* w, s32 time) {
    // The delta must be taken before the old time is overwritten. Going from 100 to 1225 gives
    // 1125.
    clock.delta = time - clock.time;
    clock.time = time;
    WidgetUpdate(w, &clock);
  }
};

// The widget rests at (0.2, 0.4) when shown. The offset (1, 0) puts its hidden place at x = 1.2,
// the start of the slide that the tests measure.
AnimatedWidget* NewAnimated() {
  qt::UseClockConstants();
  AnimatedWidget* w = AnimatedWidget::Construct(qt::NewRecord<AnimatedWidget>(), 0.5f);
  const f32 place[2] = {0.2f, 0.4f}, size[2] = {0.5f, 0.5f}, offset[2] = {1.0f, 0.0f};
  AnimatedWidget::SlideIn(w, 0x80C0C0C0u, place, size, offset);
  return w;
}

WidgetController* NewController() {
  qt::UseClockConstants();
  return WidgetController::Construct(qt::NewRecord<WidgetController>());
}
}  // namespace

QT_TEST(Widgets, AppearsStaysAndDisappearsByItself) {
  AnimatedWidget* w = NewAnimated();
  Clock c;
  Widget::Appear(&w->base, 0, 0);  // New: EnterHidden now, Shown at the next update
  QT_EXPECT_NEAR(w->place[0], 1.2f, 1e-6f);  // the hidden place
  c.At(&w->base, 0);
  QT_EXPECT_EQ(WidgetState(&w->base), kShown);
  // With a duration of zero the widget skips Disappearing and is Hidden after a single update.
  Widget::Disappear(&w->base, 0, 0);
  c.At(&w->base, 10);
  QT_EXPECT_EQ(WidgetState(&w->base), kHidden);
  Widget::Appear(&w->base, 2250, 13500);
  c.At(&w->base, 100);
  QT_EXPECT_EQ(WidgetState(&w->base), kAppearing);
  // The transition began at the update at 100, not at the request, so 1125 of 2250 units have
  // passed and progress is 0.5.
  c.At(&w->base, 100 + 1125);
  QT_EXPECT_NEAR(w->base.progress, 0.5f, 1e-3f);
  QT_EXPECT_NEAR(w->place[0], 0.7f, 1e-3f);  // halfway from 1.2 to 0.2
  c.At(&w->base, 100 + 2250);
  // Reaching the full duration only makes Shown pending. The state changes one update later, at
  // 2351, and the stay is counted from there.
  QT_EXPECT_EQ(qt::PendingState(&w->base), kShown);
  c.At(&w->base, 100 + 2251);
  QT_EXPECT_EQ(WidgetState(&w->base), kShown);
  c.At(&w->base, 100 + 2251 + 13499);
  QT_EXPECT_EQ(WidgetState(&w->base), kShown);
  c.At(&w->base, 100 + 2251 + 13500);  // the stay is over
  c.At(&w->base, 100 + 2251 + 13501);
  QT_EXPECT_EQ(WidgetState(&w->base), kDisappearing);
  // The automatic disappearance reuses the 2250 of the appearance, and the stay is cleared.
  QT_EXPECT_EQ(w->base.duration, 2250);
  QT_EXPECT_EQ(w->base.stay, 0);
}

QT_TEST(Widgets, AReversalTakesTheCoveredShareFromWhereTheWidgetIs) {
  AnimatedWidget* w = NewAnimated();
  Clock c;
  Widget::Appear(&w->base, 0, 0);
  c.At(&w->base, 0);
  Widget::Disappear(&w->base, 0, 0);
  c.At(&w->base, 1);
  Widget::Appear(&w->base, 9000, 0);
  c.At(&w->base, 2);
  // 3600 of 9000 units give progress 0.4, which puts x near 1.2 - 0.4 = 0.8.
  c.At(&w->base, 2 + 3600);
  QT_EXPECT_NEAR(w->base.progress, 0.4f, 2e-4f);
  const f32 x = w->place[0];
  Widget::Appear(&w->base, 4500, 77);  // Appearing already: nothing changes, not even the stay
  // 0xFF means that no state is pending.
  QT_EXPECT_EQ(qt::PendingState(&w->base), 0xFFu);
  QT_EXPECT_EQ(w->base.stay, 0);
  Widget::Disappear(&w->base, 900, 0);
  QT_EXPECT_EQ(w->base.duration, 359);  // (900 / 9000 x 0.4) x 9000 under rounding toward zero
  c.At(&w->base, 2 + 3601);
  QT_EXPECT_EQ(WidgetState(&w->base), kDisappearing);
  // The comparison is bit for bit: the way back starts at the interpolated place, not at the fully
  // shown one.
  QT_EXPECT_BITS(w->place_from[0], __builtin_bit_cast(u32, x));
}

QT_TEST(Widgets, HideClearsTheStayAndVisibilityFollowsTheState) {
  AnimatedWidget* w = NewAnimated();
  Clock c;
  Widget::Appear(&w->base, 0, 13500);
  c.At(&w->base, 0);
  QT_EXPECT_EQ(Widget::Visibility(&w->base), 1.0f);
  Widget::Hide(&w->base);
  // The stay is cleared by the call itself, before any update runs.
  QT_EXPECT_EQ(w->base.stay, 0);
  c.At(&w->base, 5);
  QT_EXPECT_EQ(WidgetState(&w->base), kHidden);
  // This is far beyond the old stay of 13500, so a leftover stay would have had time to act.
  c.At(&w->base, 50000);
  QT_EXPECT_EQ(WidgetState(&w->base), kHidden);
  QT_EXPECT_EQ(Widget::Visibility(&w->base), 0.0f);
}

QT_TEST(Widgets, RectangleSettersFitTheExtentToTheScreen) {
  AnimatedWidget* w = NewAnimated();
  const f32 centre[2] = {0.5f, 0.5f}, extent[2] = {0.2f, 0.1f};
  AnimatedWidget::FadeRectangle(w, 0x80102030u, centre, extent);
  // Only the horizontal half extent is divided by 1.333, giving a left edge near 0.425. The
  // vertical half extent of 0.05 is used as it is.
  QT_EXPECT_BITS(w->shown_place[0], __builtin_bit_cast(u32, 0.5f - (0.2f * 0.5f) / 1.333f));
  QT_EXPECT_NEAR(w->shown_place[1], 0.45f, 1e-6f);
  // This element holds the far edge, 0.5 + 0.05, not the extent of 0.1.
  QT_EXPECT_NEAR(w->shown_size[1], 0.55f, 1e-6f);
  // Hiding clears only the top byte of the colour, so the lower 24 bits stay the same through the
  // fade.
  QT_EXPECT_EQ(w->hidden_colour, 0x00102030u);
  QT_EXPECT_EQ(w->shown_colour, 0x80102030u);
}

QT_TEST(WidgetController, ShowAndHideWalkTheNamedGroupsButTheExcluded) {
  WidgetController* wc = NewController();
  Widget* g0 = qt::WatchGroup(wc, 0);
  Widget* g0b = qt::LinkWidget(g0);
  Widget* g5 = qt::WatchGroup(wc, 5);
  Widget* g9 = qt::WatchGroup(wc, 9);
  WidgetController::Show(wc, ~0ull, 0, 0);
  Clock c;
  WidgetController::Update(wc, &c.clock);
  Widget* const all[] = {g0, g0b, g5, g9};
  for (Widget* w : all) QT_EXPECT_EQ(WidgetState(w), kShown);
  // The exclusion is a mask too. Group 5 is named in the Hide below but gets no request, while
  // group 9 does.
  wc->excluded = 1ull << 5;
  WidgetController::Hide(wc, (1ull << 5) | (1ull << 9), 900, 0);
  QT_EXPECT_EQ(qt::PendingState(g5), 0xFFu);
  QT_EXPECT_EQ(qt::PendingState(g9), kDisappearing);
  QT_EXPECT_EQ(qt::PendingState(g0), 0xFFu);
  WidgetController::HideAll(wc);
  // HideAll requests Hidden directly, without passing through Disappearing.
  QT_EXPECT_EQ(qt::PendingState(g0), kHidden);
  QT_EXPECT_EQ(qt::PendingState(g0b), 0xFFu);  // only the head
}

QT_TEST(WidgetController, IndexOfAndSetEffect) {
  WidgetController* wc = NewController();
  // 0x9 has bits 0 and 3 set, and the highest one is the answer. An empty mask gives -1.
  QT_EXPECT_EQ(WidgetController::IndexOf(wc, 0x9ull), 3);
  QT_EXPECT_EQ(WidgetController::IndexOf(wc, 0), -1);
  QT_EXPECT_EQ(WidgetController::IndexOf(wc, 1ull << 63), 63);
  Widget* g42 = qt::WatchGroup(wc, 42);
  Widget* g43 = qt::WatchGroup(wc, 43);
  Widget* g43b = qt::LinkWidget(g43);
  WidgetController::SetEffect(wc, (1ull << 42) | (1ull << 43), 0x1234u);
  // Group 42 is passed over even though the mask names it, while group 43 takes the effect along
  // its whole chain.
  QT_EXPECT_EQ(g42->effect, 0u);
  QT_EXPECT_EQ(g43->effect, 0x1234u);
  QT_EXPECT_EQ(g43b->effect, 0x1234u);
  WidgetController::SetEffect(wc, 0, 0x5678u);
  QT_EXPECT_EQ(g43->effect, 0x1234u);
}

namespace {
u32 g_drawn[8];
u32 g_drawn_count = 0;
// A widget class whose Draw notes the widget, then passes on as the base does.
void NotingDraw(Widget* w, Renderer* list) {
  // The bound protects the array. Calls past the eighth are not counted, so the count stops at 8.
  if (g_drawn_count < 8) g_drawn[g_drawn_count++] = GuestAddress(w);
  Widget::Draw(w, list);
}
}  // namespace

QT_TEST(WidgetController, FrameWalksGoInGroupThenChainOrder) {
  WidgetController* wc = NewController();
  const u32 table = qt::ClassTable::New(15).Entry(widget_slot::kDraw, &NotingDraw).address();
  // The higher group is filled first, so the expected order can only come from the group numbers,
  // not from the order of creation.
  Widget* late = qt::WatchGroup(wc, 45);
  Widget* early = qt::WatchGroup(wc, 2);
  Widget* second = qt::LinkWidget(early);
  Widget* const all[] = {late, early, second};
  // Chained widgets need the table as well, or their draws would go unnoted.
  for (Widget* w : all) w->table = table;
  g_drawn_count = 0;
  WidgetController::Draw(wc, nullptr);
  QT_ASSERT_EQ(g_drawn_count, 3u);
  QT_EXPECT_EQ(g_drawn[0], GuestAddress(early));
  QT_EXPECT_EQ(g_drawn[1], GuestAddress(second));
  QT_EXPECT_EQ(g_drawn[2], GuestAddress(late));
}
