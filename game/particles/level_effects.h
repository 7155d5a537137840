// The level's particle systems and decal pool, set up when the default resource set loads (the
// particles subsystem's services). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct DecalData;
struct Stream;

// Starts the particle runtime of a level with `count` 32-particle blocks: new pools, an empty
// emitter table and wheel, the systems' level-start values. A heap that refuses a pool leaves the
// runtime as it was.
void InitParticleSystemsForLevel(u32 count);
// Empties the decal pool.
void ResetLevelDecals(void* pool);
// Reads the decal type records of a default resource set's particle section.
void ReadDecalData(DecalData* pool, Stream* stream);
// One frame of the particles: the clock, generation, timing, block events and the two draw
// passes; `paused` keeps everything but the drawing still. `frame_time` in seconds.
void UpdateAndDrawParticles(bool paused, f32 frame_time);
// The chunk-change sweep: releases every emitter not owned by a level slot.
void ReleaseTransientParticleEmitters();
// Every placed emitter record free and every level slot empty (the game context's construction).
void ResetParticleInstances();
