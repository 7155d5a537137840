// When a draw that reads its own frame target (program-side blending or frame masking, which
// samples a copy of the target, the "Cd copy") must refresh that copy, and which rectangle to copy.
// Pure functions over a small state the caller keeps per frame target; render thread only.
#pragma once

#include <cstdint>

#include "engine/render/backend_types.h"

namespace orvo::render {

struct CdCopyState {
  uint8_t copy_valid = 0;    // the copy holds the target's contents except the dirty rectangle
  int32_t dirty_x0 = 0, dirty_y0 = 0, dirty_x1 = 0, dirty_y1 = 0;  // half-open GS pixels
  uint8_t alt_flag = 0;      // the draw parameters' use_alt the state was last used with
};

// A state as the draw interface resets it whenever its frame target is remade.
inline CdCopyState ResetCdCopyState() {
  CdCopyState s;
  s.alt_flag = 255;
  return s;
}

struct CdCopyPolicy {
  // True when a copy must be made now, with its rectangle in `out`; false when the existing copy
  // serves (`out` untouched). `out` is x, y, width, height;
  // all four 0 means the whole target. Makes the state valid and clean whenever it answers true.
  static bool Decide(CdCopyState& state, int32_t x, int32_t y, int32_t width, int32_t height,
                     bool whole, int32_t target_width, int32_t target_height, Rect* out);
  // Copy not valid, dirty rectangle zero; the flag byte is kept.
  static void Invalidate(CdCopyState& state);
  // Widens the dirty rectangle by a non-empty one; an empty input changes nothing.
  static void ExtendDirty(CdCopyState& state, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  static bool DirtyEmpty(const CdCopyState& state);
  static bool RectsIntersect(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1, int32_t bx0,
                             int32_t by0, int32_t bx1, int32_t by1);
};

}  // namespace orvo::render
