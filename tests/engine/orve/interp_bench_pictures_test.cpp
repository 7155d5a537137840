// The interpolation benchmarks' pictures (tools/bench/interp_frames.h) do the work their names
// say: every rigid instance placed with its carried draw, every vertex run blended, the turning
// pictures turning, the mixed one over its four draw states with only its opaque draws carried,
// the new pictures different every call, and the displacement checks made where they are on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/orve/scene_interpolator.h"
#include "tools/bench/interp_frames.h"

namespace orvo::orve {
namespace {

using bench::Frame;
using Counters = SceneInterpolator::Counters;

constexpr int kPictureDraws = 5000;
constexpr uint64_t kPictureRigid = (kPictureDraws + 2) / 3, kPictureRuns = (kPictureDraws + 1) / 3;
constexpr uint64_t kPictureUntagged = kPictureDraws - kPictureRigid - kPictureRuns;

// A rigid draw that its placement carries into the next picture: an opaque one that writes depth.
// The benchmark pictures draw every instance with the same state in both pictures.
bool Carried(const InterpItem& item) {
  return item.tag.kind == 1 && item.state->blend == 0 && item.state->depth_write != 0;
}

uint64_t CarriedDraws(const Frame& a) {
  return static_cast<uint64_t>(std::count_if(a.items.begin(), a.items.end(), Carried));
}

struct PictureCase {
  int picture;
  const char* name;
  bool turns;       // every placed draw's edges turn (not only move)
  bool moves_on_y;  // every placed draw moves on the screen's y too
  size_t states;    // the draw states the pictures use
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class InterpBenchPictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(InterpBenchPictures, DoTheWorkTheirNamesSay) {
  const PictureCase& c = GetParam();
  for (const bool checks : {true, false}) {
    SCOPED_TRACE(std::string(c.name) + (checks ? ", checks on" : ", checks off"));
    Frame a(kPictureDraws, 0.0f), b(kPictureDraws, 0.5f);
    Frame b_next(kPictureDraws, bench::kNextNewerTime);
    bench::SetUpPicture(c.picture, a, b);
    SceneInterpolator si;
    si.options().displacement_checks = checks;
    std::vector<InterpOutput> out;
    std::vector<float> last_x;
    for (int call = 0; call < 4; ++call) {
      const Frame& newer = c.picture == bench::kNewPictures && call % 2 == 1 ? b_next : b;
      const Counters before = si.counters();
      ASSERT_TRUE(si.Interpolate(a.scene, newer.scene, 0.5, out));
      // What the call added to a counter.
      const auto made = [&](uint64_t Counters::*counter) {
        return si.counters().*counter - before.*counter;
      };
      EXPECT_EQ(made(&Counters::rigid), kPictureRigid);
      EXPECT_EQ(made(&Counters::runs), kPictureRuns);
      EXPECT_EQ(made(&Counters::newest), kPictureUntagged);
      const uint64_t carried = made(&Counters::carried);
      EXPECT_EQ(carried, CarriedDraws(a));
      for (auto refused : {&Counters::snaps, &Counters::unmatched, &Counters::unprojectable,
                           &Counters::run_jumps}) {
        EXPECT_EQ(made(refused), 0u);
      }
      // The checks need a displayed image before: from the second call on, one per vertex run. A
      // placement's key is its position: its centre is looked up under its older placement's key,
      // and the image before (of the same older picture) kept it under its newer one's.
      EXPECT_EQ(made(&Counters::checks), checks && call > 0 ? kPictureRuns : 0u);
      ASSERT_EQ(out.size(), kPictureDraws + carried);

      // Each newer draw's own output: the last of the outputs up to it (its carried draw first).
      std::set<const orve_draw_state*> states;
      std::vector<float> xs;
      size_t at = 0;
      for (size_t i = 0; i < newer.items.size(); ++i) {
        const InterpItem& item = newer.items[i];
        if (Carried(item)) ++at;
        const InterpOutput& o = out[at++];
        states.insert(o.state);
        ASSERT_EQ(o.state, item.state) << i;
        xs.push_back(o.vertices[0].x);
        if (item.tag.kind == 0) {
          EXPECT_EQ(o.vertices, item.vertices) << i;
          continue;
        }
        ASSERT_NE(o.vertices, item.vertices) << i;  // moved
        if (item.tag.kind != 1) continue;
        // Its edge from vertex 0 to 1 against the newer draw's: the same where the placement
        // only moves, turned where it turns.
        const double ox = o.vertices[1].x - o.vertices[0].x, oy = o.vertices[1].y - o.vertices[0].y;
        const double bx = item.vertices[1].x - item.vertices[0].x;
        const double by = item.vertices[1].y - item.vertices[0].y;
        const double cross = ox * by - oy * bx;
        if (c.turns) {
          EXPECT_GT(std::fabs(cross), 1e-3) << i;
        } else {
          EXPECT_LT(std::fabs(cross), 1e-4) << i;
        }
        if (c.moves_on_y) {
          EXPECT_GT(std::fabs(o.vertices[0].y - item.vertices[0].y), 1e-3) << i;
        }
      }
      EXPECT_EQ(states.size(), c.states);
      // The new pictures give another output every call; the others the same one again.
      if (!last_x.empty()) {
        size_t differ = 0;
        for (size_t i = 0; i < xs.size(); ++i) differ += xs[i] != last_x[i];
        if (c.picture == bench::kNewPictures) {
          EXPECT_EQ(differ, kPictureDraws);
        } else {
          EXPECT_EQ(differ, 0u);
        }
      }
      last_x = xs;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, InterpBenchPictures,
    ::testing::Values(PictureCase{bench::kPlainPicture, "plain", false, false, 1},
                      PictureCase{bench::kTurning, "turning", true, false, 1},
                      PictureCase{bench::kMixed, "mixed", true, false, 4},
                      PictureCase{bench::kCameraTurning, "camera turning", true, true, 1},
                      PictureCase{bench::kNewPictures, "new pictures", false, false, 1}),
    [](const ::testing::TestParamInfo<PictureCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) ch = ch == ' ' ? '_' : ch;
      return name;
    });

}  // namespace
}  // namespace orvo::orve
