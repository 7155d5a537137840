/*
 * Builds menu pages, keeps their item lists and the selected row of each slot, and turns one frame
 * of menu input into the page to show next. Step is the centre: it first hands over a page waiting
 * in the shared MenuNextPage word, then weighs exit, row moves, flips, Back and the selected item,
 * and calls the page's own Frame last. Before returning a page it may note in the flags whether
 * the move goes forward or back, and the next page's Enter reads that note to choose between a
 * first item and the remembered row. Entered, Frame, Left and Back are called through the class
 * table, so derived pages can replace them.
 */
#include "game/frontend/menu_page.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/frontend/menu_input.h"
#include "game/frontend/menu_items.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"

namespace {
inline constexpr s32 kItemArrayStep = 10;

// Null when the heap refused the selection array or the slot lies past its end; Selected then
// answers 255 and SetSelected does nothing.
u8* SelectionOf(MenuPage* page, u32 slot) {
  if (page->selection == 0 || slot >= page->selection_size) return nullptr;
  return GuestPointer<u8>(page->selection + slot);
}
u32 Selected(MenuPage* page, u32 slot) {
  const u8* s = SelectionOf(page, slot);
  return s != nullptr ? *s : 0xFFu;
}
// The index is cut to a byte, so -1, the last row of an empty page, is stored as 255, the same
// value Selected gives for no selection.
void SetSelected(MenuPage* page, u32 slot, s32 index) {
  u8* s = SelectionOf(page, slot);
  if (s != nullptr) *s = static_cast<u8>(index);
}

// The one bounds check for item access: a failed IndexOf (-1) or a selection past the items comes
// out as null, which is why callers test for null and not for a range.
MenuItem* ItemAt(MenuPage* page, s32 index) {
  if (index < 0 || index >= page->count) return nullptr;
  return GuestPointer<MenuItem>(GuestPointer<const u32>(page->items)[index]);
}
bool SelectableAt(MenuPage* page, s32 index, u32 slot) {
  const MenuItem* item = ItemAt(page, index);
  return item != nullptr && ItemSelectable(item, slot);
}

void SetMode(MenuPage* page, u32 mode) {
  page->flags = (page->flags & ~(page_flag::kModeMask << page_flag::kModeShift)) |
                ((mode & page_flag::kModeMask) << page_flag::kModeShift);
}

// A byte array of `n` bytes (0 when n is 0 or the heap refused it), its first n bytes 0.
u32 NewByteArray(u32 n) {
  if (n == 0) return 0;
  return GuestAddress(ZeroFilled(static_cast<u8*>(QR_ALLOCATE2(n, "MenuPage::Construct")), n));
}

void ClearSlots(MenuPage* page) {
  if (page->marks != 0) memset(GuestPointer<u8>(page->marks), 0, page->marks_size);
  if (page->selection != 0) memset(GuestPointer<u8>(page->selection), 0, page->selection_size);
}
void ClearLinks(MenuPage* page) {
  page->parent = 0;
  page->left = page->right = page->above = page->below = 0;
  page->left_id = page->right_id = page->above_id = page->below_id = -1;
}
void ApplyDefaults(MenuPage* page) {
  // The first-item field comes out as 31 whatever it was: bits 18 to 22 are set by the defaults
  // and bit 23 is not kept. On a page of 31 items or fewer Enter takes this as no first item. The
  // mode becomes kEnteredFresh.
  page->flags = (page->flags & page_flag::kDefaultsKept) | page_flag::kDefaults;
}

// The first page along the links at `link` (left or right) with an item enabled in the slot;
// stops at 0 and on coming back to `page`.
MenuPage* FlipTarget(MenuPage* page, u32 MenuPage::*link, u32 slot) {
  MenuPage* t = GuestPointer<MenuPage>(page->*link);
  while (t != nullptr && t != page) {
    // ShownCount tests the enabled bits, so a page with nothing to activate in this slot is passed
    // over and the walk goes on in the same direction.
    if (MenuPage::ShownCount(t, slot) > 0) return t;
    t = GuestPointer<MenuPage>(t->*link);
  }
  return nullptr;
}

// The neighbour's row: the item with `id` there, else `fallback`; written into its selection.
void SelectOnNeighbour(MenuPage* target, u32 slot, s32 id, s32 fallback) {
  // Item ids are masked to 12 bits, so the link default of -1, widened to 0xFFFFFFFF, matches none
  // and the fallback row is taken.
  const s32 row = MenuPage::IndexOf(target, static_cast<u32>(id));
  SetSelected(target, slot, row >= 0 ? row : fallback);
}

// Up and Down (step 5 of Step): answers the page above or below when the move leaves the page.
MenuPage* MoveSelection(MenuPage* page, u32 slot, bool up, MenuSounds* sounds) {
  const u32 at = Selected(page, slot);
  if (up) {
    MenuPage* above = GuestPointer<MenuPage>(page->above);
    // A page above goes before wrapping: Up on row 0 leaves the page even with the wrap flag set.
    // Without one, SelectPrevious decides whether to wrap or stay.
    if (above != nullptr && at == 0) {
      SelectOnNeighbour(above, slot, page->above_id, above->count - 1);
      PlayMenuSound(sounds, menu_sound::kUp);
      return above;
    }
    PlayMenuSound(sounds,
                  MenuPage::SelectPrevious(page, slot) ? menu_sound::kUp : menu_sound::kUpBlocked);
    return nullptr;
  }
  MenuPage* below = GuestPointer<MenuPage>(page->below);
  // The same rule at the bottom: only the very last row leads to the page below, even when that
  // row is not the last selectable one.
  if (below != nullptr && static_cast<s32>(at) == page->count - 1) {
    SelectOnNeighbour(below, slot, page->below_id, 0);
    PlayMenuSound(sounds, menu_sound::kDown);
    return below;
  }
  PlayMenuSound(sounds,
                MenuPage::SelectNext(page, slot) ? menu_sound::kDown : menu_sound::kDownBlocked);
  return nullptr;
}

MenuPage* CallBack(MenuPage* page, u32 slot) {
  return CallClassTableAt(page, offsetof(MenuPage, table), page_slot::kBack, slot);
}
}  // namespace

MenuPage* MenuExitPage() { return GuestPointer<MenuPage>(qr::guest::kMenuExitPage); }

MenuItem* SelectedItem(MenuPage* page, u32 slot) {
  return ItemAt(page, static_cast<s32>(Selected(page, slot)));
}

// The flags word must hold the slot count before ApplyDefaults, which keeps that field; one slot
// gives 0x2000 and then 0x9F7C3000. A refused array gets size or capacity 0, so later calls see it
// as absent, and Add tries again to make the item array.
MenuPage* MenuPage::Construct(MenuPage* page, const char* title, u32 slots) {
  page->table = qr::guest::kMenuPageMethods;
  page->title = GuestAddress(title);
  page->marks = NewByteArray(slots);
  page->marks_size = page->marks != 0 ? slots : 0;
  page->selection = NewByteArray(slots);
  page->selection_size = page->selection != 0 ? slots : 0;
  page->flags = (slots & page_flag::kSlotsMask) << page_flag::kSlotsShift;
  ApplyDefaults(page);
  ClearLinks(page);
  page->items = GuestAddress(QR_ALLOCATE2(kItemArrayStep * 4, "MenuPage::Construct"));
  page->count = 0;
  page->capacity = page->items != 0 ? kItemArrayStep : 0;
  page->growth = kItemArrayStep;
  return page;
}
QR_RETAIL_PORT(0x0025BD08, MenuPage::Construct);

// The title id goes in after Construct, which rewrites the whole flags word. The title address
// stays 0, so the id is what names the page.
MenuPage* MenuPage::ConstructTitled(MenuPage* page, u32 title_id, u32 slots) {
  Construct(page, nullptr, slots);
  page->flags = (page->flags & ~page_flag::kTitleIdMask) | (title_id & page_flag::kTitleIdMask);
  return page;
}
QR_RETAIL_PORT(0x0025BDE0, MenuPage::ConstructTitled);

void MenuPage::Initialise(MenuPage* page) {
  ApplyDefaults(page);
  ClearSlots(page);
  ClearLinks(page);
}
QR_RETAIL_PORT(0x002579A8, MenuPage::Initialise);

// The page owns its three arrays but neither its items nor its title. Their addresses are zeroed
// so that a repeated call with bit 0 clear frees nothing twice. Bit 0 must stay clear for a page
// that is part of a larger record.
void MenuPage::Destroy(MenuPage* page, u32 flags) {
  page->table = qr::guest::kMenuPageMethods;
  if (page->items != 0) MemoryDeallocate_(GuestPointer<void>(page->items));
  if (page->marks != 0) MemoryDeallocate_(GuestPointer<void>(page->marks));
  if (page->selection != 0) MemoryDeallocate_(GuestPointer<void>(page->selection));
  page->items = page->marks = page->selection = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(page);
}
QR_RETAIL_PORT(0x0025BED8, MenuPage::Destroy);

u32 MenuPage::Add(MenuPage* page, MenuItem* item) {
  if (page->count >= page->capacity) {
    // Grows by a fixed step: a full page of 10 items gets room for 20. The old array is released
    // only after the new one exists and is filled, so a refusal loses nothing.
    const s32 capacity = page->count + (page->growth > 0 ? page->growth : kItemArrayStep);
    u32* grown = static_cast<u32*>(QR_ALLOCATE2(static_cast<u32>(capacity) * 4, "MenuPage::Add"));
    if (grown == nullptr) return 0;
    if (page->items != 0) {
      memcpy(grown, GuestPointer<const u32>(page->items), static_cast<u32>(page->count) * 4);
      MemoryDeallocate_(GuestPointer<void>(page->items));
    }
    page->items = GuestAddress(grown);
    page->capacity = capacity;
  }
  GuestPointer<u32>(page->items)[page->count] = GuestAddress(item);
  page->count += 1;
  return 1;
}
QR_RETAIL_PORT(0x0025BF68, MenuPage::Add);

// With duplicate ids the first item in page order wins. Only the low 12 bits of an item's id word
// are compared, so a wider id finds nothing.
s32 MenuPage::IndexOf(MenuPage* page, u32 id) {
  for (s32 i = 0; i < page->count; ++i) {
    const MenuItem* item = ItemAt(page, i);
    if (item != nullptr && ItemId(item) == id) return i;
  }
  return -1;
}
QR_RETAIL_PORT(0x00257B68, MenuPage::IndexOf);

MenuItem* MenuPage::Find(MenuPage* page, u32 id) { return ItemAt(page, IndexOf(page, id)); }
QR_RETAIL_PORT(0x00257C38, MenuPage::Find);

MenuItem* MenuPage::Item(MenuPage* page, s32 index) { return ItemAt(page, index); }
QR_RETAIL_PORT(0x0025AA90, MenuPage::Item);
MenuItem* MenuPage::ItemAgain(MenuPage* page, s32 index) { return ItemAt(page, index); }
QR_RETAIL_PORT(0x0025AAC0, MenuPage::ItemAgain);

// An id that is not on the page leaves the selection as it was.
void MenuPage::Select(MenuPage* page, u32 slot, u32 id) {
  const s32 index = IndexOf(page, id);
  if (index >= 0) SetSelected(page, slot, index);
}
QR_RETAIL_PORT(0x0025C1C8, MenuPage::Select);

// Stores the item's position, not its id, so the item must be on the page already. The field is 6
// bits wide and holds positions 0 to 63.
void MenuPage::SetFirstItem(MenuPage* page, u32 id) {
  const s32 index = IndexOf(page, id);
  if (index < 0) return;
  page->flags = (page->flags & ~(page_flag::kFirstMask << page_flag::kFirstShift)) |
                ((static_cast<u32>(index) & page_flag::kFirstMask) << page_flag::kFirstShift);
}
QR_RETAIL_PORT(0x0025C218, MenuPage::SetFirstItem);

// Counts items enabled in the slot; whether they are visible is not looked at.
s32 MenuPage::ShownCount(MenuPage* page, u32 slot) {
  s32 n = 0;
  for (s32 i = 0; i < page->count; ++i) {
    const MenuItem* item = ItemAt(page, i);
    if (item != nullptr && ItemEnabled(item, slot)) n += 1;
  }
  return n;
}
QR_RETAIL_PORT(0x00257CF8, MenuPage::ShownCount);

// Moves the selection forward to an item enabled in the slot, wrapping at the end whatever the
// wrap flag says. A selection past the items is brought in too: 255 on a page of 5 becomes 256 % 5
// = 1. With nothing enabled the loop ends after one round.
void MenuPage::SkipHidden(MenuPage* page, u32 slot) {
  const s32 c = page->count;
  for (s32 k = 0; k < c; ++k) {
    const u32 at = Selected(page, slot);
    const MenuItem* item = ItemAt(page, static_cast<s32>(at));
    if (item != nullptr && ItemEnabled(item, slot)) return;
    SetSelected(page, slot, static_cast<s32>((at + 1) % static_cast<u32>(c)));
  }
}
QR_RETAIL_PORT(0x00257A88, MenuPage::SkipHidden);

// Looks upwards for an enabled and visible item and moves only when it finds one; 0 tells
// MoveSelection to play the blocked sound. With wrap, 4 items and row 0 selected, it tries 3, 2
// and 1 and gives up on reaching 0 again.
u32 MenuPage::SelectPrevious(MenuPage* page, u32 slot) {
  const s32 c = page->count;
  if (c <= 0) return 0;
  const bool wrap = (page->flags & page_flag::kWrap) != 0;
  const s32 start = static_cast<s32>(Selected(page, slot));
  s32 i = start;
  for (s32 looked = 0; looked < c; ++looked) {
    i -= 1;
    if (i < 0) {
      if (!wrap) return 0;
      i = c - 1;
    }
    if (i == start) return 0;
    if (SelectableAt(page, i, slot)) {
      SetSelected(page, slot, i);
      return 1;
    }
  }
  return 0;
}
QR_RETAIL_PORT(0x00257828, MenuPage::SelectPrevious);

u32 MenuPage::SelectNext(MenuPage* page, u32 slot) {
  const s32 c = page->count;
  if (c <= 0) return 0;
  const bool wrap = (page->flags & page_flag::kWrap) != 0;
  const s32 start = static_cast<s32>(Selected(page, slot));
  s32 i = start;
  for (s32 looked = 0; looked < c; ++looked) {
    i += 1;
    if (i >= c) {
      // From row 0 a wrap would only come back to the start, so the search can end here.
      if (!wrap || start == 0) return 0;
      i = 0;
    }
    if (i == start) return 0;
    if (SelectableAt(page, i, slot)) {
      SetSelected(page, slot, i);
      return 1;
    }
  }
  return 0;
}
QR_RETAIL_PORT(0x002578E8, MenuPage::SelectNext);

void MenuPage::Enter(MenuPage* page, MenuPage* previous) {
  // The mode comes from the page being left, where Step wrote it; with no previous page the entry
  // is fresh.
  const u32 mode = previous != nullptr ? PageMode(previous) : kEnteredFresh;
  SetMode(page, mode);
  for (u32 s = 0; s < PageSlots(page); ++s) {
    // The page's own Entered runs before the row is chosen and before the items hear of it, so
    // item masks or a first item it changes still count below.
    CallClassTableAt(page, offsetof(MenuPage, table), page_slot::kEntered, s, mode);
    const u32 first = (page->flags >> page_flag::kFirstShift) & page_flag::kFirstMask;
    // Going back skips this and keeps the row the player left from.
    if (mode == kEnteredFresh && static_cast<s32>(first) < page->count)
      SetSelected(page, s, static_cast<s32>(first));
    const s32 c = page->count;
    const u32 start = Selected(page, s);
    for (s32 k = 0; k < c; ++k) {
      // Starts at the stored row and goes round once, so that row is kept if it can be selected; a
      // stored 255 on a page of 5 starts at row 0.
      const s32 i = static_cast<s32>((start + static_cast<u32>(k)) % static_cast<u32>(c));
      if (SelectableAt(page, i, s)) {
        SetSelected(page, s, i);
        break;
      }
    }
    for (s32 i = 0; i < page->count; ++i) {
      MenuItem* item = ItemAt(page, i);
      if (item != nullptr) ItemEntered(item, s, mode);
    }
  }
}
QR_RETAIL_PORT(0x00257DC8, MenuPage::Enter);

// Reports the mode held in this page's flags. Step may have changed it since Enter, so it tells
// how the page is being left.
void MenuPage::Leave(MenuPage* page) {
  const u32 mode = PageMode(page);
  for (u32 s = 0; s < PageSlots(page); ++s) {
    CallClassTableAt(page, offsetof(MenuPage, table), page_slot::kLeft, s, mode);
    for (s32 i = 0; i < page->count; ++i) {
      MenuItem* item = ItemAt(page, i);
      if (item != nullptr) ItemLeft(item, s, mode);
    }
  }
}
QR_RETAIL_PORT(0x0025C270, MenuPage::Leave);

MenuPage* MenuPage::Step(MenuPage* page, MenuInput* input, MenuSounds* sounds, u32 slot) {
  u32& next = qr::guest::MenuNextPage();
  // A waiting page is handed over once and ends the step at once: input is not read and neither
  // the item nor the page's Frame runs.
  if (next != 0) {
    MenuPage* pending = GuestPointer<MenuPage>(next);
    next = 0;
    return pending;
  }
  const u8 pressed = input->pressed;
  const u32 flags = page->flags;
  if ((flags & page_flag::kExit) && MenuBit(pressed, menu_action::kExit)) {
    next = 0;
    return MenuExitPage();
  }
  const bool back = (flags & page_flag::kBack) && MenuBit(pressed, menu_action::kBack);
  const bool up = (flags & page_flag::kUpDown) && MenuBit(pressed, menu_action::kUp);
  const bool down = (flags & page_flag::kUpDown) && MenuBit(pressed, menu_action::kDown);
  // Must come before the move and before the item lookup, so both start from an enabled item where
  // there is one.
  SkipHidden(page, slot);
  // With Up and Down pressed together, Up wins.
  MenuPage* result = (up || down) ? MoveSelection(page, slot, up, sounds) : nullptr;
  const bool moved_off = result != nullptr;
  // Looked up after the move, so a newly selected item already gets its Frame call in this step.
  MenuItem* current = SelectedItem(page, slot);
  const bool flips = !up && !down && (flags & page_flag::kFlips);
  // Flips read the held byte, unlike the moves, exit and Back, and are left out in a step with Up
  // or Down.
  MenuPage* left = flips && MenuBit(input->held, menu_action::kLeft)
                       ? FlipTarget(page, &MenuPage::left, slot)
                       : nullptr;
  MenuPage* right = flips && MenuBit(input->held, menu_action::kRight)
                        ? FlipTarget(page, &MenuPage::right, slot)
                        : nullptr;
  const s32 row = static_cast<s32>(Selected(page, slot));
  MenuPage* parent = GuestPointer<MenuPage>(page->parent);
  if (left != nullptr) {
    result = left;
    // Keeps the row number as far as the neighbour allows: row 6 becomes 3 on a page of 4 items,
    // unless left_id names an item there.
    SelectOnNeighbour(left, slot, page->left_id, row < left->count - 1 ? row : left->count - 1);
  } else if (right != nullptr) {
    result = right;
    SelectOnNeighbour(right, slot, page->right_id, row < right->count - 1 ? row : right->count - 1);
  } else if (back) {
    MenuPage* answer = CallBack(page, slot);
    // The linked parent is the result whatever the page's Back answered; the answer only helps to
    // decide the sound. Back also replaces a page above or below found earlier in this step.
    result = parent;
    SetMode(page, kEnteredBack);
    if (answer != nullptr || (parent != nullptr && parent != page))
      PlayMenuSound(sounds, menu_sound::kBackPage);
  } else if (current != nullptr && !moved_off) {
    result = ItemFrame(current, slot, page, input, sounds);
    if (result != nullptr && result != page) {
      // An item that leads to the parent counts as going back, so the parent keeps its row. Moves
      // to neighbour pages do not write the mode, and their Enter gets the one this page already
      // had.
      SetMode(page, result == parent ? kEnteredBack : kEnteredFresh);
      if (result == parent) PlayMenuSound(sounds, menu_sound::kBackPage);
    }
  }
  // Runs after the item, so the page's Frame sees the value the item took in this step. It is
  // called even when the result is another page.
  CallClassTableAt(page, offsetof(MenuPage, table), page_slot::kFrame, slot, input, sounds);
  // Drops a page requested while this step ran; only a request made between steps is served.
  next = 0;
  return result;
}
QR_RETAIL_PORT(0x00257FD0, MenuPage::Step);

void MenuPage::Entered(MenuPage*, u32, u32) {}
QR_RETAIL_PORT(0x0025AA30, MenuPage::Entered);
void MenuPage::Frame(MenuPage*, u32, MenuInput*, MenuSounds*) {}
QR_RETAIL_PORT(0x0025AA38, MenuPage::Frame);
void MenuPage::Left(MenuPage*, u32, u32) {}
QR_RETAIL_PORT(0x0025AA40, MenuPage::Left);
// Null means there is nothing to report, so Step plays the back sound only if the page has a
// parent other than itself.
MenuPage* MenuPage::Back(MenuPage*, u32) { return nullptr; }
QR_RETAIL_PORT(0x0025AA68, MenuPage::Back);
void MenuPage::BeginFrame(MenuPage*, u32) {}
QR_RETAIL_PORT(0x0025AA70, MenuPage::BeginFrame);
void MenuPage::EndFrame(MenuPage*, u32) {}
QR_RETAIL_PORT(0x0025AA78, MenuPage::EndFrame);
void MenuPage::UnusedDoNothing(MenuPage*) {}
QR_RETAIL_PORT(0x0025C268, MenuPage::UnusedDoNothing);

namespace {
const ClassTableSlot kMenuPageSlots[] = {
    QR_SLOT_METHOD(page_slot::kEntered, 0, &MenuPage::Entered),
    QR_SLOT_METHOD(page_slot::kFrame, 0, &MenuPage::Frame),
    QR_SLOT_METHOD(page_slot::kLeft, 0, &MenuPage::Left),
    QR_SLOT_METHOD(page_slot::kBack, 0, &MenuPage::Back),
    QR_SLOT_METHOD(page_slot::kBeginFrame, 0, &MenuPage::BeginFrame),
    QR_SLOT_METHOD(page_slot::kEndFrame, 0, &MenuPage::EndFrame),
};
}  // namespace
// Registers the table at the address that Construct and Destroy write into the page's table word.
QR_CLASS_TABLE(MenuPage, qr::guest::kMenuPageMethods, kMenuPageSlots);
