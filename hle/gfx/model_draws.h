// The game's rigid and placed model draws. A rigid draw forms the model's screen and clip
// matrices from its world matrix and the renderer record, brings the lights into the model's
// frame, finds the eye for environment-mapped models, tags the draw for picture interpolation
// and hands the instance to DrawInstance. A placed draw takes its finished matrices from the
// chunk view; when every part can be a native mesh whose material the slot cache confirms
// unchanged, it records the mesh Draws directly (the short path), else it draws the instance.
//
// Guest records are bounded before use; every failure is silent and skips the draw (unusable
// lights draw unlit, an unusable eye leaves environment passes out, a failed world recovery
// draws untagged). Game thread only.
#pragma once

#include <cstdint>

#include "game/platform/types.h"

namespace qr::gfx {

// The chunk view of a placed draw (264 bytes).
inline constexpr uint32_t kChunkViewBytes = 264;
inline constexpr uint32_t kChunkClip = 64, kChunkScreen = 128, kChunkClipScale = 192,
                          kChunkVisibility = 248;
// Placed models with more parts always take the slow path.
inline constexpr uint32_t kShortPathParts = 16;

namespace testing {
// Forgets the placed draws' per-crossing settings.
void ResetModelDraws();
}  // namespace testing

}  // namespace qr::gfx

namespace qr {
using namespace qr::scalar;

void orve_graphics_draw_rigid_model(u32 rigid, u32 world, u32 lights, u32 flags);
void orve_graphics_draw_placed_model(u32 rigid, u32 chunk_view, u32 world);

}  // namespace qr
