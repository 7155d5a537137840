/*
 * Turns a pad's reading into numbered actions through two heap tables, one of buttons and one of
 * axes. Construct sizes the tables, AddButton and AddAxis append indices to an entry, and Has,
 * Pressure and AxisValue walk an entry's indices and let its modifier veto the result. Binding has
 * to follow Construct, because the counts it stores bound the later calls: an entry number past
 * them is ignored or reads as 0. On top of this, two functions copy actions 0 to 4 into a
 * character's input, and the controls handlers add a class table and default bindings.
 */
#include "game/sound/button_bindings.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/sound/character_input.h"
#include "game/sound/controls_handler.h"
#include "game/sound/game_pads.h"

namespace {

// A reading this small counts as rest, so the next index of the entry gets its turn. The smallest
// non-zero pressure byte, 1/255 or about 0.004, is well above it.
inline constexpr f32 kNonZero = 0.00005f;

// The four count bits can hold up to 15 while an entry has 4 slots, so the loops test kBindSlots
// as well.
u32 CountOf(u32 flags) { return flags & kBindCount; }

f32 Magnitude(f32 v) { return v < 0.0f ? -v : v; }

// Indices are stored as bytes and can reach 255; the range test keeps the shift below the word's
// 32 bits.
bool MaskHas(u32 mask, u32 button) { return button < 32 && ((mask >> button) & 1u) != 0; }

// Whether any button of digital entry `entry` is pressed (an entry without buttons is not).
bool EntryHeld(const ButtonBindings* b, const GamePad* pad, u32 entry) {
  // The modifier field has 8 bits and may name an entry the table lacks; such a modifier reads as
  // not held. The modifier's own modifier is not looked at, so entries naming each other cannot
  // loop.
  if (entry >= b->digital_count) return false;
  const DigitalBind& e = b->digital[entry];
  for (u32 j = 0; j < CountOf(e.flags) && j < kBindSlots; ++j) {
    if (MaskHas(pad->pressed, e.buttons[j])) return true;
  }
  return false;
}

// True when the entry has no modifier, or its modifier's being held is what the entry asks.
bool ModifierAllows(const ButtonBindings* b, const GamePad* pad, u32 flags) {
  if ((flags & kBindModifier) == 0) return true;
  // Flags 0x171 hold one index (1), a modifier (0x10) that must be held (0x20) and entry 5 (5 << 6
  // = 0x140). With 0x151 the same action works only while entry 5 is not held.
  const bool held = EntryHeld(b, pad, (flags >> kBindModifierShift) & 0xFFu);
  return held == ((flags & kBindModifierHeld) != 0);
}

// Writes `index` into the next slot; false when the entry is full.
bool AddIndex(u8* slots, u32* flags, u32 index) {
  const u32 n = CountOf(*flags);
  if (n >= kBindSlots) return false;
  slots[n] = u8(index);
  *flags = (*flags & ~0x1Fu) | (n + 1);  // the modifier flag goes with it
  return true;
}

// The first value of the entry's indices, in entry order, whose magnitude is above 0.00005; 0 when
// none.
template <typename Value>
f32 FirstNonZero(const u8* slots, u32 flags, Value value) {
  for (u32 j = 0; j < CountOf(flags) && j < kBindSlots; ++j) {
    // Binding order decides, not strength: with L1 bound before L2, pressures of 0.2 and 0.9 give
    // 0.2.
    const f32 v = value(slots[j]);
    if (Magnitude(v) > kNonZero) return v;
  }
  return 0.0f;
}

}  // namespace

ButtonBindings* ButtonBindings::Construct(ButtonBindings* b, u32 analog_count, u32 digital_count) {
  b->digital = nullptr;
  b->analog = nullptr;
  if (digital_count != 0) {
    b->digital =
        static_cast<DigitalBind*>(QR_ALLOCATE(digital_count * 8, "ButtonBindings::Construct"));
  }
  if (analog_count != 0) {
    b->analog =
        static_cast<AnalogBind*>(QR_ALLOCATE(analog_count * 16, "ButtonBindings::Construct"));
  }
  // A table the heap refused counts no entries, so no query reaches through 0.
  if (b->digital == nullptr) digital_count = 0;
  if (b->analog == nullptr) analog_count = 0;
  for (u32 i = 0; i < digital_count; ++i) {
    for (u8& x : b->digital[i].buttons) x = 0;
    // Bits 14 and up keep whatever the heap block held; no query reads them.
    b->digital[i].flags &= ~kBindFields;
  }
  for (u32 i = 0; i < analog_count; ++i) {
    for (u8& x : b->analog[i].axes) x = 0;
    // The dead zone and scale stay unset here. AxisValue does not use them while the entry counts
    // no axes, and AddAxis writes both.
    b->analog[i].flags &= ~kBindFields;
  }
  // Counts are kept in a byte, so a table may have at most 255 entries; 256 would be stored as 0.
  b->digital_count = u8(digital_count);
  b->analog_count = u8(analog_count);
  return b;
}
void FUN_00163270(const ButtonBindings* bindings, const GamePad* pad, u32 agent) {
  CharacterInput* in = CharacterInputOf(agent);
  const u32 mask = in->mask;
  // The value is passed as a callable so that a masked field is set to 0 without reading the pad.
  auto input = [&](f32* field, u32 bit, auto value) {
    *field = (mask & bit) != 0 ? 0.0f : value();
  };
  input(&in->action[0], kInputAction0, [&] { return ButtonBindings::Pressure(bindings, pad, 0); });
  input(&in->action[1], kInputAction1, [&] { return ButtonBindings::Pressure(bindings, pad, 1); });
  input(&in->action[2], kInputAction2, [&] { return ButtonBindings::Pressure(bindings, pad, 2); });
  input(&in->side, kInputSide, [&] {
    return ButtonBindings::Pressure(bindings, pad, 4) - ButtonBindings::Pressure(bindings, pad, 3);
  });
}

void ReadActionInputs(const ButtonBindings* bindings, const GamePad* pad, CharacterInput* input) {
  f32 d[5];
  for (u32 k = 0; k < 5; ++k) d[k] = ButtonBindings::Pressure(bindings, pad, k);
  // All five pressures are read whatever the mask says; the mask only decides which fields are
  // written.
  const u32 mask = input->mask;
  if ((mask & kInputSide) == 0) input->side = d[4] - d[3];
  if ((mask & kInputAction2) == 0) input->action[2] = d[2];
  if ((mask & kInputAction1) == 0) input->action[1] = d[1];
  if ((mask & kInputAction0) == 0) input->action[0] = d[0];
}

QR_RETAIL_PORT(0x002B3730, ButtonBindings::Construct);

// Only the counts go to 0, which is enough to silence each entry. The tables stay allocated, and
// the next add starts again at slot 0.
void ButtonBindings::Clear(ButtonBindings* b) {
  for (u32 i = 0; i < b->digital_count; ++i) b->digital[i].flags &= ~kBindCount;
  for (u32 i = 0; i < b->analog_count; ++i) b->analog[i].flags &= ~kBindCount;
}

// Bit 0 of `flags` also frees the object itself, so it must be clear for bindings embedded in
// something else. The table pointers are not reset: call this once per Construct.
void ButtonBindings::Destroy(ButtonBindings* b, u32 flags) {
  if (b->digital != nullptr) MemoryDeallocate_(b->digital);
  if (b->analog != nullptr) MemoryDeallocate_(b->analog);
  if ((flags & 1u) != 0) MemoryDeallocate_(b);
}
QR_RETAIL_PORT(0x002B4290, ButtonBindings::Destroy);

void ButtonBindings::AddButton(ButtonBindings* b, u32 entry, u32 button) {
  if (entry >= b->digital_count) return;
  DigitalBind& e = b->digital[entry];
  AddIndex(e.buttons, &e.flags, button);
}

void ButtonBindings::AddAxis(ButtonBindings* b, u32 entry, u32 axis, f32 dead_zone) {
  if (entry >= b->analog_count) return;
  AnalogBind& e = b->analog[entry];
  if (!AddIndex(e.axes, &e.flags, axis)) return;
  // The dead zone belongs to the entry, not to the axis: the last axis added sets it for those
  // before it. A refused fifth axis has returned already and leaves it alone.
  e.dead_zone = dead_zone;
  // Divided at run time, under the game's rounding: where the dead zone is a constant the compiler
  // sees (the steering axes' 0.3), it would otherwise fold the scale at build time, rounded to
  // nearest (docs/module.md, "Float rules").
  const volatile f32 zone = dead_zone;
  // The dead zone must stay below 1, or this divides by 0. For 0.3 the scale is 1 / 0.7, about
  // 1.43.
  e.scale = 1.0f / (1.0f - zone);
}

u32 ButtonBindings::Has(const ButtonBindings* b, const GamePad* pad, u32 entry, bool only_new) {
  if (entry >= b->digital_count) return 0;
  const DigitalBind& e = b->digital[entry];
  bool on = false;
  for (u32 j = 0; j < CountOf(e.flags) && j < kBindSlots; ++j) {
    const u32 k = e.buttons[j];
    // Newness is judged per button: with L1 already held, pressing L2 makes an action bound to
    // both new again.
    if (MaskHas(pad->pressed, k) && (!only_new || !MaskHas(pad->previous, k))) on = true;
  }
  return on && ModifierAllows(b, pad, e.flags) ? 1u : 0u;
}
QR_RETAIL_PORT(0x002B3868, ButtonBindings::Has);

f32 ButtonBindings::Pressure(const ButtonBindings* b, const GamePad* pad, u32 entry) {
  if (entry >= b->digital_count) return 0.0f;
  const DigitalBind& e = b->digital[entry];
  const f32 value =
      FirstNonZero(e.buttons, e.flags, [pad](u32 k) { return GetButtonPressure(pad, k); });
  return ModifierAllows(b, pad, e.flags) ? value : 0.0f;
}
QR_RETAIL_PORT(0x002B39A8, ButtonBindings::Pressure);

f32 ButtonBindings::AxisValue(const ButtonBindings* b, const GamePad* pad, u32 entry) {
  if (entry >= b->analog_count) return 0.0f;
  const AnalogBind& e = b->analog[entry];
  const f32 value = FirstNonZero(e.axes, e.flags, [pad, &e](u32 axis) {
    const f32 m = GetPadAxis(pad, axis);
    // Subtracting the dead zone before scaling makes the value start at 0 on its edge and still
    // reach 1: with 0.3, a reading of 0.65 gives 0.35 x 1.43 = 0.5. Inside the zone the result is
    // 0, which passes the turn to the entry's next axis.
    if (m > e.dead_zone) return e.scale * (m - e.dead_zone);
    if (m < -e.dead_zone) return e.scale * (m + e.dead_zone);
    return 0.0f;
  });
  return ModifierAllows(b, pad, e.flags) ? value : 0.0f;
}
QR_RETAIL_PORT(0x002B3B40, ButtonBindings::AxisValue);

void BindDefaultButtons(ButtonBindings* b) {
  constexpr u8 kCross = 5, kSquare = 7, kCircle = 6, kL1 = 16, kL2 = 17, kR1 = 19, kR2 = 20,
               kStart = 22;
  ButtonBindings::AddButton(b, 0, kCross);
  ButtonBindings::AddButton(b, 1, kSquare);
  ButtonBindings::AddButton(b, 2, kCircle);
  ButtonBindings::AddButton(b, 3, kL1);
  ButtonBindings::AddButton(b, 3, kL2);
  ButtonBindings::AddButton(b, 4, kR1);
  ButtonBindings::AddButton(b, 4, kR2);
  // L2 serves actions 3 and 5 at once, so one press answers both.
  ButtonBindings::AddButton(b, 5, kL2);
  ButtonBindings::AddButton(b, 6, kStart);
}

void BindSteeringAxes(ButtonBindings* b) {
  // The stick is bound first, so the direction pad counts only while the stick rests inside its
  // dead zone.
  ButtonBindings::AddAxis(b, 0, 0, kControlsDeadZone);  // left stick across
  ButtonBindings::AddAxis(b, 0, 4, kControlsDeadZone);  // direction pad across
  ButtonBindings::AddAxis(b, 1, 1, kControlsDeadZone);  // left stick up
  ButtonBindings::AddAxis(b, 1, 5, kControlsDeadZone);  // direction pad up
}

ControlsHandler* ControlsHandler::Construct(ControlsHandler* c, u32 analog_count,
                                            u32 digital_count) {
  ButtonBindings::Construct(&c->bindings, analog_count, digital_count);
  c->table = qr::guest::kControlsHandlerMethods;
  BindDefaultButtons(&c->bindings);
  return c;
}

ControlsHandler* InitBindings(ControlsHandler* c) {
  ControlsHandler::Construct(c, kControlsAnalogActions, kControlsDigitalActions);
  // Must follow Construct, which writes the base handler's table into the same word.
  c->table = qr::guest::kCharacterControlsMethods;
  BindSteeringAxes(&c->bindings);
  return c;
}

VehicleControls* InitVehicleButtonBindings(VehicleControls* v, u32 ride) {
  ControlsHandler::Construct(&v->base, kControlsAnalogActions, kControlsDigitalActions);
  v->base.table = qr::guest::kVehicleControlsMethods;
  v->ride = u8(ride);
  BindSteeringAxes(&v->base.bindings);
  return v;
}
QR_RETAIL_PORT(0x00163270, FUN_00163270);
