// The character's surface-sound part as the sound code reads it: the record SetCharacterSurface
// writes (the one a ride of the board and skate modes keeps; the part its instance's class-1 node
// holds at +276, first byte 3): its node, its mode byte, its ten sound ids from +32 (the ride's own
// four at +32..+38 are slots 0 to 3), the surface it stands on at +992 and a counted reference to
// its instance. The record comes from the game's own data: a slot past the ten answers none, an
// empty reference no instance. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct CollisionSurface;
struct InstanceContext;
struct ReferenceRecord;

inline constexpr u32 kCharacterSoundSlots = 10;

struct CharacterSurfacePart {
  u8 kind;                    // +0 3
  u8 bytes_1[3];
  u32 node;                   // +4 told of a surface change (its class slot 44); its +0 the instance
  u32 word_8;
  u8 bytes_12[2];
  u8 mode;                    // +14 0x2: the loud sound
  u8 byte_15;
  ReferenceRecord* instance;  // +16 the character's instance (a counted reference; this offset is ours)
  u32 words_20[3];
  u16 sounds[kCharacterSoundSlots];  // +32 slots 0 to 9, 0xFFFF none
  u8 bytes_52[940];
  CollisionSurface* surface;  // +992 the surface stood on, 0 none
};
static_assert(offsetof(CharacterSurfacePart, node) == 4);
static_assert(offsetof(CharacterSurfacePart, mode) == 14);
static_assert(offsetof(CharacterSurfacePart, sounds) == 32);
static_assert(offsetof(CharacterSurfacePart, surface) == 992);
static_assert(sizeof(CharacterSurfacePart) == 996);

// The character's instance (its counted reference's target), null when none.
InstanceContext* SurfacePartInstance(CharacterSurfacePart* part);
// Sound id of slot `slot` (0 to 9), 0xFFFF none (and for a slot past 9).
u16 SurfacePartSoundId(CharacterSurfacePart* part, u32 slot);
// The collision surface the character touches, null when none.
CollisionSurface* SurfacePartSurface(CharacterSurfacePart* part);
