// The character's surface-sound part as the sound code reads it: the record SetCharacterSurface
// writes (the one a ride of the board and skate modes keeps; the part its instance's class-1 node
// holds at +276, first byte 3). That is the node controller of kind 3, the skate controller
// (SkateController, game/title/controllers/title_controllers.h, the same 1,008 bytes): its owner
// node at +4, whose owner is the character's instance (the instance the text's counted reference
// names; the words at +16 are the controller's trail ids), its mode byte, its ten sound ids from
// +32 (the ride's own four at +32..+38 are slots 0 to 3) and the surface it stands on at +992. The
// record comes from the game's own data: a slot past the ten answers none, a part without a node no
// instance. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct CollisionSurface;
struct InstanceContext;

inline constexpr u32 kCharacterSoundSlots = 10;

struct CharacterSurfacePart {
  u8 kind;                    // +0 3
  u8 bytes_1[3];
  u32 node;                   // +4 the owner object node: told of a surface change (its class slot
                              // 44); its +0 (GameNode::owner) the character's instance
  u32 reserved;
  u8 bytes_12[2];
  u8 mode;                    // +14 0x2: the loud sound
  u8 byte_15;
  u16 trail_ids[8];           // +16 the skate controller's trail-system ids
  u16 sounds[kCharacterSoundSlots];  // +32 slots 0 to 9, 0xFFFF none
  u8 bytes_52[940];
  CollisionSurface* surface;  // +992 the surface stood on, 0 none
};
static_assert(offsetof(CharacterSurfacePart, node) == 4);
static_assert(offsetof(CharacterSurfacePart, mode) == 14);
static_assert(offsetof(CharacterSurfacePart, sounds) == 32);
static_assert(offsetof(CharacterSurfacePart, surface) == 992);
static_assert(sizeof(CharacterSurfacePart) == 996);

// The character's instance: its owner node's owner, null without a node.
InstanceContext* SurfacePartInstance(CharacterSurfacePart* part);
// Sound id of slot `slot` (0 to 9), 0xFFFF none (and for a slot past 9).
u16 SurfacePartSoundId(CharacterSurfacePart* part, u32 slot);
// The collision surface the character touches, null when none.
CollisionSurface* SurfacePartSurface(CharacterSurfacePart* part);
