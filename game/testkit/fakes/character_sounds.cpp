// Recording fakes of what the sound code reads of a character's surface-sound part: a kit part is
// a record {InstanceContext* instance, CollisionSurface* surface, u16 sounds[10]} the test fills
// (qt::CharacterSoundPart, game/testkit/fakes/character_sounds.h).
#include "game/testkit/fakes/character_sounds.h"

#include "game/testkit/qtest.h"

namespace {
qt::CharacterSoundPart* Kit(CharacterSurfacePart* part) { return reinterpret_cast<qt::CharacterSoundPart*>(part); }
}  // namespace

InstanceContext* SurfacePartInstance(CharacterSurfacePart* part) {
  qt::NeighbourCall("SurfacePartInstance", 0, part);
  return Kit(part)->instance;
}
u16 SurfacePartSoundId(CharacterSurfacePart* part, u32 slot) {
  qt::NeighbourCall("SurfacePartSoundId", 0, part, slot);
  return slot < kCharacterSoundSlots ? Kit(part)->sounds[slot] : u16(0xFFFF);
}
CollisionSurface* SurfacePartSurface(CharacterSurfacePart* part) {
  qt::NeighbourCall("SurfacePartSurface", 0, part);
  return Kit(part)->surface;
}
