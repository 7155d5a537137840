// What the present and the bucket submission ask of parts that come later: the picture's camera, the draw ordinals, the shadow regions and the sky held back until
// after the opaque scene (the eager textures are textures.h's). Until those parts are built these
// find nothing to do: no batch to flush, no camera, no region, no sky held.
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

// Shadow regions: the preparation before row 6 when row 21 holds draws, and a pass's region at
// its stencil-clear draw.
void PrepareShadowRegions(orve_draw* device, Bucket* rows);
void SetShadowPassRegion(orve_draw* device, const Draw& draw);

// The sky after the opaque scene: the picture's start, row 0's check (whether draw k of row 0 is
// a held sky layer), the hold test of a later draw (true: flush first), the flush and whether
// the sky is still held.
void SkyBeginPicture();
void SkyCheckRow0(const Draw* const* draws, uint32_t count);
bool SkyHeld(uint32_t index);
bool SkyFlushBefore(const Draw& draw);
void SkyFlush(orve_draw* device, int reason);
bool SkyStillHeld();

// The sky's statistics since the census last printed them (process-wide; the sky after the
// opaque scene counts them, the census reads and clears them).
inline constexpr int kSkyFlushReasons = 12;
struct SkyStatistics {
  uint64_t examined = 0;         // frames whose row 0 was examined
  uint64_t without_pattern = 0;  // of those, frames without the sky + depth reset pattern
  uint64_t moved = 0;            // frames whose sky was drawn after the opaque scene
  uint64_t layers = 0;           // sky layers moved
  uint64_t scene_draws = 0;      // scene draws let through before the flushes
  uint64_t reasons[kSkyFlushReasons] = {};  // flushes by reason
};
// Reads the statistics and clears them.
SkyStatistics TakeSkyStatistics();
// The text of flush reason 0..11 ("the frame's end", "a screen copy", ...); out of range clamps.
const char* SkyFlushReasonText(int reason);

}  // namespace qr::gfx
