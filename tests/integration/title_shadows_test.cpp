// The hero's shadow on the road (`PlaceShadows`, over the whole level): the default resource set's
// file carries the volume of shadow kind 3, which the start-up looks up in the mesh table; a test
// request sends the hero its shadow event in Playing, whose script gives the hero a shadow node (a
// slot, a plain rectangle of kind 3, the slot shown). From then on the node casts into the title
// chunk's shadow table and the scene's shadow pass draws the volume through the stencil: the
// picture with shadows is darker on the floor under the hero than the same run with the pass off
// (QR_GFX_SHADOWS_OFF). A damaged volume and a damaged shape command never trap.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_anim.h"
#include "tests/fixtures/title_shadows.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::ShadowFields;

constexpr int kShadowAt = 1000;        // Playing: the hero stands at its start
constexpr int kShadowPicture = kShadowAt + 10;

std::string ShadowMessage() {
  return "QR_TEST_ACTIONS='message player " + std::to_string(qr::fixtures::kTitleShadowMessage) + "@" +
         std::to_string(kShadowAt) + "'";
}

qr::fixtures::TitleDisc ShadowDisc(const ShadowFields& fields = {}) {
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlaceShadows(&disc, fields);
  return disc;
}

int Sum(uint32_t p) { return int(p & 0xFF) + int(p >> 8 & 0xFF) + int(p >> 16 & 0xFF); }

}  // namespace

class TitleShadows : public TitleRoad {
 protected:
  std::string Plan() {
    std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
    return "--autopilot '" + (dir_ / "plan.txt") + "'";
  }
};

// The hero stands at its start in Playing, the follow camera behind it. Ten boundaries after the
// message the picture with the shadow pass and the one without (QR_GFX_SHADOWS_OFF, the same run
// otherwise) differ on the floor below the hero's body alone, every differing pixel darker.
TEST_F(TitleShadows, TheHerosShadowDarkensTheFloorUnderIt) {
  harness_ = true;
  const std::string env = "QR_HARNESS_SAVE_AT=" + std::to_string(kShadowPicture) + " " + ShadowMessage();
  const std::vector<Road> roads =
      RunEach({{ShadowDisc(), kShadowPicture + 1, env, Plan()}, {ShadowDisc(), kShadowPicture + 1, "QR_GFX_SHADOWS_OFF=1 " + env, Plan()}});
  for (const Road& road : roads) ExpectRanOn(road, "Playing", "[qr.test] b 1000: message player 9");
  EXPECT_TRUE(Has(roads[0].err, "shadow passes 10 ")) << roads[0].err;  // one a picture from the message on
  EXPECT_TRUE(Has(roads[1].err, "shadow passes 0 ")) << roads[1].err;
  qr::fixtures::Ppm a, b;
  ASSERT_TRUE(a.Read(RunFolder(0) + "/harness/" + PictureName(kShadowPicture)));
  ASSERT_TRUE(b.Read(RunFolder(1) + "/harness/" + PictureName(kShadowPicture)));
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  HueBox box;
  int darker = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const uint32_t pa = a.At(x, y), pb = b.At(x, y);
      if (pa == pb) continue;
      if (box.pixels++ == 0) box = {x, y, x, y, 1};
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
      darker += Sum(pa) < Sum(pb) ? 1 : 0;
    }
  }
  EXPECT_GT(box.pixels, 400);
  EXPECT_EQ(darker, box.pixels);
  // Under the hero: its body's yellow in the middle of the picture above the shadow, which spans
  // the hero's width and reaches below the body's lowest row (the legs stand on the floor).
  const HueBox body = HueBoxOf(b, qr::fixtures::kTitleHeroColours[0]);
  ASSERT_GT(body.pixels, 0);
  EXPECT_LE(box.left, body.right);
  EXPECT_GE(box.right, body.left);
  EXPECT_GT(box.bottom, body.bottom);
  EXPECT_GT(box.top, body.top);
}

// Damaged shadow data (one field a run): the run goes on in Playing, no trap, no volume drawn.
// The volume's model part claiming more vertices than its packet holds: the shadow geometry
// refuses the packet, and the mesh draws nothing. The shape command an id that builds nothing:
// the script reader says so and ends the command list, so the hero's slot stays without a shape.
TEST_F(TitleShadows, DamagedShadowDataNeverTrapsTheGame) {
  const std::string env = ShadowMessage();
  const std::vector<Road> roads = RunEach({{ShadowDisc({.declared_vertices = 19}), kShadowPicture + 1, env, Plan()},
                                           {ShadowDisc({.shape_command = 6}), kShadowPicture + 1, env, Plan()}});
  ExpectRanOn(roads[0], "Playing", "part 0: ShadowGeometry refused the packet");
  ExpectRanOn(roads[1], "Playing", "[quillrun] script 0x0049: command id 6 builds nothing; the rest of the list is not read");
  for (const Road& road : roads) EXPECT_TRUE(Has(road.err, "shadow passes 0 ")) << road.err;
}

}  // namespace title_road
