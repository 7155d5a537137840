// The load wall on the road (`PlaceLoadWall`, over the whole level): the title chunk's link to the
// level chunk ends in a hull list, a box across the far end of the title room. The traversal
// follows the link only while the focus (the hero, from Playing on) stands in the box, or while no
// focus is named (the title's load): the chunk log (QR_CHUNK_LOG=1) shows the level loaded with the
// title, let go once the hero is the focus, and streamed in again while the hero walks into the box,
// the probe (--trace-player 1) the hero walking on at its speed all the while.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_stream.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::kTitleWallCorners;
using qr::fixtures::kTitleWallLo;

// Pictures: before the level is loaded again (the hero at z 26.5) and after it (at the wall).
constexpr int kBeforeLoad = 1200, kAfterLoad = 1245;

// The hero's context flags per boundary (QR_TRACE_INSTANCES=hero: the "[inst]" lines).
std::map<int, unsigned> HeroFlags(const std::string& err) {
  std::map<int, unsigned> out;
  const std::string head = "[inst] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    int boundary = 0;
    const size_t flags = line.find(" flags 0x");
    unsigned value = 0;
    if (!Has(line, " 'hero' ") || flags == std::string::npos ||
        std::sscanf(line.c_str(), "[inst] @%d", &boundary) != 1 ||
        std::sscanf(line.c_str() + flags, " flags 0x%x", &value) != 1)
      continue;
    out[boundary] = value;
  }
  return out;
}

// The level loads with the title, so Title comes later than on the whole level: the menus' plan
// starts at 641 (its presses before Title would be lost), then the stick is held forward.
std::string WallPlan() {
  std::string plan = kMenusToNewGame;
  plan.replace(0, plan.find('\n'), "at 641");
  return plan + "hold NONE 200 128 0 128 128\nidle 20\n";
}
constexpr int kWallStopAt = 1250;

// The chunk log's lines about the level chunk: {boundary, what it says}.
std::vector<std::pair<int, std::string>> LevelLog(const std::string& err) {
  std::vector<std::pair<int, std::string>> out;
  const std::string head = "[qr.io] chunk loaders @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    int boundary = 0;
    const size_t name = line.find(": 'level' ");
    if (name == std::string::npos || std::sscanf(line.c_str() + head.size(), "%d", &boundary) != 1) continue;
    out.emplace_back(boundary, line.substr(name + 10));
  }
  return out;
}

// The load accounting's window lines (QR_LOAD_CENSUS=1, a window every kCensusEvery presents)
// printed after `from` in the log: "[qr.load] presents A-B: ...".
constexpr int kCensusEvery = 20;
std::vector<std::string> LoadWindows(const std::string& err, size_t from) {
  std::vector<std::string> out;
  const std::string head = "[qr.load] presents ";
  for (size_t at = err.find(head, from); at != std::string::npos; at = err.find(head, at + 1)) {
    out.push_back(err.substr(at, err.find('\n', at) - at));
  }
  return out;
}

// The first boundary from `from` on whose line says `what`, -1 none.
int FirstSaying(const std::vector<std::pair<int, std::string>>& log, const std::string& what, int from = 0) {
  for (const auto& [b, text] : log) {
    if (b >= from && Has(text, what)) return b;
  }
  return -1;
}

}  // namespace

// Before the hero is made the link is followed (no focus): the level chunk loads with the title.
// From Playing on the hero is the focus and stands outside the box: the level is not reached, and
// its loader is destroyed. The hero walks into the box (z 24): at once the level's loader is made
// again, and its files are read while the hero walks on (the wait before a load, then the reads):
// every boundary from the box to the level's load the game is in Playing and the hero a step
// further along at its walking speed. Once loaded, the level's scenery (its panel) is drawn from
// the title chunk through the wall's opening: the picture before the load holds none of its
// colour, the one after it a wall of it.
//
// The load accounting (QR_LOAD_CENSUS=1, a window every 20 presents) shows no frame stopped for the
// load: over the stream-in the game thread never waits for a disc read nor decodes a texture.
//
// Where it stops: past the wall's opening (z 30) the hero stays in the title chunk, although it
// stands where the wall hands an instance over and the level is loaded. The world hands an instance
// across a link only when its context has the "may change chunk" flag (0x20000), which the
// character's set-up reset alone sets, and nothing calls that reset: the hero's flags never hold
// it, the focus stays 'title' and the title chunk is never let go.
TEST_F(TitleRoad, TheLevelStreamsInWhileTheHeroWalksThroughTheLoadWall) {
  std::ofstream(dir_ / "plan.txt") << WallPlan();
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlaceLoadWall(&disc);
  harness_ = true;
  const Road road = Run(disc, kWallStopAt,
                        "QR_CHUNK_LOG=1 QR_TRACE_INSTANCES=hero QR_LOAD_CENSUS=1 QR_GFX_SUMMARY_EVERY=" +
                            std::to_string(kCensusEvery) + " QR_HARNESS_SAVE_AT=" + std::to_string(kBeforeLoad) +
                            "," + std::to_string(kAfterLoad),
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 1 --trace-bodies 5");
  EXPECT_EQ(road.status, 0) << road.err;
  EXPECT_FALSE(Has(road.err, "trap in game code")) << road.err;
  int title = -1, playing = -1;
  for (size_t i = 0; i < road.states.size(); ++i) {
    if (road.states[i] == "Title" && title < 0) title = road.entered[i];
    if (road.states[i] == "Playing" && playing < 0) playing = road.entered[i];
  }
  ASSERT_GT(title, 0) << Joined(road.states);
  ASSERT_GT(playing, title) << Joined(road.states);

  const auto log = LevelLog(road.err);
  const int loaded_with_title = FirstSaying(log, "SM2 loaded, RM2 loaded");
  EXPECT_GT(loaded_with_title, 0) << road.err;
  EXPECT_LT(loaded_with_title, title) << "the title's load waits for its linked chunk";
  const int gone = FirstSaying(log, "gone (its loader destroyed)", playing);
  ASSERT_GT(gone, playing) << road.err;

  const std::map<int, PlayerSample> samples = [&] {
    std::map<int, PlayerSample> out;
    for (const PlayerSample& s : PlayerSamples(road.err)) out[s.boundary] = s;
    return out;
  }();
  ASSERT_TRUE(samples.count(gone));
  EXPECT_LT(samples.at(gone).pos[2], kTitleWallLo[2]) << "let go while the hero stands outside the box";
  const int asked = FirstSaying(log, "waiting to load", gone);
  ASSERT_GT(asked, gone) << road.err;
  ASSERT_TRUE(samples.count(asked - 1) && samples.count(asked));
  EXPECT_LT(samples.at(asked - 2).pos[2], kTitleWallLo[2]) << "not before the hero reached the box";
  EXPECT_GE(samples.at(asked).pos[2], kTitleWallLo[2]) << "made again as the hero entered the box";
  const int streamed = FirstSaying(log, "SM2 loaded, RM2 loaded", asked);
  ASSERT_GT(streamed, asked) << road.err;
  for (int b = asked; b <= streamed; ++b) {
    ASSERT_TRUE(samples.count(b) && samples.count(b - 1)) << b;
    EXPECT_EQ(samples.at(b).game_state, 12u) << b;
    const float step = samples.at(b).pos[2] - samples.at(b - 1).pos[2];
    EXPECT_NEAR(step, 6.0f / 60.0f, 0.01f) << "the hero walks on at " << b;
  }
  EXPECT_GT(FirstSaying(log, "drawn", streamed), 0) << "the level is drawn once loaded";

  // The load accounting's figures over the stream-in (every window closed after the level's loader
  // was made again): the game thread never waited for a disc read, decoded no texture and waited
  // for no release: the level's reads and its texture went on off the game's frames.
  const size_t asked_line = road.err.find("[qr.io] chunk loaders @" + std::to_string(asked) + ": 'level' ");
  ASSERT_NE(asked_line, std::string::npos) << road.err;
  const std::vector<std::string> windows = LoadWindows(road.err, asked_line);
  EXPECT_GE(windows.size(), 3u) << road.err;
  for (const std::string& w : windows) {
    EXPECT_TRUE(Has(w, "; disc waits 0 (0.0 ms);")) << w;
    EXPECT_TRUE(Has(w, "texture decode: 0 textures, 0 KB, 0.0 ms this window on the game thread")) << w;
    EXPECT_TRUE(Has(w, "; 0 releases waited 0.0 ms)")) << w;
  }

  // The level's panel through the opening: none before the load, a wall of it after.
  ASSERT_LT(kBeforeLoad, streamed);
  ASSERT_GT(kAfterLoad, streamed);
  qr::fixtures::Ppm before, after;
  ASSERT_TRUE(before.Read(HarnessPath(PictureName(kBeforeLoad))));
  ASSERT_TRUE(after.Read(HarnessPath(PictureName(kAfterLoad))));
  EXPECT_EQ(HueBoxOf(before, qr::fixtures::kTitleLevelPanelColour).pixels, 0);
  EXPECT_GT(HueBoxOf(after, qr::fixtures::kTitleLevelPanelColour).pixels, after.width * after.height / 4);

  // Past the opening, with the level loaded, the hero stands where the wall hands an instance over
  // (in front of its plane, closer than 2.0, inside its four edges) and is still the title chunk's:
  // every condition of the crossing holds but the context's flag, which it never has.
  const std::map<int, unsigned> flags = HeroFlags(road.err);
  const float wall_z = kTitleWallCorners[0][2];
  int past = 0;
  for (const auto& [b, s] : samples) {
    if (s.pos[2] <= wall_z) continue;
    if (b > streamed) ++past;
    EXPECT_LT(s.pos[2] - wall_z, 2.0f) << b;
    EXPECT_GT(s.pos[0], kTitleWallCorners[0][0]) << b;
    EXPECT_LT(s.pos[0], kTitleWallCorners[2][0]) << b;
    EXPECT_GT(s.pos[1], kTitleWallCorners[0][1]) << b;
    EXPECT_LT(s.pos[1], kTitleWallCorners[1][1]) << b;
    EXPECT_EQ(s.chunk, "title") << b;
  }
  EXPECT_GT(past, 10) << "the hero stood past the opening with the level loaded";
  ASSERT_FALSE(flags.empty()) << road.err;
  for (const auto& [b, f] : flags) EXPECT_EQ(f & 0x20000u, 0u) << b;
  // So the focus stays on the title chunk and the title is never let go behind the hero.
  EXPECT_EQ(Count(road.err, "the focus is '"), 1u) << road.err;
  EXPECT_TRUE(Has(road.err, "the focus is 'title'")) << road.err;
  EXPECT_FALSE(Has(road.err, ": 'title' SM2 waiting to unload")) << road.err;
  EXPECT_FALSE(Has(road.err, ": 'title' gone")) << road.err;
}

// The links cut inside the load wall's corners: the link record is dropped with its line, the title
// loads without its link (the level never loads) and the run goes on into Playing, no trap.
TEST_F(TitleRoad, ADamagedLoadWallNeverTrapsTheGame) {
  std::ofstream(dir_ / "plan.txt") << WallPlan();
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::LoadWallFields damaged;
  damaged.links_bytes = 4 + 4 + 4 + 5 + 4 + 128 + 20;  // count, flags, name, view flags, matrices, into the wall
  qr::fixtures::PlaceLoadWall(&disc, damaged);
  const Road road = Run(disc, 1100, "QR_CHUNK_LOG=1", "--autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing", "[quillrun] chunk links: a link record is cut short by its section's end; it is dropped");
  EXPECT_TRUE(LevelLog(road.err).empty()) << "no loader of the level";
}

}  // namespace title_road
