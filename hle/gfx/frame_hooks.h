// What the present asks of parts that come later: the picture's camera and the draw ordinals (the
// eager textures are textures.h's, the shadow regions shadow_regions.h's and the sky held back
// sky_move.h's). Until those parts are built these find nothing to do: no batch to flush, no
// camera.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/orve/scene_interpolator.h"
#include "hle/gfx/draw_buckets.h"
#include "hle/gfx/textures.h"

struct orve_draw;

namespace qr::gfx {

// Game thread, at the present: the scene census, then the queued parts' native meshes posted as
// one batch (part_meshes.cpp).
void FlushNativeMeshes();
// Fills the picture's camera and its camera word (the renderer record it came from).
void CurrentCamera(orvo::orve::InterpCamera* camera, uint32_t* word);
void ResetDrawOrdinals();

}  // namespace qr::gfx
