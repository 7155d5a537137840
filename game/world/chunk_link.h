// The view of a chunk link (the record embedded in a loader's ChunkLink) as instances crossing the
// link see it, and the world's operations that carry an instance across. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"

struct ChunkData;
struct InstanceContext;

// Bit 18 of the view's flag word (bit 2 of its byte 2): instances with attachment nodes may pass.
inline constexpr u32 kLinkViewPassesAttached = 1u << 18;

struct LinkView {
  u32 flags;
  ChunkData* chunk;     // the far chunk, once known
  u32 words_08[2];
  Matrix4x4 transform;  // from this chunk's frame into the far chunk's
};
static_assert(offsetof(LinkView, chunk) == 4);
static_assert(offsetof(LinkView, transform) == 16);

// The instance's world matrix becomes its placement by the link's transform; the place is set from
// it and the instance goes on the moved-contexts list.
void PlaceAtChunkLink(LinkView* link, InstanceContext* context);
// Moves the instance into the link's far chunk; 0 when the link names none.
s32 EnterChunkOfLink(LinkView* link, InstanceContext* context);

// Transforms `point` in place by the link's placement (the matrix built afresh from its position
// and rotation when `cached` is 0).
void TransformPointByPlacement(LinkView* link, Vector4* point, u32 cached);
