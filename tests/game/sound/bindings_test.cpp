// The button bindings over a pad record the test fills: masks for Has, a report for Pressure and
// AxisValue, modifiers held or not, the dead zone's rescaling and the default controls.
#include "game/character/controls_node.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/sound/button_bindings.h"
#include "game/sound/character_input.h"
#include "game/sound/controls_handler.h"
#include "game/sound/game_pads.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// A pad with an info whose report the test writes (sticks centred, nothing pressed).
struct TestPad {
  GamePad pad{};
  GamePadInfo* info = nullptr;
  TestPad() {
    info = static_cast<GamePadInfo*>(MemoryAllocate(sizeof(GamePadInfo)));
    QT_EXPECT_TRUE(info != nullptr);
    for (u8& b : info->report) b = 0;
    for (u32 i = 4; i < 8; ++i) info->report[i] = 0x80;
    info->held = 0;
    pad.info = info;
  }
  void Press(u32 button) { pad.pressed |= 1u << button; }
  void WasPressed(u32 button) { pad.previous |= 1u << button; }
};

ButtonBindings* MakeBindings(u32 analog, u32 digital) {
  auto* b = static_cast<ButtonBindings*>(MemoryAllocate(sizeof(ButtonBindings)));
  QT_EXPECT_TRUE(b != nullptr);
  return ButtonBindings::Construct(b, analog, digital);
}

void SetModifier(DigitalBind* e, u32 modifier, bool must_be_held) {
  e->flags |= kBindModifier | (modifier << kBindModifierShift) | (must_be_held ? kBindModifierHeld : 0u);
}

}  // namespace

QT_TEST(ButtonBindings, ConstructionClearsEntriesAndCountsThem) {
  ButtonBindings* b = MakeBindings(2, 3);
  QT_EXPECT_EQ(b->digital_count, 3u);
  QT_EXPECT_EQ(b->analog_count, 2u);
  QT_ASSERT_TRUE(b->digital != nullptr && b->analog != nullptr);
  for (u32 i = 0; i < 3; ++i) QT_EXPECT_EQ(b->digital[i].flags & kBindFields, 0u);
  for (u32 i = 0; i < 2; ++i) QT_EXPECT_EQ(b->analog[i].flags & kBindFields, 0u);
  ButtonBindings* none = MakeBindings(0, 0);
  QT_EXPECT_TRUE(none->digital == nullptr && none->analog == nullptr);
  TestPad t;
  QT_EXPECT_EQ(ButtonBindings::Has(none, &t.pad, 0, false), 0u);  // no entry: off
  ButtonBindings::Destroy(b, 1);
  ButtonBindings::Destroy(none, 1);
}

// The entry arrays are 8 bytes a digital entry and 16 an analog one, and each of their entries is
// cleared on memory that held something else: its indices 0, flag bits 0 to 13 clear, the rest kept.
// A record built over old bytes with no entries points at none.
QT_TEST(ButtonBindings, ConstructionSizesAndClearsTheEntryArrays) {
  constexpr u32 kAnalog = 4, kDigital = 7;  // 64 and 56 bytes: a size class of their own each
  // An item of each size stays in use, so that their pages are not given back when the old ones go.
  void* kept[2] = {MemoryAllocate(kDigital * 8), MemoryAllocate(kAnalog * 16)};
  void* old[2] = {MemoryAllocate(kDigital * 8), MemoryAllocate(kAnalog * 16)};
  QT_ASSERT_TRUE(kept[0] != nullptr && kept[1] != nullptr && old[0] != nullptr && old[1] != nullptr);
  memset(old[0], 0xA5, kDigital * 8);
  memset(old[1], 0xA5, kAnalog * 16);
  MemoryDeallocate_(old[0]);  // the next items of their sizes: the old bytes but a free-chain word
  MemoryDeallocate_(old[1]);
  ButtonBindings* b = MakeBindings(kAnalog, kDigital);
  QT_ASSERT_TRUE(b->digital != nullptr && b->analog != nullptr);
  QT_EXPECT_TRUE(old[0] == b->digital && old[1] == b->analog);
  QT_EXPECT_EQ(qt::HeapItemBytes(b->digital), kDigital * 8);
  QT_EXPECT_EQ(qt::HeapItemBytes(b->analog), kAnalog * 16);
  for (u32 i = 0; i < kDigital; ++i) {
    const DigitalBind& e = b->digital[i];
    for (u8 x : e.buttons) QT_EXPECT_EQ(x, 0u);
    QT_EXPECT_EQ(e.flags, 0xA5A5A5A5u & ~kBindFields);
  }
  for (u32 i = 0; i < kAnalog; ++i) {
    const AnalogBind& e = b->analog[i];
    for (u8 x : e.axes) QT_EXPECT_EQ(x, 0u);
    QT_EXPECT_EQ(e.flags, 0xA5A5A5A5u & ~kBindFields);
  }
  ButtonBindings::Destroy(b, 1);
  MemoryDeallocate_(kept[0]);
  MemoryDeallocate_(kept[1]);
  ButtonBindings none;
  memset(&none, 0xA5, sizeof(none));
  ButtonBindings::Construct(&none, 0, 0);
  QT_EXPECT_TRUE(none.digital == nullptr && none.analog == nullptr);
  QT_EXPECT_EQ(none.digital_count | none.analog_count, 0u);
}

QT_TEST(ButtonBindings, ModifiersDecideWhetherAnActionIsOn) {
  // Entry 3 holds the modifier's button too, but a table counting 3 entries does not reach it.
  constexpr u32 kAction = 0, kModifier = 1, kEmpty = 2, kPastTheTable = 3;
  struct Case {
    const char* label;
    u32 modifier;         // entry used as the modifier
    bool must_be_held;
    bool action_pressed;
    bool modifier_pressed;
    u32 expected;
  };
  const Case cases[] = {
      {"no modifier buttons, must be held", kEmpty, true, true, false, 0},
      {"no modifier buttons, must not be held", kEmpty, false, true, false, 1},
      {"held as asked", kModifier, true, true, true, 1},
      {"not held, must be", kModifier, true, true, false, 0},
      {"held, must not be", kModifier, false, true, true, 0},
      {"not held, must not be", kModifier, false, true, false, 1},
      {"action off", kModifier, true, false, true, 0},
      {"past the table, must be held", kPastTheTable, true, true, true, 0},
      {"past the table, must not be held", kPastTheTable, false, true, true, 1},
  };
  for (const Case& k : cases) {
    ButtonBindings* b = MakeBindings(0, 4);
    ButtonBindings::AddButton(b, kAction, 5);
    ButtonBindings::AddButton(b, kModifier, 16);
    ButtonBindings::AddButton(b, kPastTheTable, 16);
    b->digital_count = 3;
    SetModifier(&b->digital[kAction], k.modifier, k.must_be_held);
    TestPad t;
    if (k.action_pressed) t.Press(5);
    if (k.modifier_pressed) t.Press(16);
    t.WasPressed(16);  // the modifier's previous state does not matter
    t.Press(0);        // nor a button it is not bound to (its unused slots hold 0)
    QT_EXPECT_EQ(ButtonBindings::Has(b, &t.pad, kAction, false), k.expected);
  }
}

QT_TEST(ButtonBindings, AddingAButtonDropsTheModifierAndAFifthIsIgnored) {
  ButtonBindings* b = MakeBindings(1, 2);
  SetModifier(&b->digital[0], 1, true);
  ButtonBindings::AddButton(b, 0, 5);
  QT_EXPECT_EQ(b->digital[0].flags & 0x1Fu, 1u);  // n = 1, no modifier (bits 5 to 13 stay)
  TestPad held;
  held.Press(5);
  QT_EXPECT_EQ(ButtonBindings::Has(b, &held.pad, 0, false), 1u);  // entry 1 is not asked
  const u32 more[] = {6, 7, 16, 22};
  for (u32 k : more) ButtonBindings::AddButton(b, 0, k);
  QT_EXPECT_EQ(b->digital[0].flags & kBindCount, 4u);
  QT_EXPECT_EQ(b->digital[0].buttons[3], 16u);
  QT_EXPECT_EQ(b->digital[1].buttons[0], 0u);  // the next entry is untouched
  for (u32 a = 0; a < 5; ++a) ButtonBindings::AddAxis(b, 0, a, 0.25f);
  QT_EXPECT_EQ(b->analog[0].flags & kBindCount, 4u);
  QT_EXPECT_NEAR(b->analog[0].scale, 1.0f / 0.75f, 1e-6f);
  ButtonBindings::AddButton(b, 9, 5);  // no such entry
  ButtonBindings::Clear(b);
  QT_EXPECT_EQ(b->digital[0].flags & kBindCount, 0u);
  TestPad t;
  t.Press(5);
  QT_EXPECT_EQ(ButtonBindings::Has(b, &t.pad, 0, false), 0u);
  QT_EXPECT_EQ(ButtonBindings::Pressure(b, &t.pad, 0), 0.0f);
  QT_EXPECT_EQ(ButtonBindings::AxisValue(b, &t.pad, 0), 0.0f);
}

// A bound index past the masks' 32 bits is never on, whatever bit its shift would wrap to; the top
// bit, 31, is a button like the others (as an action's button and as a modifier's).
QT_TEST(ButtonBindings, OnlyTheMasksThirtyTwoBitsAreButtons) {
  struct Case {
    u32 button;
    u32 pressed;  // the one bit set in the pressed mask
    u32 expected;
  };
  const Case cases[] = {{31, 31, 1}, {32, 0, 0}, {33, 1, 0}, {63, 31, 0}};
  for (const Case& k : cases) {
    ButtonBindings* b = MakeBindings(0, 3);
    ButtonBindings::AddButton(b, 0, k.button);
    ButtonBindings::AddButton(b, 1, 5);
    ButtonBindings::AddButton(b, 2, k.button);
    SetModifier(&b->digital[1], 2, true);  // entry 1 wants entry 2's button held
    TestPad t;
    t.Press(k.pressed);
    QT_EXPECT_EQ(ButtonBindings::Has(b, &t.pad, 0, false), k.expected);
    t.Press(5);
    QT_EXPECT_EQ(ButtonBindings::Has(b, &t.pad, 1, false), k.expected);
  }
}

// Tables that count fewer entries than their arrays hold: the entries past the counts are neither
// read (off, no pressure, no axis) nor written (adding, clearing).
QT_TEST(ButtonBindings, EntriesPastTheCountsAreNotReached) {
  ButtonBindings* b = MakeBindings(2, 2);
  for (u32 i = 0; i < 2; ++i) {
    ButtonBindings::AddButton(b, i, 5);
    ButtonBindings::AddAxis(b, i, 0, 0.25f);
  }
  b->digital_count = 1;
  b->analog_count = 1;
  TestPad t;
  t.Press(5);
  t.Press(0);
  t.info->report[14] = 255;  // cross fully pressed
  t.info->report[6] = 255;   // left stick right
  QT_EXPECT_EQ(ButtonBindings::Has(b, &t.pad, 0, false), 1u);
  QT_EXPECT_EQ(ButtonBindings::Has(b, &t.pad, 1, false), 0u);
  QT_EXPECT_EQ(ButtonBindings::Pressure(b, &t.pad, 1), 0.0f);
  QT_EXPECT_EQ(ButtonBindings::AxisValue(b, &t.pad, 1), 0.0f);
  ButtonBindings::AddButton(b, 1, 7);
  ButtonBindings::AddAxis(b, 1, 4, 0.5f);
  QT_EXPECT_EQ(b->digital[1].flags & kBindCount, 1u);
  QT_EXPECT_EQ(b->digital[1].buttons[1], 0u);
  QT_EXPECT_EQ(b->analog[1].flags & kBindCount, 1u);
  QT_EXPECT_EQ(b->analog[1].dead_zone, 0.25f);
  ButtonBindings::Clear(b);
  QT_EXPECT_EQ(b->digital[1].flags & kBindCount, 1u);
  QT_EXPECT_EQ(b->analog[1].flags & kBindCount, 1u);
}

// Clearing sets every entry's count to 0 and keeps its other flag bits (the modifier's).
QT_TEST(ButtonBindings, ClearingKeepsTheModifiers) {
  ButtonBindings* b = MakeBindings(2, 2);
  for (u32 i = 0; i < 2; ++i) {
    ButtonBindings::AddButton(b, i, 5);
    ButtonBindings::AddAxis(b, i, 0, 0.25f);
    SetModifier(&b->digital[i], 1, true);
    b->analog[i].flags |= kBindModifier | (1u << kBindModifierShift);
  }
  const u32 modifier = kBindModifier | kBindModifierHeld | (1u << kBindModifierShift);
  ButtonBindings::Clear(b);
  for (u32 i = 0; i < 2; ++i) {
    QT_EXPECT_EQ(b->digital[i].flags & kBindFields, modifier);
    QT_EXPECT_EQ(b->analog[i].flags & kBindFields, kBindModifier | (1u << kBindModifierShift));
  }
}

// Destroy frees both arrays, and the record only with bit 0 of its flags.
QT_TEST(ButtonBindings, DestroyFreesTheArraysAndTheRecordOnBitZero) {
  struct Case {
    u32 analog, digital, flags;
    u32 left;  // items still in use afterwards: the record when kept
  };
  const Case cases[] = {{2, 7, 1, 0}, {2, 7, 0, 1}, {2, 7, 2, 1}, {0, 7, 1, 0}, {2, 0, 3, 0}, {0, 0, 1, 0}};
  for (const Case& k : cases) {
    const u32 before = qt::HeapItemsInUse();
    ButtonBindings* b = MakeBindings(k.analog, k.digital);
    ButtonBindings::Destroy(b, k.flags);
    QT_EXPECT_EQ(qt::HeapItemsInUse() - before, k.left);
    if (k.left != 0) MemoryDeallocate_(b);
  }
}

QT_TEST(ButtonBindings, OnlyNewWantsAButtonPressedThisFrame) {
  ButtonBindings* b = MakeBindings(0, 1);
  ButtonBindings::AddButton(b, 0, 5);
  ButtonBindings::AddButton(b, 0, 7);
  TestPad t;
  t.Press(5);
  t.WasPressed(5);
  QT_EXPECT_EQ(ButtonBindings::Has(b, &t.pad, 0, false), 1u);
  QT_EXPECT_EQ(ButtonBindings::Has(b, &t.pad, 0, true), 0u);  // held since the previous frame
  t.Press(7);
  QT_EXPECT_EQ(ButtonBindings::Has(b, &t.pad, 0, true), 1u);  // the second button is new
}

QT_TEST(ButtonBindings, PressureIsTheFirstPressedButtons) {
  ButtonBindings* b = MakeBindings(0, 2);
  ButtonBindings::AddButton(b, 0, 16);  // L1, byte 16
  ButtonBindings::AddButton(b, 0, 17);  // L2, byte 18
  TestPad t;
  t.info->report[10] = 200;  // up, bound to no entry: its pressure is not the entry's
  QT_EXPECT_EQ(ButtonBindings::Pressure(b, &t.pad, 0), 0.0f);
  t.info->report[18] = 102;
  QT_EXPECT_NEAR(ButtonBindings::Pressure(b, &t.pad, 0), 102.0f / 255.0f, 1e-6f);
  t.info->report[16] = 51;
  QT_EXPECT_NEAR(ButtonBindings::Pressure(b, &t.pad, 0), 51.0f / 255.0f, 1e-6f);
  ButtonBindings::AddButton(b, 1, 5);
  SetModifier(&b->digital[0], 1, true);  // cross must be held
  QT_EXPECT_EQ(ButtonBindings::Pressure(b, &t.pad, 0), 0.0f);
  t.Press(5);
  QT_EXPECT_NEAR(ButtonBindings::Pressure(b, &t.pad, 0), 51.0f / 255.0f, 1e-6f);
}

QT_TEST(ButtonBindings, AxisValuesPastTheDeadZone) {
  ButtonBindings* b = MakeBindings(1, 0);
  ButtonBindings::AddAxis(b, 0, 0, 0.3f);
  ButtonBindings::AddAxis(b, 0, 4, 0.3f);
  // The pad's axis 0 is (byte 6 - 127.5) / 127.5: the nearest bytes below each value.
  struct Case {
    f32 axis;
    f32 expected;
  };
  const Case cases[] = {{0.3f, 0.0f}, {0.65f, 0.5f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {0.1f, 0.0f}};
  TestPad t;
  for (const Case& k : cases) {
    t.info->report[6] = u8(k.axis * 127.5f + 127.5f);
    QT_EXPECT_NEAR(ButtonBindings::AxisValue(b, &t.pad, 0), k.expected, 0.01f);
  }
  // The left stick at -1.0 and the direction pad at +1.0: the first axis wins.
  t.info->report[6] = 0;
  t.info->report[8] = 255;
  QT_EXPECT_NEAR(ButtonBindings::AxisValue(b, &t.pad, 0), -1.0f, 1e-6f);
  t.info->report[6] = 128;  // stick inside the dead zone: the pad's value
  QT_EXPECT_NEAR(ButtonBindings::AxisValue(b, &t.pad, 0), 1.0f, 1e-6f);
  // With a modifier the value counts only while the modifier's being held is as the entry asks.
  ButtonBindings* with = MakeBindings(1, 1);
  ButtonBindings::AddAxis(with, 0, 4, 0.3f);
  ButtonBindings::AddButton(with, 0, 16);
  with->analog[0].flags |= kBindModifier | kBindModifierHeld;  // entry 0 (L1) must be held
  QT_EXPECT_EQ(ButtonBindings::AxisValue(with, &t.pad, 0), 0.0f);
  t.Press(16);
  QT_EXPECT_NEAR(ButtonBindings::AxisValue(with, &t.pad, 0), 1.0f, 1e-6f);
  with->analog[0].flags &= ~kBindModifierHeld;  // now it must not be
  QT_EXPECT_EQ(ButtonBindings::AxisValue(with, &t.pad, 0), 0.0f);
}

QT_TEST(ButtonBindings, DefaultControls) {
  ButtonBindings* b = MakeBindings(kControlsAnalogActions, kControlsDigitalActions);
  BindDefaultButtons(b);
  BindSteeringAxes(b);
  struct Entry {
    u32 count;
    u8 first, second;
  };
  const Entry digital[kControlsDigitalActions] = {{1, 5, 0},   {1, 7, 0},   {1, 6, 0}, {2, 16, 17},
                                                  {2, 19, 20}, {1, 17, 0}, {1, 22, 0}};
  for (u32 i = 0; i < kControlsDigitalActions; ++i) {
    QT_EXPECT_EQ(b->digital[i].flags & kBindFields, digital[i].count);
    QT_EXPECT_EQ(b->digital[i].buttons[0], digital[i].first);
    if (digital[i].count == 2) QT_EXPECT_EQ(b->digital[i].buttons[1], digital[i].second);
  }
  QT_EXPECT_EQ(b->analog[0].axes[0], 0u);
  QT_EXPECT_EQ(b->analog[0].axes[1], 4u);
  QT_EXPECT_EQ(b->analog[1].axes[0], 1u);
  QT_EXPECT_EQ(b->analog[1].axes[1], 5u);
  QT_EXPECT_EQ(b->analog[1].dead_zone, 0.3f);
}

QT_TEST(ButtonBindings, ControlsConstructorsBuildOnTheHandler) {
  ControlsHandler character;
  QT_EXPECT_TRUE(InitBindings(&character) == &character);
  QT_EXPECT_EQ(character.table, qr::guest::kCharacterControlsMethods);
  VehicleControls ride;
  QT_EXPECT_TRUE(InitVehicleButtonBindings(&ride, 0x101) == &ride);
  QT_EXPECT_EQ(ride.base.table, qr::guest::kVehicleControlsMethods);
  QT_EXPECT_EQ(ride.ride, 1u);
  // Both on the handler's tables: 2 analog and 7 digital actions, the default buttons and the axes.
  const ButtonBindings* both[2] = {&character.bindings, &ride.base.bindings};
  for (const ButtonBindings* b : both) {
    QT_EXPECT_EQ(b->analog_count, kControlsAnalogActions);
    QT_EXPECT_EQ(b->digital_count, kControlsDigitalActions);
    QT_ASSERT_TRUE(b->digital != nullptr && b->analog != nullptr);
    QT_EXPECT_EQ(b->digital[0].buttons[0], 5u);
    QT_EXPECT_EQ(b->digital[6].buttons[0], 22u);
    QT_EXPECT_EQ(b->analog[1].axes[1], 5u);
  }
}

// The steering axes' scale 1 / (1 - 0.3) is divided under the game's rounding toward zero, as a
// dead zone handed in at run time is: the constructors' constant dead zone is not folded at build
// time (rounded to nearest, one unit in the last place above).
QT_TEST(ButtonBindings, TheSteeringScaleIsDividedUnderTheGamesRounding) {
  constexpr u32 kTowardZero = 0x3FB6DB6Du;  // 1 / 0.7f rounded toward zero; to nearest 0x3FB6DB6E
  ButtonBindings* given = MakeBindings(1, 0);
  ButtonBindings::AddAxis(given, 0, 0, kControlsDeadZone);
  QT_EXPECT_BITS(given->analog[0].scale, __builtin_bit_cast(f32, kTowardZero));
  ControlsHandler character;
  InitBindings(&character);
  VehicleControls ride;
  InitVehicleButtonBindings(&ride, 0);
  ButtonBindings* steering = MakeBindings(kControlsAnalogActions, kControlsDigitalActions);
  BindSteeringAxes(steering);
  const ButtonBindings* made[3] = {&character.bindings, &ride.base.bindings, steering};
  for (const ButtonBindings* b : made) {
    for (u32 entry = 0; entry < kControlsAnalogActions; ++entry) {
      QT_EXPECT_BITS(b->analog[entry].scale, __builtin_bit_cast(f32, kTowardZero));
    }
  }
}

// The handler itself: its own class table, the tables of the counts asked and the default buttons.
QT_TEST(ButtonBindings, TheHandlerBindsTheDefaultButtons) {
  ControlsHandler c;
  memset(&c, 0xA5, sizeof(c));
  QT_EXPECT_TRUE(ControlsHandler::Construct(&c, 0, kControlsDigitalActions) == &c);
  QT_EXPECT_EQ(c.table, qr::guest::kControlsHandlerMethods);
  QT_EXPECT_EQ(c.bindings.analog_count, 0u);
  QT_EXPECT_TRUE(c.bindings.analog == nullptr);
  QT_ASSERT_EQ(c.bindings.digital_count, kControlsDigitalActions);
  QT_EXPECT_EQ(c.bindings.digital[3].flags & kBindFields, 2u);
  QT_EXPECT_EQ(c.bindings.digital[3].buttons[1], 17u);
  QT_EXPECT_EQ(c.bindings.digital[1].buttons[0], 7u);
}

// The controls node a playable character gets: a node of no owner with the controls node's class
// table, the character's own controls at +28, and nothing else set, whatever the memory held.
QT_TEST(ButtonBindings, TheControlsNodeHoldsTheCharactersOwnControls) {
  void* memory = MemoryAllocate(kControlsNodeBytes);
  QT_ASSERT_TRUE(memory != nullptr);
  memset(memory, 0xA5, kControlsNodeBytes);
  qt::ClearCalls();
  ControlsNode* node = CreateButtonBindingsNode(memory);
  QT_ASSERT_TRUE(node == memory);
  QT_EXPECT_EQ(node->base.table, qr::guest::kControlsNodeMethods);
  QT_EXPECT_TRUE(node->base.owner == nullptr && node->base.previous == nullptr && node->base.next == nullptr);
  QT_EXPECT_EQ(node->controls.table, qr::guest::kCharacterControlsMethods);
  QT_EXPECT_EQ(node->controls.bindings.digital_count, kControlsDigitalActions);
  QT_EXPECT_EQ(node->controls.bindings.analog_count, kControlsAnalogActions);
  QT_EXPECT_EQ(node->pad | node->handler, 0u);
  QT_EXPECT_EQ(node->flags, 0u);
  MemoryDeallocate2_(memory);
}

QT_TEST(ButtonBindings, CharacterActionInputsFollowTheirMaskBits) {
  ButtonBindings* b = MakeBindings(0, 5);
  for (u32 k = 0; k < 5; ++k) ButtonBindings::AddButton(b, k, k);  // buttons 0-4: report bytes 10, 11, 9, 8, 12
  TestPad t;
  t.info->report[10] = 255;  // action 0: 1.0
  t.info->report[11] = 51;   // action 1: 0.2
  t.info->report[9] = 102;   // action 2: 0.4
  t.info->report[8] = 153;   // action 3: 0.6
  t.info->report[12] = 255;  // action 4: 1.0
  const struct {
    u32 mask;
    f32 expected[4];  // actions 0, 1, 2 and the side input
  } cases[] = {
      {0x00, {1.0f, 0.2f, 0.4f, 0.4f}},
      {0x10, {1.0f, 0.0f, 0.4f, 0.4f}},
      {0x48, {0.0f, 0.2f, 0.4f, 0.0f}},
      {0x87, {1.0f, 0.2f, 0.4f, 0.4f}},  // the other bits do not count
      {0x78, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    u8* agent = static_cast<u8*>(MemoryAllocate(288));
    QT_ASSERT_TRUE(agent != nullptr);
    memset(agent, 0x7F, 288);
    CharacterInput* in = CharacterInputOf(GuestAddress(agent));
    in->mask = c.mask;
    FUN_00163270(b, &t.pad, GuestAddress(agent));
    const f32 got[4] = {in->action[0], in->action[1], in->action[2], in->side};
    for (u32 i = 0; i < 4; ++i) QT_EXPECT_NEAR(got[i], c.expected[i], 1e-6f);
    QT_EXPECT_EQ(agent[kCharacterInputOffset + offsetof(CharacterInput, turn)], 0x7Fu);  // not the stick's
    QT_EXPECT_EQ(agent[kCharacterInputOffset + sizeof(CharacterInput)], 0x7Fu);  // nothing past the input
  }
}
