// An agent on the road (`PlaceAgent`, over the whole level): the watcher walks the route its
// behaviour plans over the title chunk's route network, turns to the hero and follows it once it
// sees it (the hero within its view and the sight line clear of the wall in the room), and goes
// back to its route when the wall comes between them; with its bolt it shoots the hero it sees,
// and the bolt's hit lowers the hero's health. The instance trace (QR_TRACE_INSTANCES) gives its
// place, forward axis and perception and the bolt's place, the player probe the hero's place and
// health, the move trace the health's change; a picture shows it drawn. Damaged route, perception
// and code-model data leave it without a route, sensing as before or with a bolt that does
// nothing, and the run goes on.
#include "tests/fixtures/title_agent.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures/ppm.h"
#include "tests/fixtures/title_disc.h"
#include "tests/integration/title_road.h"

namespace title_road {

namespace {

using qr::fixtures::kTitleRoute;
using qr::fixtures::kTitleRoutePoints;

// The menus into Playing, the stick held forward from 998 (the hero walks toward the far wall,
// out past the inner wall's end), then back (the hero turns and walks back along the wall's other
// side) until 1280.
constexpr char kAgentWalk[] = "hold NONE 130 128 0 128 128\nhold NONE 150 128 255 128 128\n";
constexpr int kAgentStopAt = 1300;
constexpr int kAgentPictureAt = 950;  // a picture early in Playing

struct Flat {
  float x = 0, z = 0;
};

struct WatcherSample {
  Flat pos, fwd;
};

// The watcher's "[inst]" lines by boundary: its place and forward axis on the floor.
std::map<int, WatcherSample> WatcherSamples(const std::string& err) {
  std::map<int, WatcherSample> out;
  const std::string head = "[inst] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    const std::string line = err.substr(at, err.find('\n', at) - at);
    int boundary = 0;
    float y = 0, fy = 0;
    WatcherSample s;
    const size_t fwd = line.find(" fwd (");
    if (!Has(line, " 'watcher' pos (") || fwd == std::string::npos ||
        std::sscanf(line.c_str(), "[inst] @%d", &boundary) != 1 ||
        std::sscanf(line.c_str() + line.find(" pos ("), " pos (%f %f %f)", &s.pos.x, &y,
                    &s.pos.z) != 3 ||
        std::sscanf(line.c_str() + fwd, " fwd (%f %f %f)", &s.fwd.x, &fy, &s.fwd.z) != 3) {
      continue;
    }
    out[boundary] = s;
  }
  return out;
}

float Distance(Flat a, Flat b) { return std::hypot(a.x - b.x, a.z - b.z); }

// The cosine between the watcher's forward axis and the way to the hero.
float FacingHero(const WatcherSample& w, Flat hero) {
  const float d = Distance(w.pos, hero);
  return d > 0 ? (w.fwd.x * (hero.x - w.pos.x) + w.fwd.z * (hero.z - w.pos.z)) / d : 0.0f;
}

// Whether the line from the watcher to the hero passes through the inner wall (it crosses the
// wall's x between the wall's two ends).
bool WallBetween(Flat a, Flat b) {
  const float x = qr::fixtures::kTitleWallX;
  if ((a.x - x) * (b.x - x) >= 0) return false;
  const float z = a.z + (b.z - a.z) * (x - a.x) / (b.x - a.x);
  return z > qr::fixtures::kTitleWallNear && z < qr::fixtures::kTitleWallFar;
}

Flat Point(int n) { return Flat{kTitleRoute[n][0], kTitleRoute[n][2]}; }

// The squared distance of p from the segment a-b.
float OffSegment(Flat p, Flat a, Flat b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  float t = ((p.x - a.x) * dx + (p.z - a.z) * dz) / (dx * dx + dz * dz);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return Distance(p, Flat{a.x + t * dx, a.z + t * dz});
}

}  // namespace

// The watcher waits for Playing at the route's first point, then walks the route point to point
// at its speed, facing its way (first along +z, then turned toward the goal); when the hero comes
// out past the wall's end within its view it turns to the hero and follows it at its slower
// speed, facing it; when the hero walks back behind the wall it loses it, turns back to its route
// and walks to the goal, where it stands.
TEST_F(TitleRoad, TheWatcherWalksItsRouteFollowsTheHeroItSeesAndLosesItBehindTheWall) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kAgentWalk;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::PlaceAgent(&disc);
  const Road road =
      Run(disc, kAgentStopAt, "QR_TRACE_INSTANCES=watcher",
          "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 10 --trace-player 10");
  ExpectRanOn(road, "Playing", "");
  EXPECT_FALSE(Has(road.err, "call_indirect ADAPTED")) << road.err;
  const std::map<int, WatcherSample> watcher = WatcherSamples(road.err);
  std::map<int, Flat> hero;
  for (const PlayerSample& p : PlayerSamples(road.err)) hero[p.boundary] = Flat{p.pos[0], p.pos[2]};
  ASSERT_FALSE(watcher.empty()) << road.err;
  // The hero at the last player sample before a watcher sample (under 10 boundaries before it).
  auto hero_at = [&](int b) {
    auto it = hero.upper_bound(b);
    return it == hero.begin() ? Flat{} : std::prev(it)->second;
  };
  const int playing = road.entered.back();

  // The moments it turned to the hero (facing it with the wall not between them) and turned away
  // from it again.
  int seen = 0, lost = 0;
  for (const auto& [b, w] : watcher) {
    if (b < playing) continue;
    const float cosine = FacingHero(w, hero_at(b));
    if (seen == 0 && cosine > 0.95f && !WallBetween(w.pos, hero_at(b))) seen = b;
    if (seen != 0 && lost == 0 && cosine < 0.5f) lost = b;
  }
  ASSERT_GT(seen, 0) << "never turned to the hero\n" << road.err;
  ASSERT_GT(lost, seen) << "never lost the hero\n" << road.err;
  // At the first point until Playing; then along the route's two legs (turning to the next point
  // within a point's radius of it) at its speed, facing its way; following, at its slower speed,
  // facing the hero. A step is sampled over 10 boundaries; the steps across a turn (at the middle
  // point, when it sees the hero and when it loses it) are left out.
  int on_route = 0, following = 0;
  const float route_step = qr::fixtures::kTitleWatcherSpeed / 6.0f;
  const float follow_step = qr::fixtures::kTitleWatcherFollowSpeed / 6.0f;
  const float radius = qr::fixtures::kTitleRoutePointRadius;
  for (auto it = watcher.begin(); std::next(it) != watcher.end(); ++it) {
    const auto& [b, w] = *it;
    const auto& [b_next, next] = *std::next(it);
    const float step = Distance(w.pos, next.pos);
    if (b < playing) {
      EXPECT_LT(Distance(w.pos, Point(0)), 1e-3) << "@" << b;
    } else if (b_next < seen) {
      EXPECT_LT(
          std::min(OffSegment(w.pos, Point(0), Point(1)), OffSegment(w.pos, Point(1), Point(2))),
          radius)
          << "@" << b;
      const Flat way{next.pos.x - w.pos.x, next.pos.z - w.pos.z};
      const bool at_node =
          Distance(w.pos, Point(1)) < radius || Distance(next.pos, Point(1)) < radius;
      if (b <= playing + 10 || at_node || step < 0.01f) continue;
      EXPECT_GT((w.fwd.x * way.x + w.fwd.z * way.z) / step, 0.99f) << "@" << b;
      ++on_route;
      EXPECT_NEAR(step, route_step, 0.05f) << "@" << b;
    } else if (b >= seen && b_next < lost) {
      ++following;
      EXPECT_GT(FacingHero(w, hero_at(b)), 0.9f) << "@" << b;
      EXPECT_NEAR(step, follow_step, 0.05f) << "@" << b;
    }
  }
  EXPECT_GT(on_route, 10) << road.err;
  EXPECT_GT(following, 5) << road.err;
  // Seen when the hero came out past the wall's far end, ahead of the watcher; before that the
  // wall stood between them.
  EXPECT_GT(hero_at(seen).z, qr::fixtures::kTitleWallFar);
  const auto before = std::prev(watcher.find(seen));
  EXPECT_TRUE(WallBetween(before->second.pos, hero_at(before->first)) ||
              FacingHero(before->second, hero_at(before->first)) < 0.5f);
  // Lost with the wall between them again; then back on its way to the goal, where it stands.
  const auto last_follow = std::prev(watcher.find(lost));
  EXPECT_TRUE(WallBetween(last_follow->second.pos, hero_at(last_follow->first)) ||
              WallBetween(watcher.at(lost).pos, hero_at(lost)));
  const Flat goal = Point(kTitleRoutePoints - 1);
  const WatcherSample& end = watcher.rbegin()->second;
  EXPECT_LT(Distance(end.pos, goal), qr::fixtures::kTitleRoutePointRadius);
  EXPECT_GT(end.fwd.z, 0.5f);
  EXPECT_GT(Distance(end.pos, hero_at(watcher.rbegin()->first)),
            Distance(watcher.at(lost).pos, hero_at(lost)));

  // Its perception of the player runs from the plan on (one perception) and senses nothing: the
  // strength of a sensed instance is a word of its creation helper that nothing writes.
  const size_t senses = Count(road.err, "'watcher' sense 1 value ");
  EXPECT_GT(senses, 30u) << road.err;
  EXPECT_EQ(Count(road.err, "'watcher' sense 1 value 0.0000 dir (0.0000 0.0000 0.0000)"), senses)
      << road.err;
}

// The watcher drawn: placed ahead of the hero and to its left, past the bell and clear of the
// crate, its red box stands left of the hero in the follow camera's first picture of Playing.
TEST_F(TitleRoad, TheWatcherIsDrawnWhereItStands) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::AgentFields fields;
  fields.start[0] = -2.5f;
  fields.start[2] = 26.0f;
  qr::fixtures::PlaceAgent(&disc, fields);
  harness_ = true;
  const Road road =
      Run(disc, kAgentPictureAt + 1, "QR_HARNESS_SAVE_AT=" + std::to_string(kAgentPictureAt),
          "--autopilot '" + (dir_ / "plan.txt") + "'");
  ExpectRanOn(road, "Playing", "");
  qr::fixtures::Ppm picture;
  ASSERT_TRUE(picture.Read(HarnessPath(PictureName(kAgentPictureAt)))) << road.err;
  const HueBox box = HueBoxOf(picture, qr::fixtures::kTitleWatcherColour);
  EXPECT_GT(box.pixels, 500) << "the watcher is not drawn";
  EXPECT_GT(box.left, picture.width / 4);
  EXPECT_LT(box.right, picture.width / 2);
  EXPECT_LT(box.bottom, picture.height * 2 / 3);
}

// A damaged route network: its second link's far end is point 9 of a network of three. The route
// graph joins no point through it, so no route reaches the goal and the watcher is given none; its
// walk's focus is then the world's origin, toward which it heads from the route's start. The run
// goes on in Playing, no trap.
TEST_F(TitleRoad, ADamagedRouteNetworkLeavesTheWatcherWithoutARoute) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::AgentFields fields;
  fields.second_link_end = 9;
  qr::fixtures::PlaceAgent(&disc, fields);
  const Road road = Run(disc, 1000, "QR_TRACE_INSTANCES=watcher",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 30");
  ExpectRanOn(road, "Playing", "");
  const std::map<int, WatcherSample> watcher = WatcherSamples(road.err);
  ASSERT_GE(watcher.size(), 2u) << road.err;
  const Flat start = Point(0), end = watcher.rbegin()->second.pos;
  EXPECT_GT(Distance(start, end), 1.0f);
  EXPECT_LT(Distance(end, Flat{}), Distance(start, Flat{}) - 1.0f);
  EXPECT_LT(OffSegment(end, start, Flat{}), 0.05f);
}

// A damaged perception: its divisor of each sensed strength 0. The update divides by it only when
// it is not 0, so nothing non-finite reaches the value: it stays 0 as before, and the watcher walks
// its route; no trap.
TEST_F(TitleRoad, ADamagedPerceptionNeverTrapsTheGame) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::AgentFields fields;
  fields.perception_divisor = 0.0f;
  qr::fixtures::PlaceAgent(&disc, fields);
  const Road road = Run(disc, 1000, "QR_TRACE_INSTANCES=watcher",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 30");
  ExpectRanOn(road, "Playing", "");
  const size_t senses = Count(road.err, "'watcher' sense 1 value ");
  EXPECT_GT(senses, 1u) << road.err;
  EXPECT_EQ(Count(road.err, "'watcher' sense 1 value 0.0000 dir (0.0000 0.0000 0.0000)"), senses)
      << road.err;
  const std::map<int, WatcherSample> watcher = WatcherSamples(road.err);
  ASSERT_FALSE(watcher.empty()) << road.err;
  const Flat end = watcher.rbegin()->second.pos;
  EXPECT_GT(Distance(end, Point(0)), 1.0f);
  EXPECT_LT(OffSegment(end, Point(0), Point(1)), 0.05f);
}

// The "[move] @N health hp H ... damage D" lines from Playing on: {boundary, hit points, damage}.
std::vector<std::array<int, 3>> HealthChanges(const std::string& err, int from) {
  std::vector<std::array<int, 3>> out;
  const std::string head = "[move] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    int b = 0, hp = 0, damage = 0;
    const size_t end = err.find('\n', at), d = err.find(" damage ", at);
    if (std::sscanf(err.c_str() + at, "[move] @%d health hp %d", &b, &hp) == 2 && b >= from &&
        d < end && std::sscanf(err.c_str() + d, " damage %d", &damage) == 1) {
      out.push_back({b, hp, damage});
    }
  }
  return out;
}

// The bolt's places by boundary ("[inst]" lines of 'bolt').
std::map<int, std::array<float, 3>> BoltPlaces(const std::string& err) {
  std::map<int, std::array<float, 3>> out;
  const std::string head = "[inst] @";
  for (size_t at = err.find(head); at != std::string::npos; at = err.find(head, at + 1)) {
    int b = 0;
    unsigned context = 0;
    std::array<float, 3> p{};
    if (std::sscanf(err.c_str() + at, "[inst] @%d 0x%x 'bolt' pos (%f %f %f)", &b, &context, &p[0],
                    &p[1], &p[2]) == 5) {
      out[b] = p;
    }
  }
  return out;
}

// The watcher that shoots: when it sees the hero it fires its bolt from 1.2 above its place and 1
// ahead; the bolt flies at its slot's launch speed homing on the hero and, hitting it, runs its
// hit mode's damage: the hero's health goes from 100 to 75, once (the move trace's health line);
// the bolt then stops where it hit.
TEST_F(TitleRoad, TheWatchersBoltHitsTheHeroItSees) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kAgentWalk;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::AgentFields fields;
  fields.shoots = true;
  qr::fixtures::PlaceAgent(&disc, fields);
  const Road road =
      Run(disc, 1190, "QR_TRACE_MOVES=1 QR_TRACE_INSTANCES=bolt",
          "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 2 --trace-player 2");
  ExpectRanOn(road, "Playing", "");
  EXPECT_FALSE(Has(road.err, "call_indirect ADAPTED")) << road.err;
  const std::map<int, std::array<float, 3>> bolt = BoltPlaces(road.err);
  ASSERT_GE(bolt.size(), 10u) << road.err;
  std::map<int, Flat> hero;
  const std::vector<PlayerSample> samples = PlayerSamples(road.err);
  for (const PlayerSample& p : samples) hero[p.boundary] = Flat{p.pos[0], p.pos[2]};
  const std::vector<std::array<int, 3>> changes = HealthChanges(road.err, road.entered.back());
  ASSERT_EQ(changes.size(), 1u) << road.err;
  const unsigned hurt = qr::fixtures::kTitleHeroHealth - qr::fixtures::kTitleBoltDamage;
  EXPECT_EQ(changes[0][1], int(hurt));
  EXPECT_EQ(changes[0][2], int(qr::fixtures::kTitleBoltDamage));
  const int hit = changes[0][0];
  // The player probe's health: 100 until the hit, 75 from it.
  for (const PlayerSample& p : samples) {
    if (p.boundary < road.entered.back()) continue;
    EXPECT_EQ(p.health, p.boundary < hit ? qr::fixtures::kTitleHeroHealth : hurt)
        << "@" << p.boundary;
  }
  // Fired from above the route's last leg, 1.2 high.
  const auto& first = bolt.begin()->second;
  EXPECT_NEAR(first[1], 1.2f, 1e-3f);
  EXPECT_LT(OffSegment(Flat{first[0], first[2]}, Point(1), Point(2)), 1.5f);
  // In flight: 0.4 units every 2 boundaries (12 a second), nearer the hero at every sample.
  int flying = 0;
  for (auto it = bolt.begin(); std::next(it) != bolt.end() && std::next(it)->first < hit; ++it) {
    const auto& [b, p] = *it;
    const auto& q = std::next(it)->second;
    const float step = std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                                 (q[2] - p[2]) * (q[2] - p[2]));
    EXPECT_NEAR(step, qr::fixtures::kTitleBoltSpeed / 30.0f, 0.05f) << "@" << b;
    if (hero.count(b) != 0 && hero.count(b + 2) != 0) {
      EXPECT_LT(Distance(Flat{q[0], q[2]}, hero.at(b + 2)), Distance(Flat{p[0], p[2]}, hero.at(b)))
          << "@" << b;
    }
    ++flying;
  }
  EXPECT_GT(flying, 10);
  // At the hit it is by the hero, and then stands.
  const auto at_hit = bolt.lower_bound(hit);
  ASSERT_NE(at_hit, bolt.end());
  const auto& h = at_hit->second;
  EXPECT_LT(Distance(Flat{h[0], h[2]}, std::prev(hero.upper_bound(hit))->second), 1.5f);
  EXPECT_EQ(bolt.rbegin()->second, h);
}

// A damaged bolt code model: its slot 9, outside the projectile table's 9. It is not installed
// (its line), so the bolt's slot has no parameters and no hit mode: fired, it stands where it was
// made and hurts nobody; the run goes on, no trap.
TEST_F(TitleRoad, ADamagedBoltCodeModelNeverTrapsTheGame) {
  std::ofstream(dir_ / "plan.txt") << kMenusToNewGame << kAgentWalk;
  qr::fixtures::TitleDisc disc;
  disc.PlaceLevel();
  qr::fixtures::AgentFields fields;
  fields.shoots = true;
  fields.bolt_slot = 9;
  qr::fixtures::PlaceAgent(&disc, fields);
  const Road road = Run(disc, 1190, "QR_TRACE_MOVES=1 QR_TRACE_INSTANCES=bolt",
                        "--autopilot '" + (dir_ / "plan.txt") + "' --trace-bodies 10");
  ExpectRanOn(road, "Playing",
              "[quillrun] code model: a projectile slot outside the table's 9; not installed");
  EXPECT_TRUE(HealthChanges(road.err, road.entered.back()).empty()) << road.err;
  const std::map<int, std::array<float, 3>> bolt = BoltPlaces(road.err);
  ASSERT_FALSE(bolt.empty()) << road.err;
  EXPECT_EQ(bolt.begin()->second, bolt.rbegin()->second);
}

}  // namespace title_road
