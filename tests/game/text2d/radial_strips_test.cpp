// Radial strips: a filled disc from inner scales 0, the square at squareness 1, the doubled points
// where segments meet, flat and keyed colours, stacking on another ring, and the refused builds.
#include "game/guest_map.h"
#include "game/testkit/qtest.h"
#include "game/text2d/radial_strips.h"

namespace {

const Vector2 kCentre{0.5f, 0.5f}, kSize{100.0f, 50.0f};

RadialStrip2D* NewRing(s32 n) {
  static RadialStrip2D rings[2];
  static u32 next = 0;
  qr::guest::FitScreenWidth() = 640;
  qr::guest::FitScreenHeight() = 448;
  qr::guest::WidescreenOn() = 0;
  return Ring_Construct(&rings[next++ & 1], n, nullptr);
}

bool Near(const Vector2& p, f32 x, f32 y) {
  const f32 dx = p.x - x, dy = p.y - y;
  return dx * dx + dy * dy < 1e-3f;
}

}  // namespace

QT_TEST(RadialStrip, InnerScalesZeroMakeADiscAroundTheCentre) {
  qr::guest::Colors()[15] = 0x80C0C0C0u;
  RadialStrip2D* e = NewRing(8);
  QT_ASSERT_EQ(e->strip.count, 16);
  QT_EXPECT_EQ(e->sweep, 65536);
  Ring_Update(e, 0, 4, 1, 0x80C0C0C0u, &kCentre, &kSize, nullptr);
  for (s32 k = 0; k <= 8; ++k) QT_EXPECT_TRUE(Near(e->points[2 * k + 1], 320.0f, 224.0f));
  // Angle 0 is to the right, a quarter turn up (y grows down the screen).
  QT_EXPECT_TRUE(Near(e->points[0], 420.0f, 224.0f));
  QT_EXPECT_TRUE(Near(e->points[2], 320.0f, 174.0f));  // segment 0's end: a quarter turn
  QT_EXPECT_TRUE(Near(e->points[4], 320.0f, 174.0f));  // segment 1's start: doubled
  QT_EXPECT_TRUE(Near(e->points[16], 420.0f, 224.0f));  // step n repeats step 0
  QT_EXPECT_EQ(e->colours[0], 0x80C0C0C0u);
  QT_EXPECT_EQ(e->colours[1], 0x80C0C0C0u);
}

QT_TEST(RadialStrip, SquarenessOneLandsOnTheSquare) {
  RadialStrip2D* e = NewRing(16);
  e->squareness = 1.0f;
  e->start = 8192;  // an eighth of a turn: the corners
  Ring_Update(e, 0, 4, 3, 0x80C0C0C0u, &kCentre, &kSize, nullptr);
  // Four segments of three subdivisions: four points a quarter, the quarters meeting doubled.
  QT_EXPECT_TRUE(Near(e->points[2 * 3], e->points[2 * 4].x, e->points[2 * 4].y));
  for (s32 k = 0; k < 16; ++k) {
    const f32 x = (e->points[2 * k].x - 320.0f) / 100.0f, y = (e->points[2 * k].y - 224.0f) / 50.0f;
    const f32 ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    QT_EXPECT_TRUE(ax > 0.999f || ay > 0.999f);
  }
}

QT_TEST(RadialStrip, KeyedColoursStackedRingsAndRefusedBuilds) {
  RadialStrip2D* inner = NewRing(4);
  RadialStrip2D* outer = NewRing(4);
  const f32 keys[4] = {0.5f, 1.0f, 0.0f, 0.25f};  // one key: its factors, alpha full
  const KeyTrack2D table{1, keys};
  outer->outer_colours = &table;
  Ring_Update(inner, 0, 2, 1, 0x80C0C0C0u, &kCentre, &kSize, nullptr);
  Ring_Update(outer, 0, 2, 1, 0x80C0C0C0u, &kCentre, &kSize, inner);
  QT_EXPECT_EQ(outer->colours[0], 0x8000C060u);
  for (s32 k = 0; k < 4; ++k) {
    QT_EXPECT_TRUE(Near(outer->points[2 * k + 1], inner->points[2 * k].x, inner->points[2 * k].y));
  }
  const Vector2 before = outer->points[0];
  outer->rotation = 16384;
  Ring_Update(outer, 0, 0, 3, 0x80C0C0C0u, &kCentre, &kSize, nullptr);  // S x D = 0
  Ring_Update(outer, 0, 2, 2, 0x80C0C0C0u, &kCentre, &kSize, nullptr);  // 6 steps of 4
  QT_EXPECT_TRUE(Near(outer->points[0], before.x, before.y));
  RadialStrip2D* big = NewRing(128);  // 256 points do not fit the count byte
  QT_EXPECT_TRUE(big->points == nullptr && big->strip.count == 0);
}

// The middle of the band at a fraction of the sweep, in the caller's units: no screen size and no
// widescreen, the rotation turning it.
QT_TEST(RadialStrip, RingPointIsOnTheMiddleOfTheBand) {
  RadialStrip2D* e = NewRing(4);
  qr::guest::WidescreenOn() = 1;
  e->inner_x = e->inner_y = 0.5f;  // the band's middle at 0.75 of the size
  e->start = 0;
  e->sweep = 32768;  // half a turn
  const Vector2 centre{10.0f, 20.0f}, size{100.0f, 40.0f};
  struct Case {
    const char* label;
    s32 rotation;
    f32 t;
    f32 x, y;
  } cases[] = {
      {"start: to the right", 0, 0.0f, 85.0f, 20.0f},
      {"half the sweep: up", 0, 0.5f, 10.0f, -10.0f},
      {"the whole sweep: to the left", 0, 1.0f, -65.0f, 20.0f},
      // Turned a quarter: the start's x row carries into y, scaled by the x size.
      {"start, turned a quarter", 16384, 0.0f, 10.0f, 95.0f},
  };
  for (const Case& c : cases) {
    e->rotation = c.rotation;
    Vector2 p{};
    Ring_PointAt(e, &centre, &size, &p, c.t);
    if (!Near(p, c.x, c.y)) QT_FAIL(c.label);
  }
}
