/*
 * Turns the pad's state into two bytes of menu action bits and plays the menus' feedback sounds
 * from a table of slots. Poll asks the ButtonBindings about the actions and rewrites both bytes;
 * Has and direct readers of the bytes then see that result until the next Poll or Clear.
 * MenuSounds works apart from this: a slot stays silent until a sound address is stored in it.
 */
#include "game/frontend/menu_input.h"

#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/platform/ports.h"
#include "game/sound/button_bindings.h"
#include "game/sound/instance_sounds.h"

namespace {
// Bit 7 lies above the seven action bits. Poll carries it over from the old byte, while Construct
// and Clear zero it with the rest.
inline constexpr u8 kKeptBit = 0x80u;

// Bits 0 to 6 of one byte from the bindings' answers; Exit only when allowed.
u8 ActionByte(const ButtonBindings* bindings, const GamePad* pad, u32 allow_exit, bool only_new,
              u8 old) {
  u8 bits = 0;
  for (u32 k = 0; k < menu_action::kCount; ++k) {
    // Skipping the action leaves its bit 0, so a reader cannot tell a barred Exit from one that is
    // not pressed.
    if (k == menu_action::kExit && allow_exit == 0) continue;
    if (ButtonBindings::Has(bindings, pad, k, only_new) != 0)
      bits = static_cast<u8>(bits | (1u << k));
  }
  // With actions 0 and 3 down and an old byte of 0x80, bits is 0x09 and the result 0x89. Old
  // action bits are dropped, so nothing latches between polls.
  return static_cast<u8>((old & kKeptBit) | bits);
}
}  // namespace

MenuInput* MenuInput::Construct(MenuInput* input, ButtonBindings* bindings) {
  input->bindings = GuestAddress(bindings);
  input->pressed = 0;
  input->held = 0;
  input->table = qr::guest::kMenuInputMethods;
  return input;
}
QR_RETAIL_PORT(0x0025C388, MenuInput::Construct);

void MenuInput::Poll(MenuInput* input, const GamePad* pad, u32 allow_exit) {
  const auto* bindings = GuestPointer<const ButtonBindings>(input->bindings);
  input->pressed = ActionByte(bindings, pad, allow_exit, true, input->pressed);
  input->held = ActionByte(bindings, pad, allow_exit, false, input->held);
}
QR_RETAIL_PORT(0x00258518, MenuInput::Poll);

void MenuInput::Clear(MenuInput* input) {
  input->pressed = 0;
  input->held = 0;
}
QR_RETAIL_PORT(0x0025C3F0, MenuInput::Clear);

u32 MenuInput::Has(const MenuInput* input, u32 action, u32 pressed) {
  return MenuBit(pressed != 0 ? input->pressed : input->held, action) ? 1u : 0u;
}
QR_RETAIL_PORT(0x0025C400, MenuInput::Has);

void MenuInput::Destroy(MenuInput* input, u32 flags) {
  // Bit 0 of flags clear leaves the storage to the caller, as a record embedded in a larger one
  // needs.
  input->table = qr::guest::kMenuInputMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(input);
}
QR_RETAIL_PORT(0x0025C3C0, MenuInput::Destroy);

void MenuInput::Nothing(MenuInput*) {}
QR_RETAIL_PORT(0x0025AAF0, MenuInput::Nothing);

MenuSounds* MenuSounds::Construct(MenuSounds* sounds) {
  for (u32 k = 0; k < menu_sound::kSlots; ++k) {
    sounds->sounds[k] = 0;
    sounds->groups[k] = 3;
  }
  return sounds;
}
QR_RETAIL_PORT(0x0025C630, MenuSounds::Construct);

void MenuSounds::Play(const MenuSounds* sounds, u32 slot) {
  // The bound is tested first because the second test already reads the array.
  if (slot >= menu_sound::kSlots || sounds->sounds[slot] == 0) return;
  PlaySound(GuestPointer<const GameSound>(sounds->sounds[slot]), sounds->groups[slot], 0, -1, -1.0f,
            -1.0f);
}
QR_RETAIL_PORT(0x0025C668, MenuSounds::Play);

void PlayMenuSound(const MenuSounds* sounds, u32 slot) {
  if (sounds != nullptr) MenuSounds::Play(sounds, slot);
}

namespace {
// Poll alone is entered in the class table here, for callers that go through kMenuInputPoll.
const ClassTableSlot kMenuInputSlots[] = {QR_SLOT_METHOD(kMenuInputPoll, 0, &MenuInput::Poll)};
}  // namespace
QR_CLASS_TABLE(MenuInput, qr::guest::kMenuInputMethods, kMenuInputSlots);
