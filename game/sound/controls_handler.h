// The controls handlers: a ButtonBindings (game/sound/button_bindings.h) with its class table at
// +12, the base of the character's own controls (CharacterControls) and of a ride's
// (VehicleControls, 20 bytes, with its ride byte). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"
#include "game/sound/button_bindings.h"

struct GamePad;
struct InstanceContext;
struct TimeClock;

struct ControlsHandler {
  static constexpr u32 kTableWord = 12;

  ButtonBindings bindings;
  u32 table;

  // The handler's class table, the binding tables and the default digital actions
  // (BindDefaultButtons).
  static ControlsHandler* Construct(ControlsHandler* c, u32 analog_count, u32 digital_count);
};
static_assert(offsetof(ControlsHandler, table) == ControlsHandler::kTableWord);
static_assert(sizeof(ControlsHandler) == 16);
// The entries of a handler's class table (the word at ControlsHandler::kTableWord).
namespace controls_handler_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};  // (free flags)
// (clock, pad, character): the frame's reading of the pad
inline constexpr ClassSlot<24, void(const TimeClock*, const GamePad*, InstanceContext*)> kUpdate{};
}  // namespace controls_handler_slot

struct VehicleControls {
  ControlsHandler base;
  u8 ride;  // non-zero: the vertical stick drives digital action 0
  u8 unused[3];
};
static_assert(offsetof(VehicleControls, ride) == 16);
static_assert(sizeof(VehicleControls) == 20);

// The character's own controls (the CharacterControls constructor) and a ride's (the
// VehicleControls constructor): 2 analog and 7 digital actions with the steering axes.
ControlsHandler* InitBindings(ControlsHandler* c);
VehicleControls* InitVehicleButtonBindings(VehicleControls* v, u32 ride);
