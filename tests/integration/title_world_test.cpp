// The whole world on one disc (qr-title-disc --all: the world, the movie, the game-over page and
// the texts, over the whole level): one run in which
// every part of the world is at work, with the profiler and the tick lines on over 600 boundaries
// of Playing. The logo screen plays the movie; in Playing the crate's and, from a test request's
// message, the hero's shadows are cast, the emitter draws its particles, the watcher walks its
// route, the hero walks through the fruit (the HUD's counter rises) into the stage's volume, the
// cutscene plays and gives Playing back; the hero mounts the hoverboard, rides it and steps off,
// walks on into the load wall's box (the level streams in) and the far area (the level music
// changes track), and into the watcher's view, whose bolt hits it; the skinned model plays its walk
// all the while. The run's tick lines give the game thread's update and drawing a boundary, the
// profiler's lines the render thread's pictures; the test prints their least, median and greatest
// (docs/status.md has the figures and the machine they came from).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/fixtures/movie/title_movie.h"
#include "tests/fixtures/parts/title_parts.h"
#include "tests/fixtures/title_agent.h"
#include "tests/fixtures/title_anim.h"
#include "tests/fixtures/title_disc.h"
#include "tests/fixtures/title_music.h"
#include "tests/fixtures/title_ride.h"
#include "tests/fixtures/title_shadows.h"
#include "tests/fixtures/title_stream.h"
#include "tests/fixtures/title_world.h"
#include "tests/integration/title_road.h"
#include "tests/integration/title_texts.h"

namespace title_road {

namespace {

// The level loads with the title, so the menus' plan starts at 641 (as on the load wall's disc).
// From Playing: the stick ahead into the stage's volume, the cutscene watched, a short push on the
// board, its glide, then the walk ahead into the far area, short of the load wall's opening (z 30:
// where the hero would cross, the title's instances would go with the title), and to the right
// into the watcher's view, and standing.
std::string WorldPlan() {
  std::string plan = kMenusToNewGame;
  plan.replace(0, plan.find('\n'), "at 641");
  return plan + "hold NONE 45 128 0 128 128\nidle 140\nhold NONE 20 128 0 128 128\nidle 60\n"
                "hold NONE 95 128 0 128 128\nidle 10\nhold NONE 45 255 128 128 128\nidle 140\n";
}
// The test requests: the hero's shadow message early in Playing, the board's mount message once
// the cutscene gave Playing back, its step-off message after the glide.
constexpr int kShadowAt = 1030, kMountAt = 1250, kStepOffAt = 1330;
constexpr int kWorldStopAt = 1625;
constexpr int kMeasured = 600;  // boundaries of Playing measured
constexpr int kSampleEvery = 10;

std::string WorldRequests() {
  return "QR_TEST_ACTIONS='message player " + std::to_string(qr::fixtures::kTitleShadowMessage) + "@" +
         std::to_string(kShadowAt) + ";message board " + std::to_string(qr::fixtures::kTitleMountMessage) + "@" +
         std::to_string(kMountAt) + ";message board " + std::to_string(qr::fixtures::kTitleStepOffMessage) +
         "@" + std::to_string(kStepOffAt) + "'";
}

// A tick line's figures: "[quillrun] tick: boundary N took T ms (draw submit S, present P, pump U,
// game G: update A, draw B)".
struct Tick {
  float took = 0, update = 0, draw = 0;
};
std::map<int, Tick> Ticks(const std::string& err) {
  std::map<int, Tick> out;
  const std::string head = "[quillrun] tick: boundary ";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    int b = 0;
    Tick t;
    float submit = 0, present = 0, pump = 0, game = 0;
    if (std::sscanf(err.c_str() + at + head.size(),
                    "%d took %f ms (draw submit %f, present %f, pump %f, game %f: update %f, draw %f)", &b,
                    &t.took, &submit, &present, &pump, &game, &t.update, &t.draw) == 8) {
      out[b] = t;
    }
  }
  return out;
}

// The profiler's render lines "[qr.prof] presents A-B render (N samples): orve_draw_present X%, ...":
// the share of the render thread's samples in the present, by the window's first present.
std::map<int, float> RenderPresentShares(const std::string& err) {
  std::map<int, float> out;
  const std::string head = "[qr.prof] presents ";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    int first = 0, last = 0;
    unsigned samples = 0;
    if (std::sscanf(line.c_str() + head.size(), "%d-%d render (%u samples)", &first, &last, &samples) != 3) continue;
    const size_t share = line.find("orve_draw_present ");
    float percent = 0;
    if (share != std::string::npos) std::sscanf(line.c_str() + share + 18, "%f", &percent);
    out[first] = percent;
  }
  return out;
}

struct Spread {
  float least = 0, median = 0, most = 0;
};
Spread SpreadOf(std::vector<float> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

// The bodies in the physics world at each sampled boundary ("[bodies] @N world ...: K bodies").
std::map<int, int> WorldBodies(const std::string& err) {
  std::map<int, int> out;
  const std::string head = "[bodies] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    int b = 0, n = 0;
    if (std::sscanf(err.c_str() + at, "[bodies] @%d world %*s %d bodies", &b, &n) == 2) out[b] = n;
  }
  return out;
}

// The watcher's places ("[inst] @N 0x... 'watcher' pos (x y z)").
std::map<int, std::pair<float, float>> WatcherPlaces(const std::string& err) {
  std::map<int, std::pair<float, float>> out;
  const std::string head = "[inst] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    int b = 0;
    unsigned context = 0;
    float x = 0, y = 0, z = 0;
    if (std::sscanf(err.c_str() + at, "[inst] @%d 0x%x 'watcher' pos (%f %f %f)", &b, &context, &x, &y, &z) == 5)
      out[b] = {x, z};
  }
  return out;
}

// The falls of the hero's hit points in the move trace from `from` on: {boundary, hit points}.
std::vector<std::pair<int, int>> Hurts(const std::string& err, int from) {
  std::vector<std::pair<int, int>> out;
  const std::string head = "[move] @";
  int last = -1;
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    int b = 0, hp = 0;
    if (std::sscanf(err.c_str() + at, "[move] @%d health hp %d", &b, &hp) != 2) continue;
    if (b >= from && last >= 0 && hp < last) out.emplace_back(b, hp);
    last = hp;
  }
  return out;
}

// The level music's track (music slot 0) by boundary, from the state lines (QR_CUTSCENE_STATE).
std::map<int, int> LevelMusic(const std::string& err) {
  std::map<int, int> out;
  const std::string head = "[cs.state] {\"b\":";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const size_t music = err.find("\"music\":[[", at);
    int b = 0, track = 0;
    if (music < err.find('\n', at) && std::sscanf(err.c_str() + at + head.size(), "%d", &b) == 1 &&
        std::sscanf(err.c_str() + music + 10, "%d", &track) == 1)
      out[b] = track;
  }
  return out;
}

// The model probe's walk samples: {boundary, elapsed ticks} of "[probe] @N model ... skin 1 ...
// anim A elapsed E" lines playing the walk.
std::map<int, int> WalkPoses(const std::string& err) {
  std::map<int, int> out;
  const std::string head = "[probe] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    int b = 0, anim = 0, elapsed = 0;
    unsigned skin = 0;
    const size_t model = err.find(" model ogi ", at), line_end = err.find('\n', at);
    const size_t a = err.find(" anim ", at);
    if (model > line_end || a > line_end || std::sscanf(err.c_str() + at, "[probe] @%d", &b) != 1 ||
        std::sscanf(err.c_str() + model, " model ogi %*d joints %*u rigid %*u skin %u", &skin) != 1 ||
        std::sscanf(err.c_str() + a, " anim %d elapsed %d", &anim, &elapsed) != 2)
      continue;
    if (skin == 1 && anim == qr::fixtures::kTitleHeroWalk) out[b] = elapsed;
  }
  return out;
}

// The HUD's fruit counter (the first of its two numbers) in the order the pictures drew it.
std::vector<int> FruitCounts(const std::string& err) {
  std::map<long, std::vector<std::string>> by_present;
  for (const DrawnText& d : DrawnTexts(err)) by_present[d.present].push_back(d.text);
  std::vector<int> out;
  for (const auto& [present, texts] : by_present) {
    if (texts.size() != 2 || texts[0].empty() || texts[0].find_first_not_of("0123456789") != std::string::npos)
      continue;
    const int n = std::stoi(texts[0]);
    if (out.empty() || out.back() != n) out.push_back(n);
  }
  return out;
}

// The count after `what` in the run's last graphics summary, -1 without one.
long SummaryCount(const std::string& err, const std::string& what) {
  const size_t summary = err.rfind("[qr.gfx] summary: ");
  const size_t at = summary == std::string::npos ? summary : err.find(what, summary);
  return at == std::string::npos ? -1 : std::strtol(err.c_str() + at + what.size(), nullptr, 10);
}

}  // namespace

TEST_F(TitleRoad, EveryPartOfTheWorldRunsInOneRunOverSixHundredBoundariesOfPlaying) {
  std::ofstream(dir_ / "plan.txt") << WorldPlan();
  const qr::fixtures::TitleDisc disc = qr::fixtures::TitlePartsDisc({"all"});
  const std::string every = std::to_string(kSampleEvery);
  const Road road =
      Run(disc, kWorldStopAt,
          "QR_TRACE_INSTANCES=watcher QR_TRACE_MOVES=1 QR_CHUNK_LOG=1 QR_TRACE_BODIES_ALL=1 QR_GFX_DIAG_TEXT=1 "
          "QR_CUTSCENE_STATE=30 QR_TICK_LOG_MS=0 QR_PROF=1 QR_PROF_EVERY=100 QR_GFX_RENDER_THREAD=1 " +
              WorldRequests(),
          "--autopilot '" + (dir_ / "plan.txt") + "' --trace-player " + every + " --trace-bodies " + every);
  // No trap, and every class-table call agrees with its method: none is adapted.
  ExpectRanOn(road, "Playing", "");
  EXPECT_FALSE(Has(road.err, "call_indirect ADAPTED")) << road.err;
  EXPECT_FALSE(Has(road.err, "not built yet")) << road.err;

  // Playing from the pause's end; the cutscene in it.
  int playing = -1, watching = -1, back = -1;
  for (size_t i = 1; i < road.states.size(); ++i) {
    if (road.states[i] == "Playing" && road.states[i - 1] == "Waiting" && playing < 0) playing = road.entered[i];
    if (road.states[i] == "Watching" && playing > 0 && watching < 0) watching = road.entered[i];
    if (road.states[i] == "Playing" && watching > 0 && back < 0) back = road.entered[i];
  }
  ASSERT_GT(playing, 0) << Joined(road.states);
  ASSERT_LE(playing + kMeasured, kWorldStopAt - 1) << "fewer than 600 boundaries of Playing";

  // The movie on the logo screen, every picture presented.
  EXPECT_TRUE(Has(road.err, "[quillrun] movie: \\Mallowby.pss;1 opened: ")) << road.err;
  EXPECT_TRUE(Has(road.err, "presents=" + std::to_string(qr::fixtures::kTitleMoviePictures) + " ")) << road.err;

  // The cutscene started by the stage's volume, watched to its end, Playing given back.
  EXPECT_GT(watching, playing) << Joined(road.states);
  EXPECT_GT(back, watching + 100) << Joined(road.states);
  EXPECT_TRUE(Has(road.err, "[qr.cutscene] watched, 1 agents: stage")) << road.err;

  // The ride: the rider's body in the world from the mount to the step-off, beside the crate's.
  const std::map<int, int> bodies = WorldBodies(road.err);
  int riding = 0;
  for (const auto& [b, n] : bodies) {
    if (b < playing) continue;
    const bool ridden = b > kMountAt + 2 && b <= kStepOffAt;
    if (b > kStepOffAt + 2 || ridden) {
      EXPECT_EQ(n, ridden ? 2 : 1) << "@" << b;
    }
    riding += ridden ? 1 : 0;
  }
  EXPECT_GE(riding, 5) << road.err;

  // The watcher's route: at its first point until Playing, then along the route to its goal's leg.
  const std::map<int, std::pair<float, float>> watcher = WatcherPlaces(road.err);
  ASSERT_FALSE(watcher.empty()) << road.err;
  float furthest = 0;
  for (const auto& [b, p] : watcher) {
    if (b < playing) {
      EXPECT_FLOAT_EQ(p.second, qr::fixtures::kTitleRoute[0][2]) << "@" << b;
    } else if (b < back) {
      furthest = std::max(furthest, p.second);
      EXPECT_GT(p.first, qr::fixtures::kTitleRoute[2][0] - 1.0f) << "@" << b;  // on the route
    }
  }
  EXPECT_GT(furthest, qr::fixtures::kTitleRoute[1][2]) << "the watcher walked past the route's middle point";

  // Its bolt hit the hero once: 100 to 75.
  const std::vector<std::pair<int, int>> hurts = Hurts(road.err, playing);
  ASSERT_EQ(hurts.size(), 1u) << road.err;
  EXPECT_EQ(hurts[0].second, int(qr::fixtures::kTitleHeroHealth - qr::fixtures::kTitleBoltDamage));

  // Fruit taken on the walks before and after the ride: the HUD's counter rises from 0 (the
  // pictures that draw it alone sample it: not every change is seen).
  const std::vector<int> fruit = FruitCounts(road.err);
  ASSERT_GE(fruit.size(), 3u) << road.err;
  EXPECT_EQ(fruit.front(), 0);
  for (size_t i = 1; i < fruit.size(); ++i) EXPECT_GT(fruit[i], fruit[i - 1]);
  EXPECT_GE(fruit.back(), 10);

  // Particles drawn, shadow passes counted (the crate's from Playing, the hero's from its message).
  EXPECT_GT(SummaryCount(road.err, "particle blocks "), 0) << road.err;
  EXPECT_GT(SummaryCount(road.err, "shadow passes "), kMeasured / 2) << road.err;
  EXPECT_TRUE(Has(road.err, "[qr.test] b " + std::to_string(kShadowAt) + ": message player 9")) << road.err;

  // The skinned model's walk, its pose going on from sample to sample.
  const std::map<int, int> poses = WalkPoses(road.err);
  int posed = 0;
  for (auto it = poses.begin(); it != poses.end() && std::next(it) != poses.end(); ++it) {
    if (std::next(it)->first == it->first + kSampleEvery && std::next(it)->second != it->second) ++posed;
  }
  EXPECT_GE(posed, 10) << road.err;

  // The load wall: the level let go once the hero is the focus, streamed in again as it walks into
  // the box, and drawn.
  EXPECT_TRUE(Has(road.err, ": 'level' gone (its loader destroyed)")) << road.err;
  const std::string asked = ": 'level' SM2 waiting to load";
  const size_t again = road.err.find(asked, road.err.find(": 'level' gone (its loader destroyed)"));
  ASSERT_NE(again, std::string::npos) << road.err;
  EXPECT_NE(road.err.find(": 'level' SM2 loaded, RM2 loaded; depth 1, keep depth 1; in, scenery shown, drawn", again),
            std::string::npos)
      << road.err;

  // The level music: the room's track in Playing, the far end's once the hero is there.
  const std::map<int, int> music = LevelMusic(road.err);
  ASSERT_FALSE(music.empty()) << road.err;
  std::set<int> tracks;
  for (const auto& [b, track] : music) {
    if (b > playing) tracks.insert(track);
  }
  EXPECT_TRUE(tracks.count(int(qr::fixtures::kTitleRoomTrack))) << road.err;
  EXPECT_EQ(music.rbegin()->second, int(qr::fixtures::kTitleFarTrack)) << road.err;

  // The figures: the tick lines of the 600 boundaries of Playing (the game thread's update and
  // drawing) and the profiler's render lines of their presents (the render thread's pictures).
  const std::map<int, Tick> ticks = Ticks(road.err);
  std::vector<float> took, update, draw;
  for (int b = playing + 1; b <= playing + kMeasured; ++b) {
    const auto it = ticks.find(b);
    if (it == ticks.end()) continue;
    took.push_back(it->second.took);
    update.push_back(it->second.update);
    draw.push_back(it->second.draw);
  }
  EXPECT_EQ(took.size(), size_t(kMeasured)) << "a tick line for every boundary measured";
  // The profiler counts presents, one a boundary but for the screens that present none (about 110
  // fewer by Playing): the windows whose first present falls among the measured boundaries, give or
  // take a window.
  std::vector<float> render;
  for (const auto& [first, share] : RenderPresentShares(road.err)) {
    if (first > playing - 100 && first < playing + kMeasured) render.push_back(share);
  }
  EXPECT_GE(render.size(), 4u) << road.err;
  const Spread t = SpreadOf(took), u = SpreadOf(update), d = SpreadOf(draw), r = SpreadOf(render);
  std::printf(
      "[world] boundaries %d-%d of Playing: a boundary %.2f / %.2f / %.2f ms (least / median / most), "
      "update %.2f / %.2f / %.2f ms, draw %.2f / %.2f / %.2f ms; render thread's samples in the present "
      "%.1f / %.1f / %.1f%% of %zu windows of 100 presents\n",
      playing + 1, playing + kMeasured, t.least, t.median, t.most, u.least, u.median, u.most, d.least, d.median,
      d.most, r.least, r.median, r.most, render.size());
  const size_t summary = road.err.rfind("render thread on (");
  ASSERT_NE(summary, std::string::npos) << road.err;
  std::printf("[world] %s\n", road.err.substr(summary, road.err.find(')', summary) + 1 - summary).c_str());
}

}  // namespace title_road
