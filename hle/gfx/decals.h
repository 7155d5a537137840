// Decals: the game ages its decals and fills blocks of 32; the host keeps the decal view and
// types in a VU0 image, ages each decal with the console-exact ageing routine and runs each block
// through the decal program, whose kicked packets become the triangles of one Draw per block in
// the decal material's row.
//
// Every guest record (blocks, the decal data, views, types, places, looks) must lie in guest
// memory whole, else the call does nothing; a block chain ends at the first block that does not
// and after 32 blocks. The image's indices wrap, so no guest word reaches outside it. Game thread
// only (the VU1 image is per thread).
#pragma once

#include <cstdint>

#include "game/platform/types.h"

namespace qr::gfx {

inline constexpr uint32_t kDecalBlockBytes = 1776;
inline constexpr uint32_t kDecalUvPacketBytes = 1040;
inline constexpr uint32_t kDecalTypeBytes = 2192;
inline constexpr uint32_t kDecalDataBytes = 58144;
inline constexpr uint32_t kDecalLookBytes = 36;
inline constexpr uint32_t kDecalBlocksMax = 32;

// The ageings that took the unclamped form (none: the clamped form is the only one taken).
uint64_t DecalsUnclamped();

namespace testing {
// Forgets the decal view and types, the counts and the switches read.
void ResetDecals();
// The VU0 decal image (256 quadwords) and its program entry (448 or 864).
const float* DecalImage();
uint32_t DecalMode();
int64_t DecalNonFinite();
}  // namespace testing

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

void orve_graphics_init_decal_block(u32 block);
void orve_graphics_init_decal_uv_packet(u32 packet);
// The chunk matrix and the game's plane tables give the view's planes; a second matrix (0: none)
// becomes the place transform.
void orve_graphics_load_decal_view(u32 chunk_matrix, u32 second_matrix);
void orve_graphics_load_decal_type(u32 type);
void orve_graphics_age_decal(u32 place, u32 frame, u32 variant, u32 look);
void orve_graphics_draw_decals(u32 data);

}  // namespace qr
