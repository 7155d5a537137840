// Menu items: activation and its sounds, value steps with wrap and refusals, the value hook, the
// value accessors through the class tables, choice and value texts, and the menu input's bytes.
#include "game/core/virtual_call.h"
#include "game/frontend/menu_input.h"
#include "game/frontend/menu_items.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/sound/button_bindings.h"
#include "game/sound/game_pads.h"
#include "tests/game/frontend/menu_kit.h"

using namespace menu_test;
using menu_action::kActivate;
using menu_action::kLeft;
using menu_action::kRight;

namespace {
// Shared by the tests that install the hook. InstallHook resets this count but not g_hook_item, so
// g_hook_item holds whatever the last hook call wrote.
u32 g_hook_calls = 0;
u32 g_hook_item = 0;
// Adding the slot to the item's address lets one word check both arguments: it equals the bare
// address only when the slot is 0.
void CountingHook(ValueItem* item, u32 slot) {
  g_hook_calls += 1;
  g_hook_item = GuestAddress(item) + slot;
}
// The hook is a global, so a test that installs it writes 0 back at its end. Otherwise value
// changes in later tests would still be counted here.
void InstallHook() {
  g_hook_calls = 0;
  ValueChangedHook() = GuestAddress(reinterpret_cast<const void*>(&CountingHook));
}

// The trailing 1 asks for a single value slot, so the tests look only at values[0]. `value` is the
// starting value and is expected to lie within the given minimum and maximum.
ValueItem* NewValue(s32 minimum, s32 maximum, u32 wrap, s32 value) {
  return ValueItem::Construct(qt::NewRecord<ValueItem>(), 0, 1, minimum, maximum, wrap, value, 1);
}
ToggleItem* NewToggle(u32 wrap, s32 value) {
  return ToggleItem::Construct(qt::NewRecord<ToggleItem>(), 0, 1, 7, 8, wrap, value, 1);
}
// Runs one frame of the item for slot 0 on a fresh page with no parent and no neighbours, so a
// page in the answer can only come from the item. Note the order: `held` comes last because few
// callers need it.
MenuPage* Frame(MenuItem* item, u8 pressed, MenuSounds* sounds, u8 held = 0) {
  return ItemFrame(item, 0, NewPage(), InputOf(pressed, held), sounds);
}

// A text table of four entries at a heap address, its entry 1 long.
void UseTextTable() {
  // Four 32-bit guest addresses take 16 bytes.
  u32* table = static_cast<u32*>(MemoryAllocate(16));
  char* long_text = static_cast<char*>(MemoryAllocate(101));
  memset(long_text, 'a', 100);
  long_text[100] = '\0';
  const char* texts[] = {"Off", nullptr, "On", "Four"};
  for (u32 i = 0; i < 4; ++i) table[i] = GuestAddress(texts[i]);
  // Replaces the null placeholder in the list above. The text is 100 characters long, more than a
  // value text buffer holds, so a copy has to be cut.
  table[1] = GuestAddress(long_text);
  qr::guest::CurrentTextTable() = GuestAddress(table);
  qr::guest::TextLineCount() = 4;
}
}  // namespace

QT_TEST(MenuItems, ConstructorsWriteMasksIdWordAndClass) {
  MenuItem* item = qt::NewRecord<MenuItem>();
  // Presets the top three bits to show that the constructor keeps them while it writes the fields
  // below.
  item->id_word = 0xE0000000u;
  MenuItem::Construct(item, 0x123, 0x456, 3);
  // With these arguments the word is 0xF3123456: id 0x456 in the low 12 bits, 0x123 from bit 12,
  // the count 3 from bit 24, bit 28 set, and the preset 0xE0000000 kept.
  QT_EXPECT_EQ(item->id_word, 0xE0000000u | 0x456u | (0x123u << 12) | (3u << 24) | (1u << 28));
  // The masks get one bit for each of the count's slots: (1 << 3) - 1 is 0x07, and a count of 8
  // below fills the byte with 0xFF.
  QT_EXPECT_EQ(item->enabled, 0x07);
  QT_EXPECT_EQ(item->visible, 0x07);
  QT_EXPECT_EQ(MenuItem::Construct(item, 0, 1, 8)->enabled, 0xFF);
  // With no choices the maximum, count - 1, is -1. The range 0 to -1 is then empty and no array of
  // text ids is made.
  ChoiceItem* none = ChoiceItem::Construct(qt::NewRecord<ChoiceItem>(), 0, 1, 0, 0, 0, 1);
  QT_EXPECT_EQ(none->value.maximum, -1);
  QT_EXPECT_EQ(none->text_ids, 0u);
  ToggleItem* toggle = NewToggle(0, 1);
  QT_EXPECT_EQ(toggle->choice.value.base.table, qr::guest::kToggleItemMethods);
  QT_EXPECT_EQ(toggle->choice.value.activation, 1);
  QT_EXPECT_EQ(GuestPointer<s32>(toggle->choice.text_ids)[1], 8);
  // Destroying a toggle through its choice part leaves the base item's class table in place and
  // clears the text array's address. The record is read afterwards, so flag 0 must not give its
  // memory back.
  ChoiceItem::Destroy(&toggle->choice, 0);
  QT_EXPECT_EQ(toggle->choice.value.base.table, qr::guest::kMenuItemMethods);
  QT_EXPECT_EQ(toggle->choice.text_ids, 0u);
}

QT_TEST(MenuItems, RowsActivateWithTheirSounds) {
  MenuSounds* sounds = RecordingSounds();
  MenuPage* target = NewPage();
  LinkItem* to_none = AddLink(NewPage(), 1);
  LinkItem* to_page = AddLink(NewPage(), 2, target);
  LinkItem* disabled = AddLink(NewPage(), 3, target);
  // An empty mask disables the row for slot 0 too. Activating it then plays slot 0 and leads
  // nowhere, although it has a target.
  disabled->base.enabled = 0;
  QT_EXPECT_TRUE(Frame(&to_none->base, Action(kActivate), sounds) == nullptr);
  QT_EXPECT_TRUE(Frame(&to_page->base, Action(kActivate), sounds) == target);
  QT_EXPECT_TRUE(Frame(&disabled->base, Action(kActivate), sounds) == nullptr);
  QT_EXPECT_TRUE(Frame(&to_page->base, 0, sounds, Action(kActivate)) == nullptr);  // held only
  // One sound for each of the three presses, in order; the held-only frame adds none. Each nibble
  // is slot + 1, so the expected word is 0x1B2 and slot 0 still shows as a 1.
  QT_EXPECT_EQ(Played(), Sounds(1, 10, 0));
  QT_EXPECT_TRUE(Frame(&to_page->base, Action(kActivate), nullptr) == target);  // no sounds given
  QT_EXPECT_EQ(Played(), Sounds(1, 10, 0));
}

QT_TEST(MenuItems, BackRowsAskTheirPageFirst) {
  MenuPage* page = NewPage();
  // This also sets the page's Back answer to 0, so the target returned below must come from the
  // row itself and not from the page.
  UseRecordingBack(page);
  MenuPage* target = NewPage();
  BackItem* row = BackItem::Construct(qt::NewRecord<BackItem>(), 0, 1, target, 1);
  QT_EXPECT_TRUE(ItemActivate(&row->base, 0, page) == target);
  QT_EXPECT_EQ(BackCalls(), 1u);
}

// A step that changes the value calls the hook once and plays the moving sound. A refused step
// plays another sound and leaves the hook alone, so the hook count tells the two apart even where
// the value alone would not.
QT_TEST(MenuItems, ValuesStepLeftAndRightInsideTheirRange) {
  struct Case {
    const char* label;
    s32 value;
    u32 wrap;
    u8 pressed;
    s32 after;
    u64 sounds;
    u32 hook_calls;
  };
  // The range is 1 to 5 in each case, so 5 and 1 are the ends where wrap matters: right at 5 gives
  // 1 with wrap and stays at 5 without.
  const Case cases[] = {
      {"right increases", 2, 0, Action(kRight), 3, Sounds(7), 1},
      {"left decreases", 2, 0, Action(kLeft), 1, Sounds(9), 1},
      {"right at the maximum without wrap", 5, 0, Action(kRight), 5, Sounds(6), 0},
      {"left at the minimum without wrap", 1, 0, Action(kLeft), 1, Sounds(8), 0},
      {"right at the maximum wraps", 5, 1, Action(kRight), 1, Sounds(7), 1},
      {"left at the minimum wraps", 1, 1, Action(kLeft), 5, Sounds(9), 1},
      {"left wins over right", 3, 0, Action(kLeft) | Action(kRight), 2, Sounds(9), 1},
      {"activate does not step without activation steps", 3, 0, Action(kActivate), 3, Sounds(1), 0},
  };
  for (const Case& c : cases) {
    // Played() reads every play since the calls were last cleared. Setting the sounds up again
    // clears them, so one case does not see the sounds of the case before.
    MenuSounds* sounds = RecordingSounds();
    InstallHook();
    ValueItem* item = NewValue(1, 5, c.wrap, c.value);
    QT_EXPECT_TRUE(Frame(&item->base, c.pressed, sounds) == nullptr);
    QT_EXPECT_EQ(item->values[0], c.after);
    QT_EXPECT_EQ(Played(), c.sounds);
    QT_EXPECT_EQ(g_hook_calls, c.hook_calls);
    // The expectations above do not say which table row failed; this adds the label.
    if (item->values[0] != c.after || Played() != c.sounds) QT_FAIL(c.label);
  }
  InstallHook();
  ValueItem* item = NewValue(1, 5, 0, 2);
  // With no sounds passed, the step from 2 to 3 must still reach the hook.
  Frame(&item->base, Action(kRight), nullptr);
  QT_EXPECT_EQ(g_hook_item, GuestAddress(item));  // the hook gets the item and slot 0
  ValueChangedHook() = 0;
}

QT_TEST(MenuItems, StepsReadThePressedOrTheHeldByte) {
  ValueItem* item = NewValue(0, 9, 0, 4);
  Frame(&item->base, 0, nullptr, Action(kRight));
  QT_EXPECT_EQ(item->values[0], 4);  // step per press: held does not step
  // With the bit cleared the item reads the held byte in place of the pressed one: the held Right
  // takes 4 to 5, and the press without hold that follows leaves it at 5.
  item->base.id_word &= ~kItemStepPerPress;
  Frame(&item->base, 0, nullptr, Action(kRight));
  QT_EXPECT_EQ(item->values[0], 5);
  Frame(&item->base, Action(kRight), nullptr, 0);
  QT_EXPECT_EQ(item->values[0], 5);
}

// Every case starts at 1, the toggle's maximum, so a flip is a step past the end and needs wrap.
// Activation plays slot 1 whether or not the value changes.
QT_TEST(MenuItems, TogglesFlipOnActivationOnlyWithWrap) {
  struct Case {
    const char* label;
    u32 wrap;
    u8 pressed;
    s32 after;
    u64 sounds;
  };
  const Case cases[] = {
      {"right at on without wrap", 0, Action(kRight), 1, Sounds(6)},
      {"activate at on without wrap", 0, Action(kActivate), 1, Sounds(1)},
      {"right at on with wrap", 1, Action(kRight), 0, Sounds(7)},
      {"activate at on with wrap", 1, Action(kActivate), 0, Sounds(1)},
  };
  for (const Case& c : cases) {
    MenuSounds* sounds = RecordingSounds();
    InstallHook();
    ToggleItem* toggle = NewToggle(c.wrap, 1);
    Frame(&toggle->choice.value.base, c.pressed, sounds);
    QT_EXPECT_EQ(toggle->choice.value.values[0], c.after);
    QT_EXPECT_EQ(Played(), c.sounds);
    // A result of 1 means the toggle did not move, so no hook call is expected.
    QT_EXPECT_EQ(g_hook_calls, c.after == 1 ? 0u : 1u);
    if (toggle->choice.value.values[0] != c.after || Played() != c.sounds) QT_FAIL(c.label);
  }
  ValueChangedHook() = 0;
}

QT_TEST(MenuItems, AccessorsThroughTheClassTables) {
  ValueItem* value = NewValue(-10, 10, 0, 0);
  MenuItem* v = &value->base;
  // Looks the setter up in the item's class table, so the same call reaches the value item's
  // version or the base version that refuses. The 0u is the value slot.
  auto set_float = [](MenuItem* item, f32 f) {
    return CallClassTableAt(item, offsetof(MenuItem, table), item_slot::kSetFloat, 0u, f);
  };
  QT_EXPECT_EQ(set_float(v, 3.9f), 1u);
  QT_EXPECT_EQ(value->values[0], 3);
  // Together with 3.9 giving 3, this shows that the fraction is cut towards zero; rounding down
  // would give -4.
  QT_EXPECT_EQ(set_float(v, -3.9f), 1u);
  QT_EXPECT_EQ(value->values[0], -3);
  // This bit pattern is a quiet NaN. A plain C++ cast of it to an integer is undefined, so the
  // setter needs a fixed result, INT32_MIN. It is stored as it is, not limited to the item's range
  // of -10 to 10.
  QT_EXPECT_EQ(set_float(v, __builtin_bit_cast(f32, 0x7FC00000u)), 1u);
  QT_EXPECT_EQ(value->values[0], INT32_MIN);
  f32 back = 0.0f;
  value->values[0] = -7;
  QT_EXPECT_EQ((CallClassTableAt(v, offsetof(MenuItem, table), item_slot::kGetFloat, 0u, &back)), 1u);
  QT_EXPECT_BITS(back, 0xC0E00000u);  // -7.0
  u8 flag = 9;
  value->values[0] = 2;
  // The value 2 is neither off nor on: the getter answers 0 and leaves the caller's byte at 9.
  QT_EXPECT_EQ(MenuItem::GetFlag(v, 0, &flag), 0u);
  QT_EXPECT_EQ(flag, 9);
  QT_EXPECT_EQ(MenuItem::SetFlag(v, 0, 1), 1u);
  QT_EXPECT_EQ(MenuItem::GetFlag(v, 0, &flag), 1u);
  QT_EXPECT_EQ(flag, 1);
  // A link row holds no value, so each accessor answers 0. The integer and float getters still
  // write their output, -1 and 1e30, so a caller must look at the answer before using it.
  LinkItem* link = AddLink(NewPage(), 1);
  s32 word = 0;
  QT_EXPECT_EQ(ItemGetInt(&link->base, 0, &word), 0u);
  QT_EXPECT_EQ(word, -1);
  QT_EXPECT_EQ(MenuItem::GetFlag(&link->base, 0, &flag), 0u);
  QT_EXPECT_EQ(MenuItem::SetFlag(&link->base, 0, 0), 0u);
  QT_EXPECT_EQ(set_float(&link->base, 1.0f), 0u);
  QT_EXPECT_EQ((CallClassTableAt(&link->base, offsetof(MenuItem, table), item_slot::kGetFloat, 0u, &back)), 0u);
  QT_EXPECT_BITS(back, 0x7149F2CAu);  // 1e30
}

QT_TEST(MenuItems, ChoiceTextsAreBoundedAndRefusedWithoutChoices) {
  UseTextTable();
  ChoiceItem* choice = ChoiceItem::Construct(qt::NewRecord<ChoiceItem>(), 0, 1, 3, 0, 0, 1);
  // The arguments are the choice's index, then the text's index in the table: choice 0 shows "On",
  // choice 1 the 100-character text. Choice 2 is left unset on purpose.
  ChoiceItem::SetChoiceText(choice, 0, 2);
  ChoiceItem::SetChoiceText(choice, 1, 1);
  // Larger than the 64 bytes a value text may use, so the filler past them shows whether the copy
  // ran over.
  char buffer[80];
  memset(buffer, 'x', sizeof buffer);
  QT_EXPECT_EQ(ItemValueText(&choice->value.base, 0, buffer), 1u);
  QT_EXPECT_EQ(strcmp(buffer, "On"), 0);
  choice->value.values[0] = 1;
  memset(buffer, 'x', sizeof buffer);
  QT_EXPECT_EQ(ItemValueText(&choice->value.base, 0, buffer), 1u);
  QT_EXPECT_EQ(strlen(buffer), kValueTextBytes - 1);  // 63 of the 100 and a NUL
  QT_EXPECT_EQ(buffer[64], 'x');
  choice->value.values[0] = 2;  // never set: -1
  QT_EXPECT_EQ(ItemValueText(&choice->value.base, 0, buffer), 1u);
  QT_EXPECT_EQ(buffer[0], '\0');
  const char* strings[] = {"alpha", "beta", "gamma"};
  u32 addresses[3] = {GuestAddress(strings[0]), GuestAddress(strings[1]), GuestAddress(strings[2])};
  choice->strings = GuestAddress(addresses);
  // Switches the item from text ids to its own array of string addresses. The value is still 2,
  // which now gives "gamma" in place of the empty text.
  choice->use_strings = 1;
  QT_EXPECT_EQ(ItemValueText(&choice->value.base, 0, buffer), 1u);
  QT_EXPECT_EQ(strcmp(buffer, "gamma"), 0);
  // The array is local to this test, so the item should not keep its address.
  choice->strings = 0;
  ChoiceItem* none = ChoiceItem::Construct(qt::NewRecord<ChoiceItem>(), 0, 1, 0, 0, 0, 1);
  memset(buffer, 'x', sizeof buffer);
  // An item without choices refuses and leaves the buffer untouched. The link row below refuses as
  // well but writes an empty string, so the two are checked apart.
  QT_EXPECT_EQ(ItemValueText(&none->value.base, 0, buffer), 0u);
  QT_EXPECT_EQ(buffer[0], 'x');
  LinkItem* link = AddLink(NewPage(), 1);
  QT_EXPECT_EQ(ItemValueText(&link->base, 0, buffer), 0u);
  QT_EXPECT_EQ(buffer[0], '\0');
}

QT_TEST(MenuItems, ValueTextsUseTheFormatTextOnlyWhenItHoldsOneConversion) {
  struct Case {
    const char* label;
    // The format is four bytes in guest memory with no room for a terminator when all four are
    // used. "%03d" therefore counts as unterminated and 7 prints as plain "7", not "007".
    u8 format[4];
    s32 value;
    const char* text;
  };
  // A format that fails the check falls back to plain decimal. This matters for "%s", which would
  // take the number for an address, and for two conversions, which would read an argument that was
  // never passed.
  const Case cases[] = {
      {"%d", {'%', 'd', 0, 0}, -12, "-12"},
      {"a width", {'%', '3', 'd', 0}, 7, "  7"},
      {"no NUL inside", {'%', '0', '3', 'd'}, 7, "7"},
      {"text around it", {'x', '%', 'u', 0}, 42, "x42"},
      {"hex", {'%', 'X', 0, 0}, 255, "FF"},
      {"not a number", {'%', 's', 0, 0}, 5, "5"},
      {"no conversion", {'a', 'b', 0, 0}, 5, "5"},
      {"two conversions", {'%', 'd', '%', 'd'}, 5, "5"},
      {"a percent sign", {'%', '%', 'd', 0}, 5, "5"},
  };
  for (const Case& c : cases) {
    memcpy(GuestPointer<u8>(qr::guest::kMenuValueFormat), c.format, 4);
    ValueItem* item = NewValue(-100, 300, 0, c.value);
    char buffer[kValueTextBytes];
    QT_EXPECT_EQ(ItemValueText(&item->base, 0, buffer), 1u);
    QT_EXPECT_EQ(strcmp(buffer, c.text), 0);
    if (strcmp(buffer, c.text) != 0) QT_FAIL(c.label);
  }
}

QT_TEST(MenuInput, PollReadsPressedAndHeldAndMasksExit) {
  ButtonBindings* b = ButtonBindings::Construct(qt::NewRecord<ButtonBindings>(), 0, menu_action::kCount);
  // Binds button k to action k, so the pad's bits and the menu input's bits line up and the masks
  // below can be compared directly.
  for (u32 k = 0; k < menu_action::kCount; ++k) ButtonBindings::AddButton(b, k, k);
  MenuInput* input = MenuInput::Construct(qt::NewRecord<MenuInput>(), b);
  QT_EXPECT_EQ(input->table, qr::guest::kMenuInputMethods);
  GamePad* pad = qt::NewRecord<GamePad>();
  pad->pressed = 0x7F;   // every action down
  pad->previous = 0x09;  // Activate and Up already down
  // Bit 7 belongs to no action. It is set beforehand to show that Poll replaces only the seven
  // action bits.
  input->pressed = 0x80;
  input->held = 0x80;
  // The last argument 0 hides Exit. New presses are 0x7F & ~0x09 = 0x76, and without Exit's bit
  // 0x04 that is 0x72; held is 0x7F without it, 0x7B.
  MenuInput::Poll(input, pad, 0);
  QT_EXPECT_EQ(input->pressed, 0x80 | 0x72);  // Exit masked, Activate and Up not new
  QT_EXPECT_EQ(input->held, 0x80 | 0x7B);
  // The last argument picks the byte: 0 asks whether the action is held, 1 whether it was newly
  // pressed. Up was already down, so only the first is true.
  QT_EXPECT_EQ(MenuInput::Has(input, menu_action::kUp, 0), 1u);
  QT_EXPECT_EQ(MenuInput::Has(input, menu_action::kUp, 1), 0u);
  // The same pad again, through the class table and with Exit let in: bit 0x04 now appears in both
  // bytes.
  CallClassTableAt(input, offsetof(MenuInput, table), kMenuInputPoll, pad, 1u);
  QT_EXPECT_EQ(input->pressed, 0x80 | 0x76);
  QT_EXPECT_EQ(input->held, 0x80 | 0x7F);
  // Unlike Poll, Clear drops bit 7 as well.
  MenuInput::Clear(input);
  QT_EXPECT_EQ(input->pressed, 0);
  QT_EXPECT_EQ(input->held, 0);
}

QT_TEST(MenuSounds, SilentSlotsAndTheSlotsVolumeWord) {
  MenuSounds* sounds = RecordingSounds();
  QT_EXPECT_EQ(sounds->groups[4], 3);
  // A slot whose sound address is 0 stays silent: playing slot 2 reaches no audio call, so only
  // slot 4 is read back.
  sounds->sounds[2] = 0;
  MenuSounds::Play(sounds, 2);
  MenuSounds::Play(sounds, 4);
  QT_EXPECT_EQ(Played(), Sounds(4));
}
