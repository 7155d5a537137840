// The kit's decal set-ups: a fresh pool through the product's InitDecalPool with type records on
// the game heap, a chunk made the current render view, and requests.
#pragma once

#include "game/particles/decals.h"

namespace qt {

// The pool made fresh, with a type record in each slot whose bit is set in `types`; sub-kind s of
// every type lives `seconds[s]` (sub-kinds past the list live `seconds[0]`).
DecalData* StartDecals(u32 types = 1u, const f32* seconds = nullptr, u32 lives = 0);
// The chunk becomes the current render view's (nullptr: no current view).
void UseDecalView(ChunkData* chunk);
// The matrix at +144 of a chunk: what carries a point of its space into the current view's.
Matrix4x4* DecalViewCarry(ChunkData* chunk);
// A request at (x, y, z) laid across (0, 1, 0) along (1, 0, 0), of the type and render kind, given
// in `view`.
DecalRequest DecalAt(f32 x, f32 y, f32 z, ChunkData* view, s32 type = 0, s32 kind = 0,
                     u32 sub_kind = 0);

}  // namespace qt
