// The particle emitters the scripts and agents make (the particles subsystem's services): an
// emitter is known by a signed slot number in a word of the caller's, -1 for none. Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct ChunkData;

// Takes a slot when the word holds -1 and (re)starts it as an emitter of system `system` at
// (x, y, z) owned by `chunk`; -1 stays in the word when the table is full. A system of -1, or one
// whose record breaks the data's limits, makes nothing. Also known as `CreateParticleEmitter_n32`.
void CreateParticleEmitter(s32* handle, u32 system, ChunkData* chunk, f32 x, f32 y, f32 z);
// The same at a position (chunk 0: the current chunk), due at once and active, releasing its
// blocks after `cycles` on-phases (0: never). Also known as `CreateChunkParticleEmitter` and
// `FUN_001ba018`.
void CreateParticleEmitterAt(s32* handle, u32 system, const Vector4* position, u32 cycles,
                             ChunkData* chunk);
// The emitter stops following and keeps its last position.
void FreezeParticleEmitter(s32 handle);
// The emitter's emission follows the transform (its rotation; the translation is the position).
// Also known as `FollowTransformRotated`.
void SetParticleEmitterOrientation(s32 handle, const Matrix4x4* transform);
// The emitter's particles live in the transform's frame at its translation. Also known as
// `FollowTransform`.
void SetParticleEmitterFrame(s32 handle, const Matrix4x4* transform);
// Releases the emitter (its blocks live on until their particles have died); the word becomes -1.
void FreeParticleEmitterBlocks(s32* handle);
