// Stand-ins of the playable character's code until it is built (game/platform/pending.h).
#include "game/character/character_aim.h"
#include "game/character/character_parts.h"
#include "game/character/surface_sound_part.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/platform/pending.h"

// No character part exists yet: no instance, no sounds, no surface.
QR_PENDING_STAND_IN(SurfacePartInstance);
InstanceContext* SurfacePartInstance(CharacterSurfacePart*) {
  QR_NOT_BUILT_YET(SurfacePartInstance);
  return nullptr;
}
QR_PENDING_STAND_IN(SurfacePartSoundId);
u16 SurfacePartSoundId(CharacterSurfacePart*, u32) {
  QR_NOT_BUILT_YET(SurfacePartSoundId);
  return 0xFFFF;
}
QR_PENDING_STAND_IN(SurfacePartSurface);
CollisionSurface* SurfacePartSurface(CharacterSurfacePart*) {
  QR_NOT_BUILT_YET(SurfacePartSurface);
  return nullptr;
}


