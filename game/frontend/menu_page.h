// MenuPage: one screen of a menu, a title and an ordered list of items (menu_items.h) with a
// selection per slot, linked to other pages by its items, a parent (where Back leads) and four
// neighbours. `Step` is the page's work for one frame: it reads the menu input, moves the
// selection, runs the selected item, plays the feedback sounds and answers the page to show next
// (0 stays). `Enter` and `Leave` bracket the time a page is current. Derived page classes fill
// their own class tables. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct MenuInput;
struct MenuItem;
struct MenuSounds;

// Flags word fields.
namespace page_flag {
inline constexpr u32 kTitleIdMask = 0x3FFu;
inline constexpr u32 kWrap = 1u << 12;
inline constexpr u32 kSlotsShift = 13;
inline constexpr u32 kSlotsMask = 0x1Fu;
inline constexpr u32 kFirstShift = 18;
inline constexpr u32 kFirstMask = 0x3Fu;
inline constexpr u32 kBack = 1u << 25;
inline constexpr u32 kUpDown = 1u << 26;
inline constexpr u32 kFlips = 1u << 27;
inline constexpr u32 kModeShift = 28;
inline constexpr u32 kModeMask = 0x7u;
inline constexpr u32 kExit = 1u << 31;
// What construction and Initialise write: flags := (flags AND kDefaultsKept) OR kDefaults, which
// keeps the title id, bits 10-11 and the slot count.
inline constexpr u32 kDefaultsKept = 0x007FFFFFu;
inline constexpr u32 kDefaults = 0x9F7C1000u;
}  // namespace page_flag

inline constexpr u32 kEnteredFresh = 1;  // entry mode: fresh or forward
inline constexpr u32 kEnteredBack = 2;   // entry mode: going back

struct MenuPage {
  static constexpr u32 kTableWord = 76;

  u32 title;           // title text address, 0 = the title text id
  u32 marks;           // a per-slot byte array, cleared with the selection
  u32 marks_size;
  u32 selection;       // byte s: index of slot s's selected item
  u32 selection_size;  // the slot count given to the constructor
  u32 flags;           // page_flag fields
  u32 parent;          // MenuPage Back leads to, 0 none
  u32 left, right, above, below;  // neighbour pages, 0 none
  s32 left_id, right_id;          // item to select there, -1 keeps the row
  s32 above_id;                   // -1: the page above's last item
  s32 below_id;                   // -1: the page below's first item
  u32 items;           // array of MenuItem addresses
  s32 count;
  s32 capacity;        // 10 when made
  s32 growth;          // 10
  u32 table;           // class table

  static MenuPage* Construct(MenuPage* page, const char* title, u32 slots);
  static MenuPage* ConstructTitled(MenuPage* page, u32 title_id, u32 slots);
  // Parent, neighbours and selections cleared, the flag defaults; the items stay.
  static void Initialise(MenuPage* page);
  // Frees the arrays (not the items); bit 0 of flags frees the page.
  static void Destroy(MenuPage* page, u32 flags);
  // Appends the item, growing the array by the growth step; 1, or 0 when the heap refused the
  // larger array (the page is unchanged).
  static u32 Add(MenuPage* page, MenuItem* item);
  static MenuItem* Find(MenuPage* page, u32 id);
  static s32 IndexOf(MenuPage* page, u32 id);  // -1 none
  static MenuItem* Item(MenuPage* page, s32 index);
  static MenuItem* ItemAgain(MenuPage* page, s32 index);
  static void Select(MenuPage* page, u32 slot, u32 id);
  static void SetFirstItem(MenuPage* page, u32 id);
  static s32 ShownCount(MenuPage* page, u32 slot);
  static void SkipHidden(MenuPage* page, u32 slot);
  static u32 SelectPrevious(MenuPage* page, u32 slot);
  static u32 SelectNext(MenuPage* page, u32 slot);
  static void Enter(MenuPage* page, MenuPage* previous);
  static void Leave(MenuPage* page);
  static MenuPage* Step(MenuPage* page, MenuInput* input, MenuSounds* sounds, u32 slot);

  // The base class's operations.
  static void Entered(MenuPage* page, u32 slot, u32 mode);
  static void Frame(MenuPage* page, u32 slot, MenuInput* input, MenuSounds* sounds);
  static void Left(MenuPage* page, u32 slot, u32 mode);
  static MenuPage* Back(MenuPage* page, u32 slot);
  static void BeginFrame(MenuPage* page, u32 slot);
  static void EndFrame(MenuPage* page, u32 slot);
  static void UnusedDoNothing(MenuPage* page);
};
static_assert(offsetof(MenuPage, flags) == 20);
static_assert(offsetof(MenuPage, parent) == 24);
static_assert(offsetof(MenuPage, below) == 40);
static_assert(offsetof(MenuPage, left_id) == 44);
static_assert(offsetof(MenuPage, below_id) == 56);
static_assert(offsetof(MenuPage, items) == 60);
static_assert(offsetof(MenuPage, growth) == 72);
static_assert(offsetof(MenuPage, table) == MenuPage::kTableWord);
static_assert(sizeof(MenuPage) == 80);

// Class-table offsets of a page's operations.
namespace page_slot {
inline constexpr ClassSlot<8, void(u32, u32)> kEntered{};      // (slot, mode)
// (slot, input, sounds)
inline constexpr ClassSlot<16, void(u32, MenuInput*, MenuSounds*)> kFrame{};
inline constexpr ClassSlot<24, void(u32, u32)> kLeft{};        // (slot, mode)
inline constexpr ClassSlot<32, void(u32)> kDestroy{};          // (flags)
inline constexpr ClassSlot<40, MenuPage*(u32)> kBack{};        // (slot) -> page or 0
inline constexpr ClassSlot<48, void(u32)> kBeginFrame{};  // (slot)
inline constexpr ClassSlot<64, void(u32)> kEndFrame{};    // (slot)
}  // namespace page_slot

inline u32 PageSlots(const MenuPage* page) {
  return (page->flags >> page_flag::kSlotsShift) & page_flag::kSlotsMask;
}
inline u32 PageMode(const MenuPage* page) {
  return (page->flags >> page_flag::kModeShift) & page_flag::kModeMask;
}
// The item selected in the slot, 0 when the selection is past the items.
MenuItem* SelectedItem(MenuPage* page, u32 slot);
// The page that stands for leaving the menu (G_MenuExitPage).
MenuPage* MenuExitPage();
