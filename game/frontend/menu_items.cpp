/*
 * Implements the rows of a menu page: plain items, links, back rows and integer values, with
 * choices and toggles built on top of the values. A page calls the Item functions, which dispatch
 * through the class table stored in the item, so the most derived method runs. Frame turns the
 * polled input into a value step or an activation and returns the page to go to, or null to stay.
 * Constructors run from base to derived and write the class table again after the base has written
 * its own. Stepped values are stored through the table's SetInt entry, then reported to one hook
 * shared by all value items.
 */
#include "game/flow/game_texts.h"
#include "game/frontend/menu_items.h"
#include "game/frontend/menu_item_slots.h"

#include "game/core/checked_alloc.h"
#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/frontend/menu_input.h"
#include "game/frontend/menu_page.h"
#include "game/guest_map.h"
#include "game/libc/format.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"

namespace {
// Address of a function taking the item and the slot, or 0 for none. It is set through the
// reference that ValueChangedHook returns.
u32 g_value_changed_hook = 0;

// Written by a refused float read, as -1 is by the refused integer reads.
inline constexpr f32 kNoFloat = 1.0e30f;

// One bit per slot from bit 0 up: for 2 slots, 0xFF << 2 is 0x3FC, XOR 0xFF gives 0x303, and the
// cast keeps 0x03. Eight slots give 0xFF and none gives 0.
u8 SlotMask(u32 slots) { return static_cast<u8>((0xFFu << slots) ^ 0xFFu); }

// Callers store the new value first, so the hook can read it from the item.
void RunValueChangedHook(ValueItem* item, u32 slot) {
  if (g_value_changed_hook == 0) return;
  using Hook = void (*)(ValueItem*, u32);
  reinterpret_cast<Hook>(static_cast<uintptr_t>(g_value_changed_hook))(item, slot);
}

MenuItem* Base(ValueItem* item) { return &item->base; }

// The value one step down (`up` false) or up, or false when the end is reached without wrap.
bool Stepped(const ValueItem* item, s32 v, bool up, s32* out) {
  // With a range of 0 to 2, stepping up from 2 gives 0 with wrap and fails without it. The strict
  // comparison also means the +1 or -1 cannot overflow.
  if (up ? v < item->maximum : v > item->minimum) {
    *out = up ? v + 1 : v - 1;
  } else if (item->wrap != 0) {
    *out = up ? item->minimum : item->maximum;
  } else {
    // The output stays unwritten here, so callers must test the result before using it.
    return false;
  }
  return true;
}

// Clearing the word makes a second call harmless and marks the array as absent.
void FreeWord(u32* word) {
  if (*word != 0) MemoryDeallocate_(GuestPointer<void>(*word));
  *word = 0;
}

// Copies at most kValueTextBytes - 1 bytes of the text and a NUL; a null text gives an empty one.
void CopyValueText(char* buffer, const char* text) {
  u32 n = 0;
  // The n + 1 bound keeps one byte for the NUL, so the buffer must hold kValueTextBytes.
  while (text != nullptr && n + 1 < kValueTextBytes && text[n] != '\0') {
    buffer[n] = text[n];
    n += 1;
  }
  buffer[n] = '\0';
}

}  // namespace

u32& ValueChangedHook() { return g_value_changed_hook; }

// Calls through the table word inside the item, so an activation started by MenuItem::Frame
// reaches BackItem's or ValueItem's own method.
MenuPage* ItemActivate(MenuItem* item, u32 slot, MenuPage* page) {
  return CallClassTableAt(item, offsetof(MenuItem, table), item_slot::kActivate, slot, page);
}
MenuPage* ItemFrame(MenuItem* item, u32 slot, MenuPage* page, MenuInput* input,
                    MenuSounds* sounds) {
  return CallClassTableAt(item, offsetof(MenuItem, table), item_slot::kFrame, slot, page,
                          input, sounds);
}
void ItemEntered(MenuItem* item, u32 slot, u32 mode) {
  CallClassTableAt(item, offsetof(MenuItem, table), item_slot::kEntered, slot, mode);
}
void ItemLeft(MenuItem* item, u32 slot, u32 mode) {
  CallClassTableAt(item, offsetof(MenuItem, table), item_slot::kLeft, slot, mode);
}
u32 ItemSetInt(MenuItem* item, u32 slot, s32 value) {
  return CallClassTableAt(item, offsetof(MenuItem, table), item_slot::kSetInt, slot, value);
}
u32 ItemGetInt(MenuItem* item, u32 slot, s32* value) {
  return CallClassTableAt(item, offsetof(MenuItem, table), item_slot::kGetInt, slot, value);
}
u32 ItemValueText(MenuItem* item, u32 slot, char* buffer) {
  return CallClassTableAt(item, offsetof(MenuItem, table), item_slot::kValueText, slot, buffer);
}

MenuItem* MenuItem::Construct(MenuItem* item, u32 label_id, u32 id, u32 slots) {
  item->table = qr::guest::kMenuItemMethods;
  item->label = 0;
  item->page = 0;
  // The bits in kItemKeptBits survive from what the memory held before; the rest is rebuilt. The
  // label is cut to 12 bits (0x1234 becomes 0x234) and the slot count to 4. New items step once
  // per press because kItemStepPerPress is set.
  item->id_word = (item->id_word & kItemKeptBits) | (id & kItemIdMask) |
                  ((label_id & 0xFFFu) << kItemLabelShift) | ((slots & 0xFu) << kItemSlotsShift) |
                  kItemStepPerPress;
  // An item starts enabled and visible in all of its slots, one bit for each.
  item->enabled = item->visible = SlotMask(slots);
  return item;
}
QR_RETAIL_PORT(0x0025C438, MenuItem::Construct);

void MenuItem::Destroy(MenuItem* item, u32 flags) {
  // Derived Destroy methods end here, so the item carries the base table by the time its storage
  // is released.
  item->table = qr::guest::kMenuItemMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(item);
}
QR_RETAIL_PORT(0x0025C4B8, MenuItem::Destroy);

MenuPage* MenuItem::Activate(MenuItem* item, u32, MenuPage*) {
  return GuestPointer<MenuPage>(item->page);
}
QR_RETAIL_PORT(0x0025C428, MenuItem::Activate);
void MenuItem::Entered(MenuItem*, u32, u32) {}
QR_RETAIL_PORT(0x0025C4E8, MenuItem::Entered);
void MenuItem::Left(MenuItem*, u32, u32) {}
QR_RETAIL_PORT(0x0025C590, MenuItem::Left);

MenuPage* MenuItem::Frame(MenuItem* item, u32 slot, MenuPage* page, MenuInput* input,
                          MenuSounds* sounds) {
  // Reads the pressed byte and not the held one, so keeping the button down does not activate the
  // item again.
  if (!MenuBit(input->pressed, menu_action::kActivate)) return nullptr;
  if (!ItemEnabled(item, slot)) {
    PlayMenuSound(sounds, menu_sound::kNotEnabled);
    return nullptr;
  }
  // The sound has to wait for the activation, since the returned page decides which one plays. A
  // null return thus covers three cases: no press, a disabled item, and an activation that led
  // nowhere.
  MenuPage* result = ItemActivate(item, slot, page);
  PlayMenuSound(sounds, result != nullptr ? menu_sound::kPage : menu_sound::kNoPage);
  return result;
}
QR_RETAIL_PORT(0x0025C4F0, MenuItem::Frame);

// The value is passed on unchecked; the 0 or 1 limit is applied when reading, in GetFlag.
u32 MenuItem::SetFlag(MenuItem* item, u32 slot, s32 value) { return ItemSetInt(item, slot, value); }
QR_RETAIL_PORT(0x0025C598, MenuItem::SetFlag);

u32 MenuItem::GetFlag(MenuItem* item, u32 slot, u8* flag) {
  s32 word = 0;
  // The unsigned cast rejects negatives as well: -1 becomes 0xFFFFFFFF. On refusal the caller's
  // flag keeps its old value.
  if (ItemGetInt(item, slot, &word) != 1 || static_cast<u32>(word) > 1) return 0;
  *flag = static_cast<u8>(word);
  return 1;
}
QR_RETAIL_PORT(0x0025C5C0, MenuItem::GetFlag);

// LinkItem: every value operation refuses.
LinkItem* LinkItem::Construct(LinkItem* item, u32 label_id, u32 id, MenuPage* page, u32 slots) {
  // The base constructor must come first, because it zeroes the page and writes the plain item's
  // table.
  MenuItem::Construct(&item->base, label_id, id, slots);
  item->base.page = GuestAddress(page);
  item->base.table = qr::guest::kLinkItemMethods;
  return item;
}
QR_RETAIL_PORT(0x0025C948, LinkItem::Construct);

LinkItem* LinkItem::ConstructNamed(LinkItem* item, const char* label, u32 id, MenuPage* page,
                                   u32 slots) {
  Construct(item, 0, id, page, slots);
  // The address is stored and the text is not copied, so the string must outlive the item. The
  // label id is 0 for such an item.
  item->base.label = GuestAddress(label);
  return item;
}
QR_RETAIL_PORT(0x0025C8D0, LinkItem::ConstructNamed);

void LinkItem::Destroy(LinkItem* item, u32 flags) { MenuItem::Destroy(&item->base, flags); }
QR_RETAIL_PORT(0x0025C9C8, LinkItem::Destroy);
MenuPage* LinkItem::LinkedPage(LinkItem* item) { return GuestPointer<MenuPage>(item->base.page); }
QR_RETAIL_PORT(0x0025C9F8, LinkItem::LinkedPage);
u32 LinkItem::SetInt(LinkItem*, u32, s32) { return 0; }
QR_RETAIL_PORT(0x0025CA10, LinkItem::SetInt);
u32 LinkItem::SetFloat(LinkItem*, u32, f32) { return 0; }
QR_RETAIL_PORT(0x0025CA48, LinkItem::SetFloat);

namespace menu_item_methods {
u32 func_0025CA00(LinkItem*, u32, char* buffer) {
  // The buffer is emptied despite the refusal, so a caller that ignores the result still has a
  // terminated text.
  buffer[0] = '\0';
  return 0;
}
u32 func_0025CA18(LinkItem*, u32, s32* value) {
  *value = -1;
  return 0;
}
u32 func_0025CA28(LinkItem*, u32, s32) { return 0; }
u32 func_0025CA30(LinkItem*, u32, s32* value) {
  *value = -1;
  return 0;
}
u32 func_0025CA50(LinkItem*, u32, f32* value) {
  *value = kNoFloat;
  return 0;
}
}  // namespace menu_item_methods
using namespace menu_item_methods;
QR_RETAIL_PORT(0x0025CA00, func_0025CA00);
QR_RETAIL_PORT(0x0025CA18, func_0025CA18);
QR_RETAIL_PORT(0x0025CA28, func_0025CA28);
QR_RETAIL_PORT(0x0025CA30, func_0025CA30);
QR_RETAIL_PORT(0x0025CA50, func_0025CA50);

BackItem* BackItem::Construct(BackItem* item, u32 label_id, u32 id, MenuPage* page, u32 slots) {
  MenuItem::Construct(&item->base, label_id, id, slots);
  item->base.page = GuestAddress(page);
  // Gives the item BackItem's Activate; apart from that and its Destroy, the table matches a
  // link's.
  item->base.table = qr::guest::kBackItemMethods;
  return item;
}
QR_RETAIL_PORT(0x0025BA50, BackItem::Construct);

void BackItem::Destroy(BackItem* item, u32 flags) { MenuItem::Destroy(&item->base, flags); }
QR_RETAIL_PORT(0x0025BA88, BackItem::Destroy);

MenuPage* BackItem::Activate(BackItem* item, u32 slot, MenuPage* page) {
  // The page being left gets its kBack call before the target is returned. The result of that call
  // is ignored: the item's own page word decides where the menu goes. Unlike the other Activate
  // methods, this one uses `page`, which must therefore be a real page.
  CallClassTableAt(page, offsetof(MenuPage, table), page_slot::kBack, slot);
  return GuestPointer<MenuPage>(item->base.page);
}
QR_RETAIL_PORT(0x0025B9E8, BackItem::Activate);

ValueItem* ValueItem::Construct(ValueItem* item, u32 label_id, u32 id, s32 minimum, s32 maximum,
                                u32 wrap, s32 value, u32 slots) {
  MenuItem::Construct(&item->base, label_id, id, slots);
  item->base.table = qr::guest::kValueItemMethods;
  item->minimum = minimum;
  item->maximum = maximum;
  item->wrap = static_cast<u8>(wrap);
  item->activation = 0;
  // The record has room for eight values, so a larger count is cut there. Values beyond the item's
  // slot count are not written, and the start value is not clamped to the range.
  for (u32 s = 0; s < slots && s < 8; ++s) item->values[s] = value;
  return item;
}
QR_RETAIL_PORT(0x0025BB38, ValueItem::Construct);

void ValueItem::Destroy(ValueItem* item, u32 flags) { MenuItem::Destroy(&item->base, flags); }
QR_RETAIL_PORT(0x0025BBC0, ValueItem::Destroy);

void ValueItem::SetRange(ValueItem* item, s32 minimum, s32 maximum, u32 wrap, s32 value) {
  item->minimum = minimum;
  item->maximum = maximum;
  item->wrap = static_cast<u8>(wrap);
  // The slot count is kept only in the id word, as four bits from kItemSlotsShift.
  const u32 slots = (item->base.id_word >> kItemSlotsShift) & 0xFu;
  // Resets all the item's slots to the same value, even where the old one still fits the new
  // range. The write is direct, so the value-changed hook does not run.
  for (u32 s = 0; s < slots && s < 8; ++s) item->values[s] = value;
}
QR_RETAIL_PORT(0x0025BBE8, ValueItem::SetRange);

MenuPage* ValueItem::Activate(ValueItem* item, u32 slot, MenuPage*) {
  // A linked page takes precedence, so an item with one never steps on activation.
  if (item->base.page != 0) return GuestPointer<MenuPage>(item->base.page);
  s32 v = 0;
  // The slot test must precede the read of values[slot]. With activation set, a press counts as
  // one step up: in a range of 0 to 1 with wrap, 0 becomes 1 and 1 becomes 0. Without wrap, a
  // value at the maximum stays put.
  if (item->activation == 0 || slot >= 8 || !Stepped(item, item->values[slot], true, &v))
    return nullptr;
  ItemSetInt(Base(item), slot, v);
  RunValueChangedHook(item, slot);
  // Null even after a step, so MenuItem::Frame plays kNoPage for it, not kIncreased.
  return nullptr;
}
QR_RETAIL_PORT(0x0025BAC0, ValueItem::Activate);

MenuPage* ValueItem::Frame(ValueItem* item, u32 slot, MenuPage* page, MenuInput* input,
                           MenuSounds* sounds) {
  // In per-press mode a held direction moves the value once; otherwise it moves on each call while
  // the direction is held.
  const u8 step = (item->base.id_word & kItemStepPerPress) != 0 ? input->pressed : input->held;
  const bool left = MenuBit(step, menu_action::kLeft);
  // Left wins when both directions are set. A direction also uses up the frame: the method returns
  // before the activation test, even if the step was blocked. For a slot of 8 or more, directions
  // are ignored and only activation remains.
  if ((left || MenuBit(step, menu_action::kRight)) && slot < 8) {
    s32 v = 0;
    if (!Stepped(item, item->values[slot], !left, &v)) {
      PlayMenuSound(sounds, left ? menu_sound::kLeftBlocked : menu_sound::kRightBlocked);
      return nullptr;
    }
    // Goes through the class table rather than writing values[slot], so a derived kind can take
    // over the store. The hook comes last and sees the new value.
    ItemSetInt(Base(item), slot, v);
    PlayMenuSound(sounds, left ? menu_sound::kDecreased : menu_sound::kIncreased);
    RunValueChangedHook(item, slot);
    return nullptr;
  }
  // Called directly to reuse the press, enabled and sound handling; from there Activate is
  // dispatched through the table again.
  return MenuItem::Frame(Base(item), slot, page, input, sounds);
}
QR_RETAIL_PORT(0x002576A8, ValueItem::Frame);

// Reports no link even when the page word is set, although Activate does follow that word.
MenuPage* ValueItem::LinkedPage(ValueItem*) { return nullptr; }
QR_RETAIL_PORT(0x0025BC30, ValueItem::LinkedPage);

u32 ValueItem::ValueText(ValueItem* item, u32 slot, char* buffer) {
  // An out-of-range slot is shown as 0 rather than refused.
  const s32 v = slot < 8 ? item->values[slot] : 0;
  const auto* format = GuestPointer<const char>(qr::guest::kMenuValueFormat);
  // If the format from the data image is refused, plain decimal is used instead. The size 3 counts
  // the NUL of "%d".
  if (!FormatInteger(buffer, kValueTextBytes, format, qr::guest::kMenuValueFormatSize, v)) {
    (void)FormatInteger(buffer, kValueTextBytes, "%d", 3, v);
  }
  return 1;
}
QR_RETAIL_PORT(0x0025BC38, ValueItem::ValueText);

// The value accessors (slots 8 to 13). The slot is not checked against the item's count, but
// stays inside the eight values.
namespace menu_item_methods {
u32 func_0025BC70(ValueItem* item, u32 slot, s32 value) {
  if (slot >= 8) return 0;
  // Stores the value as given, without a check against minimum and maximum; staying in range is up
  // to the caller, as Stepped does for Frame and Activate.
  item->values[slot] = value;
  return 1;
}
u32 ValueGetInt(ValueItem* item, u32 slot, s32* value) {
  if (slot >= 8) return 0;
  *value = item->values[slot];
  return 1;
}
u32 ValueSetInt2(ValueItem* item, u32 slot, s32 value) { return func_0025BC70(item, slot, value); }
u32 ValueGetInt2(ValueItem* item, u32 slot, s32* value) { return ValueGetInt(item, slot, value); }
u32 ValueSetFloat(ValueItem* item, u32 slot, f32 value) {
  // The value is converted to an integer before it is stored, so reading it back as a float gives
  // a whole number.
  return func_0025BC70(item, slot, FloatToInt(value));
}
u32 func_0025BCE8(ValueItem* item, u32 slot, f32* value) {
  if (slot >= 8) return 0;
  *value = static_cast<f32>(item->values[slot]);
  return 1;
}
}  // namespace menu_item_methods
QR_RETAIL_PORT(0x0025BC70, func_0025BC70);
QR_RETAIL_PORT(0x0025BCE8, func_0025BCE8);

ChoiceItem* ChoiceItem::Construct(ChoiceItem* item, u32 label_id, u32 id, u32 choices, u32 wrap,
                                  s32 value, u32 slots) {
  // Choices are numbered from 0, so 4 choices give the range 0 to 3. With none the maximum is -1,
  // below the minimum, which ValueText takes as the sign to refuse.
  ValueItem::Construct(&item->value, label_id, id, 0, static_cast<s32>(choices) - 1, wrap, value,
                       slots);
  item->value.base.table = qr::guest::kChoiceItemMethods;
  item->strings = 0;
  item->use_strings = 0;
  item->text_ids = 0;
  item->count = 0;
  if (choices != 0) {
    s32* ids = static_cast<s32*>(QR_ALLOCATE2(choices * 4, "ChoiceItem::Construct"));
    // Without the array the item has no choices: its value text is refused.
    if (ids == nullptr) {
      item->value.maximum = -1;
      return item;
    }
    // Marks each text as not set until SetChoiceText fills it in.
    for (u32 i = 0; i < choices; ++i) ids[i] = -1;
    item->text_ids = GuestAddress(ids);
    // Set together with the array, so a count above 0 means that text_ids is valid.
    item->count = choices;
  }
  return item;
}
QR_RETAIL_PORT(0x0025C6B0, ChoiceItem::Construct);

void ChoiceItem::Destroy(ChoiceItem* item, u32 flags) {
  item->value.base.table = qr::guest::kChoiceItemMethods;
  // The item owns both arrays. For `strings` the array of addresses is freed, but not the texts it
  // points to.
  FreeWord(&item->text_ids);
  FreeWord(&item->strings);
  MenuItem::Destroy(&item->value.base, flags);
}
QR_RETAIL_PORT(0x0025C7B8, ChoiceItem::Destroy);

void ChoiceItem::SetChoiceText(ChoiceItem* item, u32 choice, s32 text_id) {
  // Also covers an item whose array could not be allocated, so callers such as
  // ToggleItem::Construct need no check of their own.
  if (item->text_ids == 0 || choice >= item->count) return;
  GuestPointer<s32>(item->text_ids)[choice] = text_id;
}
QR_RETAIL_PORT(0x0025C838, ChoiceItem::SetChoiceText);

u32 ChoiceItem::ValueText(ChoiceItem* item, u32 slot, char* buffer) {
  if (item->value.maximum < item->value.minimum) return 0;
  const s32 v = slot < 8 ? item->value.values[slot] : -1;
  // Tests against count and not maximum, since SetRange can move the maximum without resizing the
  // array. With 3 choices, a value of 3 is out of range and gives an empty text, still with result
  // 1.
  const bool in_range = v >= 0 && static_cast<u32>(v) < item->count;
  const char* text = nullptr;
  if (in_range && item->use_strings != 0 && item->strings != 0) {
    text = GuestPointer<const char>(GuestPointer<const u32>(item->strings)[v]);
  } else if (in_range && item->use_strings == 0) {
    // Safe to index because in_range implies a count above 0, and with it an allocated array.
    text = GameTextLine(GuestPointer<const s32>(item->text_ids)[v]);
  }
  CopyValueText(buffer, text);
  return 1;
}
QR_RETAIL_PORT(0x0025C850, ChoiceItem::ValueText);

ToggleItem* ToggleItem::Construct(ToggleItem* item, u32 label_id, u32 id, s32 off_text, s32 on_text,
                                  u32 wrap, s32 value, u32 slots) {
  // Two choices: 0 shows off_text and 1 shows on_text.
  ChoiceItem::Construct(&item->choice, label_id, id, 2, wrap, value, slots);
  ChoiceItem::SetChoiceText(&item->choice, 0, off_text);
  ChoiceItem::SetChoiceText(&item->choice, 1, on_text);
  // Lets a press of Activate flip the toggle as well as left and right. Turning it off that way
  // needs wrap, because activation only steps up.
  item->choice.value.activation = 1;
  // Comes after ChoiceItem::Construct, which would otherwise leave its own table in place.
  item->choice.value.base.table = qr::guest::kToggleItemMethods;
  return item;
}
QR_RETAIL_PORT(0x0025CA68, ToggleItem::Construct);

void ToggleItem::Destroy(ToggleItem* item, u32 flags) { ChoiceItem::Destroy(&item->choice, flags); }
QR_RETAIL_PORT(0x0025CB88, ToggleItem::Destroy);

namespace {
// Holds no value operations, so ItemSetInt and the flag methods are meant for the derived kinds,
// whose tables list them.
const ClassTableSlot kMenuItemSlots[] = {
    QR_ITEM_SLOT(item_slot::kActivate, MenuItem::Activate),
    QR_ITEM_SLOT(item_slot::kDestroy, MenuItem::Destroy),
    QR_ITEM_SLOT(item_slot::kEntered, MenuItem::Entered),
    QR_ITEM_SLOT(item_slot::kLeft, MenuItem::Left),
    QR_ITEM_SLOT(item_slot::kFrame, MenuItem::Frame),
};
const ClassTableSlot kLinkItemSlots[] = {
    QR_ITEM_SLOT(item_slot::kActivate, MenuItem::Activate),
    QR_ITEM_SLOT(item_slot::kDestroy, LinkItem::Destroy),
    QR_ITEM_SLOT(item_slot::kEntered, MenuItem::Entered),
    QR_ITEM_SLOT(item_slot::kLeft, MenuItem::Left),
    QR_ITEM_SLOT(item_slot::kFrame, MenuItem::Frame),
    QR_LINK_VALUE_SLOTS,
};
const ClassTableSlot kBackItemSlots[] = {
    QR_ITEM_SLOT(item_slot::kActivate, BackItem::Activate),
    QR_ITEM_SLOT(item_slot::kDestroy, BackItem::Destroy),
    QR_ITEM_SLOT(item_slot::kEntered, MenuItem::Entered),
    QR_ITEM_SLOT(item_slot::kLeft, MenuItem::Left),
    QR_ITEM_SLOT(item_slot::kFrame, MenuItem::Frame),
    QR_LINK_VALUE_SLOTS,
};
const ClassTableSlot kValueItemSlots[] = {QR_VALUE_SLOTS(ValueItem::Destroy, ValueItem::ValueText)};
const ClassTableSlot kChoiceItemSlots[] = {
    QR_VALUE_SLOTS(ChoiceItem::Destroy, ChoiceItem::ValueText)};
// A toggle keeps the choice's value text and differs from it in the Destroy entry alone.
const ClassTableSlot kToggleItemSlots[] = {
    QR_VALUE_SLOTS(ToggleItem::Destroy, ChoiceItem::ValueText)};
}  // namespace
QR_CLASS_TABLE(MenuItem, qr::guest::kMenuItemMethods, kMenuItemSlots);
QR_CLASS_TABLE(LinkItem, qr::guest::kLinkItemMethods, kLinkItemSlots);
QR_CLASS_TABLE(BackItem, qr::guest::kBackItemMethods, kBackItemSlots);
QR_CLASS_TABLE(ValueItem, qr::guest::kValueItemMethods, kValueItemSlots);
QR_CLASS_TABLE(ChoiceItem, qr::guest::kChoiceItemMethods, kChoiceItemSlots);
QR_CLASS_TABLE(ToggleItem, qr::guest::kToggleItemMethods, kToggleItemSlots);
