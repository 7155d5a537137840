// The interpolation diagnostics (QR_GFX_INTERP_DIAG) printed after an interpolated present: the
// reprojection check (the newer picture interpolated again at fraction 1.0 by a fresh
// interpolator must land on its own vertices), the picture's items by kind, its vertex runs and
// the interpolator's running counters. Each returns its text (with the newline); the render
// thread prints them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/orve/scene_interpolator.h"

namespace qr::gfx {

// The worst vertex of the reprojection check.
struct ReprojectionCheck {
  uint64_t compared = 0;  // vertices of the newer picture's own items compared
  double worst_px = 0.0;  // the largest screen distance of an output vertex from its own
  uint64_t item = 0;      // where the worst vertex is (item of the newer scene, vertex)
  uint32_t vertex = 0;
  bool found = false;     // a vertex was compared
};

// Interpolates `older` -> `newer` at fraction 1.0 with a fresh interpolator and compares each
// output that is one of newer's own items (same state and count) with the item's vertices.
ReprojectionCheck CheckReprojection(const orvo::orve::InterpScene& older,
                                    const orvo::orve::InterpScene& newer);

// "[qr.gfx.interp] picture P fraction-1 check: ..." with the worst vertex's details: its
// position taken back through the item's screen matrix, the item's world rows with the
// translation-rotation-scale round trip, and world x camera against the drawn screen matrix.
std::string ReprojectionLine(uint64_t picture, const orvo::orve::InterpScene& newer,
                             const ReprojectionCheck& check);

// "[qr.gfx.interp] picture P items: rigid R vertex runs V untagged U (splitting S)".
std::string ItemsLine(uint64_t picture, const std::vector<orvo::orve::InterpItem>& items,
                      bool splitting);
// One "[qr.gfx.interp]   vertex run K part P count N" line per vertex-run item.
std::string VertexRunLines(const std::vector<orvo::orve::InterpItem>& items);
// "[qr.gfx.interp] picture P fraction F interpolated|SNAPPED: ..." with the running counters.
std::string CountersLine(uint64_t picture, double fraction, bool interpolated,
                         const orvo::orve::SceneInterpolator::Counters& counters);

}  // namespace qr::gfx
