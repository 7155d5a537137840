// The fuzz entry of the particle section reader (tests/fuzz/particle_section_module_fuzz.cpp feeds
// it): the input is a chunk's particle section (its version, its systems and its placed emitters),
// read as a chunk's RM2 hands it over once the level's particle runtime is started, with every
// generator and gen code in the tables (the kit's order) and the C library's generator started (as
// the game's start-up leaves it: some generators and gen codes draw from it), so its systems are
// kept and its emitters made; a second of frames then runs what was made, and the section is
// unloaded. Outside a fuzz run nothing is read.
#include "game/loading/chunk_data.h"
#include "game/particles/level_effects.h"
#include "game/particles/particle_reader.h"
#include "game/particles/particles.h"
#include "game/testkit/builders.h"
#include "game/testkit/fuzz_input.h"
#include "game/testkit/particles/particle_kit.h"
#include "game/testkit/qtest.h"

QT_TEST(ReaderFuzz, ParticleSection) {
  if (qt::FuzzInputSize() == 0) return;
  qt::StartParticles();
  qt::UseEveryGenerator();
  qt::SeedLibraryRandom(1);
  BinaryReader* reader = qt::FuzzInputReader();
  if (reader == nullptr) return;
  ChunkData* chunk = qt::NewRecord<ChunkData>();
  chunk->particle_view = -1;
  SetParticleDataBinReader(AsStream(reader));
  const s32 slot = ReadMainParticleSection(1, chunk);
  for (u32 frame = 0; frame < 60; ++frame) UpdateAndDrawParticles(false, 1.0f / 60.0f);
  if (slot >= 0) UnloadParticleSection(slot);
}
