// Particle blocks: the game fills DMA packets of 32 particles for the particle program and
// describes their look in a render table; the host lays each block out in a VU1 image with the
// table and a matrix, runs the program's first pass and one of its continuations, lowers the
// kicked packets, drops triangles that cannot draw anything and records the rest as one particle
// draw per block in the material's row, at once or as a deferred build on the build pool.
//
// Guest records must lie in guest memory whole (blocks are read as 1,072 bytes, each one checked
// before it is run or copied; a block that fails ends its chain), else the call does nothing. A
// chain follows tags of id 2 with a non-zero address for at most 4,095 blocks. Entry points run
// on the game thread, deferred builds on pool workers with their own per-thread image; the
// counters are atomics.
#pragma once

#include <cstdint>
#include <string>

#include "game/platform/types.h"

namespace qr::gfx {

inline constexpr uint32_t kParticleBlockBytes = 1072;
inline constexpr uint32_t kSmallParticleBlockBytes = 432;
inline constexpr uint32_t kParticleTableBytes = 2176;
inline constexpr uint32_t kParticleLookBytes = 1864;
inline constexpr uint32_t kParticleChainMax = 4095;

// The particle builder clears the whole image for every block and runs the exact continuation
// (the render side's A/B switching toggles it).
void SetParticleFull(bool on);
// "[qr.gfx.lusk] particle builds per present: ..." over `presents`; reads and clears the
// counters; empty when presents is not above 0.
std::string ParticleCensusLine(double presents);

namespace testing {
// Forgets the counters, the settings and the switches read.
void ResetParticleBlocks();
// 0 draws chains at once, 1 defers them (the build pool must have workers), -1 as the pool decides.
void SetParticleDeferral(int mode);
// The blocks counted by the continuation's form since the last census.
uint64_t ParticleBlocksUnclamped();
uint64_t ParticleBlocksClamped();
uint64_t ParticleBlocksCompared();
uint64_t ParticleBlocksDiffering();
}  // namespace testing

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

void orve_graphics_init_particle_graphics();
// Writes the header and trailer of a 1,072-byte block (`small` 0) or a 432-byte one.
void orve_graphics_init_particle_block(u32 block, u32 small);
void orve_graphics_end_particle_block(u32 block);
// Links the `count` (1..4096) blocks listed at `list` in order; the last ends the chain.
void orve_graphics_chain_particle_blocks(u32 list, u32 count);
void orve_graphics_init_particle_render_table(u32 table);
void orve_graphics_write_particle_render_table(u32 table, u32 look);
void orve_graphics_draw_particle_block(u32 first, u32 table, u32 matrix, u32 material, f32 time);
// Draws nothing (said once).
void orve_graphics_draw_distortion_block(u32 a, u32 b, u32 c, u32 d, f32 e, f32 f, f32 g);

}  // namespace qr
