// The memory-card pages: which choices rows each message shows and selects, the slot page's load
// and save modes, the manager's request, message and slot screens, and the pad form's answers.
#include "game/flow/save_device.h"
#include "game/flow/save_dialogue.h"
#include "game/flow/save_files.h"
#include "game/flow/save_manager.h"
#include "game/frontend/memory_card_pages.h"
#include "game/frontend/menu_items.h"
#include "game/guest_map.h"
#include "game/hud/drawn_widgets.h"
#include "game/hud/menu_widget.h"
#include "game/testkit/hud/widget_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/saves/save_kit.h"

namespace {

using namespace save_code_word;

// The visible rows as bits (bit i: row i).
u32 VisibleRows(MenuPage* page) {
  u32 bits = 0;
  for (s32 i = 0; i < page->count; ++i) {
    MenuItem* row = MenuPage::Item(page, i);
    // The bit is the row's id, not its position on the page, so a mask stays the same if rows are
    // reordered. Ids must stay below 32 for the shift to be defined.
    if (row->visible != 0) bits |= 1u << ItemId(row);
  }
  return bits;
}
u32 SelectedId(MenuPage* page) {
  MenuItem* row = SelectedItem(page, 0);
  // 0xFF stands for no selected row, the same value the case table below uses.
  return row != nullptr ? ItemId(row) : 0xFFu;
}
// Answer and chosen are four-bit fields of the save code's word, so neither can hold more than 15.
u32 AnswerOf(const SaveCode* c) { return (c->word >> kAnswerShift) & 0xFu; }
u32 ChosenOf(const SaveCode* c) { return (c->word >> kChosenShift) & 0xFu; }

}  // namespace

QT_TEST(MemoryCardPages, EachMessageShowsItsChoices) {
  SaveManager* m = qt::NewKitSaveManager();
  SaveChoicesPage* page = SaveChoicesPageConstruct(qt::NewRecord<SaveChoicesPage>(), m);
  QT_ASSERT_EQ(page->base.count, 8);
  struct Case {
    u32 message;
    u32 type;
    u32 rows;      // visible, bit per row
    u32 selected;  // 0xFF none moved
  };
  // The masks read by row id: message 3 with type 1 gives 0x28, rows 3 and 5, while type 3 gives
  // 0x2C, which adds row 2. Message 4 gains the same row, going from 0x20 to 0x24.
  const Case cases[] = {
      {1, 1, 0x12, 4},  {3, 1, 0x28, 5}, {3, 3, 0x2C, 5}, {4, 1, 0x20, 5}, {4, 3, 0x24, 5},
      {5, 3, 0x25, 5},  {6, 1, 0xC0, 7}, {9, 1, 0xC0, 7}, {13, 3, 0x30, 5}, {14, 3, 0x34, 5},
      {11, 1, 0x00, 0xFF}, {12, 3, 0x00, 0xFF}, {0, 1, 0x00, 0xFF},
  };
  m->choices_page = GuestAddress(page);
  for (const Case& c : cases) {
    // Only the type bits are replaced. The message of the previous case stays in the word until
    // ShowChoices writes its own.
    m->code.word = (m->code.word & ~kType) | c.type;
    *GuestPointer<u8>(page->base.selection) = 0xFF;
    QT_EXPECT_EQ(SaveManager::ShowChoices(m, c.message), c.message);
    QT_EXPECT_EQ(SaveCodeMessage(&m->code), c.message);
    QT_EXPECT_EQ(VisibleRows(&page->base), c.rows);
    // The cases marked 0xFF show no rows at all, so there is no selection to compare.
    if (c.selected != 0xFF) QT_EXPECT_EQ(SelectedId(&page->base), c.selected);
  }
  // The rows hand their answers: row 3 answers 1 with row 3, row 1 cancels, row 5 answers 2.
  const u32 answers[][3] = {{3, 1, 3}, {1, 3, 0}, {5, 2, 0}};
  for (const auto& a : answers) {
    // Clears the last row's answer, so a row that writes nothing can't pass on what was left
    // behind.
    m->code.word &= ~(0xFFu << kAnswerShift);
    MenuItem* row = MenuPage::Find(&page->base, a[0]);
    QT_EXPECT_TRUE(ItemActivate(row, 0, &page->base) == nullptr);
    QT_EXPECT_EQ(AnswerOf(&m->code), a[1]);
    if (a[1] == 1) QT_EXPECT_EQ(ChosenOf(&m->code), a[2]);
  }
}

QT_TEST(MemoryCardPages, TheSlotPageOffersSavedSlotsWhenLoading) {
  SaveManager* m = qt::NewKitSaveManager();
  const u32 slots = m->device.word & 0xFu;
  QT_ASSERT_GT(slots, 1u);
  MenuWidget* widget = qt::NewRecord<MenuWidget>();
  SaveSlotsPage* page = SaveSlotsPageConstruct(qt::NewRecord<SaveSlotsPage>(), m, widget);
  // One row per slot comes first, then two more, which are found below by their ids 0 and 1.
  QT_ASSERT_EQ(page->base.count, static_cast<s32>(slots + 2));
  QT_EXPECT_EQ(ItemId(MenuPage::Item(&page->base, 0)), 256u);
  // Slot 1 holds a save in the header file, the others do not.
  FolderFile* folder = GuestPointer<FolderFile>(m->device.folder);
  QT_ASSERT_TRUE(folder != nullptr && folder->summaries != 0);
  for (u32 u = 0; u < slots; ++u) {
    // The summaries are a table of guest addresses, so reaching a slot's date takes two
    // conversions.
    GuestPointer<FolderSummary>(GuestPointer<u32>(folder->summaries)[u])->date.flags = u == 1 ? 3 : 0;
  }
  m->slots_page = GuestAddress(page);
  struct Case {
    u32 message;
    u32 type;
    u8 slot0_enabled, slot1_enabled;
    bool cancel_shown, second_shown;
  };
  // Slot 0 is empty: message 12 disables it, message 11 leaves it enabled. Of these cases only
  // type 3 shows the row with id 0.
  const Case cases[] = {
      {12, 5, 0, 0xFF, false, true},
      {11, 4, 0xFF, 0xFF, false, true},
      {11, 3, 0xFF, 0xFF, true, true},
  };
  for (const Case& c : cases) {
    m->code.word = (m->code.word & ~kType) | c.type;
    QT_EXPECT_EQ(SaveManager::ShowSlots(m, c.message), c.message);
    QT_EXPECT_EQ(MenuPage::Item(&page->base, 0)->enabled, c.slot0_enabled);
    QT_EXPECT_EQ(MenuPage::Item(&page->base, 1)->enabled, c.slot1_enabled);
    // Find takes an id where Item takes a position: Item 1 is slot 1, Find 1 is the row that
    // second_shown describes.
    QT_EXPECT_EQ(MenuPage::Find(&page->base, 0)->visible != 0, c.cancel_shown);
    QT_EXPECT_EQ(MenuPage::Find(&page->base, 1)->visible != 0, c.second_shown);
    MenuPage::Enter(&page->base, nullptr);
    // This 1 is an id, so entering selects the row second_shown checks, not the slot at position
    // 1.
    QT_EXPECT_EQ(SelectedId(&page->base), 1u);
  }
  // Choosing slot 1 answers 1 with slot 1.
  m->code.word &= ~(0xFFu << kAnswerShift);
  ItemActivate(MenuPage::Item(&page->base, 1), 0, &page->base);
  QT_EXPECT_EQ(AnswerOf(&m->code), 1u);
  // The slot's index is stored, not a row id: ids here start at 256 and would not fit in four
  // bits.
  QT_EXPECT_EQ(ChosenOf(&m->code), 1u);
}

QT_TEST(MemoryCardPages, RequestsShowTheProgressScreenByDialogueType) {
  SaveManager* m = qt::NewKitSaveManager();
  u8* hud = qt::NewBlock(780);
  m->hud = GuestAddress(hud);
  auto* c = reinterpret_cast<WidgetController*>(hud);
  c->layouts[28] = u64{1} << 28;
  Widget* progress = qt::WatchGroup(c, 28);
  StringLabel* label = qt::NewRecord<StringLabel>();
  m->labels[0] = GuestAddress(label);
  m->hidden_layout = 43;
  // Must match the layout entry and the watched group above, or the screen would be raised where
  // the test doesn't look.
  m->progress_layout = 28;
  struct Case {
    u32 type;
    bool screen;
    bool text;
  };
  const Case cases[] = {{2, false, false}, {0, false, false}, {1, true, true}, {4, true, true}, {6, false, true}};
  for (const Case& k : cases) {
    // Watched afresh, and the label emptied, so a screen or text from the previous case isn't
    // counted for this one.
    progress = qt::WatchGroup(c, 28);
    label->text = GameString{};
    // Message 7 is put in first, so the 0 expected after Ask shows that the request clears it.
    m->code.word = (m->code.word & ~kType) | k.type | (7u << kMessageShift);
    SaveManager::Ask(m, 1, 0);
    QT_EXPECT_EQ(SaveCodeMessage(&m->code), 0u);
    QT_EXPECT_EQ(qt::PendingState(progress) != 0xFFu, k.screen);
    QT_EXPECT_EQ(label->text.text != 0, k.text);
  }
}

QT_TEST(MemoryCardPages, ThePadFormAnswersForItsCursor) {
  SaveManager* m = qt::NewKitSaveManager();
  PadSaveCode* pad = qt::NewKitPadSaveCode(m);
  struct Case {
    u32 message;
    u16 cursor, choices;
    u32 answer;  // 0: none written
    u32 chosen;
  };
  // The same cursor means different things by message: message 5 has three choices, answering 1, 3
  // and 2 for cursors 0, 1 and 2. Message 11 at cursor 2 answers 1 and passes the cursor on as the
  // chosen slot. Cursor 2 of two choices is out of range and writes nothing, yet message 15
  // answers 2 even with cursor 5 of one.
  const Case cases[] = {
      {1, 0, 2, 3, 0}, {2, 1, 2, 1, 0}, {3, 0, 2, 1, 0}, {6, 1, 2, 2, 0}, {5, 0, 3, 1, 0},
      {5, 1, 3, 3, 0}, {5, 2, 3, 2, 0}, {11, 2, 4, 1, 2}, {12, 3, 4, 2, 0}, {4, 0, 1, 2, 0},
      {15, 5, 1, 2, 0}, {1, 2, 2, 0, 0}, {0, 0, 2, 0, 0}, {16, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    // Needed for the cases that expect 0: the one with cursor 2 of two choices follows a case that
    // wrote 2.
    pad->code.word &= ~(0xFFu << kAnswerShift);
    pad->cursor = c.cursor;
    pad->choices = c.choices;
    PadSaveCode::Answer(pad, c.message);
    QT_EXPECT_EQ(AnswerOf(&pad->code), c.answer);
    QT_EXPECT_EQ(ChosenOf(&pad->code), c.chosen);
  }
}
