// Recording fakes of the decal services and the particle material table.
#include "game/particles/level_effects.h"
#include "game/particles/particle_emitters.h"
#include "game/testkit/qtest.h"

// Matrices often lie on the caller's stack: their translation is recorded by its bits after the
// pointer's arguments.
void AddDecalFromDescriptor(const Matrix4x4* m, ChunkData* chunk) {
  qt::NeighbourCall("AddDecalFromDescriptor", 0, m, chunk, __builtin_bit_cast(u32, m->m[12]),
                    __builtin_bit_cast(u32, m->m[13]), __builtin_bit_cast(u32, m->m[14]));
}
void ResetLevelDecals(void* pool) { qt::NeighbourCall("ResetLevelDecals", 0, pool); }
void ReadDecalData(DecalData* pool, Stream* stream) { qt::NeighbourCall("ReadDecalData", 0, pool, stream); }

// The particle material table: the material address the test answers (none unless set).
#include "game/particles/particle_materials.h"
Material* ParticleMaterialAt(u32 index) {
  return GuestPointer<Material>(static_cast<u32>(qt::NeighbourCall("ParticleMaterialAt", 0, index)));
}
