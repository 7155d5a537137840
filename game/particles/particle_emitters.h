// The particle emitters and decals the scripts and agents make (the particles subsystem's
// services): an emitter is known by a signed handle, -1 for none. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct ChunkData;

// Creates an emitter of particle system `system` for the chunk at (x, y, z); -1 stays in `handle`
// when none was made.
void CreateParticleEmitter_n32(s32* handle, u32 system, ChunkData* chunk, f32 x, f32 y, f32 z);
// The same at a position, placed with `option`.
void CreateChunkParticleEmitter(s32* handle, u32 system, const Vector4* position, u32 option, ChunkData* chunk);
// The emitter stops following and keeps its last position.
void FreezeParticleEmitter(s32 handle);
// The emitter follows the transform with its local rotation, or with its offset only.
void FollowTransformRotated(s32 handle, const Matrix4x4* transform);
void FollowTransform(s32 handle, const Matrix4x4* transform);
// Releases the emitter.
void FreeParticleEmitterBlocks(s32* handle);
// Adds a decal of the chunk's descriptors at the matrix.
void AddDecalFromDescriptor(const Matrix4x4* matrix, ChunkData* chunk);
