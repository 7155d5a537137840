// The floor split: with the display setting "shadows on crates" on, a model part whose pixels are
// marked with FBA (which keeps the shadow volumes off them) is drawn in two kinds of triangle
// runs: its floors (up-facing triangles with nothing of their own model above them) with FBA
// cleared, so that shadows fall on them, and the rest with FBA kept. The split depends on the
// model's geometry only: computed once per host part, cached on it until the part is released,
// and used only for instances that stand upright.
//
// Threads: game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/orve/draw.h"

namespace qr::gfx {

struct Model;
struct Part;

struct FloorSplit {
  struct Run {
    uint32_t first = 0;  // in vertices of the part's triangle list (three per triangle)
    uint32_t count = 0;
    uint8_t floor = 0;
  };
  std::vector<uint8_t> flags;  // per flat vertex: 1 when the triangle ending there is a floor
  uint32_t floors = 0;
  uint32_t others = 0;  // every other triangle, covered up-facing ones included
  uint32_t covered = 0; // up-facing triangles under their own model
  std::vector<Run> runs;
};

// Computes the split of part `index` of `model` (guest address `address`, for the diagnostic
// line): up-facing from the strips' normals, covered against every triangle of the model.
std::shared_ptr<FloorSplit> ComputeFloorSplit(const Model& model, uint32_t index,
                                              uint32_t address);

// Whether a pass's state may be split: FBA on, no blending, colour written, an ordinary
// (non-stencil) draw, not the screen copy, and the display setting on.
bool SplitWanted(const orve_draw_state& state);

// The part's split for an instance (its upright test already made): the cached split, computed
// now when absent; null when the instance is not upright or the part has no floors. With
// QR_GFX_DIAG_FLOORS the first not-upright instance of a model is logged with its rows (when a
// matrix exists, `world` not null).
const FloorSplit* SplitFor(Model& model, uint32_t index, uint32_t address, bool upright,
                           const float* world);

// The FBA-cleared state of floor runs (texture 0 too when QR_GFX_DIAG_FLOORS is "paint").
orve_draw_state FloorState(const orve_draw_state& state, bool for_cpu);

namespace testing {
// Forgets the logged not-upright models.
void ResetFloorSplits();
}  // namespace testing

}  // namespace qr::gfx
