/*
 * Checks how CdCopyPolicy picks the part of a 640 by 448 target to copy, and when no copy is
 * needed. Decide reads and updates one CdCopyState: a valid copy serves as it is until a request
 * overlaps its dirty box, and making a copy leaves the state valid with that box cleared.
 * ExtendDirty and Invalidate change the state between calls, so the order of calls within a test
 * matters. A default Rect as the result stands for the whole target.
 */
#include "engine/render/cd_copy_policy.h"

#include <gtest/gtest.h>

namespace {

using orvo::render::CdCopyPolicy;
using orvo::render::CdCopyState;
using orvo::render::Rect;

constexpr int32_t W = 640, H = 448;

bool Same(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void ExpectValidAndClean(const CdCopyState& s, const char* label) {
  EXPECT_EQ(s.copy_valid, 1) << label;
  EXPECT_TRUE(CdCopyPolicy::DirtyEmpty(s)) << label;
  // The OR is zero only when all four corners are zero, so the box must be reset and not merely
  // empty.
  EXPECT_EQ(s.dirty_x0 | s.dirty_y0 | s.dirty_x1 | s.dirty_y1, 0) << label;
}

TEST(CdCopyPolicy, DecideOnAFreshState) {
  struct Case {
    const char* label;
    int32_t x, y, w, h;
    bool whole;
    Rect want;
  } cases[] = {
      {"inside", 10, 20, 30, 40, false, {10, 20, 30, 40}},
      {"past every edge", -5, -5, 705, 505, false, {}},
      {"whole", 10, 20, 30, 40, true, {}},
      {"empty request", 10, 20, 0, 40, false, {}},
      {"clamped on the right", 600, 400, 100, 100, false, {600, 400, 40, 48}},
      {"clamped on the left", -10, -10, 30, 30, false, {0, 0, 20, 20}},
      {"outside after clamping", 700, 10, 10, 10, false, {}},
      {"exactly the target", 0, 0, W, H, false, {}},
  };
  for (const Case& c : cases) {
    CdCopyState s = orvo::render::ResetCdCopyState();
    // Starts with values no case expects, so a Decide that returned true without writing the
    // result would show.
    Rect out{-1, -1, -1, -1};
    EXPECT_TRUE(CdCopyPolicy::Decide(s, c.x, c.y, c.w, c.h, c.whole, W, H, &out)) << c.label;
    EXPECT_TRUE(Same(out, c.want)) << c.label << ": " << out.x << "," << out.y << " " << out.width
                                   << "x" << out.height;
    ExpectValidAndClean(s, c.label);
    EXPECT_EQ(s.alt_flag, 255) << c.label;
  }
}

TEST(CdCopyPolicy, AValidCopyServesUntilDirtiedOrInvalidated) {
  CdCopyState s;
  Rect out;
  ASSERT_TRUE(CdCopyPolicy::Decide(s, 10, 20, 30, 40, false, W, H, &out));

  Rect untouched{7, 7, 7, 7};
  // The copy is valid and clean, so even a request outside the area copied first makes no copy,
  // and the result is left as it was.
  EXPECT_FALSE(CdCopyPolicy::Decide(s, 100, 100, 50, 50, false, W, H, &untouched));
  EXPECT_FALSE(CdCopyPolicy::Decide(s, 0, 0, 0, 0, false, W, H, &untouched));
  EXPECT_TRUE(Same(untouched, Rect{7, 7, 7, 7}));
  EXPECT_TRUE(CdCopyPolicy::Decide(s, 0, 0, 0, 0, true, W, H, &out)) << "whole always copies";
  EXPECT_TRUE(Same(out, Rect{}));

  // A dirty area that the request overlaps is copied together with the request.
  CdCopyPolicy::ExtendDirty(s, 50, 50, 60, 60);
  EXPECT_FALSE(CdCopyPolicy::Decide(s, 0, 0, 10, 10, false, W, H, &out)) << "no overlap";
  // The request spans 55..75 by 40..55 and the dirty box 50..60 by 50..60, so the union is 50..75
  // by 40..60.
  EXPECT_TRUE(CdCopyPolicy::Decide(s, 55, 40, 20, 15, false, W, H, &out));
  EXPECT_TRUE(Same(out, Rect{50, 40, 25, 20}));
  ExpectValidAndClean(s, "after the dirty copy");

  // An empty request refreshes a dirty copy whole.
  CdCopyPolicy::ExtendDirty(s, 1, 1, 2, 2);
  EXPECT_TRUE(CdCopyPolicy::Decide(s, 0, 0, 0, 0, false, W, H, &out));
  EXPECT_TRUE(Same(out, Rect{}));

  s.alt_flag = 3;
  CdCopyPolicy::ExtendDirty(s, 1, 1, 2, 2);
  CdCopyPolicy::Invalidate(s);
  EXPECT_EQ(s.copy_valid, 0);
  EXPECT_TRUE(CdCopyPolicy::DirtyEmpty(s));
  EXPECT_EQ(s.alt_flag, 3) << "Invalidate keeps the flag byte";
  EXPECT_TRUE(CdCopyPolicy::Decide(s, 10, 20, 30, 40, false, W, H, &out));
}

TEST(CdCopyPolicy, NotValidUnitesTheRequestWithTheDirtyArea) {
  CdCopyState s;
  CdCopyPolicy::ExtendDirty(s, 300, 300, 310, 320);
  Rect out;
  // Without a valid copy the two areas need not overlap: 10..40 by 20..60 joined with 300..310 by
  // 300..320 gives 10..310 by 20..320.
  EXPECT_TRUE(CdCopyPolicy::Decide(s, 10, 20, 30, 40, false, W, H, &out));
  EXPECT_TRUE(Same(out, Rect{10, 20, 300, 300}));
}

TEST(CdCopyPolicy, DirtyRectangleAndIntersection) {
  CdCopyState s;
  EXPECT_TRUE(CdCopyPolicy::DirtyEmpty(s));
  CdCopyPolicy::ExtendDirty(s, 5, 5, 5, 9);  // empty input
  EXPECT_TRUE(CdCopyPolicy::DirtyEmpty(s));
  CdCopyPolicy::ExtendDirty(s, 5, 5, 8, 9);
  EXPECT_EQ(s.dirty_x0, 5);
  EXPECT_EQ(s.dirty_y1, 9);
  // The box only grows: x 5..8 joined with 0..6 gives 0..8, and y 5..9 joined with 7..20 gives
  // 5..20.
  CdCopyPolicy::ExtendDirty(s, 0, 7, 6, 20);
  EXPECT_EQ(s.dirty_x0, 0);
  EXPECT_EQ(s.dirty_y0, 5);
  EXPECT_EQ(s.dirty_x1, 8);
  EXPECT_EQ(s.dirty_y1, 20);

  EXPECT_TRUE(CdCopyPolicy::RectsIntersect(0, 0, 10, 10, 9, 9, 20, 20));
  EXPECT_FALSE(CdCopyPolicy::RectsIntersect(0, 0, 10, 10, 10, 0, 20, 10)) << "half-open edge";
  EXPECT_FALSE(CdCopyPolicy::RectsIntersect(0, 0, 10, 10, 0, 10, 10, 20));
}

}  // namespace
