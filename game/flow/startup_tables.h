// The title's small start-up pieces: the custom pickup and projectile resets, the rate record, the
// colour channel setters and the colour module's statics and the iterator over a list of
// GameString. (The pickup spin table is game/objects/title_slots.h's InitPickupSpin, the object
// builder's construction game/instances/object_builder.h's ObjectBuilder_Construct.) Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

// The custom pickups' and projectiles' slot records and installed flags zeroed.
// Also known as `FUN_0011eaa8` and `FUN_0011ef50`.
void ResetCustomPickups();
void ResetCustomProjectiles();

struct RateRecord {
  s16 inner_squared;
  u16 span;    // outer² - inner², modulo 65,536
  f32 scale;   // scale / (span + 1)
};
static_assert(sizeof(RateRecord) == 8);
// Fills the record from the two radii and the scale; answers the record. Also known as
// `FUN_001011d8`.
RateRecord* MakeRate(RateRecord* record, s32 inner, s32 outer, f32 scale);

// One byte of a colour (red, green, blue, alpha) := x × 192 (alpha × 128) converted toward zero.
// Also known as `FUN_00101698_n32`, `FUN_001016b8_n32`, `FUN_001016d8_n32`, `FUN_00101678_n32`.
void ColourSetRed(u8* colour, f32 x);
void ColourSetGreen(u8* colour, f32 x);
void ColourSetBlue(u8* colour, f32 x);
void ColourSetAlpha(u8* colour, f32 x);
// The colour module's statics set; InitColourModule only for (1, 0xFFFF), the static-initialiser
// form. Also known as `FUN_001016f8` and `FUN_001010e8`.
void ConstructColourModule();
void InitColourModule(u32 initialise, u32 priority);

// An iterator over a list of GameString (the list: its first element's address, s32 count; 12 bytes
// an element).
struct StringListIterator {
  u32 table;  // class table
  u32 list;
  s32 index;

  // Also known as `FUN_00101488`, `FUN_00101490`, `FUN_00101650`, `FUN_001014a8`, `FUN_00101620`,
  // `FUN_001014b8`, `FUN_00101660`, `FUN_00101458`, `FUN_00101428`.
  static void First(StringListIterator* it);
  static void Last(StringListIterator* it);
  static void Next(StringListIterator* it);
  static void Previous(StringListIterator* it);
  static u32 IsDone(StringListIterator* it);
  static u32 Current(StringListIterator* it);
  static void Assign(StringListIterator* it, const StringListIterator* other);
  static void Destroy(StringListIterator* it, u32 flags);
  static void BaseDestroy(StringListIterator* it, u32 flags);
};
static_assert(sizeof(StringListIterator) == 12);
