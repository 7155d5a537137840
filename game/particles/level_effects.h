// The level's particle systems, set up when the default resource set loads (the
// particles subsystem's services). Game fiber only.
#pragma once

#include "game/platform/module.h"

// Starts the particle runtime of a level with `count` 32-particle blocks: new pools, an empty
// emitter table and wheel, the systems' level-start values. A heap that refuses a pool leaves the
// runtime as it was.
void InitParticleSystemsForLevel(u32 count);
// One frame of the particles: the clock, generation, timing, block events and the two draw
// passes; `paused` keeps everything but the drawing still. `frame_time` in seconds.
void UpdateAndDrawParticles(bool paused, f32 frame_time);
// The chunk-change sweep: releases every emitter not owned by a level slot (retail 0x001BA240).
void KillParticles();
// Every placed emitter record free and every level slot empty (the game context's construction)
// (retail 0x001BA1D0).
void ResetParticleEmitters();
