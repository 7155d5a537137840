// The front-end pages: what the constructors build (notice rows, level sets, first rows, back
// links), the rows' actions on a game controller the test makes (requests, screen switches, the
// flow's services through its fakes), the extras and gallery pages over the progress, restarts and
// the screen position.
#include "game/flow/game_controller.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/menu_input.h"
#include "game/frontend/options_pages.h"
#include "game/platform/platform.h"
#include "game/guest_map.h"
#include "game/hud/hud_record.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/menu_widget.h"
#include "game/libc/string.h"
#include "game/render/renderer_controller.h"
#include "game/text2d/colours.h"
#include "game/text2d/radial_strips.h"
#include "game/testkit/hud/widget_kit.h"
#include "tests/game/frontend/menu_kit.h"

namespace {

namespace gc = game_controller;

// Comes to 20848 bytes. The block has to reach past the state word, the HUD, the progress record
// and the raw offsets the tests read (16, 92, 96 and 100), because the helpers below point
// straight into it.
constexpr u32 kControllerBytes = 1504 + 19280 + 64;

// Makes the controller and publishes it through the GameContext global. Rows and pages are never
// handed the controller, so tests that ignore the returned pointer still call this first. Each
// call replaces the published controller, which keeps the state of one test out of the next.
u8* NewController() {
  u8* g = qt::NewBlock(kControllerBytes);
  qr::guest::GameContext() = GuestAddress(g);
  qt::UseClockConstants();
  return g;
}
// Returns a reference, so tests both read and set the word. The fields used here are bits 23-26
// (level entry), 27-30 (pause page), 44-49 (current state), 50-55 (requested state) and 60-63
// (saving). A plain assignment therefore clears every field it does not name, and the tests use
// that to reset between cases.
u64& State(u8* g) { return *reinterpret_cast<u64*>(g + gc::kStateWord); }
// The mask applies after the shift, so it is written as the field's width: with 21 << 50 in the
// word, Field(g, 50, 0x3F) gives 21.
u64 Field(u8* g, u32 shift, u64 mask) { return (State(g) >> shift) & mask; }
// The HUD lies inside the controller block, so this is an offset and not a stored pointer to
// follow; ProgressOf works the same way.
WidgetController* HudOf(u8* g) { return reinterpret_cast<WidgetController*>(g + gc::kHud); }
GameProgress* ProgressOf(u8* g) { return reinterpret_cast<GameProgress*>(g + gc::kProgressWord); }

// Layout k of the HUD names group k alone; a watched widget in each group shows what was asked.
Widget* WatchLayouts(u8* g, Widget** watched, u32 count) {
  // The caller's array must hold count widgets. The one-bit masks keep the groups apart, so a
  // request to one layout reaches a single watched widget. The u64 literal keeps the shift valid
  // beyond bit 31.
  for (u32 k = 0; k < count; ++k) {
    HudOf(g)->layouts[k] = u64{1} << k;
    watched[k] = qt::WatchGroup(HudOf(g), k);
  }
  return watched[0];
}

// Looks a row up by position, while MenuPage::Find takes an item id. The two can differ: in level
// set 0 the row at position 3 has id 4.
MenuItem* RowAt(MenuPage* page, s32 i) { return MenuPage::Item(page, i); }
u32 LabelId(const MenuItem* row) { return (row->id_word >> kItemLabelShift) & 0xFFFu; }

// Enters the page before asking for the selection, so the answer is the row a player would start
// on. It can be null, which the caller checks before reading the id.
MenuItem* SelectedAfterEntry(MenuPage* page) {
  MenuPage::Enter(page, nullptr);
  return SelectedItem(page, 0);
}

}  // namespace

// Builds the notice page with the flag at 0 and at 1. Id 12 and label 5 stay the same; the flag
// changes the row's method table and whether it links to a page.
QT_TEST(FrontEndPages, NoticeRowsFollowTheActionFlag) {
  struct Case {
    u32 action;
    u32 table;
    u32 linked;  // page address
  };
  const Case cases[] = {
      {0, qr::guest::kBackItemMethods, GuestAddress(MenuExitPage())},
      {1, qr::guest::kActionItemMethods, 0},
  };
  for (const Case& c : cases) {
    MenuPage* page = NoticePage_Construct(qt::NewRecord<MenuPage>(), c.action, nullptr);
    QT_ASSERT_EQ(page->count, 1);
    MenuItem* row = RowAt(page, 0);
    QT_EXPECT_EQ(ItemId(row), 12u);
    QT_EXPECT_EQ(LabelId(row), 5u);
    QT_EXPECT_EQ(row->table, c.table);
    QT_EXPECT_EQ(row->page, c.linked);
    // The row is read as an ActionItem only when the flag made it one; with flag 0 it carries the
    // back item's methods.
    if (c.action == 1) QT_EXPECT_EQ(reinterpret_cast<ActionItem*>(row)->code, 0u);
  }
}

QT_TEST(FrontEndPages, QuestionsAndMenusStartOnTheirRows) {
  NewController();
  struct Case {
    const char* label;
    MenuPage* page;
    u32 first;
  };
  // The pages are constructed inside this initialiser, so NewController has to run before it. The
  // last number is an item id and not a position.
  const Case cases[] = {
      {"pause", &PausePage::Construct(qt::NewRecord<PausePage>())->base, 12},
      {"game over", GameOverPage_Construct(qt::NewRecord<MenuPage>()), 9},
      {"quit", QuitPage_Construct(qt::NewRecord<MenuPage>(), nullptr), 28},
      {"autosave", DisableAutosavePage_Construct(qt::NewRecord<MenuPage>(), nullptr), 28},
  };
  for (const Case& c : cases) {
    MenuItem* row = SelectedAfterEntry(c.page);
    QT_ASSERT_TRUE(row != nullptr);
    QT_EXPECT_EQ(ItemId(row), c.first);
  }
  // The game-over restart row asks for level-entry kind 2.
  RestartItem* restart = reinterpret_cast<RestartItem*>(RowAt(cases[1].page, 0));
  QT_EXPECT_EQ(restart->code, 5u);
}

// Builds two sets with rows and two without, and walks the widget list to see that the page's
// widgets are spliced in behind the menu without losing what followed it.
QT_TEST(FrontEndPages, LevelSetsBuildTheirRowsAndChainTheirWidgets) {
  NewController();
  struct Case {
    u32 set;
    s32 rows;
    // Ids at positions 0 and 3. Set 0 runs from 0 to 4 over four rows, so one id in between is
    // skipped. Unused for the sets without rows.
    u32 first_id, last_id;
  };
  const Case cases[] = {{0, 4, 0, 4}, {3, 4, 20, 23}, {4, 0, 0, 0}, {9, 0, 0, 0}};
  for (const Case& c : cases) {
    qt::ClearCalls();
    MenuWidget* menu = qt::NewRecord<MenuWidget>();
    Widget* after = qt::NewRecord<Widget>();
    // Gives the menu a successor before the page is built; otherwise a splice that dropped the
    // rest of the list would go unnoticed.
    menu->base.base.next = GuestAddress(after);
    LevelsPage* page = LevelsPage::Construct(qt::NewRecord<LevelsPage>(), c.set, menu);
    QT_ASSERT_EQ(page->base.count, c.rows);
    QT_EXPECT_EQ(page->base.parent, GuestAddress(MenuExitPage()));
    // The array has a fifth place, but these sets fill at most four, so the last must stay 0.
    QT_EXPECT_EQ(page->levels[4], 0u);
    if (c.rows == 0) {
      // The OR is 0 only if both addresses are 0, so one check covers the level widget and its
      // ring.
      for (u32 e = 0; e < kLevelPositions; ++e) QT_EXPECT_EQ(page->levels[e] | page->rings[e], 0u);
      QT_EXPECT_EQ(menu->base.base.next, GuestAddress(after));
      // An empty set has no rows to look up and no widgets to walk, so the checks below do not
      // apply.
      continue;
    }
    QT_EXPECT_EQ(ItemId(RowAt(&page->base, 0)), c.first_id);
    QT_EXPECT_EQ(ItemId(RowAt(&page->base, 3)), c.last_id);
    // menu -> ring 0 -> level 0 -> ring 1 -> ... -> level 3 -> what followed the menu
    u32 w = menu->base.base.next;
    // Each pass follows two links, a ring and then its level widget, so four passes cover eight
    // widgets and leave w at the menu's old successor.
    for (u32 e = 0; e < 4; ++e) {
      QT_EXPECT_EQ(w, page->rings[e]);
      // Each ring widget carries the panel's four rings, the first at the panel's point.
      const u32* rings = GuestPointer<const u32>(GuestPointer<RingWidget>(w)->rings);
      // The widget holds the guest address of an array of guest addresses, hence the two
      // conversions. The fourth entry is checked to show that the array is filled to its end.
      QT_ASSERT_NE(rings[3], 0u);
      QT_EXPECT_NEAR(GuestPointer<const RadialStrip2D>(rings[0])->outer_x, 0.3f, 1e-6f);
      w = GuestPointer<Widget>(w)->next;
      QT_EXPECT_EQ(w, page->levels[e]);
      QT_EXPECT_EQ(GuestPointer<ItemWidget>(w)->item, GuestAddress(RowAt(&page->base, static_cast<s32>(e))));
      w = GuestPointer<Widget>(w)->next;
    }
    QT_EXPECT_EQ(w, GuestAddress(after));
    // Odd positions stand in the second column, which slides in from the other side.
    auto* ring1 = GuestPointer<AnimatedWidget>(page->rings[1]);
    QT_EXPECT_BITS(ring1->shown_place[0], c.set == 0 ? 0.4f : 0.6f);
  }
}

// Checks the links made by the constructors alone; no page is entered here.
QT_TEST(FrontEndPages, ExitLinksAndBackRows) {
  NewController();
  MainMenuPage* main = MainMenuPage::Construct(qt::NewRecord<MainMenuPage>());
  QT_EXPECT_EQ(main->base.parent, GuestAddress(MenuExitPage()));
  // The linked pages are members of the main menu record, so the rows hold addresses inside it and
  // the record must stay in place as long as they are used.
  QT_EXPECT_EQ(RowAt(&main->base, 0)->page, GuestAddress(&main->new_game));
  QT_EXPECT_EQ(RowAt(&main->base, 1)->page, GuestAddress(&main->load_game));
  QT_EXPECT_EQ(main->new_game.base.count, 0);
  ExtrasPage* extras = ExtrasPage::Construct(qt::NewRecord<ExtrasPage>());
  QT_EXPECT_EQ(extras->base.count, 8);
  GalleryPage* const galleries[] = {&extras->bosses, &extras->concept_art, &extras->enemies,
                                    &extras->movies, &extras->storyboards, &extras->unseen};
  for (GalleryPage* g : galleries) {
    // Positions 0 to 15 are the gallery's own rows and position 16 is the back row, which is
    // looked up next.
    QT_ASSERT_EQ(g->base.count, 17);
    MenuItem* back = RowAt(&g->base, 16);
    QT_EXPECT_EQ(back->table, qr::guest::kBackItemMethods);
    QT_EXPECT_EQ(back->page, GuestAddress(extras));
    // A gallery leads back to the extras in two ways, through its back row and through its parent
    // link, and both must name the same page.
    QT_EXPECT_EQ(g->base.parent, GuestAddress(extras));
  }
  // Gallery rows carry their picture ranges and paths.
  auto* story = reinterpret_cast<GalleryItem*>(RowAt(&extras->storyboards.base, 4));
  QT_EXPECT_EQ(story->first, 1);
  QT_EXPECT_EQ(story->last, 17);
  QT_EXPECT_EQ(strcmp(TextOf(&story->path), "Extras\\Storyboards\\06-IceClimb\\IceClimb"), 0);
  auto* unseen = reinterpret_cast<GalleryItem*>(RowAt(&extras->unseen.base, 2));
  QT_EXPECT_EQ(unseen->first, 7);
  QT_EXPECT_EQ(unseen->last, 9);
  QT_EXPECT_EQ(reinterpret_cast<MovieItem*>(RowAt(&extras->movies.base, 4))->movie, 1);
}

// Each picture gallery's class table holds its own Entered, the port registered at that page's
// retail address; the main menu's Frame and the two empty page methods are three ports.
QT_TEST(FrontEndPages, EachGalleryEntersThroughItsOwnPort) {
  NewController();
  ExtrasPage* extras = ExtrasPage::Construct(qt::NewRecord<ExtrasPage>());
  const struct {
    const char* label;
    const GalleryPage* page;
    u32 address;
  } galleries[] = {
      {"bosses", &extras->bosses, 0x00165468u},
      {"concept", &extras->concept_art, 0x00165618u},
      {"enemies", &extras->enemies, 0x001657D8u},
      {"storyboards", &extras->storyboards, 0x00165B60u},
      {"unseen", &extras->unseen, 0x00165D30u},
  };
  for (const auto& c : galleries) {
    // The table field is a guest address. Within the kEntered slot, the word 4 bytes in holds the
    // port index that is compared below.
    const u32 entered = *GuestPointer<const u32>(c.page->base.table + page_slot::kEntered + 4);
    // Zero is refused on its own, so an unfilled slot cannot pass by matching a lookup that also
    // gives 0.
    if (entered == 0 || qt::RetailPortIndex(c.address) != entered) QT_FAIL(c.label);
    for (const auto& other : galleries) {
      // Looks up the other galleries' addresses too, so two pages sharing one port fail even if
      // each matches its own address.
      if (&other != &c && qt::RetailPortIndex(other.address) == entered) QT_FAIL(c.label);
    }
  }
  const u32 empty[] = {0x00165FB0u, 0x00166210u, 0x00166218u};
  // All three pairs are compared, since the first differing from the second and the second from
  // the third does not show that the first and third differ.
  QT_EXPECT_NE(qt::RetailPortIndex(empty[0]), qt::RetailPortIndex(empty[1]));
  QT_EXPECT_NE(qt::RetailPortIndex(empty[1]), qt::RetailPortIndex(empty[2]));
  QT_EXPECT_NE(qt::RetailPortIndex(empty[0]), qt::RetailPortIndex(empty[2]));
}

// Activates one row per action code and checks the three places where an effect can show: the
// requested state, the layout brought up and the flow's saving state.
QT_TEST(FrontEndActions, CodesActOnTheControllerAndReturnTheLinkedPage) {
  u8* g = NewController();
  Widget* watched[16];
  struct Case {
    u32 code;
    u64 pause_page;      // state bits 27-30 before
    u64 requested;       // bits 50-55 after (0: none)
    u32 shown_layout;    // 0: none
    u32 saving;          // the flow's saving state after (bits 60-63): a load 4, a pause save 6
  };
  // Code 0 appears twice because the pause page decides its result: with 0 it requests state 15,
  // with 1 it requests nothing and the field stays 1.
  const Case cases[] = {
      {0, 0, 15, 0, 0}, {0, 1, 0, 0, 0}, {1, 0, 0, 9, 0},  {2, 0, 0, 10, 0}, {3, 0, 0, 14, 0}, {4, 0, 20, 0, 0},
      {5, 0, 0, 13, 0}, {6, 0, 0, 0, 0}, {7, 0, 0, 0, 4}, {8, 0, 0, 0, 6},  {9, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    qt::ClearCalls();
    // Sets the pause page and clears the request and saving fields left by the case before.
    State(g) = c.pause_page << 27;
    WatchLayouts(g, watched, 16);
    // Must follow WatchLayouts, which writes the first 16 layouts. It sends requests to the
    // every-menu layout to group 15, outside the groups checked below.
    HudOf(g)->layouts[front_end_layout::kEveryMenu] = u64{1} << 15;
    ActionItem* row = ActionItem::Construct(qt::NewRecord<ActionItem>(), 0, 1, c.code, 1);
    QT_EXPECT_TRUE(ActionItem::Activate(row, 0, nullptr) == nullptr);
    QT_EXPECT_EQ(Field(g, 50, 0x3F), c.requested);
    if (c.code == 0 && c.pause_page != 1) QT_EXPECT_EQ(Field(g, 27, 0xF), 0u);
    if (c.code == 0 && c.pause_page == 1) QT_EXPECT_EQ(Field(g, 27, 0xF), 1u);
    // 0xFF means that nothing was asked of the widget. The loop starts at 1 because 0 in the table
    // stands for no layout, so for such a case all fourteen widgets must be untouched.
    for (u32 k = 1; k < 15; ++k) QT_EXPECT_EQ(qt::PendingState(watched[k]) != 0xFFu, k == c.shown_layout);
    QT_EXPECT_EQ(Field(g, 60, 0xF), u64{c.saving});
  }
  // The saving codes' rows with a linked page still answer it.
  MenuPage* target = menu_test::NewPage();
  for (u32 code = 6; code <= 8; ++code) {
    ActionItem* row = ActionItem::Construct(qt::NewRecord<ActionItem>(), 0, 1, code, 1);
    // Construct is given no page, so the link is set by hand; without it these codes answer null,
    // as in the loop above.
    row->base.page = GuestAddress(target);
    QT_EXPECT_TRUE(ActionItem::Activate(row, 0, nullptr) == target);
  }
}

QT_TEST(FrontEndActions, RestartsRequestTheFadeUnlessFadingOut) {
  u8* g = NewController();
  struct Case {
    u32 current;
    u32 kind;
    u64 requested;
    u64 entry;
  };
  // The first two cases request state 21 and store their kind as the level entry. In the third, 21
  // is already the current state, so both fields stay 0.
  const Case cases[] = {{12, 2, 21, 2}, {18, 3, 21, 3}, {21, 2, 0, 0}};
  for (const Case& c : cases) {
    // Widened to 64 bits before the shift, because shifting a u32 by 44 is undefined. The
    // assignment also clears the previous request and entry.
    State(g) = u64{c.current} << 44;
    RestartItem* row = RestartItem::Construct(qt::NewRecord<RestartItem>(), 5, 9, c.kind, 1);
    QT_EXPECT_TRUE(RestartItem::Activate(row, 0, nullptr) == nullptr);
    QT_EXPECT_EQ(Field(g, 50, 0x3F), c.requested);
    QT_EXPECT_EQ(Field(g, 23, 0xF), c.entry);
  }
}

// Checks first the extras page's own rows and then the rows inside two galleries. Both are worked
// out when a page is entered, so each change of progress is followed by a new Enter.
QT_TEST(FrontEndActions, ExtrasAndGalleriesFollowTheGemsFound) {
  u8* g = NewController();
  ExtrasPage* extras = ExtrasPage::Construct(qt::NewRecord<ExtrasPage>());
  GameProgress* p = ProgressOf(g);
  struct Case {
    const char* label;
    u32 gems;          // low byte of every level word
    u32 furthest;      // furthestAreaB
    u8 percent;        // the area table's value there
    u8 movie_enabled;
    u32 movie_text;
  };
  const Case cases[] = {
      {"nothing found", 0, 0, 0, 0, 88},
      {"all gems, 99", 0x3F, 1, 67, 0, 88},  // 96 / 3 = 32 gems' worth + 67
      {"all gems, 100", 0x3F, 2, 68, 0xFF, 97},
  };
  for (const Case& c : cases) {
    for (u32 j = 0; j < kProgressLevels; ++j) p->level_words[j] = c.gems;
    p->state = c.furthest << 21;
    // The furthest area is the index into this table. The table is shared and not part of the
    // controller, so each case writes its own entry before the page is entered.
    qr::guest::AreaPercentTable()[c.furthest] = c.percent;
    MenuPage::Enter(&extras->base, nullptr);
    MenuItem* movie = MenuPage::Find(&extras->base, 20);
    QT_EXPECT_EQ(movie->enabled, c.movie_enabled);
    QT_EXPECT_EQ(LabelId(movie), c.movie_text);
    QT_EXPECT_EQ(movie->label, 0u);
    // Ids 14 to 19 depend only on whether gems were found, while the movie row, id 20, also needs
    // the total to reach 100.
    for (u32 id = 14; id <= 19; ++id) QT_EXPECT_EQ(MenuPage::Find(&extras->base, id)->enabled, c.gems != 0 ? 0xFF : 0);
  }
  // Level j's row of a gallery shows once that gallery's gem of level j is found; the last three
  // movies also need furthestAreaB 24.
  for (u32 j = 0; j < kProgressLevels; ++j) p->level_words[j] = (j == 2 ? 1u << 3 : 0u) | (j >= 12 ? 1u << 1 : 0u);
  const u64 fars[] = {23, 24};
  for (u64 far : fars) {
    p->state = static_cast<u32>(far << 21);
    MenuPage::Enter(&extras->concept_art.base, nullptr);
    MenuPage::Enter(&extras->movies.base, nullptr);
    for (u32 j = 0; j < kGalleryRows; ++j) {
      // Bit 3 is set for level 2 alone, so only that row of the concept art may show, and the
      // movies' bit 1 in the later levels must not affect it.
      QT_EXPECT_EQ(MenuPage::Find(&extras->concept_art.base, j)->visible, j == 2 ? 0xFF : 0);
      // Row 12 shows at both 23 and 24 because its gem is enough; rows 13 and up have their gems
      // too but stay hidden at 23.
      const bool movie = j == 12 || (j >= 13 && far >= 24);
      QT_EXPECT_EQ(MenuPage::Find(&extras->movies.base, j)->visible, movie ? 0xFF : 0);
    }
  }
}

QT_TEST(FrontEndActions, MovieAndGalleryRowsRequestTheFlow) {
  u8* g = NewController();
  ExtrasPage* extras = ExtrasPage::Construct(qt::NewRecord<ExtrasPage>());
  qt::ClearCalls();
  auto* movie = reinterpret_cast<MovieItem*>(RowAt(&extras->movies.base, 0));
  QT_EXPECT_TRUE(ActivateMovieItem(movie, 0, nullptr) == nullptr);
  QT_EXPECT_EQ(qt::FieldAt<s32>(g, 92), 4500);  // half a second of clock units
  QT_EXPECT_EQ(qt::FieldAt<s32>(g, 96), 14);
  QT_EXPECT_EQ(Field(g, 50, 0x3F), 14u);  // Movie requested
  // A gallery row asks for its pictures only while paused (the extras of the pause menu).
  auto* bosses = reinterpret_cast<GalleryItem*>(RowAt(&extras->bosses.base, 5));
  QT_EXPECT_TRUE(ActivateGalleryItem(bosses, 0, nullptr) == nullptr);
  // The 14 is left from the movie row above: outside the pause the gallery row must leave the
  // request as it was.
  QT_EXPECT_EQ(Field(g, 50, 0x3F), 14u);
  // Replaces only the current state, bits 44-49, with 15 and keeps the old request, so a change to
  // 16 can only come from the row.
  State(g) = (State(g) & ~(0x3Full << 44)) | (15ull << 44);
  QT_EXPECT_TRUE(ActivateGalleryItem(bosses, 0, nullptr) == nullptr);
  QT_EXPECT_EQ(Field(g, 50, 0x3F), 16u);  // Gallery requested
  // Three picture numbers are packed as bytes from bits 5, 13 and 21. This row covers the single
  // picture 6, so first, last and current agree.
  const u32 flags = qt::FieldAt<u32>(g, 16);
  QT_EXPECT_EQ((flags >> 5) & 0xFFu, 6u);   // first
  QT_EXPECT_EQ((flags >> 13) & 0xFFu, 6u);  // last
  QT_EXPECT_EQ((flags >> 21) & 0xFFu, 6u);  // current
  const auto* name = reinterpret_cast<const GameString*>(g + 100);
  QT_ASSERT_TRUE(name->text != 0 && bosses->path.text != 0);
  QT_EXPECT_EQ(strcmp(TextOf(name), TextOf(&bosses->path)), 0);
}

QT_TEST(FrontEndActions, PauseOffersTheAutosaveQuestionWhileASaveWaits) {
  u8* g = NewController();
  PausePage* pause = PausePage::Construct(qt::NewRecord<PausePage>());
  MenuInput* input = menu_test::InputOf(0);
  // Steps the page once for each saving state from 0 to 6. Row 10 must be on for 1 and 2 and go
  // off again from 3, so Step has to set it both ways.
  for (u64 saving = 0; saving < 7; ++saving) {
    State(g) = saving << 60;
    MenuPage::Step(&pause->base, input, nullptr, 0);
    QT_EXPECT_EQ(MenuPage::Find(&pause->base, 10)->enabled, saving == 1 || saving == 2 ? 0xFF : 0);
  }
}

QT_TEST(FrontEndActions, TheScreenMovesWithinItsLimits) {
  NewController();
  auto* r = qt::NewRecord<GameRendererController>();
  r->table = qr::guest::kGameRendererControllerMethods;
  // Step is given only the page and the input, so the page reaches the renderer controller through
  // this global.
  qr::guest::GameRendererController() = GuestAddress(r);
  MenuPage* page = ScreenPositionPage_Construct(qt::NewRecord<MenuPage>(), nullptr);
  struct Case {
    f32 x, y;
    u8 held;
    f32 want_x, want_y;
  };
  using menu_test::Action;
  // One step moves 0.015 across or 0.03 down. Left wins when left and right are both held. A step
  // past the edge stops at it: -0.99 - 0.03 would be -1.02 and becomes -1, and 0.995 + 0.015
  // becomes 1.
  const Case cases[] = {
      {0.0f, 0.0f, Action(menu_action::kLeft), -0.015f, 0.0f},
      {0.0f, 0.0f, static_cast<u8>(Action(menu_action::kRight) | Action(menu_action::kDown)), 0.015f, 0.03f},
      {0.0f, 0.0f, static_cast<u8>(Action(menu_action::kLeft) | Action(menu_action::kRight)), -0.015f, 0.0f},
      {0.0f, -0.99f, Action(menu_action::kUp), 0.0f, -1.0f},
      {0.995f, 0.0f, Action(menu_action::kRight), 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // All cases share one renderer controller, so both offsets are set again before each step.
    r->offset_x = c.x;
    r->offset_y = c.y;
    MenuPage::Step(page, menu_test::InputOf(0, c.held), nullptr, 0);
    QT_EXPECT_NEAR(r->offset_x, c.want_x, 1e-6f);
    QT_EXPECT_NEAR(r->offset_y, c.want_y, 1e-6f);
  }
}

// The host's mods (the options suites' list): the opener (mod 1) and the page rows of "warps"
// (mod 0): row 0 warps nowhere, row 1 to "L01_Hub" at start point 3, row 2 asks for nothing, row 3
// warps to a path (not a disc volume name).
QT_TEST(ModActions, ModRowsOpenPagesAndActOnTheHostsAnswer) {
  u8* g = NewController();
  OptionsPage::Construct(qt::NewRecord<OptionsPage>(), nullptr);
  auto* opener = reinterpret_cast<ActionItem*>(MenuPage::Find(ModsPage(), options_row::kFirstModLink + 1));
  QT_ASSERT_TRUE(opener != nullptr);
  // Read before and after the activation, to show that the opener's row is what enables the mod.
  QT_EXPECT_EQ(Platform::System::ModEnabled(1), 0);
  MenuPage* opened = ActionItem::Activate(opener, 0, nullptr);
  QT_EXPECT_EQ(Platform::System::ModEnabled(1), 1);
  QT_ASSERT_TRUE(opened != nullptr);
  // Asking for mod 1 again must give the very same page record, since the pointers are compared
  // and not the contents.
  QT_EXPECT_TRUE(opened == BuildModPage(1));

  MenuPage* warps = BuildModPage(0);
  QT_ASSERT_TRUE(warps != nullptr);
  Widget* watched[16];
  struct Case {
    u32 row;
    u64 requested;  // state bits 50-55 after
    bool menu_hidden;
  };
  // The row that warps comes last because the start chunk is read after the loop. The others must
  // leave both the request and the menu alone.
  const Case cases[] = {{0, 0, false}, {2, 0, false}, {3, 0, false}, {1, 9, true}};
  for (const Case& c : cases) {
    State(g) = u64{12} << 44;
    WatchLayouts(g, watched, 16);
    HudOf(g)->layouts[front_end_layout::kEveryMenu] = u64{1} << 15;
    // Marks the menu as shown, so that hiding it leaves a disappearing request to find.
    watched[15]->state = widget_state::kShown;  // the menu on screen
    auto* row = reinterpret_cast<ActionItem*>(MenuPage::Find(warps, options_row::kFirstModRow + c.row));
    QT_ASSERT_TRUE(row != nullptr);
    QT_EXPECT_TRUE(ActionItem::Activate(row, 0, nullptr) == nullptr);
    QT_EXPECT_EQ(Field(g, 50, 0x3F), c.requested);
    QT_EXPECT_EQ(qt::PendingState(watched[15]) == widget_state::kDisappearing, c.menu_hidden);
  }
  QT_EXPECT_EQ(strcmp(TextOf(&ProgressOf(g)->start_chunk), "L01_Hub"), 0);
}

// The order matters: the refused calls are checked while the values are still zero, and
// FUN_00167140 then fills them.
QT_TEST(FrontEndStatics, SetOnlyByTheStaticInitialisation) {
  const u32 refused[][2] = {{0, 0xFFFF}, {1, 0}, {2, 0xFFFF}};
  for (const auto& r : refused) {
    FUN_00164b88(r[0], r[1]);
    QT_EXPECT_EQ(qr::guest::FrontEndSteps()[0], 0.0f);
    QT_EXPECT_EQ(qr::guest::FrontEndAngle(), 0u);
  }
  FUN_00167140();
  const f32* pairs = qr::guest::FrontEndUnitPairs();
  for (u32 k = 0; k < 6; ++k) {
    // The values lie as consecutive pairs, so pair 3 sits at indices 6 and 7 and reads (-1, 1);
    // the other five read (0, 1).
    QT_EXPECT_EQ(pairs[2 * k], k == 3 ? -1.0f : 0.0f);
    QT_EXPECT_EQ(pairs[2 * k + 1], 1.0f);
  }
  QT_EXPECT_EQ(qr::guest::FrontEndSteps()[1], 0.01f);
  // An eighth of a turn as the angle conversion gives it (toward zero: one unit short of 8192).
  QT_EXPECT_GE(qr::guest::FrontEndAngle(), 8191u);
  QT_EXPECT_LE(qr::guest::FrontEndAngle(), 8192u);
  u32 colours[2] = {0, 0};
  // The expected colours come from GetColor itself, so the check follows the colour table instead
  // of repeating its values.
  GetColor(&colours[0], 15);
  GetColor(&colours[1], 8);
  QT_EXPECT_EQ(qr::guest::FrontEndShade(), 0x40000000u);  // black, alpha 64
  QT_EXPECT_EQ(qr::guest::FrontEndColours()[0], colours[0]);
  QT_EXPECT_EQ(qr::guest::FrontEndColours()[1], colours[1]);
}
