// The chunk sky: `orve_gfx2_draw_sky` draws a sky's layers (each a rigid model) centred on a point
// with the camera's clip matrix into bucket row 0, built at once through the Emitter or as
// deferred sky builds, and then records the full-frame depth-reset quad (depth 0 everywhere, no
// colour) so that everything drawn later lies in front of the sky. The submission may then hold
// the layers back until after the opaque scene (sky_move.h).
//
// Guest records are used only when they lie in guest memory; unreadable records or non-finite
// matrices draw nothing, not even the reset quad. Game thread; deferred layer builds run on the
// build pool.
#pragma once

#include <cstdint>

#include "game/platform/types.h"

namespace qr::gfx {

inline constexpr uint32_t kSkyRecordBytes = 80;
inline constexpr uint32_t kSkyMostLayers = 64;

// The sky matrix V (the clip matrix moved to the centre point) and the screen matrix S = V x T of
// a renderer record's clip matrix `clip` (16 floats), the centre (x, y, z) and the target's
// viewport matrix `target` (or the fallback for the screen size when null).
void SkyMatrices(const float* clip, const float* centre, const float* target, float* sky,
                 float* screen);

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

void orve_gfx2_draw_sky(u32 sky, u32 renderer, u32 centre);

}  // namespace qr
