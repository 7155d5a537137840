#include "game/character/surface_sound_part.h"

#include "game/instances/reference.h"

InstanceContext* SurfacePartInstance(CharacterSurfacePart* part) {
  return static_cast<InstanceContext*>(HolderTarget(&part->instance));
}

u16 SurfacePartSoundId(CharacterSurfacePart* part, u32 slot) {
  return slot < kCharacterSoundSlots ? part->sounds[slot] : u16(0xFFFF);
}

CollisionSurface* SurfacePartSurface(CharacterSurfacePart* part) { return part->surface; }
