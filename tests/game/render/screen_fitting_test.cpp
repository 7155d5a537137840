// The fitting of 4:3 placements and sizes to the screen's aspect, over the widescreen flag and the
// aspect chosen on the product's display page.
#include "game/guest_map.h"
#include "game/platform/platform.h"
#include "game/render/render_view.h"
#include "game/testkit/qtest.h"

namespace {

constexpr u32 kDisplayAspectRow = 0, kAspect16x10 = 3, kAspect21x9 = 4;

}  // namespace

namespace {

struct FitCase {
  const char* label;
  u8 flag;
  u32 host;        // display aspect choice (0 auto: no widescreen aspect)
  f32 anchor, x;   // a point at x with its anchor
  f32 placed_x;    // where the point goes
  f32 size_x;      // what a width of 0.3 becomes
};

}  // namespace

// Placements and sizes over the widescreen flag and the host's aspect (in 0..1 units).
QT_TEST(ScreenFitting, PlacesAndSizesFollowTheAspect) {
  const FitCase cases[] = {
      {"no flag", 0, kAspect21x9, 0.9f, 1.0f, 1.0f, 0.3f},
      {"flag, no host aspect", 1, 0, 0.9f, 1.0f, 0.9f + 0.075f, 0.225f},
      {"flag, 16:10", 1, kAspect16x10, 0.9f, 1.0f, 0.9f + 0.1f / 1.2f, 0.25f},
      {"flag, 21:9", 1, kAspect21x9, 0.9f, 1.0f, 0.8047619f + 0.0571429f, 0.3f / 1.75f},
  };
  for (const FitCase& c : cases) {
    qr::guest::WidescreenOn() = c.flag;
    Platform::Graphics::SetDisplaySetting(kDisplayAspectRow, c.host);
    Vector2 point = {c.x, 0.25f};
    FitPlaceToScreen(false, &c.anchor, &point);
    QT_EXPECT_NEAR(point.x, c.placed_x, 1e-6f);
    QT_EXPECT_EQ(point.y, 0.25f);
    Vector2 size = {0.3f, 0.4f};
    FitSizeToScreen(false, &size);
    QT_EXPECT_NEAR(size.x, c.size_x, 1e-6f);
    QT_EXPECT_EQ(size.y, 0.4f);
  }
  // The anchor itself moves into the centred 16:9 area on a 21:9 screen.
  const f32 anchor = 0.9f;
  Vector2 at_anchor = {0.9f, 0.0f};
  FitPlaceToScreen(false, &anchor, &at_anchor);
  QT_EXPECT_NEAR(at_anchor.x, 0.8047619f, 1e-6f);
  QT_EXPECT_EQ(anchor, 0.9f);
}

// In pixels both coordinates are scaled by the screen size the renderer start stored.
QT_TEST(ScreenFitting, PixelsScaleByTheScreenSize) {
  qr::guest::FitScreenWidth() = 640;
  qr::guest::FitScreenHeight() = 448;
  const f32 anchor = 0.5f;
  Vector2 point = {0.25f, 0.5f};
  FitPlaceToScreen(true, &anchor, &point);
  QT_EXPECT_EQ(point.x, 160.0f);
  QT_EXPECT_EQ(point.y, 224.0f);
  qr::guest::WidescreenOn() = 1;
  Vector2 size = {0.5f, 0.25f};
  FitSizeToScreen(true, &size);
  QT_EXPECT_NEAR(size.x, 240.0f, 1e-4f);
  QT_EXPECT_EQ(size.y, 112.0f);
}
