// The kit's particle set-ups: a level's particle runtime started through the product's own
// InitParticleSystemsForLevel, and systems placed in the system table by index.
#pragma once

#include "game/particles/particles.h"

namespace qt {

// The placed-emitter records reset, the start-up data and a level's runtime with `blocks32` and
// `blocks12` blocks; particles enabled.
void StartParticles(s32 blocks32 = 8, s32 blocks12 = 4);
// A system at table index `index` (1..299) of the start-up slot, named `name`: lifetime 1 s, one
// particle a frame, on every frame, 40 particles, render kind 0, draw list 0, page 0.
ParticleSystem* AddParticleSystem(s32 index, const char* name = "kit");
// An emitter of system `index` at (x, y, z) in `chunk`; its slot (-1: none made).
s32 NewEmitter(s32 index, ChunkData* chunk = nullptr, f32 x = 0.0f, f32 y = 0.0f, f32 z = 0.0f);

// The system's generator index, with the retail table's entry holding `generator`.
void UseGenerator(ParticleSystem* s, u8 index, void (*generator)(EmitterRuntime*, ParticleSystem*));

// The generator table's entries 1..13 each one of the module's generators and the gen code table's
// 1..6 its gen codes, in the order particles.h declares them; entry 0 of each stays none. Which
// retail entry holds which is the retail data's: this order is the kit's own.
void UseEveryGenerator();

}  // namespace qt
