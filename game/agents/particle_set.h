// An instance's particle set (108 bytes): up to eight emitters that follow one node, made on first
// use by the nodes that add emitters. The agents' code gives them their behaviour. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;
struct ParticleSet;
struct TimeClock;

inline constexpr u32 kParticleSetBytes = 108;
inline constexpr u32 kParticleSetFull = 255;

ParticleSet* InitParticleSet(void* memory);
// The emitter's slot 0-7, kParticleSetFull when the set is full.
u32 AddParticleEmitter(ParticleSet* set, u32 emitter);
// Releases every live emitter; flags 3 frees the set.
void DestroyParticleSet(ParticleSet* set, u32 flags);
// One frame of the set's emitters, releasing finished ones.
void UpdateParticleSet(ParticleSet* set, GameNode* node, TimeClock* clock);
// Stops and removes every entry of effect kind `kind` (and every entry without a definition).
// Also known as `FUN_002404c8`.
void StopParticleEffectsOfKind(ParticleSet* set, u32 kind);
