// Screen copies: at each draw that samples a copy of the frame (a copy draw), whether a copy is
// due and which box it must cover. A copy is skipped when no draw since the frame's last copy
// touched the region the copy group's samplers read; a later copy asks only for the box of the
// draws since the last one. QR_GFX_COPY_COALESCE (unset or "1...": coalesced; "force": off after
// the frame's first copy; else every copy draw copies) and QR_GFX_COPY_REGION (on unless "0...")
// are read at the first frame. Render thread only.
#pragma once

#include <cstdint>
#include <string>

#include "hle/gfx/draw_buckets.h"

struct orve_draw;

namespace qr::gfx {

// Starts a frame of `copy_draws` copy draws (negative counts as 0) of the given size.
void CopiesBeginFrame(orve_draw* device, int32_t copy_draws, int32_t width, int32_t height);
// At copy draw `index` of the bucket's draws: true when a copy is to be taken, with `box` the
// whole frame as (1, 1, 0, 0) or a pixel box (x0, y0, x1, y1).
bool CopyWanted(const Draw* const* draws, uint32_t count, uint32_t index, float box[4]);
// At the end of every bucket (also an empty one).
void CopiesBucketEnd(const Draw* const* draws, uint32_t count);
// The sky was drawn over everything: when a copy was taken, the whole frame is dirty.
void CopiesDirtyAll();
// The census text per frame since the last line; empty when no frame or no copy draw was seen.
std::string CopyCensusLine(uint64_t first_present, uint64_t last_present);

// The unused instance planner: no plan, no arm, nothing counted.
int InstancePlanSetting();
std::string InstancePlanArmName();
int InstancePlanMode();
int BatchCensusFrame();
int PlanBucket();
void NotePlannedFrame();
std::string BatchCensusLine();

namespace testing {
// Forgets the modes read, the orphan-sampler switch-off and the counters.
void ResetCopies();
}  // namespace testing

}  // namespace qr::gfx
