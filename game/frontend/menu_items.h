// The rows of a menu page: MenuItem and its kinds LinkItem (leads to a page), BackItem (asks its
// page to go back, then leads to a page), ValueItem (a number Left and Right step in a range),
// ChoiceItem (a value naming one of n texts) and ToggleItem (two choices, flipped by activation).
// An item keeps its masks and values per slot (1 to 8 slots; every page of the game has one).
// Value texts come from language packs and the format text from the executable's data: both are
// bounded to the 64-byte buffer. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct MenuInput;
struct MenuPage;
struct MenuSounds;

// Id word fields.
inline constexpr u32 kItemIdMask = 0xFFFu;
inline constexpr u32 kItemLabelShift = 12;
inline constexpr u32 kItemSlotsShift = 24;
inline constexpr u32 kItemStepPerPress = 1u << 28;  // value steps read the pressed byte
inline constexpr u32 kItemKeptBits = 0xE0000000u;

inline constexpr u32 kValueTextBytes = 64;  // the buffer a value text is written into

struct MenuItem {
  u32 label;       // label text address, 0 = the label text id
  u32 id_word;     // id, label text id, slot count, step per press
  u8 enabled;      // bit s: can be activated in slot s
  u8 visible;      // bit s: drawn in slot s
  u16 unused;
  u32 page;        // linked MenuPage, 0 none
  u32 table;       // class table

  static MenuItem* Construct(MenuItem* item, u32 label_id, u32 id, u32 slots);
  static void Destroy(MenuItem* item, u32 flags);
  static MenuPage* Activate(MenuItem* item, u32 slot, MenuPage* page);
  static void Entered(MenuItem* item, u32 slot, u32 mode);
  static void Left(MenuItem* item, u32 slot, u32 mode);
  // Activate on the pressed byte: the page it leads to (sound 10), else 0 (sound 1); an item not
  // enabled in the slot is not activated (sound 0).
  static MenuPage* Frame(MenuItem* item, u32 slot, MenuPage* page, MenuInput* input,
                         MenuSounds* sounds);
  // Slot 8 with the value; its answer.
  static u32 SetFlag(MenuItem* item, u32 slot, s32 value);
  // Slot 9's value into *flag when it answered 1 with 0 or 1; else 0 and *flag unchanged.
  static u32 GetFlag(MenuItem* item, u32 slot, u8* flag);
};
static_assert(offsetof(MenuItem, enabled) == 8);
static_assert(offsetof(MenuItem, page) == 12);
static_assert(offsetof(MenuItem, table) == 16);
static_assert(sizeof(MenuItem) == 20);

inline u32 ItemId(const MenuItem* item) { return item->id_word & kItemIdMask; }
inline bool ItemEnabled(const MenuItem* item, u32 slot) {
  return slot < 8 && ((item->enabled >> slot) & 1u) != 0;
}
inline bool ItemSelectable(const MenuItem* item, u32 slot) {
  return ItemEnabled(item, slot) && ((item->visible >> slot) & 1u) != 0;
}

struct LinkItem {
  MenuItem base;
  static LinkItem* Construct(LinkItem* item, u32 label_id, u32 id, MenuPage* page, u32 slots);
  static LinkItem* ConstructNamed(LinkItem* item, const char* label, u32 id, MenuPage* page,
                                  u32 slots);
  static void Destroy(LinkItem* item, u32 flags);
  static MenuPage* LinkedPage(LinkItem* item);
  static u32 SetInt(LinkItem* item, u32 slot, s32 value);
  static u32 SetFloat(LinkItem* item, u32 slot, f32 value);
};

struct BackItem {
  MenuItem base;
  static BackItem* Construct(BackItem* item, u32 label_id, u32 id, MenuPage* page, u32 slots);
  static void Destroy(BackItem* item, u32 flags);
  // The page's Back (its answer dropped), then the linked page.
  static MenuPage* Activate(BackItem* item, u32 slot, MenuPage* page);
};

struct ValueItem {
  MenuItem base;
  s32 values[8];   // per slot
  s32 minimum;
  s32 maximum;
  u8 wrap;         // stepping past an end continues at the other
  u8 activation;   // Activate steps the value up
  u16 unused_62;

  static ValueItem* Construct(ValueItem* item, u32 label_id, u32 id, s32 minimum, s32 maximum,
                              u32 wrap, s32 value, u32 slots);
  static void Destroy(ValueItem* item, u32 flags);
  static void SetRange(ValueItem* item, s32 minimum, s32 maximum, u32 wrap, s32 value);
  static MenuPage* Activate(ValueItem* item, u32 slot, MenuPage* page);
  // Left, else Right, steps the value (on the pressed or the held byte by the id word's step bit);
  // else MenuItem::Frame.
  static MenuPage* Frame(ValueItem* item, u32 slot, MenuPage* page, MenuInput* input,
                         MenuSounds* sounds);
  static MenuPage* LinkedPage(ValueItem* item);
  // The value formatted with the executable's format text into the 64-byte buffer; 1.
  static u32 ValueText(ValueItem* item, u32 slot, char* buffer);
};
static_assert(offsetof(ValueItem, values) == 20);
static_assert(offsetof(ValueItem, minimum) == 52);
static_assert(offsetof(ValueItem, wrap) == 60);
static_assert(offsetof(ValueItem, activation) == 61);
static_assert(sizeof(ValueItem) == 64);

struct ChoiceItem {
  ValueItem value;
  u32 strings;      // array of n text addresses, 0 none
  u32 use_strings;  // non-zero: value texts from the strings, else from the text ids
  u32 text_ids;     // array of n s32 text ids (-1 unset), 0 when n is 0
  u32 count;

  static ChoiceItem* Construct(ChoiceItem* item, u32 label_id, u32 id, u32 choices, u32 wrap,
                               s32 value, u32 slots);
  static void Destroy(ChoiceItem* item, u32 flags);
  static void SetChoiceText(ChoiceItem* item, u32 choice, s32 text_id);
  // The chosen text (at most 63 bytes and a NUL); 0 and nothing written when there are no choices.
  static u32 ValueText(ChoiceItem* item, u32 slot, char* buffer);
};
static_assert(offsetof(ChoiceItem, strings) == 64);
static_assert(offsetof(ChoiceItem, text_ids) == 72);
static_assert(sizeof(ChoiceItem) == 80);

struct ToggleItem {
  ChoiceItem choice;
  static ToggleItem* Construct(ToggleItem* item, u32 label_id, u32 id, s32 off_text, s32 on_text,
                               u32 wrap, s32 value, u32 slots);
  static void Destroy(ToggleItem* item, u32 flags);
};

// Class-table offsets of an item's operations.
namespace item_slot {
// (slot, page) -> page or 0
inline constexpr ClassSlot<8, MenuPage*(u32, MenuPage*)> kActivate{};
inline constexpr ClassSlot<16, void(u32)> kDestroy{};         // (flags)
inline constexpr ClassSlot<24, void(u32, u32)> kEntered{};     // (slot, mode)
inline constexpr ClassSlot<32, void(u32, u32)> kLeft{};        // (slot, mode)
// (slot, page, input, sounds) -> page or 0
inline constexpr ClassSlot<40, MenuPage*(u32, MenuPage*, MenuInput*, MenuSounds*)> kFrame{};
inline constexpr ClassSlot<48, MenuPage*()> kLinkedPage{};     // () -> page
inline constexpr ClassSlot<56, u32(u32, char*)> kValueText{};   // (slot, buffer) -> 1 written
inline constexpr ClassSlot<64, u32(u32, s32)> kSetInt{};      // (slot, s32) -> 1 done
inline constexpr ClassSlot<72, u32(u32, s32*)> kGetInt{};      // (slot, s32*) -> 1 done
inline constexpr ClassSlot<80, u32(u32, s32)> kSetInt2{};
inline constexpr ClassSlot<88, u32(u32, s32*)> kGetInt2{};
inline constexpr ClassSlot<96, u32(u32, f32)> kSetFloat{};    // (slot, f32) -> 1 done
inline constexpr ClassSlot<104, u32(u32, f32*)> kGetFloat{};   // (slot, f32*) -> 1 done
}  // namespace item_slot

// The function (item, slot) the menu calls after Left, Right or Activate changed a value item's
// value: its function-table index, 0 none. The front end installs its handler here.
u32& ValueChangedHook();

// Item operations through the item's class table.
MenuPage* ItemActivate(MenuItem* item, u32 slot, MenuPage* page);
MenuPage* ItemFrame(MenuItem* item, u32 slot, MenuPage* page, MenuInput* input, MenuSounds* sounds);
void ItemEntered(MenuItem* item, u32 slot, u32 mode);
void ItemLeft(MenuItem* item, u32 slot, u32 mode);
u32 ItemSetInt(MenuItem* item, u32 slot, s32 value);
u32 ItemGetInt(MenuItem* item, u32 slot, s32* value);
u32 ItemValueText(MenuItem* item, u32 slot, char* buffer);
