// The hero's and the crate's shadows on the road (`PlaceShadows`, over the whole level): the
// default resource set's file carries the volumes of shadow kinds 1 and 3, which the start-up
// looks up in the mesh table. The crate's script, as Playing begins, and the hero's, started by a
// test request's message in Playing, each set the instance's cast flag and give its shadow node a
// slot with a plain rectangle (kind 1 the crate's, 3 the hero's), the slot shown. From then on the
// nodes cast into the title chunk's shadow table and the scene's shadow pass draws the volumes
// through the stencil: the picture with shadows is darker on the floor under the hero and around
// the crate than the same run with the pass off (QR_GFX_SHADOWS_OFF). A damaged volume and a
// damaged shape command never trap.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_anim.h"
#include "tests/fixtures/title_crate.h"
#include "tests/fixtures/title_shadows.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::ShadowFields;

constexpr int kShadowAt = 1000;        // Playing: the hero stands at its start
constexpr int kShadowPicture = kShadowAt + 10;
constexpr int kCratePicture = kShadowAt - 5;  // the crate at rest, the hero's shadow not yet cast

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

// The graphics summary's count of pictures drawn with a shadow pass (the run's last summary), -1
// when it has none.
long ShadowPasses(const std::string& err) {
  const size_t at = err.rfind("shadow passes ");
  return at == std::string::npos ? -1 : std::strtol(err.c_str() + at + 14, nullptr, 10);
}

// The box grown to hold pixel (x, y).
void Grow(HueBox* box, int x, int y) {
  if (box->pixels++ == 0) *box = {x, y, x, y, 1};
  box->left = std::min(box->left, x);
  box->right = std::max(box->right, x);
  box->top = std::min(box->top, y);
  box->bottom = std::max(box->bottom, y);
}

// Where two pictures of one size differ: the box of the differing pixels and how many of them are
// darker in `on` than in `off`.
struct Difference {
  HueBox box;
  int darker = 0;
};
Difference Darkened(const qr::fixtures::Ppm& on, const qr::fixtures::Ppm& off) {
  Difference d;
  for (int y = 0; y < on.height; ++y) {
    for (int x = 0; x < on.width; ++x) {
      const uint32_t a = on.At(x, y), b = off.At(x, y);
      if (a == b) continue;
      Grow(&d.box, x, y);
      d.darker += Sum(a) < Sum(b) ? 1 : 0;
    }
  }
  return d;
}

}  // namespace

class TitleShadows : public TitleRoad {
 protected:
  std::string Plan() {
    std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
    return "--autopilot '" + (dir_ / "plan.txt") + "'";
  }
};

// The hero stands at its start in Playing, the follow camera behind it, the crate resting ahead of
// it and to its right. The crate's script casts from Playing's start, the hero's from the message,
// and the pictures with the shadow pass and without it (QR_GFX_SHADOWS_OFF, the same run otherwise)
// differ in darker pixels alone. Five boundaries before the message they differ around the crate:
// its shadow, wider than the crate and reaching onto the floor in front of it. Ten after it they
// differ there and, besides, under the hero: its shadow, across its legs and onto the floor below
// its feet. More pictures have a pass than the hero's ten.
TEST_F(TitleShadows, TheHeroAndTheCrateDarkenTheFloorUnderThem) {
  harness_ = true;
  const std::string env = "QR_HARNESS_SAVE_AT=" + std::to_string(kCratePicture) + "," +
                          std::to_string(kShadowPicture) + " " + ShadowMessage();
  const std::vector<Road> roads =
      RunEach({{ShadowDisc(), kShadowPicture + 1, env, Plan()}, {ShadowDisc(), kShadowPicture + 1, "QR_GFX_SHADOWS_OFF=1 " + env, Plan()}});
  for (const Road& road : roads) ExpectRanOn(road, "Playing", "[qr.test] b 1000: message player 9");
  // The crate's from Playing on, besides the hero's ten.
  EXPECT_GT(ShadowPasses(roads[0].err), 10) << roads[0].err;
  EXPECT_EQ(ShadowPasses(roads[1].err), 0) << roads[1].err;
  qr::fixtures::Ppm crate_on, crate_off, both_on, both_off;
  ASSERT_TRUE(crate_on.Read(RunFolder(0) + "/harness/" + PictureName(kCratePicture)));
  ASSERT_TRUE(crate_off.Read(RunFolder(1) + "/harness/" + PictureName(kCratePicture)));
  ASSERT_TRUE(both_on.Read(RunFolder(0) + "/harness/" + PictureName(kShadowPicture)));
  ASSERT_TRUE(both_off.Read(RunFolder(1) + "/harness/" + PictureName(kShadowPicture)));
  for (const qr::fixtures::Ppm* p : {&crate_off, &both_on, &both_off}) {
    ASSERT_EQ(p->width, crate_on.width);
    ASSERT_EQ(p->height, crate_on.height);
  }

  // The crate's shadow: the crate's rose, to the right of the picture's middle, and the floor
  // around it, a unit wider on each side and a unit nearer.
  const HueBox crate = HueBoxOf(crate_off, qr::fixtures::kTitleCrateColour);
  ASSERT_GT(crate.pixels, 0);
  const Difference crates = Darkened(crate_on, crate_off);
  EXPECT_EQ(crates.darker, crates.box.pixels);
  EXPECT_GT(crates.box.pixels, 4000);
  EXPECT_LT(crates.box.left, crate.left);
  EXPECT_GT(crates.box.right, crate.right);
  EXPECT_GT(crates.box.bottom, crate.bottom + 10);
  EXPECT_GE(crates.box.top, crate.top);

  // The hero's: what differs ten boundaries after the message away from the box of the crate's (a
  // margin of kSettle pixels: the crate settles a little lower in between). It spans the hero's
  // columns and reaches below its feet, the lowest row of its legs' sky blue.
  const HueBox body = HueBoxOf(both_off, qr::fixtures::kTitleHeroColours[0]);
  const HueBox legs = HueBoxOf(both_off, qr::fixtures::kTitleHeroColours[1]);
  ASSERT_GT(body.pixels, 0);
  ASSERT_GT(legs.pixels, 0);
  const Difference both = Darkened(both_on, both_off);
  EXPECT_EQ(both.darker, both.box.pixels);
  constexpr int kSettle = 4;
  HueBox hero;
  for (int y = 0; y < both_on.height; ++y) {
    for (int x = 0; x < both_on.width; ++x) {
      const bool crates_box = x >= crates.box.left - kSettle && x <= crates.box.right + kSettle &&
                              y >= crates.box.top - kSettle && y <= crates.box.bottom + kSettle;
      if (both_on.At(x, y) != both_off.At(x, y) && !crates_box) Grow(&hero, x, y);
    }
  }
  EXPECT_GT(hero.pixels, 400);
  EXPECT_LE(hero.left, body.right);
  EXPECT_GE(hero.right, body.left);
  EXPECT_GT(hero.bottom, legs.bottom + 5);
  EXPECT_GT(hero.top, body.top);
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
  for (const Road& road : roads) EXPECT_EQ(ShadowPasses(road.err), 0) << road.err;
}

}  // namespace title_road
