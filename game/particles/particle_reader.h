// The particle data reader: every particle record is read from one stream, G_ParticleBinReader
// (ParticleBinReader in the guest map), so the record readers take no stream argument. The stream
// holds disc or mod bytes: the readers check what they read (particle_levels.h). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ParticleSystem;
struct Stream;

// Installs the stream as the particle reader (borrowed: the clean-up leaves it open); answers 101.
s32 SetParticleDataBinReader(Stream* stream);
// Typed reads through the reader's class table; the 8- and 16-bit values sign-extended.
s32 ReadBytesIntoMemWithGlobalBinReader(void* destination, u32 count);
s32 ReadByteFromGlobalBinReader();
s32 ReadUShortFromGlobalBinReader();
u32 ReadUIntFromGlobalBinReader();
f32 ReadFloatFromGlobalBinReader();
// Bytes the particle reader has left (0 past its end).
u32 ParticleReaderBytesLeft();

// Reads one system of format `version` (5..30 or 32) into the 848-byte record; `source` is kept
// at +16. The values are stored as read; ParticleSystemUsable says whether the record may run.
void ReadParticleSystem(ParticleSystem* record, u32 version, u32 source);
// Stores the computed extent (x, y, z, 0) and answers its z.
f32 ComputeParticleBoundingExtents(ParticleSystem* system);
// False when a value the particle code indexes with lies outside what its tables hold (the sphere
// count, the draw list, the generator or gen code, the page or the render kind).
bool ParticleSystemUsable(const ParticleSystem* system);
