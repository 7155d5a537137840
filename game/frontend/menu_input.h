// What every menu reads and plays: MenuInput, the seven menu actions of a ButtonBindings read as
// pressed (edge) and held bits, and MenuSounds, the thirteen feedback sound slots the menu pages
// and items play. Both are built once by the HUD and shared by every menu widget. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct ButtonBindings;
struct GamePad;

// The menu actions: action k is bit k of both action bytes.
namespace menu_action {
inline constexpr u32 kActivate = 0;
inline constexpr u32 kBack = 1;
inline constexpr u32 kExit = 2;
inline constexpr u32 kUp = 3;
inline constexpr u32 kDown = 4;
inline constexpr u32 kLeft = 5;
inline constexpr u32 kRight = 6;
inline constexpr u32 kCount = 7;
}  // namespace menu_action

struct MenuInput {
  u32 bindings;  // ButtonBindings whose entries 0 to 6 are the menu actions
  u8 pressed;    // bit k: action k fired this frame (bit 7 kept)
  u8 held;       // bit k: action k is down (bit 7 kept)
  u16 unused;
  u32 table;     // class table

  static MenuInput* Construct(MenuInput* input, ButtonBindings* bindings);
  // Reads both bytes from the pad; Exit reads as 0 in both unless `allow_exit` is non-zero.
  static void Poll(MenuInput* input, const GamePad* pad, u32 allow_exit);
  static void Clear(MenuInput* input);
  // Action bit of the pressed byte when `pressed` is non-zero, else of the held byte.
  static u32 Has(const MenuInput* input, u32 action, u32 pressed);
  // Writes the class word again; bit 0 of flags frees the record.
  static void Destroy(MenuInput* input, u32 flags);
  static void Nothing(MenuInput* input);
};
static_assert(offsetof(MenuInput, pressed) == 4);
static_assert(offsetof(MenuInput, held) == 5);
static_assert(offsetof(MenuInput, table) == 8);
static_assert(sizeof(MenuInput) == 12);

// class-table offset of Poll
inline constexpr ClassSlot<16, void(const GamePad*, u32)> kMenuInputPoll{};

inline bool MenuBit(u8 byte, u32 action) { return ((byte >> action) & 1u) != 0; }

// When each sound slot plays.
namespace menu_sound {
inline constexpr u32 kNotEnabled = 0;    // Activate on an item not enabled in the slot
inline constexpr u32 kNoPage = 1;        // an activated item led to no page
inline constexpr u32 kDownBlocked = 2;
inline constexpr u32 kDown = 3;
inline constexpr u32 kUpBlocked = 4;
inline constexpr u32 kUp = 5;
inline constexpr u32 kRightBlocked = 6;  // a value at its maximum without wrap
inline constexpr u32 kIncreased = 7;
inline constexpr u32 kLeftBlocked = 8;
inline constexpr u32 kDecreased = 9;
inline constexpr u32 kPage = 10;         // an activated item led to a page
inline constexpr u32 kBackPage = 11;     // the menu went back to the parent page
inline constexpr u32 kSlots = 13;
}  // namespace menu_sound

struct MenuSounds {
  u32 sounds[menu_sound::kSlots];   // GameSound addresses, 0 = silent slot
  s32 groups[menu_sound::kSlots];   // the sound group each plays in, 3 when made
  static MenuSounds* Construct(MenuSounds* sounds);
  // Plays slot `slot` as a 2D sound; a silent slot plays nothing.
  static void Play(const MenuSounds* sounds, u32 slot);
};
static_assert(offsetof(MenuSounds, groups) == 52);
static_assert(sizeof(MenuSounds) == 104);

// Play of slot `slot` when the menu was given sounds (`sounds` not 0).
void PlayMenuSound(const MenuSounds* sounds, u32 slot);
