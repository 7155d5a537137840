// The hero's skinned model on the road (PlaceHero, PlaceHeroLook and PlaceHeroSkin): its OGI names
// a skin of two boots bound to the legs' joints; the model node's draw (the draw list's
// DrawInstanceModel handing it to ModelNode::Draw) poses the skin with the animator's joints, so
// the boots swing with the walk. The probe's model line says the model has its skin, the graphics
// summary counts the skin draws and the harness's pictures show the boots in their colour.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_anim.h"
#include "tests/fixtures/title_skin.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

// The menus into Playing and the stick held up from 998: the hero walks away from the follow
// camera behind it. A pass of the walk is 40 boundaries (16 frames at 24 a second), so the four
// pictures are a quarter of a pass apart.
constexpr char kSkinWalkPlan[] = "hold NONE 300 128 0 128 128\n";
constexpr int kSkinPictures[4] = {1100, 1110, 1120, 1130};
constexpr double kSwungRows = 8.0;  // how much lower the boot swung back stands, at least

// The skinning program lights every vertex: its colour is the vertex colour times the light set's
// ambient and its three lights, and the title chunk has no lights, so the boots are drawn black
// (their red texture is not seen), apart from every other colour of the picture.
bool IsBoot(uint32_t pixel) { return (pixel & 0xF0F0F0u) == 0; }

// The boots' pixels on either side of the middle column of all of them: their mean row (the
// boot swung back, nearer the camera, stands lower in the picture) and their count.
struct Boots {
  double left_row = 0, right_row = 0;
  int left = 0, right = 0;
};

Boots BootsOf(const qr::fixtures::Ppm& picture) {
  int left = picture.width, right = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (!IsBoot(picture.At(x, y))) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  const int middle = (left + right) / 2;
  Boots b;
  for (int y = 0; y < picture.height && right >= 0; ++y) {
    for (int x = left; x <= right; ++x) {
      if (!IsBoot(picture.At(x, y))) continue;
      if (x <= middle) {
        b.left_row += y, ++b.left;
      } else {
        b.right_row += y, ++b.right;
      }
    }
  }
  if (b.left > 0) b.left_row /= b.left;
  if (b.right > 0) b.right_row /= b.right;
  return b;
}

// The "skins N (blend B, triangles T, decoded D, refused R" counts of the last graphics summary.
struct SkinCounts {
  long skins = -1, triangles = -1, decoded = -1, refused = -1;
};
SkinCounts SummarySkins(const std::string& err) {
  SkinCounts c;
  const size_t at = err.rfind("; skins ");
  if (at != std::string::npos) {
    long blend = 0;
    std::sscanf(err.c_str() + at, "; skins %ld (blend %ld, triangles %ld, decoded %ld, refused %ld", &c.skins,
                &blend, &c.triangles, &c.decoded, &c.refused);
  }
  return c;
}

}  // namespace

// The model with its skin is bound from the title chunk's load on ("skin 1"); the host decoded
// its one submodel and draws it every frame the hero is in view, and the boots are in every
// picture of the walk, one on either side of the hero, below its rigid legs. Their rows say the pose: the boot swung
// back stands lower, and over a pass each boot is once the lower one, so the pose the skin is
// drawn in changes from picture to picture with the walk.
TEST_F(TitleRoad, TheHerosSkinIsDrawnPosedByItsWalk) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kSkinWalkPlan;
  harness_ = true;
  qr::fixtures::TitleDisc disc;
  disc.PlaceHero();
  disc.PlaceHeroLook();
  qr::fixtures::PlaceHeroSkin(&disc);
  std::string keys;
  for (int key : kSkinPictures) keys += (keys.empty() ? "" : ",") + std::to_string(key);
  const Road road = Run(disc, kSkinPictures[3] + 1, "QR_HARNESS_SAVE_AT=" + keys,
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 100");
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_TRUE(Has(road.err, " model ogi 48 joints 4 rigid 3 skin 1 animator yes ")) << road.err;
  const SkinCounts counts = SummarySkins(road.err);
  EXPECT_EQ(counts.decoded, 1) << road.err;
  EXPECT_EQ(counts.refused, 0) << road.err;
  EXPECT_GT(counts.skins, 100) << road.err;
  EXPECT_GT(counts.triangles, 0) << road.err;
  bool left_lower = false, right_lower = false;
  for (int key : kSkinPictures) {
    SCOPED_TRACE(key);
    qr::fixtures::Ppm picture;
    ASSERT_TRUE(picture.Read(HarnessPath(PictureName(key))));
    EXPECT_GT(HueBoxOf(picture, qr::fixtures::kTitleHeroColours[1]).pixels, 100) << "the rigid legs";
    const Boots b = BootsOf(picture);
    EXPECT_GT(b.left, 100) << "the left boot";
    EXPECT_GT(b.right, 100) << "the right boot";
    // A quarter of a pass from the legs side by side a boot is 17-19 rows the lower one.
    if (b.left_row > b.right_row + kSwungRows) left_lower = true;
    if (b.right_row > b.left_row + kSwungRows) right_lower = true;
  }
  EXPECT_TRUE(left_lower && right_lower) << "each boot is once the one swung back";
}

}  // namespace title_road
