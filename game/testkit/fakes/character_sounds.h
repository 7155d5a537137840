// The kit's character surface-sound part, read by the fakes of game/character/surface_sound_part.h.
#pragma once

#include "game/character/surface_sound_part.h"

namespace qt {

struct CharacterSoundPart {
  InstanceContext* instance;
  CollisionSurface* surface;
  u16 sounds[kCharacterSoundSlots];
};
inline CharacterSurfacePart* AsSurfacePart(CharacterSoundPart* part) {
  return reinterpret_cast<CharacterSurfacePart*>(part);
}

}  // namespace qt
