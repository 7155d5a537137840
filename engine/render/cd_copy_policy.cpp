/*
 * Tracks, as half-open boxes, which part of a frame target its copy no longer matches, and answers
 * when to recopy and how much. ExtendDirty grows a single bounding box between draws, Decide tests
 * a draw's read area against that box and clears it on true, and Invalidate gives up the copy
 * altogether. Nothing is copied here, so the caller has to make the copy whenever Decide answers
 * true.
 */
#include "engine/render/cd_copy_policy.h"

#include <algorithm>

namespace orvo::render {
namespace {

struct Box {
  int64_t x0, y0, x1, y1;
};

bool Empty(const Box& b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

Box Dirty(const CdCopyState& s) { return {s.dirty_x0, s.dirty_y0, s.dirty_x1, s.dirty_y1}; }

// Strict comparisons keep boxes that only share an edge apart: x ranges 0..16 and 16..32 do not
// meet.
bool Intersect(const Box& a, const Box& b) {
  return b.x0 < a.x1 && a.x0 < b.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

Box Union(const Box& a, const Box& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The rectangle to copy, clamped to the target; all zero when that is the whole target or when
// clamping leaves nothing.
Rect Clamped(Box b, int64_t w, int64_t h) {
  b.x0 = std::clamp<int64_t>(b.x0, 0, std::max<int64_t>(w, 0));
  b.x1 = std::clamp<int64_t>(b.x1, 0, std::max<int64_t>(w, 0));
  b.y0 = std::clamp<int64_t>(b.y0, 0, std::max<int64_t>(h, 0));
  b.y1 = std::clamp<int64_t>(b.y1, 0, std::max<int64_t>(h, 0));
  const bool whole = b.x0 == 0 && b.y0 == 0 && b.x1 >= w && b.y1 >= h;
  if (whole || b.x1 - b.x0 < 1 || b.y1 - b.y0 < 1) return Rect{};
  return Rect{int32_t(b.x0), int32_t(b.y0), int32_t(b.x1 - b.x0), int32_t(b.y1 - b.y0)};
}

}  // namespace

bool CdCopyPolicy::Decide(CdCopyState& state, int32_t x, int32_t y, int32_t width, int32_t height,
                          bool whole, int32_t target_width, int32_t target_height, Rect* out) {
  Rect rect;
  const bool empty_request = width < 1 || height < 1;
  // Widened before the addition, so x + width cannot overflow int32 for a request near the end of
  // the range.
  const Box request{x, y, int64_t(x) + width, int64_t(y) + height};
  const Box dirty = Dirty(state);
  if (whole) {
    rect = Rect{};
  } else if (state.copy_valid) {
    // A request without an area leaves rect all zero, so it recopies the whole target once
    // something is dirty.
    if (empty_request) {
      if (Empty(dirty)) return false;
    } else {
      // A dirty box clear of the request stays recorded, so a later draw that does read there
      // still triggers the copy.
      if (Empty(dirty) || !Intersect(dirty, request)) return false;
      // Covers the whole dirty box and not just the overlap, because the box is cleared below.
      // Dirty 0,0..64,64 and a 100x50 request at 32,32 give 0,0,132,82 on a 640x448 target.
      rect = Clamped(Union(dirty, request), target_width, target_height);
    }
  } else if (!empty_request) {
    rect = Clamped(Empty(dirty) ? request : Union(dirty, request), target_width, target_height);
  }
  if (out) *out = rect;
  state.copy_valid = 1;
  state.dirty_x0 = state.dirty_y0 = state.dirty_x1 = state.dirty_y1 = 0;
  return true;
}

void CdCopyPolicy::Invalidate(CdCopyState& state) {
  state.copy_valid = 0;
  state.dirty_x0 = state.dirty_y0 = state.dirty_x1 = state.dirty_y1 = 0;
}

void CdCopyPolicy::ExtendDirty(CdCopyState& state, int32_t x0, int32_t y0, int32_t x1,
                               int32_t y1) {
  if (x0 >= x1 || y0 >= y1) return;
  // The first box is taken as it is: merging with the all-zero box would stretch 100..120 to
  // 0..120.
  if (DirtyEmpty(state)) {
    state.dirty_x0 = x0, state.dirty_y0 = y0, state.dirty_x1 = x1, state.dirty_y1 = y1;
    return;
  }
  state.dirty_x0 = std::min(state.dirty_x0, x0);
  state.dirty_y0 = std::min(state.dirty_y0, y0);
  state.dirty_x1 = std::max(state.dirty_x1, x1);
  state.dirty_y1 = std::max(state.dirty_y1, y1);
}

bool CdCopyPolicy::DirtyEmpty(const CdCopyState& state) { return Empty(Dirty(state)); }

bool CdCopyPolicy::RectsIntersect(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1, int32_t bx0,
                                  int32_t by0, int32_t bx1, int32_t by1) {
  return Intersect(Box{ax0, ay0, ax1, ay1}, Box{bx0, by0, bx1, by1});
}

}  // namespace orvo::render
