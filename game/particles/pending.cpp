// Stand-ins of the particle and decal services until they are built (game/platform/pending.h):
// no emitter is made (the handle stays -1) and no decal is dropped.
#include "game/particles/level_effects.h"
#include "game/particles/particle_emitters.h"
#include "game/platform/pending.h"

QR_PENDING_STAND_IN(CreateParticleEmitter_n32);
void CreateParticleEmitter_n32(s32*, u32, ChunkData*, f32, f32, f32) { QR_NOT_BUILT_YET(CreateParticleEmitter_n32); }

QR_PENDING_STAND_IN(CreateChunkParticleEmitter);
void CreateChunkParticleEmitter(s32*, u32, const Vector4*, u32, ChunkData*) {
  QR_NOT_BUILT_YET(CreateChunkParticleEmitter);
}

QR_PENDING_STAND_IN(FreezeParticleEmitter);
void FreezeParticleEmitter(s32) { QR_NOT_BUILT_YET(FreezeParticleEmitter); }

QR_PENDING_STAND_IN(FollowTransformRotated);
void FollowTransformRotated(s32, const Matrix4x4*) { QR_NOT_BUILT_YET(FollowTransformRotated); }

QR_PENDING_STAND_IN(FollowTransform);
void FollowTransform(s32, const Matrix4x4*) { QR_NOT_BUILT_YET(FollowTransform); }

QR_PENDING_STAND_IN(FreeParticleEmitterBlocks);
void FreeParticleEmitterBlocks(s32*) { QR_NOT_BUILT_YET(FreeParticleEmitterBlocks); }

QR_PENDING_STAND_IN(AddDecalFromDescriptor);
void AddDecalFromDescriptor(const Matrix4x4*, ChunkData*) { QR_NOT_BUILT_YET(AddDecalFromDescriptor); }

// No particle systems or decals are kept yet: nothing to set up.
QR_PENDING_STAND_IN(InitParticleSystemsForLevel);
void InitParticleSystemsForLevel(u32) { QR_NOT_BUILT_YET(InitParticleSystemsForLevel); }
QR_PENDING_STAND_IN(ResetLevelDecals);
void ResetLevelDecals(void*) { QR_NOT_BUILT_YET(ResetLevelDecals); }

// A chunk's particle library is not read; the default library is not loaded.
#include "game/particles/particle_library.h"

QR_PENDING_STAND_IN(ReadParticleData);
void ReadParticleData(RM2_Item*, BinaryReader*) { QR_NOT_BUILT_YET(ReadParticleData); }
QR_PENDING_STAND_IN(LoadParticles_);
void LoadParticles_(u32) { QR_NOT_BUILT_YET(LoadParticles_); }

#include "game/particles/particle_materials.h"
// No particle page is held yet: the particle material stays untextured.
QR_PENDING_STAND_IN(ParticleMaterialAt);
Material* ParticleMaterialAt(u32) {
  QR_NOT_BUILT_YET(ParticleMaterialAt);
  return nullptr;
}
