// ButtonBindings: the game's action map over one pad. Digital actions bound to up to four buttons,
// analog actions bound to up to four axes with a dead zone, any of them depending on a modifier
// action being held or not held. Button numbers are the pad controller's button indices, axis
// numbers those of GetPadAxis (game_pads.h). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct CharacterInput;
struct GamePad;

inline constexpr u32 kBindSlots = 4;
// Entry flags: bits 0-3 n, bit 4 has a modifier, bit 5 the modifier must be held, bits 6-13 its
// digital entry.
inline constexpr u32 kBindCount = 0xFu;
inline constexpr u32 kBindModifier = 0x10u;
inline constexpr u32 kBindModifierHeld = 0x20u;
inline constexpr u32 kBindModifierShift = 6;
inline constexpr u32 kBindFields = 0x3FFFu;

struct DigitalBind {
  u8 buttons[kBindSlots];
  u32 flags;
};
static_assert(sizeof(DigitalBind) == 8);

struct AnalogBind {
  u8 axes[kBindSlots];
  u32 flags;
  f32 dead_zone;
  f32 scale;  // 1 / (1 - dead zone)
};
static_assert(sizeof(AnalogBind) == 16);

struct ButtonBindings {
  u8 digital_count;
  u8 analog_count;
  u8 unused[2];
  DigitalBind* digital;  // 0 when there are none
  AnalogBind* analog;    // 0 when there are none

  static ButtonBindings* Construct(ButtonBindings* b, u32 analog_count, u32 digital_count);
  static void Clear(ButtonBindings* b);
  static void Destroy(ButtonBindings* b, u32 flags);
  // Also named SetDigitalBind. A fifth button is ignored.
  static void AddButton(ButtonBindings* b, u32 entry, u32 button);
  // Also named SetAnalogBind. A fifth axis is ignored.
  static void AddAxis(ButtonBindings* b, u32 entry, u32 axis, f32 dead_zone);
  static u32 Has(const ButtonBindings* b, const GamePad* pad, u32 entry, bool only_new);
  static f32 Pressure(const ButtonBindings* b, const GamePad* pad, u32 entry);
  static f32 AxisValue(const ButtonBindings* b, const GamePad* pad, u32 entry);
};
static_assert(offsetof(ButtonBindings, digital) == 4);
static_assert(sizeof(ButtonBindings) == 12);

// The character's action inputs from its bound actions (digital entries 0-4): in the
// CharacterAgent at `agent`, +256, +260 and +264 the pressures of actions 0, 1 and 2 and +268 that
// of action 4 less that of action 3, each 0 while its mask bit (0x8, 0x10, 0x20, 0x40) of the
// agent's word +240 is set.
void FUN_00163270(const ButtonBindings* bindings, const GamePad* pad, u32 agent);
// The same pressures (actions 0-2, then action 4's less action 3's) written into `input`, each
// field whose mask bit is set keeping its value: the controls handlers' read of the buttons.
void ReadActionInputs(const ButtonBindings* bindings, const GamePad* pad, CharacterInput* input);

// The default digital actions every controls handler starts with, then the two steering axes.
inline constexpr u32 kControlsAnalogActions = 2;
inline constexpr u32 kControlsDigitalActions = 7;
inline constexpr f32 kControlsDeadZone = 0.3f;
// Binds the default digital actions (cross; square; circle; L1, L2; R1, R2; L2; start).
void BindDefaultButtons(ButtonBindings* b);
// Binds analog action 0 to axes 0 and 4 and action 1 to axes 1 and 5, dead zone 0.3.
void BindSteeringAxes(ButtonBindings* b);
