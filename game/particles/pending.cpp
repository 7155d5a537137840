// Stand-ins of the decal services until they are built (game/platform/pending.h): no decal is
// dropped, the pool is not reset and no decal type is read.
#include "game/particles/level_effects.h"
#include "game/particles/particle_emitters.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(AddDecalFromDescriptor);
void AddDecalFromDescriptor(const Matrix4x4*, ChunkData*) { QR_NOT_BUILT_YET(AddDecalFromDescriptor); }

QR_PENDING_STAND_IN(ResetLevelDecals);
void ResetLevelDecals(void*) { QR_NOT_BUILT_YET(ResetLevelDecals); }

QR_PENDING_STAND_IN(ReadDecalData);
void ReadDecalData(DecalData*, Stream*) { QR_NOT_BUILT_YET(ReadDecalData); }

#include "game/particles/particle_materials.h"
// No particle page is held yet: the particle material stays untextured.
QR_PENDING_STAND_IN(ParticleMaterialAt);
Material* ParticleMaterialAt(u32) {
  QR_NOT_BUILT_YET(ParticleMaterialAt);
  return nullptr;
}
