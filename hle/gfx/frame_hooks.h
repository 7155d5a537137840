// What the present asks of the scene drawing: the native mesh batch and the draw ordinals (the
// eager textures are textures.h's, the shadow regions shadow_regions.h's and the sky held back
// sky_move.h's).
#pragma once

#include <cstdint>
#include <functional>

#include "engine/orve/scene_interpolator.h"
#include "hle/gfx/draw_buckets.h"
#include "hle/gfx/renderer_record.h"
#include "hle/gfx/textures.h"

struct orve_draw;

namespace qr::gfx {

// Game thread, at the present: the scene census, then the queued parts' native meshes posted as
// one batch (part_meshes.cpp).
void FlushNativeMeshes();
// The picture's camera and the draw ordinals live in renderer_record.h; the present empties the
// ordinals of the picture just handed over.
void ResetDrawOrdinals();

}  // namespace qr::gfx
