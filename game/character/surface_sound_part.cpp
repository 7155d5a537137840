/*
 * Read-only accessors over a character's surface-sound record, in which a missing node gives null
 * and an out-of-range slot gives 0xFFFF instead of a read past the array.
 */
#include "game/character/surface_sound_part.h"

#include "game/instances/game_node.h"

InstanceContext* SurfacePartInstance(CharacterSurfacePart* part) {
  const auto* node = GuestPointer<GameNode>(part->node);
  return node != nullptr ? node->owner : nullptr;
}

u16 SurfacePartSoundId(CharacterSurfacePart* part, u32 slot) {
  return slot < kCharacterSoundSlots ? part->sounds[slot] : u16(0xFFFF);
}

CollisionSurface* SurfacePartSurface(CharacterSurfacePart* part) { return part->surface; }
