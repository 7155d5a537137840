// What the sound code reads of a character's surface-sound part (the part its instance's class-1
// node holds at +276, first byte 3): the character's instance through its counted reference, its
// ten sound ids and the collision surface it stands on. The character code owns the part's layout.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct CollisionSurface;
struct InstanceContext;

struct CharacterSurfacePart;

inline constexpr u32 kCharacterSoundSlots = 10;

// The character's instance (its counted reference's target), null when none.
InstanceContext* SurfacePartInstance(CharacterSurfacePart* part);
// Sound id of slot `slot` (0 to 9), 0xFFFF none.
u16 SurfacePartSoundId(CharacterSurfacePart* part, u32 slot);
// The collision surface the character touches, null when none.
CollisionSurface* SurfacePartSurface(CharacterSurfacePart* part);
