// The hero on the road: a playable character placed in the title chunk (`PlaceHero`), whose floor
// is then the room of four walls. The probe (--trace-player) samples the played character: it is
// the player from Title on, stands on the floor, keeps its chunk through the new game's reset,
// walks forward while the autopilot holds the stick up and stops at the wall ahead.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/chunk_file_edit.h"
#include "tests/fixtures/chunk_file_writer.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

// The menus into Playing, then the stick held up (forward, as the follow camera behind the hero
// sees it) for 300 boundaries from 998, then let go.
constexpr char kWalkToTheWall[] = "hold NONE 300 128 0 128 128\nidle 60\n";
constexpr int kStopAt = 1380;

constexpr float kNear = 0.01f;
constexpr float kWall = 32.0f;  // the room's wall ahead of the hero (z)

}  // namespace

// The hero is the player, stands, walks and stops: in Title the title chunk holds it and the probe
// samples it on the floor (standing on a triangle, ground below); it keeps its chunk and its start
// through the new game's reset (the reset puts its object node back, runs its start again, which
// lets go of the ground until the world steps, and refreshes the homeless contexts, so
// StartingPlay finds it in the focus chunk); in Playing the held stick walks it along
// +z at its walking speed and the wall at z = 32 stops it short by its body's radius, where it
// stays after the stick is let go.
TEST_F(TitleRoad, TheHeroIsThePlayerStandsWalksAndStopsAtTheWall) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kWalkToTheWall;
  qr::fixtures::TitleDisc disc;
  disc.PlaceHero();
  const Road road = Run(disc, kStopAt, "QR_CHUNK_LOG=1",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 20");
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  EXPECT_EQ(Joined(road.states), kStatesToPlaying)
      << road.err;
  EXPECT_TRUE(Has(road.err, "[probe]   inst ")) << road.err;
  EXPECT_TRUE(Has(road.err, " k1 'hero' at (0.0 0.0 16.0)")) << road.err;
  EXPECT_TRUE(Has(road.err, "the focus is 'title'")) << road.err;
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  ASSERT_FALSE(samples.empty()) << road.err;
  const float start_z = qr::fixtures::kTitleHeroStart[2];
  float last_z = 0.0f, top_speed = 0.0f;
  for (const PlayerSample& s : samples) {
    SCOPED_TRACE(s.boundary);
    // Every sample from Title on: the hero in the title chunk, on the floor, not off to a side.
    if (s.boundary < 526) continue;
    EXPECT_EQ(s.chunk, qr::fixtures::kTitleChunk);
    // The new game's restart runs the hero's start again, its set-up: state code 2, the ground
    // let go. Through the Movie the world does not step, so the hero stands again from StartingPlay.
    const bool set_up = s.game_state == 14;
    EXPECT_EQ(s.standing, set_up ? 0u : 1u);  // on a static triangle
    EXPECT_EQ(s.ground, set_up ? 0u : 1u);
    EXPECT_NEAR(s.pos[1], 0.0f, 0.1f);
    EXPECT_NEAR(s.pos[0], 0.0f, kNear);
    if (s.boundary < 998) {
      EXPECT_NEAR(s.pos[2], start_z, kNear);  // stands until the stick
    } else {
      EXPECT_GE(s.pos[2], last_z);  // never walks back
    }
    if (s.game_state == 12 && s.vel[2] > top_speed) top_speed = s.vel[2];
    last_z = s.pos[2];
  }
  EXPECT_NEAR(top_speed, qr::fixtures::kTitleHeroWalkSpeed, kNear);
  // Stopped short of the wall by the body's radius (0.29 of the collision profile, and the
  // resolver's skin), still there at the end.
  EXPECT_GT(last_z, kWall - 0.5f);
  EXPECT_LT(last_z, kWall - 0.2f);
  ASSERT_GE(samples.size(), 4u);
  EXPECT_NEAR(samples[samples.size() - 4].pos[2], last_z, kNear) << road.err;
}

// The autopilot's goto steers the stick as the camera sees it (the controls turn the stick by the
// view the follow camera leaves in the chunk record): from its start facing +z the hero turns to
// the point to its right, walks there and arrives, and the follow camera comes round behind it.
TEST_F(TitleRoad, TheAutopilotSteersTheHeroAsTheCameraSeesIt) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << "goto 20 16 1.5 400\nidle 30\n";
  qr::fixtures::TitleDisc disc;
  disc.PlaceHero();
  const Road road = Run(disc, 1260, "", "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 40");
  ASSERT_EQ(road.status, 0) << road.err;
  EXPECT_TRUE(Has(road.err, "step 13 done (arrived)")) << road.err;
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  ASSERT_FALSE(samples.empty()) << road.err;
  const PlayerSample& last = samples.back();
  EXPECT_NEAR(last.pos[0], 20.0f, 1.5f) << road.err;
  EXPECT_NEAR(last.pos[2], 16.0f, 1.5f) << road.err;
  EXPECT_EQ(last.chunk, qr::fixtures::kTitleChunk);
  // The camera's place and view (the chunk record's, which the probe reads): moved toward +x and
  // turned to look along it, where it looked along +z before the goto.
  EXPECT_GT(samples.front().look[1], 0.9f) << road.err;
  EXPECT_GT(last.cam[0], 5.0f) << road.err;
  EXPECT_GT(last.look[0], 0.7f) << road.err;
}

// A damaged hero: one field of its files at a time, and the run goes on into Playing, never a
// trap in game code. What the probe then samples (the played character, if any) says how far the
// hero went.
TEST_F(TitleRoad, ADamagedHeroNeverTrapsTheGame) {
  using qr::fixtures::ArchiveItem;
  using qr::fixtures::TitleDisc;
  // The title RM2's sub-section of `kind`, changed by `change`.
  static const auto change = [](TitleDisc* d, uint32_t kind, void (*edit)(std::string*)) {
    for (ArchiveItem& a : d->archive) {
      if (a.name != qr::fixtures::kTitleResources) continue;
      qr::fixtures::ChunkSubSections parts;
      ASSERT_TRUE(qr::fixtures::ReadChunkSubSections(a.bytes, &parts));
      for (auto& part : parts) {
        if (part.first == kind) edit(&part.second);
      }
      a.bytes = qr::fixtures::WriteChunkSubSections(parts);
    }
  };
  // Replaces the first `from` in `bytes` with `to` (the same length).
  static const auto replace = [](std::string* bytes, const std::string& from, const std::string& to) {
    const size_t at = bytes->find(from);
    ASSERT_NE(at, std::string::npos);
    bytes->replace(at, from.size(), to);
  };
  constexpr uint32_t kHeroSection = qr::fixtures::kRm2InstanceFirst + qr::fixtures::kTitleHeroSection;
  struct Case {
    const char* label;
    void (*damage)(TitleDisc*);
    bool player;  // the probe samples a played character in Playing
  };
  const Case cases[] = {
      {"the hero's record names an object past the table",
       [](TitleDisc* d) {
         change(d, kHeroSection, [](std::string* s) {
           replace(s, std::string("\x08\0\xFF\xFF\xFF\xFF", 6), std::string("\xFF\x7F\xFF\xFF\xFF\xFF", 6));
         });
       },
       false},
      {"its character type past the types (integer property 0 = 9)",
       [](TitleDisc* d) {
         change(d, kHeroSection, [](std::string* s) {
           replace(s, std::string("\x03\0\0\0\0\0\0\0\xFF\0\0\0", 12), std::string("\x03\0\0\0\x09\0\0\0\xFF\0\0\0", 12));
         });
       },
       false},  // made, but no player slot takes a type past 6
      {"its instance section cut inside the hero's record",
       [](TitleDisc* d) { change(d, kHeroSection, [](std::string* s) { s->resize(s->size() - 40); }); },
       true},
      {"its property list claiming 255 angles",
       [](TitleDisc* d) {
         change(d, kHeroSection, [](std::string* s) {
           replace(s, std::string("\x09\x13\x03\0\x06\0\0\0\x09\0\0\0", 12), std::string("\xFF\x13\x03\0\x06\0\0\0\xFF\0\0\0", 12));
         });
       },
       true},
  };
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << "hold NONE 60 128 0 128 128\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TitleDisc disc;
    disc.PlaceHero();
    c.damage(&disc);
    const Road road = Run(disc, 1080, "", "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 40");
    ExpectRanOn(road, "Playing", "");
    bool played = false;
    for (const PlayerSample& s : PlayerSamples(road.err)) played = played || s.game_state == 12;
    EXPECT_EQ(played, c.player) << road.err;
  }
}

}  // namespace title_road
