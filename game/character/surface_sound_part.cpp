#include "game/character/surface_sound_part.h"

#include "game/instances/game_node.h"
#include "game/title/controllers/title_controllers.h"

// One record under two names: the skate controller the scripts make is the part the rides read.
static_assert(offsetof(SkateController, head.owner) == offsetof(CharacterSurfacePart, node));
static_assert(offsetof(SkateController, trail_ids) == offsetof(CharacterSurfacePart, trail_ids));
static_assert(offsetof(SkateController, sound_ids) == offsetof(CharacterSurfacePart, sounds));
static_assert(offsetof(SkateController, surface) == offsetof(CharacterSurfacePart, surface));
static_assert(sizeof(CharacterSurfacePart) <= sizeof(SkateController));

InstanceContext* SurfacePartInstance(CharacterSurfacePart* part) {
  const auto* node = GuestPointer<GameNode>(part->node);
  return node != nullptr ? node->owner : nullptr;
}

u16 SurfacePartSoundId(CharacterSurfacePart* part, u32 slot) {
  return slot < kCharacterSoundSlots ? part->sounds[slot] : u16(0xFFFF);
}

CollisionSurface* SurfacePartSurface(CharacterSurfacePart* part) { return part->surface; }
