// The menu widget and drawer: input reaches the page only once the widget is Shown, page changes
// leave and enter, the exit page stays unpublished when asked, and the drawn rows: the window of a
// long page, the blend of the row sets, rows that take no number, a selection past the items and
// a title scale of zero.
#include "game/frontend/menu_input.h"
#include "game/frontend/menu_items.h"
#include "game/frontend/menu_page.h"
#include "game/hud/menu_widget.h"
#include "game/libc/string.h"
#include "game/render/renderer.h"
#include "game/sound/button_bindings.h"
#include "game/sound/game_pads.h"
#include "game/testkit/builders.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"
#include "game/text2d/text_queue.h"

using namespace widget_state;

namespace {
inline constexpr u32 kFont = 0x00400000u;

const char* kLabels[] = {"Row 0", "Row 1", "Row 2", "Row 3", "Row 4",
                         "Row 5", "Row 6", "Row 7", "Row 8", "Row 9"};

MenuPage* PageOf(u32 rows, const char* title = "Title") {
  MenuPage* page = MenuPage::Construct(qt::NewRecord<MenuPage>(), title, 1);
  for (u32 i = 0; i < rows; ++i) {
    LinkItem* item = LinkItem::ConstructNamed(qt::NewRecord<LinkItem>(), kLabels[i], i + 1, nullptr, 1);
    MenuPage::Add(page, &item->base);
  }
  return page;
}

Renderer* DrawList() {
  Renderer* r = qt::NewRecord<Renderer>();
  TextQueueConstruct(&r->texts);
  return r;
}

// The texts queued under the font, in order, as the row digits ("T" for the title); up to 15.
struct Drawn {
  char texts[16];
  u32 count = 0;
  f32 first_scale = 0.0f, first_y = 0.0f, second_y = 0.0f;
};
Drawn Draw(MenuDrawer* d, MenuPage* page, f32 scale = 1.0f) {
  Renderer* list = DrawList();
  const f32 offset[2] = {0.0f, 0.0f}, k[2] = {scale, scale};
  DrawMenuPage(d, page, 0, 0x80C0C0C0u, offset, k, list);
  Drawn out;
  TextGroup* g = TextQueueFind(&list->texts, static_cast<s32>(kFont));
  for (s32 i = 0; g != nullptr && i < g->count && out.count < 15; ++i) {
    const TextItem* t = g->items[i];
    const char* text = GuestPointer<const char>(t->text.text);
    out.texts[out.count++] = strncmp(text, "Row ", 4) == 0 ? text[4] : 'T';
    if (out.count == 2) out.first_scale = t->scale_y, out.first_y = t->y;
    if (out.count == 3) out.second_y = t->y;
  }
  out.texts[out.count] = '\0';
  return out;
}

MenuDrawer* Drawer() { return MenuDrawer::Construct(qt::NewRecord<MenuDrawer>(), kFont); }
}  // namespace

QT_TEST(MenuDrawer, ALongPageShowsAWindowAroundTheSelection) {
  struct Case {
    const char* label;
    u8 selection;
    const char* texts;
  };
  const Case cases[] = {
      {"selection on row 7", 7, "T5678"},
      {"selection on row 1", 1, "T0123"},
      {"selection on row 9", 9, "T6789"},
  };
  MenuDrawer* d = Drawer();
  d->high_mark = 4;
  MenuPage* page = PageOf(10);
  for (const Case& c : cases) {
    *GuestPointer<u8>(page->selection) = c.selection;
    const Drawn out = Draw(d, page);
    QT_EXPECT_EQ(strcmp(out.texts, c.texts), 0);
    if (strcmp(out.texts, c.texts) != 0) QT_FAIL(c.label);
  }
}

QT_TEST(MenuDrawer, BetweenTheMarksTheRowSetsBlend) {
  MenuDrawer* d = Drawer();
  d->low_mark = 3;
  d->high_mark = 7;
  d->few_scale[1] = 0.5f;
  d->many_scale[1] = 1.0f;
  d->few_spacing = 0.05f;
  d->many_spacing = 0.1f;
  const Drawn out = Draw(d, PageOf(5));
  QT_EXPECT_EQ(strcmp(out.texts, "T01234"), 0);
  QT_EXPECT_NEAR(out.first_scale, 0.75f, 1e-6f);
  QT_EXPECT_NEAR(out.second_y - out.first_y, 0.075f, 1e-6f);
}

QT_TEST(MenuDrawer, EmptyRowsTitlesAndSelectionsPastTheItems) {
  MenuDrawer* d = Drawer();
  MenuPage* page = PageOf(4);
  GuestPointer<LinkItem>(GuestPointer<u32>(page->items)[1])->base.label = GuestAddress("");
  *GuestPointer<u8>(page->selection) = 2;
  Drawn out = Draw(d, page);
  QT_EXPECT_EQ(strcmp(out.texts, "T023"), 0);  // the empty row takes no number
  QT_EXPECT_NEAR(out.second_y - out.first_y, 0.05f, 1e-6f);
  *GuestPointer<u8>(page->selection) = 9;
  out = Draw(d, page);
  QT_EXPECT_EQ(strcmp(out.texts, "T"), 0);
  *GuestPointer<u8>(page->selection) = 0;
  out = Draw(d, page, 0.0f);
  QT_EXPECT_EQ(out.texts[0], '0');  // no title at a scale of (0, 0)
}

namespace {
struct Menu {
  MenuWidget* widget;
  MenuPage* start;
  MenuInput* input;
  TimeClock clock{kClockRunning, 0, 0};
  void Frame(s32 time) {
    clock.time = time;
    WidgetUpdate(&widget->base.base, &clock);
  }
};

Menu NewMenu() {
  qt::UseClockConstants();
  Menu m;
  // As the HUD makes them: the input over seven bindings (none bound), the widget given a pad.
  auto* bindings = ButtonBindings::Construct(qt::NewRecord<ButtonBindings>(), 0, 7);
  m.input = MenuInput::Construct(qt::NewRecord<MenuInput>(), bindings);
  m.widget = MenuWidget::Construct(qt::NewRecord<MenuWidget>(), m.input, Drawer(), nullptr, 0.5f);
  m.widget->pad = GuestAddress(qt::NewRecord<GamePad>());
  m.start = PageOf(3);
  m.widget->start_page = GuestAddress(m.start);
  return m;
}
}  // namespace

QT_TEST(MenuWidget, InputReachesThePageOnlyOnceShown) {
  Menu m = NewMenu();
  m.Frame(0);
  QT_EXPECT_EQ(WidgetState(&m.widget->base.base), kHidden);
  QT_EXPECT_EQ(m.widget->page, 0u);
  Widget::Appear(&m.widget->base.base, 900, 0);
  m.Frame(10);  // Appearing: the page is entered, its input cleared
  m.input->pressed = 1u << menu_action::kDown;
  m.Frame(20);
  QT_EXPECT_EQ(m.widget->page, GuestAddress(m.start));
  QT_EXPECT_EQ(m.widget->published, GuestAddress(m.start));
  QT_EXPECT_EQ(PageMode(m.start), kEnteredFresh);
  QT_EXPECT_EQ(*GuestPointer<u8>(m.start->selection), 0);
  QT_EXPECT_EQ(m.input->pressed, 0);
  Widget::Disappear(&m.widget->base.base, 0, 0);
  m.Frame(30);
  QT_EXPECT_EQ(m.widget->page, 0u);  // Hidden: the page is left
  QT_EXPECT_EQ(m.widget->published, 0u);
}

namespace {
u32 g_entered = 0, g_left = 0;
void CountEntered(MenuPage*, u32, u32) { g_entered += 1; }
void CountLeft(MenuPage*, u32, u32) { g_left += 1; }
}  // namespace

QT_TEST(MenuWidget, AStepToTheSamePageLeavesAndEntersItAgain) {
  Menu m = NewMenu();
  m.start->table = qt::ClassTable::New(9)
                       .Entry(page_slot::kEntered, &CountEntered)
                       .Entry(page_slot::kFrame, &MenuPage::Frame)
                       .Entry(page_slot::kLeft, &CountLeft)
                       .Entry(page_slot::kBack, &MenuPage::Back)
                       .address();
  GuestPointer<LinkItem>(GuestPointer<u32>(m.start->items)[0])->base.page = GuestAddress(m.start);
  g_entered = g_left = 0;
  Widget::Appear(&m.widget->base.base, 0, 0);
  m.Frame(0);
  m.Frame(1);  // Shown: entered once
  QT_EXPECT_EQ(g_entered, 1u);
  qr::guest::MenuNextPage() = GuestAddress(m.start);  // the step answers the page itself
  m.Frame(2);
  QT_EXPECT_EQ(g_left, 1u);
  QT_EXPECT_EQ(g_entered, 2u);
}

QT_TEST(MenuWidget, TheExitPageStaysUnpublishedWhenExitIsPolled) {
  Menu m = NewMenu();
  m.widget->flags = kMenuWidgetPollsExit;
  Widget::Appear(&m.widget->base.base, 0, 0);
  m.Frame(0);
  m.Frame(1);
  QT_EXPECT_EQ(m.widget->published, GuestAddress(m.start));
  qr::guest::MenuNextPage() = GuestAddress(MenuExitPage());
  m.Frame(2);
  QT_EXPECT_EQ(m.widget->page, GuestAddress(MenuExitPage()));
  QT_EXPECT_EQ(m.widget->published, GuestAddress(m.start));
}
