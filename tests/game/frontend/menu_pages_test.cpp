// Menu pages: the selection moves with wrap and skipping, the page step's Exit, Back and item
// activation with their sounds and entry modes, entering and leaving, neighbour pages and flips,
// and the item array.
#include "game/frontend/menu_items.h"
#include "game/frontend/menu_page.h"
#include "game/guest_map.h"
#include "tests/game/frontend/menu_kit.h"

using namespace menu_test;
using menu_action::kActivate;
using menu_action::kBack;
using menu_action::kDown;
using menu_action::kExit;
using menu_action::kLeft;
using menu_action::kUp;

namespace {
// Takes a row's index, not its id. PageOfRows numbers ids from 1, so row i has id i + 1.
MenuItem* RowOf(MenuPage* page, s32 i) { return MenuPage::Item(page, i); }
}  // namespace

QT_TEST(MenuPages, ConstructionWritesTheDefaults) {
  MenuPage* page = MenuPage::ConstructTitled(qt::NewRecord<MenuPage>(), 0x2AB, 3);
  // For title 0x2AB and count 3 the word is 0x9F7C72AB: the title in the low bits, 3 << 13 =
  // 0x6000 for the count, and the defaults over both.
  QT_EXPECT_EQ(page->flags, 0x9F7C1000u | (3u << 13) | 0x2ABu);
  QT_EXPECT_EQ(page->table, qr::guest::kMenuPageMethods);
  QT_EXPECT_EQ(page->selection_size, 3u);
  QT_EXPECT_EQ(page->capacity, 10);
  QT_EXPECT_EQ(page->left_id, -1);
  QT_EXPECT_EQ(page->below_id, -1);
  // All bits set beforehand show which ones Initialise clears: bits 23, 29 and 30 go to 0. The
  // parent and the selection are dirtied for the same reason.
  page->flags = 0xFFFFFFFFu;
  page->parent = GuestAddress(page);
  SelectionOf(page) = 4;
  MenuPage::Initialise(page);
  QT_EXPECT_EQ(page->flags, 0x9F7FFFFFu);  // bits 0-22 kept, the defaults over them
  QT_EXPECT_EQ(page->parent, 0u);
  QT_EXPECT_EQ(SelectionOf(page), 0);
}

QT_TEST(MenuPages, ItemsGrowPastTheFirstArrayAndAreFoundById) {
  MenuPage* page = PageOfRows(23);
  QT_EXPECT_EQ(page->count, 23);
  // The array starts with room for 10 and grows by 10 at a time, so 23 rows end at 30; doubling
  // would have given 40.
  QT_EXPECT_EQ(page->capacity, 30);
  QT_EXPECT_EQ(MenuPage::IndexOf(page, 17), 16);
  QT_EXPECT_TRUE(MenuPage::Find(page, 23) == RowOf(page, 22));
  QT_EXPECT_EQ(MenuPage::IndexOf(page, 99), -1);
  QT_EXPECT_TRUE(MenuPage::Item(page, 23) == nullptr);
  QT_EXPECT_TRUE(MenuPage::Item(page, -1) == nullptr);
  QT_EXPECT_EQ(MenuPage::IndexOf(NewPage(), 1), -1);
  // The arguments are the slot, then an item id: id 5 is the row at index 4.
  MenuPage::Select(page, 0, 5);
  QT_EXPECT_EQ(SelectionOf(page), 4);
  MenuPage::Select(page, 0, 99);  // no such item: unchanged
  QT_EXPECT_EQ(SelectionOf(page), 4);
}

// Pressing Up or Down plays one sound when the selection moves and another when it cannot. The
// search passes over hidden rows and, with wrap on, continues from the other end.
QT_TEST(MenuPages, UpAndDownMoveTheSelectionWithTheirSounds) {
  struct Case {
    const char* label;
    u32 rows;
    bool wrap;
    u8 hidden;  // rows not visible (bit i: row i)
    u8 start;
    u8 pressed;
    u8 selection;
    u64 sounds;
  };
  // With mask 0x6 rows 1 and 2 are hidden, so Down from row 0 searches all the way round to row 0
  // again. That counts as no move and plays slot 2, the same as at an end without wrap.
  const Case cases[] = {
      {"down wraps to the first row", 3, true, 0, 2, Action(kDown), 0, Sounds(3)},
      {"down at the end without wrap", 3, false, 0, 2, Action(kDown), 2, Sounds(2)},
      {"down skips a hidden row", 3, true, 0x2, 0, Action(kDown), 2, Sounds(3)},
      {"down from the first row wraps back to it", 3, true, 0x6, 0, Action(kDown), 0, Sounds(2)},
      {"up wraps to the last row", 3, true, 0, 0, Action(kUp), 2, Sounds(5)},
      {"up at the top without wrap", 3, false, 0, 0, Action(kUp), 0, Sounds(4)},
      {"up wins over down", 3, true, 0, 1, Action(kUp) | Action(kDown), 0, Sounds(5)},
      {"up on an empty page", 0, true, 0, 0, Action(kUp), 0, Sounds(4)},
      {"down on an empty page", 0, true, 0, 0, Action(kDown), 0, Sounds(2)},
  };
  for (const Case& c : cases) {
    MenuSounds* sounds = RecordingSounds();
    MenuPage* page = PageOfRows(c.rows);
    // Wrap is on in a newly built page, so only the cases without it change the flag.
    if (!c.wrap) page->flags &= ~page_flag::kWrap;
    for (u32 i = 0; i < c.rows; ++i) {
      if ((c.hidden >> i) & 1u) RowOf(page, static_cast<s32>(i))->visible = 0;
    }
    SelectionOf(page) = c.start;
    // The page has no pages above or below, so even a refused move at the end must answer null.
    QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(c.pressed), sounds, 0) == nullptr);
    QT_EXPECT_EQ(SelectionOf(page), c.selection);
    QT_EXPECT_EQ(Played(), c.sounds);
    if (SelectionOf(page) != c.selection || Played() != c.sounds) QT_FAIL(c.label);
  }
}

QT_TEST(MenuPages, UpAndDownOffTheEndsLeadToThePagesAboveAndBelow) {
  MenuSounds* sounds = RecordingSounds();
  MenuPage* page = PageOfRows(3);
  MenuPage* above = PageOfRows(4);
  MenuPage* below = PageOfRows(4);
  // A linked neighbour takes the place of wrapping: the page keeps its wrap flag here, yet Up on
  // row 0 leaves it.
  page->above = GuestAddress(above);
  page->below = GuestAddress(below);
  SelectionOf(page) = 0;
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(Action(kUp)), sounds, 0) == above);
  QT_EXPECT_EQ(SelectionOf(above), 3);  // no id asked: its last row
  // Names the row to select on arrival by its id, so id 2 gives index 1. Until it is set the field
  // is -1 and the last row is taken.
  page->above_id = 2;
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(Action(kUp)), sounds, 0) == above);
  QT_EXPECT_EQ(SelectionOf(above), 1);
  SelectionOf(page) = 2;
  // Starts on another row so that the 0 expected below proves that the selection was written.
  SelectionOf(below) = 3;
  // Changing page must end the step. The selected row is enabled and links nowhere, so had
  // Activate been handled too, slot 1 would follow slot 3 in the sounds.
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(Action(kDown) | Action(kActivate)), sounds, 0) == below);
  QT_EXPECT_EQ(SelectionOf(below), 0);  // its first row
  QT_EXPECT_EQ(Played(), Sounds(5, 5, 3));  // and no row activated on the way
}

QT_TEST(MenuPages, ExitAndAPendingResultComeFirst) {
  MenuSounds* sounds = RecordingSounds();
  MenuPage* page = PageOfRows(3);
  SelectionOf(page) = 1;
  // Exit is handled before the selection, so the Up pressed with it does not move row 1 and no
  // sound plays.
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(Action(kExit) | Action(kUp)), sounds, 0) == MenuExitPage());
  QT_EXPECT_EQ(SelectionOf(page), 1);
  page->flags &= ~page_flag::kExit;
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(Action(kExit) | Action(kUp)), sounds, 0) == nullptr);
  QT_EXPECT_EQ(SelectionOf(page), 0);  // Exit ignored, Up moved
  MenuPage* pending = NewPage();
  // A page left in this global is the answer of the next step, which clears it so that it is used
  // only once. The input is not acted on: Up from row 0 would have wrapped to row 2, but the
  // selection stays 0.
  qr::guest::MenuNextPage() = GuestAddress(pending);
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(Action(kUp)), sounds, 0) == pending);
  QT_EXPECT_EQ(qr::guest::MenuNextPage(), 0u);
  QT_EXPECT_EQ(SelectionOf(page), 0);
  // Of the three steps only the second, where Up moved, made a sound.
  QT_EXPECT_EQ(Played(), Sounds(5));
}

// Back first calls the page's own operation, then leads to the parent. The page it answers only
// decides whether the sound plays: in the second case slot 11 is heard but the step still gives
// null.
QT_TEST(MenuPages, BackCallsThePageAndLeadsToItsParent) {
  struct Case {
    const char* label;
    bool parent;
    bool answers;  // the page's Back answers a page
    bool enabled;  // flag bit 25
    bool leads;    // the result is the parent (else 0)
    u64 sounds;
  };
  const Case cases[] = {
      {"no parent, Back answers 0", false, false, true, false, Sounds()},
      {"no parent, Back answers a page", false, true, true, false, Sounds(11)},
      {"a parent", true, false, true, true, Sounds(11)},
      {"Back switched off", true, true, false, false, Sounds()},
  };
  for (const Case& c : cases) {
    MenuSounds* sounds = RecordingSounds();
    MenuPage* page = PageOfRows(2);
    // Has to come before the answer is set below, because it resets both the answer and the call
    // count to 0.
    UseRecordingBack(page);
    MenuPage* parent = NewPage();
    if (c.parent) page->parent = GuestAddress(parent);
    if (c.answers) BackAnswer() = GuestAddress(parent);
    if (!c.enabled) page->flags &= ~page_flag::kBack;
    MenuPage* result = MenuPage::Step(page, InputOf(Action(kBack)), sounds, 0);
    QT_EXPECT_TRUE(result == (c.leads ? parent : nullptr));
    QT_EXPECT_EQ(BackCalls(), c.enabled ? 1u : 0u);
    // The mode is recorded on the page being left and changes even when Back leads nowhere, as in
    // the first case. Only switching Back off keeps it fresh.
    QT_EXPECT_EQ(PageMode(page), c.enabled ? kEnteredBack : kEnteredFresh);
    QT_EXPECT_EQ(Played(), c.sounds);
    if (Played() != c.sounds || BackCalls() != (c.enabled ? 1u : 0u)) QT_FAIL(c.label);
  }
}

// A row that links to the page's own parent counts as going back: slot 11 plays after the usual
// slot 10 and the mode becomes kEnteredBack. A disabled row plays slot 0 and leaves the mode
// alone.
QT_TEST(MenuPages, ActivatingARowLeadsWhereItLinks) {
  struct Case {
    const char* label;
    int target;  // 0 none, 1 another page, 2 the parent
    bool enabled;
    u64 sounds;
    u32 mode;
  };
  const Case cases[] = {
      {"a row to another page", 1, true, Sounds(10), kEnteredFresh},
      {"a row to the parent", 2, true, Sounds(10, 11), kEnteredBack},
      {"a row to no page", 0, true, Sounds(1), kEnteredFresh},
      {"a row not enabled", 1, false, Sounds(0), kEnteredFresh},
  };
  for (const Case& c : cases) {
    MenuSounds* sounds = RecordingSounds();
    MenuPage* page = NewPage();
    MenuPage* other = NewPage();
    MenuPage* parent = PageOfRows(3);
    page->parent = GuestAddress(parent);
    // Each case builds a parent with rows, so the cases differ only in where the row links.
    MenuPage* target = c.target == 1 ? other : c.target == 2 ? parent : nullptr;
    LinkItem* row = AddLink(page, 1, target);
    if (!c.enabled) row->base.enabled = 0;
    MenuPage* result = MenuPage::Step(page, InputOf(Action(kActivate)), sounds, 0);
    QT_EXPECT_TRUE(result == (c.enabled ? target : nullptr));
    QT_EXPECT_EQ(Played(), c.sounds);
    QT_EXPECT_EQ(PageMode(page), c.mode);
    if (Played() != c.sounds) QT_FAIL(c.label);
  }
}

QT_TEST(MenuPages, GoingBackToTheParentKeepsItsRow) {
  MenuSounds* sounds = RecordingSounds();
  MenuPage* parent = PageOfRows(3);
  MenuPage* page = NewPage();
  page->parent = GuestAddress(parent);
  AddLink(page, 1, parent);
  // Naming a first item gives a fresh entry something to select. Without it, keeping row 2 would
  // not show that the page was entered by going back.
  MenuPage::SetFirstItem(parent, 1);
  SelectionOf(parent) = 2;
  MenuPage* result = MenuPage::Step(page, InputOf(Action(kActivate)), sounds, 0);
  QT_ASSERT_TRUE(result == parent);
  // The order matters: the step marks `page` as going back, and Enter takes that mode from the
  // page it is given as the one left. The parent therefore keeps row 2 and does not jump to its
  // first item.
  MenuPage::Leave(page);
  MenuPage::Enter(parent, page);
  QT_EXPECT_EQ(PageMode(parent), kEnteredBack);
  QT_EXPECT_EQ(SelectionOf(parent), 2);
  // With no page to come from, the entry is fresh and item id 1, row 0, is selected.
  MenuPage::Enter(parent, nullptr);  // entered fresh: the first item
  QT_EXPECT_EQ(SelectionOf(parent), 0);
}

QT_TEST(MenuPages, EnteringForwardSelectsTheFirstItemOnlyWhenOneIsNamed) {
  struct Case {
    const char* label;
    u32 rows;
    s32 first_id;  // -1: the field keeps 31
    u8 hidden;
    u8 start;
    u8 selection;
  };
  // The first item is named by id, so 2 selects index 1. A selection on a hidden row moves forward
  // with wrap, here from row 2 to row 0. An empty page has no row to move to, and its selection
  // stays at 5 although no such row exists.
  const Case cases[] = {
      {"first item never set", 3, -1, 0, 2, 2},
      {"first item set", 3, 2, 0, 2, 1},
      {"the selection on a hidden row moves on", 3, -1, 0x4, 2, 0},
      {"an empty page", 0, -1, 0, 5, 5},
  };
  for (const Case& c : cases) {
    MenuPage* page = PageOfRows(c.rows);
    if (c.first_id >= 0) MenuPage::SetFirstItem(page, static_cast<u32>(c.first_id));
    for (u32 i = 0; i < c.rows; ++i) {
      if ((c.hidden >> i) & 1u) RowOf(page, static_cast<s32>(i))->visible = 0;
    }
    // Set after the first item is named, so that Enter alone accounts for any change.
    SelectionOf(page) = c.start;
    MenuPage::Enter(page, nullptr);
    QT_EXPECT_EQ(PageMode(page), kEnteredFresh);
    QT_EXPECT_EQ(SelectionOf(page), c.selection);
    if (SelectionOf(page) != c.selection) QT_FAIL(c.label);
  }
}

QT_TEST(MenuPages, LeftAndRightFlipToTheFirstNeighbourWithEnabledRows) {
  MenuSounds* sounds = RecordingSounds();
  MenuPage* page = PageOfRows(3);
  MenuPage* greyed = PageOfRows(2);
  RowOf(greyed, 0)->enabled = 0;
  RowOf(greyed, 1)->enabled = 0;
  MenuPage* next = PageOfRows(2);
  // The pages form a ring: page, greyed, next, and back to page. The flip has to pass over greyed,
  // whose rows are all disabled, to reach next.
  page->left = GuestAddress(greyed);
  greyed->left = GuestAddress(next);
  next->left = GuestAddress(page);
  SelectionOf(page) = 2;
  // Left is given only in the held byte, so a flip does not need a new press. Row 2 is carried
  // over and limited to index 1, as next has two rows.
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(0, Action(kLeft)), sounds, 0) == next);
  QT_EXPECT_EQ(SelectionOf(next), 1);  // the row kept, limited to its last
  // An id named for the left page overrides the carried row: id 1 is index 0.
  page->left_id = 1;
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(0, Action(kLeft)), sounds, 0) == next);
  QT_EXPECT_EQ(SelectionOf(next), 0);
  page->flags &= ~page_flag::kFlips;
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(0, Action(kLeft)), sounds, 0) == nullptr);
  // A ring of pages with no enabled rows leads nowhere.
  page->flags |= page_flag::kFlips;
  page->left = GuestAddress(greyed);
  // Closes the ring without next. The search has to stop when it comes back to the page it began
  // on, or it would never end.
  greyed->left = GuestAddress(page);
  QT_EXPECT_TRUE(MenuPage::Step(page, InputOf(0, Action(kLeft)), sounds, 0) == nullptr);
  // Flips make no sound in any of the steps above, whether they lead to a page or not.
  QT_EXPECT_EQ(Played(), Sounds());
}
