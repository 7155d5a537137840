// The view of a chunk link (the record embedded in a loader's ChunkLink) as instances crossing the
// link see it, and the world's operations that carry an instance across. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

struct BinaryReader;
struct ChunkData;
struct InstanceContext;

// Bit 18 of the view's flag word (bit 2 of its byte 2): instances with attachment nodes may pass.
// The chunk streaming sets it while the far chunk's RM2 side is loaded.
inline constexpr u32 kLinkViewPassesAttached = 1u << 18;
// Bit 16: the view is in its chunk's list of link views; bit 17: the far chunk is known.
inline constexpr u32 kLinkViewRegistered = 1u << 16;
inline constexpr u32 kLinkViewFarChunkKnown = 1u << 17;
// Bits 7 to 13: the link keeps the far chunk's resources (RM2) in range.
inline constexpr u32 kLinkViewKeepingMask = 0x3F80u;
// Bit 19: a load wall follows the two matrices on disc.
inline constexpr u32 kLinkViewHasWall = 1u << 19;

// The view of a link (148 bytes; a loader's ChunkLink embeds it at +32).
struct LinkView {
  u32 flags;
  ChunkData* chunk;     // the far chunk, once known
  LinkView* next;       // in the chunk's list of link views
  LinkView* previous;
  Matrix4x4 transform;  // from this chunk's frame into the far chunk's
  Matrix4x4 second_transform;
  u32 load_wall;        // 144-byte load wall, 0 = none
};
static_assert(offsetof(LinkView, chunk) == 4);
static_assert(offsetof(LinkView, transform) == 16);
static_assert(offsetof(LinkView, second_transform) == 80);
static_assert(sizeof(LinkView) == 148);

// An empty view (no chunk, not registered, identity-free: the reader fills the matrices).
LinkView* InitLinkView(LinkView* view);
// Frees the view's load wall; bit 0 of `flags` frees the view too.
void DestroyLinkView(LinkView* view, u32 flags);
// Reads the view from the link's bytes: flags (bits 16 to 18 cleared), the two matrices and, with
// bit 19, the wall's four corners.
void ReadLinkView(LinkView* view, BinaryReader* reader);
// Puts the view into the chunk's list of link views (bit 16, the chunk stored) unless it is there.
void RegisterLinkView(ChunkData* chunk, LinkView* view);
// Takes a registered view out of the chunk's list again (bit 16 and the chunk cleared).
void UnregisterLinkView(ChunkData* chunk, LinkView* view);

// The instance's world matrix becomes its placement by the link's transform; the place is set from
// it and the instance goes on the moved-contexts list.
void PlaceAtChunkLink(LinkView* link, InstanceContext* context);
// Moves the instance into the link's far chunk; 0 when the link names none.
s32 EnterChunkOfLink(LinkView* link, InstanceContext* context);

// Transforms `point` in place by the link's placement (the matrix built afresh from its position
// and rotation when `cached` is 0).
void TransformPointByPlacement(LinkView* link, Vector4* point, u32 cached);
