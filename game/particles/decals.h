// Decals: flat marks laid on surfaces (shadows, footprints, scorch and impact marks). Every live
// decal is in the one pool in guest memory (the guest-map entry LevelDecalPool), in 32-decal
// blocks chained per decal type; the host ages them each frame and draws the pool. The block and
// packet layouts are shared with the host. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkData;
struct InstanceContext;
struct Stream;

inline constexpr u32 kDecalBlockCount = 32;
inline constexpr u32 kDecalsPerBlock = 32;
inline constexpr u32 kDecalTypeCount = 16;
inline constexpr u32 kDecalRenderKinds = 4;
// The first-quad fourth halfword of an empty slot.
inline constexpr u16 kDecalEmptyQuadMark = 186;
// The life word of an empty slot: the bit pattern of -1.0.
inline constexpr u32 kDecalEmptyLife = 0xBF800000u;

struct DecalPlace {
  f32 x, y, z;
  u32 life;  // frames × 64 plus the draw flags in the low 6 bits
};
static_assert(sizeof(DecalPlace) == 16);

struct DecalBlock {
  s16 count;            // 0..32
  s16 kind;             // render kind 0..3, -1 before first use
  u16 id;               // 0..31, fixed
  u16 unused_6;
  u32 next;             // next block of the same decal type (0: end)
  u32 draw_next;        // next block of this frame's draw list of the same render kind
  s16 frames[kDecalsPerBlock][8];  // [0..2] third axis × 32768, [4..6] forward axis × 32768
  u8 sub_kinds[kDecalsPerBlock];
  u32 header_560[4];    // zeroed; the host writes +572
  DecalPlace places[kDecalsPerBlock];
  u32 header_1088[4];   // zeroed; the host writes +1100
  u16 quads_a[kDecalsPerBlock][4];  // from the host's ageing; [3] is 186 while empty
  u16 quads_b[kDecalsPerBlock][4];
  u32 header_1616[4];   // zeroed; the host writes +1628
  u32 colours[kDecalsPerBlock];
  u32 trailer_1760[4];  // zeroed; the host writes +1772
};
static_assert(sizeof(DecalBlock) == 1776);
static_assert(offsetof(DecalBlock, sub_kinds) == 528);
static_assert(offsetof(DecalBlock, places) == 576);
static_assert(offsetof(DecalBlock, quads_a) == 1104);
static_assert(offsetof(DecalBlock, colours) == 1632);

// A decal type record (on the game heap, read whole). The game reads only the lives of its
// sub-kinds; the rest is the host's.
struct DecalType {
  u8 bytes[2192];
};
inline constexpr u32 kDecalTypeLifeOffset = 92;
inline constexpr u32 kDecalTypeSubKindStride = 128;

struct DecalData {
  DecalBlock blocks[kDecalBlockCount];
  u8 page[32];                // the decal page (a particle page); +12 + 4k the material of kind k
  u8 uv_packet[1040];         // +0..15 the host's; from +16 the UV sets of four (u, v) pairs
  u32 uv_set_count;
  u8 unread_e234[12];
  u32 types[kDecalTypeCount];   // guest addresses of the DecalType records (0: absent)
  u32 chains[kDecalTypeCount];  // the first block of each type (0: none)
  s16 free_head;                // -1 when no block is free
  s16 free_links[kDecalBlockCount];
  u16 unused_e302;
  u32 draw_lists[kDecalRenderKinds];  // the host takes and clears them
  u32 bound_view;               // the render view the positions are expressed in (0: none yet)
  u32 live_count;
  u32 unused_e31c;
};
static_assert(sizeof(DecalData) == 58144);
static_assert(offsetof(DecalData, page) == 0xDE00);
static_assert(offsetof(DecalData, uv_packet) == 0xDE20);
static_assert(offsetof(DecalData, uv_set_count) == 0xE230);
static_assert(offsetof(DecalData, types) == 0xE240);
static_assert(offsetof(DecalData, chains) == 0xE280);
static_assert(offsetof(DecalData, free_head) == 0xE2C0);
static_assert(offsetof(DecalData, free_links) == 0xE2C2);
static_assert(offsetof(DecalData, draw_lists) == 0xE304);
static_assert(offsetof(DecalData, bound_view) == 0xE314);
static_assert(offsetof(DecalData, live_count) == 0xE318);

// What the game asks for: where, along which axes, which type, sub-kind, render kind and draw
// flags, in which render view (a chunk: its matrix at +144 carries a point into the current view).
struct DecalRequest {
  Vector4 position;  // w 1.0 for a point
  Vector4 normal;    // the axis the decal is laid across
  Vector4 forward;   // in the decal's plane
  u32 sub_kind;      // low byte stored per decal
  s32 type;          // 0..15
  u32 draw_flags;    // low 6 bits into the life word
  s32 kind;          // render kind 0..3
  u32 view;
};
static_assert(sizeof(DecalRequest) == 68);

// The host's ageing result, of which the game uses the position, colour and two quads.
namespace Platform::Graphics {
struct DecalLook {
  f32 x, y, z;
  u32 unused_12;
  u32 colour;
  u16 quad_a[4];
  u16 quad_b[4];
};
static_assert(sizeof(DecalLook) == 36);
}  // namespace Platform::Graphics

// The pool (the guest-map entry).
DecalData* LevelDecals();

// First set-up at start-up: every block empty with kind -1, all blocks free, no types.
void InitDecalPool(DecalData* pool);
// Frees the types and empties the pool.
void ResetDecalPool(DecalData* pool);
// Empties the pool and reads decal data: the UV packet image, the presence words and one type
// record per present slot. A short stream stops with the types read so far.
void ReadDecalData(DecalData* pool, Stream* stream);
// The default UV packet (two sets). Also known as `ResetLevelDecals`.
void ResetDecalUvPacket(DecalData* pool);
// A block of the type with room for the kind, else a free one put at the front of the type's
// chain; 0 when none is free.
DecalBlock* AllocDecalBlock(DecalData* pool, s16 kind, s32 type);
// Pushes the block's id on the free list (the caller unlinks it from its chain).
void FreeDecalBlock(DecalData* pool, DecalBlock* block);
// Adds one decal, or drops it; the request's frame is normalised in place.
void AddDecal(DecalData* pool, DecalRequest* request);
// A type-0 decal along the matrix (rows: normal axis at +16, forward at +32, position at +48).
void AddDecalFromDescriptor(const Matrix4x4* matrix, ChunkData* view);
// A flat mark under the instance (shadows, footprints) along the key matrix's forward axis, at its
// position turned by the offset (0: none); the first word is not used.
void AddInstanceDecal(u32 unused, InstanceContext* instance, const Matrix4x4* key,
                      const Vector4* offset);
// Makes the first 48 bytes of a request a clean frame.
void OrthonormalizeDecalFrame(DecalRequest* frame);
// Re-orients the decal in a block's slot.
void SetDecalFrame(DecalRequest* frame, DecalBlock* block, s32 slot);
// The frame's decals: the view, ageing through the host, compaction, freed blocks and the four
// draw lists. 1 when it ran, 0 with nothing to do. `dt` in seconds.
s32 UpdateDecalsVU0(DecalData* pool, f32 dt);
// Tells the host the current render view (and the old one when it changed); 0 when none.
s32 UploadDecalCameraToVU0(DecalData* pool);
// Copies the words at +4 and +8 of `source` into the same words of `target`; answers `target`.
// Reached only through the function table.
u32 CopyDecalWordPair(u32 target, u32 source);
