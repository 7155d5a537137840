// The load wall on the road (`PlaceLoadWall`, over the whole level): the title chunk's link to the
// level chunk ends in a hull list, a box over the far part of the title room. The traversal
// follows the link only while the focus (the hero, from Playing on) stands in the box, or while no
// focus is named (the title's load): the chunk log (QR_CHUNK_LOG=1) shows the level loaded with the
// title, let go once the hero is the focus, streamed in again while the hero walks into the box,
// drawn through the wall's opening, and the hero walking through the opening into the level, which
// becomes the focus, the title chunk released behind it; the probe (--trace-player 1) the hero
// walking on at its speed all the while.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_anim.h"
#include "tests/fixtures/title_stream.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::kTitleWallCorners;
using qr::fixtures::kTitleWallLo;

// Pictures: before the level is loaded again (the hero in the box, z 23), once it is drawn through
// the opening (the hero short of it, z 29.3, in the title chunk), and after the crossing (the hero
// in the level, the title gone).
constexpr int kBeforeLoad = 1150, kThroughTheOpening = 1215, kAfterCrossing = 1255;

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
constexpr int kWallStopAt = 1275;  // the load windows then cover the title's release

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
// its loader is destroyed. The hero walks into the box (z 20): at once the level's loader is made
// again, and its files are read while the hero walks on (the wait before a load, then the reads):
// every boundary from the box to the level's load the game is in Playing and the hero a step
// further along at its walking speed. Once loaded, the level's scenery (its panel) is drawn from
// the title chunk through the wall's opening: the picture before the load holds none of its
// colour, the one after it a wall of it.
//
// The crossing: the hero's set-up (its start) gave its context the "may change chunk" flag, so the
// first step past the opening (in front of its plane, closer than 2.0) hands it to the level chunk,
// and the hero walks on there without a stop. The focus is then the level; the level has no link
// back, so the title chunk waits to unload and is gone a few boundaries later, while the hero and
// the panel (now drawn as the focus chunk's own scenery) stay.
//
// The load accounting (QR_LOAD_CENSUS=1, a window every 20 presents) shows no frame stopped for the
// load nor for the release: from the stream-in to past the title's release the game thread never
// waits for a disc read, decodes no texture and waits for no release.
TEST_F(TitleRoad, TheHeroWalksThroughTheLoadWallIntoTheLevelAndTheTitleIsReleased) {
  std::ofstream(dir_ / "plan.txt") << WallPlan();
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlaceLoadWall(&disc);
  harness_ = true;
  const Road road = Run(disc, kWallStopAt,
                        "QR_CHUNK_LOG=1 QR_TRACE_INSTANCES=hero QR_LOAD_CENSUS=1 QR_GFX_SUMMARY_EVERY=" +
                            std::to_string(kCensusEvery) + " QR_HARNESS_SAVE_AT=" + std::to_string(kBeforeLoad) +
                            "," + std::to_string(kThroughTheOpening) + "," + std::to_string(kAfterCrossing),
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
  EXPECT_EQ(road.states.back(), "Playing") << Joined(road.states);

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
  ASSERT_TRUE(samples.count(asked - 2) && samples.count(asked));
  EXPECT_LT(samples.at(asked - 2).pos[2], kTitleWallLo[2]) << "not before the hero reached the box";
  EXPECT_GE(samples.at(asked).pos[2], kTitleWallLo[2]) << "made again as the hero entered the box";
  const int streamed = FirstSaying(log, "SM2 loaded, RM2 loaded", asked);
  ASSERT_GT(streamed, asked) << road.err;
  EXPECT_GT(FirstSaying(log, "drawn", streamed), 0) << "the level is drawn once loaded";

  // The crossing: the first sample in the level chunk, past the opening and within the wall's
  // reach of it, after the level's load; every sample before it from Playing on in the title
  // chunk, every one after it in the level. The hero's context has the flag from its set-up on.
  const float wall_z = kTitleWallCorners[0][2];
  int crossed = -1;
  for (const auto& [b, s] : samples) {
    if (b < playing) continue;
    if (crossed < 0 && s.chunk == "level") crossed = b;
    EXPECT_EQ(s.chunk, crossed < 0 ? "title" : "level") << b;
  }
  ASSERT_GT(crossed, streamed) << road.err;
  EXPECT_GT(samples.at(crossed).pos[2], wall_z);
  EXPECT_LT(samples.at(crossed).pos[2] - wall_z, 2.0f);
  EXPECT_LE(samples.at(crossed - 1).pos[2], wall_z + 2.0f);
  const std::map<int, unsigned> flags = HeroFlags(road.err);
  ASSERT_FALSE(flags.empty()) << road.err;
  for (const auto& [b, f] : flags) {
    if (b >= playing) EXPECT_EQ(f & 0x20000u, 0x20000u) << b;
  }

  // The hero walks on at its speed from the box through the load and the crossing, never put back:
  // no step stops. The crossing's boundary carries two steps: the title chunk's pass updates the
  // hero and hands it over, and the level chunk's pass of the same frame updates it again.
  for (int b = asked; b <= crossed + 5; ++b) {
    ASSERT_TRUE(samples.count(b) && samples.count(b - 1)) << b;
    EXPECT_EQ(samples.at(b).game_state, 12u) << b;
    const float step = samples.at(b).pos[2] - samples.at(b - 1).pos[2];
    EXPECT_NEAR(step, (b == crossed ? 2 : 1) * 6.0f / 60.0f, 0.01f) << "the hero walks on at " << b;
    EXPECT_NEAR(samples.at(b).pos[0], 0.0f, 0.01f) << b;
  }

  // The focus follows the hero; the title is released behind it.
  EXPECT_EQ(Count(road.err, "the focus is '"), 2u) << road.err;
  const size_t focus_level = road.err.find("[qr.io] chunk loaders @" + std::to_string(crossed) +
                                           ": the focus is 'level'");
  EXPECT_NE(focus_level, std::string::npos) << road.err;
  const std::string title_waits = ": 'title' SM2 waiting to unload";
  const std::string title_gone = ": 'title' gone (its loader destroyed)";
  ASSERT_TRUE(Has(road.err, title_waits)) << road.err;
  ASSERT_TRUE(Has(road.err, title_gone)) << road.err;
  EXPECT_GT(road.err.find(title_waits), focus_level) << "the title waits to unload once the focus left it";
  EXPECT_GT(road.err.find(title_gone), road.err.find(title_waits));
  const std::string gone_line = road.err.substr(0, road.err.find(title_gone));
  int title_gone_at = -1;
  ASSERT_EQ(std::sscanf(gone_line.c_str() + gone_line.rfind("[qr.io] chunk loaders @"), "[qr.io] chunk loaders @%d",
                        &title_gone_at),
            1);
  EXPECT_GT(title_gone_at, crossed);
  EXPECT_LT(title_gone_at, crossed + 30) << "released soon after the crossing";
  EXPECT_FALSE(Has(road.err.substr(road.err.find(title_gone)), "'level' SM2 waiting to unload")) << road.err;

  // The load accounting's figures from the level's new loader to past the title's release: the
  // game thread never waited for a disc read, decoded no texture and waited for no release.
  const size_t asked_line = road.err.find("[qr.io] chunk loaders @" + std::to_string(asked) + ": 'level' ");
  ASSERT_NE(asked_line, std::string::npos) << road.err;
  const std::vector<std::string> windows = LoadWindows(road.err, asked_line);
  EXPECT_GE(windows.size(), 6u) << road.err;
  ASSERT_FALSE(windows.empty());
  EXPECT_GT(road.err.rfind(windows.back()), road.err.find(title_gone)) << "a window closed after the release";
  for (const std::string& w : windows) {
    EXPECT_TRUE(Has(w, "; disc waits 0 (0.0 ms);")) << w;
    EXPECT_TRUE(Has(w, "texture decode: 0 textures, 0 KB, 0.0 ms this window on the game thread")) << w;
    EXPECT_TRUE(Has(w, "; 0 releases waited 0.0 ms)")) << w;
  }

  // The level's panel: none before the load; a wall of it through the opening while the hero is
  // still in the title chunk; and still there as the focus chunk's own once the title is gone.
  ASSERT_LT(kBeforeLoad, streamed);
  ASSERT_GT(kThroughTheOpening, streamed);
  ASSERT_LT(kThroughTheOpening, crossed);
  ASSERT_GT(kAfterCrossing, title_gone_at);
  qr::fixtures::Ppm before, through, after;
  ASSERT_TRUE(before.Read(HarnessPath(PictureName(kBeforeLoad))));
  ASSERT_TRUE(through.Read(HarnessPath(PictureName(kThroughTheOpening))));
  ASSERT_TRUE(after.Read(HarnessPath(PictureName(kAfterCrossing))));
  EXPECT_EQ(HueBoxOf(before, qr::fixtures::kTitleLevelPanelColour).pixels, 0);
  EXPECT_GT(HueBoxOf(through, qr::fixtures::kTitleLevelPanelColour).pixels, through.width * through.height / 4);
  EXPECT_GT(HueBoxOf(after, qr::fixtures::kTitleLevelPanelColour).pixels, after.width * after.height / 4);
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

// The level chunk's files damaged: both missing, its SM2 cut, its RM2 cut. The loader says which
// file and why, and the level is not taken for loaded: the wall's link names no chunk, so the hero
// walking through the opening is not handed over. It stays in the title chunk, standing on the
// title's floor (walking on to the room's far wall), the title the focus and never released; the
// hero and the floor are drawn after the boundary the crossing came at on the whole disc.
TEST_F(TitleRoad, ALoadWallToAChunkThatDidNotLoadTakesNoOne) {
  std::ofstream(dir_ / "plan.txt") << WallPlan();
  struct Case {
    const char* label;
    void (*damage)(qr::fixtures::TitleDisc*);
    const char* line;   // the file's line
    const char* sides;  // the chunk log's line of the level once its files were read
  };
  const Case cases[] = {
      {"its files missing",
       [](qr::fixtures::TitleDisc* d) {
         std::erase_if(d->archive, [](const qr::fixtures::ArchiveItem& item) {
           return item.name == qr::fixtures::kTitleLevelScenery || item.name == qr::fixtures::kTitleLevelResources;
         });
       },
       "[quillrun] loading: \"level.sm2\": the file is not on the disc or cannot be read\n",
       "'level' SM2 failed (its file unread), RM2 failed (its file unread); depth 1"},
      {"its SM2 cut", [](qr::fixtures::TitleDisc* d) { ArchiveBytes(d, qr::fixtures::kTitleLevelScenery).resize(10); },
       "[quillrun] loading: \"level.sm2\": a section header cut short by the file's end; it is not read\n",
       "'level' SM2 failed (its file unread), RM2 loaded; depth 1"},
      {"its RM2 cut",
       [](qr::fixtures::TitleDisc* d) { ArchiveBytes(d, qr::fixtures::kTitleLevelResources).resize(10); },
       "[quillrun] loading: \"level.rm2\": a section header cut short by the file's end; it is not read\n",
       "'level' SM2 loaded, RM2 failed (its file unread); depth 1"},
  };
  std::vector<Job> jobs;
  for (const Case& c : cases) {
    qr::fixtures::TitleDisc disc;
    disc.PlaceLevel();
    qr::fixtures::PlaceLoadWall(&disc);
    c.damage(&disc);
    jobs.push_back({disc, kWallStopAt,
                    "QR_CHUNK_LOG=1 QR_HARNESS_SAVE_AT=" + std::to_string(kAfterCrossing),
                    "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player 1"});
  }
  harness_ = true;
  const std::vector<Road> roads = RunEach(jobs);
  for (size_t i = 0; i < roads.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    const Road& road = roads[i];
    ExpectRanOn(road, "Playing", cases[i].line);
    EXPECT_TRUE(Has(road.err, cases[i].sides)) << "the chunk log does not call it loaded\n" << road.err;
    EXPECT_FALSE(Has(road.err, "the focus is 'level'")) << road.err;
    EXPECT_FALSE(Has(road.err, "'title' gone")) << road.err;
    int playing = -1;
    for (size_t n = 0; n < road.states.size(); ++n) {
      if (road.states[n] == "Playing" && playing < 0) playing = road.entered[n];
    }
    ASSERT_GT(playing, 0) << Joined(road.states);
    float furthest = 0.0f;
    int last = 0;
    for (const PlayerSample& s : PlayerSamples(road.err)) {
      if (s.boundary < playing) continue;
      EXPECT_EQ(s.chunk, "title") << s.boundary;
      EXPECT_NEAR(s.pos[1], 0.0f, 0.05f) << "on the title's floor at " << s.boundary;
      furthest = std::max(furthest, s.pos[2]);
      last = s.boundary;
    }
    EXPECT_GE(last, kWallStopAt - 2) << road.err;
    EXPECT_GT(furthest, kTitleWallCorners[0][2]) << "the hero walked up to the opening and on";
    qr::fixtures::Ppm after;
    ASSERT_TRUE(after.Read(RunFolder(i) + "/harness/" + PictureName(kAfterCrossing))) << road.err;
    EXPECT_GT(HueBoxOf(after, qr::fixtures::kTitleFloorColours[0]).pixels, 0) << "the title's floor drawn";
    EXPECT_GT(HueBoxOf(after, qr::fixtures::kTitleHeroColours[0]).pixels, 400) << "the hero drawn";
  }
}

}  // namespace title_road
