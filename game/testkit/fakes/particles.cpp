// Recording fakes of the particle and decal services: an emitter call leaves the answer set for
// it (qt::Answer / qt::SetReturn by name; -1, none, unless set) in the handle.
#include "game/particles/level_effects.h"
#include "game/particles/particle_emitters.h"
#include "game/testkit/qtest.h"

void CreateParticleEmitter_n32(s32* handle, u32 system, ChunkData* chunk, f32 x, f32 y, f32 z) {
  *handle = static_cast<s32>(qt::NeighbourCall("CreateParticleEmitter_n32", static_cast<u64>(-1), system, chunk,
                                               __builtin_bit_cast(u32, x), __builtin_bit_cast(u32, y),
                                               __builtin_bit_cast(u32, z)));
}
// Positions and matrices often lie on the caller's stack: their x, y, z (a matrix's translation)
// are recorded by their bits after the pointer's arguments.
void CreateChunkParticleEmitter(s32* handle, u32 system, const Vector4* position, u32 option, ChunkData* chunk) {
  *handle = static_cast<s32>(qt::NeighbourCall(
      "CreateChunkParticleEmitter", static_cast<u64>(-1), system, position, option, chunk,
      __builtin_bit_cast(u32, position->x), __builtin_bit_cast(u32, position->y),
      __builtin_bit_cast(u32, position->z)));
}
void FreezeParticleEmitter(s32 handle) { qt::NeighbourCall("FreezeParticleEmitter", 0, handle); }
void FollowTransformRotated(s32 handle, const Matrix4x4* t) { qt::NeighbourCall("FollowTransformRotated", 0, handle, t); }
void FollowTransform(s32 handle, const Matrix4x4* t) {
  qt::NeighbourCall("FollowTransform", 0, handle, t, __builtin_bit_cast(u32, t->m[12]),
                    __builtin_bit_cast(u32, t->m[13]), __builtin_bit_cast(u32, t->m[14]));
}
void FreeParticleEmitterBlocks(s32* handle) { qt::NeighbourCall("FreeParticleEmitterBlocks", 0, *handle); }
void AddDecalFromDescriptor(const Matrix4x4* m, ChunkData* chunk) {
  qt::NeighbourCall("AddDecalFromDescriptor", 0, m, chunk, __builtin_bit_cast(u32, m->m[12]),
                    __builtin_bit_cast(u32, m->m[13]), __builtin_bit_cast(u32, m->m[14]));
}

void InitParticleSystemsForLevel(u32 count) { qt::NeighbourCall("InitParticleSystemsForLevel", 0, count); }
void ResetLevelDecals(void* pool) { qt::NeighbourCall("ResetLevelDecals", 0, pool); }

// A chunk's particle library: recorded with the sub-section's size; the default library: recorded.
#include "game/loading/binary_reader.h"
#include "game/particles/particle_library.h"

void ReadParticleData(RM2_Item* item, BinaryReader* reader) {
  qt::NeighbourCall("ReadParticleData", 0, item, reader != nullptr ? reader->size : 0u);
}
void LoadParticles_(u32 library) { qt::NeighbourCall("LoadParticles_", 0, library); }

// The particle material table: the material address the test answers (none unless set).
#include "game/particles/particle_materials.h"
Material* ParticleMaterialAt(u32 index) {
  return GuestPointer<Material>(static_cast<u32>(qt::NeighbourCall("ParticleMaterialAt", 0, index)));
}
