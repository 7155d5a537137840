#include "engine/orve/scene_interpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>
#include <string>
#include <vector>

namespace orvo::orve {
namespace {

using SI = SceneInterpolator;

// Builds pictures whose camera is the identity, so screen space equals world space and a rigid
// instance's screen matrix equals its world matrix.
struct Picture {
  std::deque<std::vector<orve_draw_vertex>> vertex_lists;
  std::deque<std::vector<float>> matrix_lists;
  std::vector<InterpItem> items;
  InterpScene scene;

  Picture() {
    scene.camera.valid = true;
    for (int i = 0; i < 16; ++i) {
      scene.camera.view[i] = scene.camera.projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    scene.scale = 1.0f;
  }

  const InterpScene& Scene() {
    scene.items = items.data();
    scene.count = items.size();
    return scene;
  }

  // A square of `n` vertices around (x, y).
  InterpItem& Add(InterpTag tag, float x, float y, uint32_t n = 6) {
    std::vector<orve_draw_vertex> v(n);
    for (uint32_t i = 0; i < n; ++i) {
      v[i] = {x + static_cast<float>(i % 2), y + static_cast<float>((i / 2) % 2), 100.0f,
              0.25f * i, 0.5f, 0x80402010u + i, 1.0f};
    }
    vertex_lists.push_back(std::move(v));
    InterpItem item;
    item.vertices = vertex_lists.back().data();
    item.count = n;
    item.tag = tag;
    items.push_back(item);
    return items.back();
  }

  // A rigid instance at world position p, turned by yaw degrees about z, drawn at its position.
  InterpItem& AddRigid(uint64_t id, uint32_t family, double px, double yaw_deg, bool carry = false,
                       const orve_draw_state* state = nullptr) {
    InterpTag tag{id, family, 1, static_cast<uint8_t>(carry ? 1 : 0)};
    InterpItem& item = Add(tag, static_cast<float>(px), 0.0f);
    const double a = yaw_deg * std::numbers::pi / 180.0;
    std::vector<float> m(32, 0.0f);
    for (int k = 0; k < 2; ++k) {
      float* r = m.data() + 16 * k;
      r[0] = static_cast<float>(std::cos(a)), r[1] = static_cast<float>(std::sin(a));
      r[4] = -r[1], r[5] = r[0], r[10] = 1.0f, r[15] = 1.0f;
      r[12] = static_cast<float>(px);
    }
    matrix_lists.push_back(std::move(m));
    item.matrices = matrix_lists.back().data();
    item.state = state;
    return item;
  }
};

InterpTag RunTag(uint64_t id, uint32_t part = 0) { return {id, part, 2, 0}; }

TEST(SceneInterpolator, CutOrSnappedCameraPassesTheNewerPictureThrough) {
  for (bool cut : {true, false}) {
    Picture a, b;
    a.Add(RunTag(7), 0, 0);
    b.Add(RunTag(7), 5, 0);
    b.Add({}, 1, 1);
    if (cut) {
      b.scene.cut = true;
    } else {
      b.scene.camera.view[12] = -3.0f;  // camera 3 units away: beyond the snap distance
    }
    SI si;
    std::vector<InterpOutput> out;
    EXPECT_FALSE(si.Interpolate(a.Scene(), b.Scene(), 0.5, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].vertices, b.items[0].vertices);
    EXPECT_EQ(out[1].vertices, b.items[1].vertices);
    EXPECT_EQ(si.counters().passed_whole, 1u);
    EXPECT_EQ(si.counters().newest, 2u);
  }
}

TEST(SceneInterpolator, UntaggedAndUnknownKindsAreDrawnAsTheNewestDrew) {
  Picture a, b;
  b.Add({}, 0, 0);
  b.Add({9, 0, 3, 0}, 0, 0);
  SI si;
  std::vector<InterpOutput> out;
  EXPECT_TRUE(si.Interpolate(a.Scene(), b.Scene(), 0.5, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].vertices, b.items[1].vertices);
  EXPECT_EQ(si.counters().newest, 2u);
}

TEST(SceneInterpolator, VertexRunsBlendOrFallBack) {
  struct Case {
    const char* what;
    float move_all;
    float move_one;  // extra move of vertex 0 only
    uint32_t count_a, count_b;
    bool blended;
    uint64_t SI::Counters::*counter;
  } cases[] = {
      {"uniform 50 px blends", 50, 0, 6, 6, true, &SI::Counters::runs},
      {"uniform 70 px jumps", 70, 0, 6, 6, false, &SI::Counters::run_jumps},
      {"one vertex of six moved 10 px jumps", 0, 10, 6, 6, false, &SI::Counters::run_jumps},
      {"12 then 13 vertices", 0, 0, 12, 13, false, &SI::Counters::count_mismatches},
  };
  for (const Case& c : cases) {
    Picture a, b;
    a.Add(RunTag(3, 1), 0, 0, c.count_a);
    InterpItem& item = b.Add(RunTag(3, 1), c.move_all, 0, c.count_b);
    const_cast<orve_draw_vertex*>(item.vertices)[0].x += c.move_one;
    SI si;
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].vertices != b.items[0].vertices, c.blended) << c.what;
    EXPECT_EQ(si.counters().*c.counter, 1u) << c.what;
    if (c.blended) {
      EXPECT_FLOAT_EQ(out[0].vertices[0].x, a.items[0].vertices[0].x + 25.0f) << c.what;
    }
  }
}

TEST(SceneInterpolator, RunEndsGiveOlderPositionsWithNewerAttributes) {
  Picture a, b;
  a.Add(RunTag(3), 0, 0);
  InterpItem& nb = b.Add(RunTag(3), 20, 10);
  auto* bv = const_cast<orve_draw_vertex*>(nb.vertices);
  for (uint32_t i = 0; i < nb.count; ++i) bv[i].s = 0.9f, bv[i].colour = 0xFFu;
  for (double t : {0.0, 1.0}) {
    SI si;
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), t, out);
    const InterpItem& ends = t == 0.0 ? a.items[0] : b.items[0];
    for (uint32_t i = 0; i < nb.count; ++i) {
      EXPECT_EQ(out[0].vertices[i].x, ends.vertices[i].x);
      EXPECT_EQ(out[0].vertices[i].y, ends.vertices[i].y);
      EXPECT_EQ(out[0].vertices[i].s, 0.9f);
      EXPECT_EQ(out[0].vertices[i].colour, 0xFFu);
    }
  }
}

TEST(SceneInterpolator, RigidInstanceMovesToTheBlendedPose) {
  Picture a, b;
  a.AddRigid(5, 0, 0.0, 0);
  b.AddRigid(5, 0, 2.0, 0);
  SI si;
  std::vector<InterpOutput> out;
  ASSERT_TRUE(si.Interpolate(a.Scene(), b.Scene(), 0.5, out));
  EXPECT_EQ(si.counters().rigid, 1u);
  for (uint32_t i = 0; i < b.items[0].count; ++i) {
    EXPECT_NEAR(out[0].vertices[i].x, b.items[0].vertices[i].x - 1.0f, 1e-5);
    EXPECT_NEAR(out[0].vertices[i].y, b.items[0].vertices[i].y, 1e-5);
    EXPECT_EQ(out[0].vertices[i].s, b.items[0].vertices[i].s);
  }
}

TEST(SceneInterpolator, InstancesOfOneIdTakeDistinctNearestMatches) {
  Picture a, b;
  a.AddRigid(5, 0, 0.0, 0);
  a.AddRigid(5, 0, 3.0, 0);
  b.AddRigid(5, 0, 0.5, 0);  // nearest to 0
  b.AddRigid(5, 0, 0.6, 0);  // nearest left is 3
  SI si;
  std::vector<InterpOutput> out;
  si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
  EXPECT_EQ(si.counters().rigid, 2u);
  // Half-way from 0 to 0.5, and from 3 to 0.6.
  EXPECT_NEAR(out[0].vertices[0].x, b.items[0].vertices[0].x - 0.25f, 1e-5);
  EXPECT_NEAR(out[1].vertices[0].x, b.items[1].vertices[0].x + 1.2f, 1e-5);
}

// A placement drawn again after other draws is still one placement of its id: a second newer
// instance near it finds it taken. Between the two draws stand another id's placement, another
// placement of the same id, or a vertex run.
TEST(SceneInterpolator, APlacementDrawnAgainLaterIsOnePlacement) {
  struct Draw {
    uint64_t id;  // 0: a vertex run
    double x;
  };
  struct Case {
    const char* label;
    std::vector<Draw> older, newer;
    uint64_t rigid, unmatched;
  } cases[] = {
      {"other id between", {{5, 0}, {6, 10}, {5, 0}}, {{5, 0.5}, {5, 0.25}}, 1, 1},
      {"same id between", {{5, 0}, {5, 3}, {5, 0}}, {{5, 0.5}, {5, 0.25}, {5, 0.1}}, 2, 1},
      {"run between", {{5, 0}, {0, 20}, {5, 0}}, {{5, 0.5}, {5, 0.25}}, 1, 1},
      {"three times", {{5, 0}, {6, 10}, {5, 0}, {6, 10}, {5, 0}}, {{5, 0.5}, {5, 0.25}}, 1, 1},
  };
  for (const Case& c : cases) {
    Picture a, b;
    for (const Draw& d : c.older) {
      if (d.id == 0) {
        a.Add(RunTag(100), static_cast<float>(d.x), 0);
      } else {
        a.AddRigid(d.id, 0, d.x, 0);
      }
    }
    for (const Draw& d : c.newer) b.AddRigid(d.id, 0, d.x, 0);
    SI si;
    si.options().displacement_checks = false;
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
    EXPECT_EQ(si.counters().rigid, c.rigid) << c.label;
    EXPECT_EQ(si.counters().unmatched, c.unmatched) << c.label;
  }
}

// Matches go by key, id and distance, never by where the older picture's draws stand: the same
// older draws in their own order, behind untagged draws or reversed give the same picture. The
// pictures hold draws whose place in the other picture has the same id but another part, and
// the same place but another id.
TEST(SceneInterpolator, MatchesDoNotDependOnTheOrderOfTheOlderDraws) {
  auto older = [](Picture& a, int leading, bool reversed) {
    for (int i = 0; i < leading; ++i) a.Add({}, 500.0f + i, 0);
    const int n = 7;
    for (int k = 0; k < n; ++k) {
      switch (reversed ? n - 1 - k : k) {
        case 0: a.AddRigid(5, 0, 0.0, 0); break;
        case 1: a.AddRigid(5, 0, 3.0, 0); break;
        case 2:
        case 3: a.AddRigid(7, 0, 10.0, 0); break;  // one placement drawn in two parts
        case 4: a.Add(RunTag(100, 0), 20, 0); break;
        case 5: a.Add(RunTag(100, 1), 30, 0); break;
        case 6: a.AddRigid(8, 0, 40.0, 0); break;
      }
    }
  };
  Picture b;
  b.AddRigid(5, 0, 0.5, 0);  // nearest to 0
  b.AddRigid(5, 0, 0.6, 0);  // 0 taken: 3
  b.AddRigid(7, 0, 10.5, 0);
  b.AddRigid(7, 0, 10.5, 0);
  b.Add(RunTag(100, 1), 32, 0);
  b.Add(RunTag(100, 0), 21, 0);
  b.AddRigid(9, 0, 40.25, 0);  // a new id where id 8 stood
  b.AddRigid(8, 0, 40.5, 0);
  struct Variant {
    int leading;
    bool reversed;
  } variants[] = {{0, false}, {3, false}, {0, true}, {2, true}};
  std::vector<float> first;
  for (const Variant& v : variants) {
    Picture a;
    older(a, v.leading, v.reversed);
    SI si;
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
    EXPECT_EQ(si.counters().rigid, 5u) << v.leading << v.reversed;
    EXPECT_EQ(si.counters().runs, 2u) << v.leading << v.reversed;
    EXPECT_EQ(si.counters().unmatched, 1u) << v.leading << v.reversed;
    ASSERT_EQ(out.size(), b.items.size());
    std::vector<float> xs;
    for (const InterpOutput& o : out) {
      for (uint32_t i = 0; i < o.count; ++i) xs.push_back(o.vertices[i].x);
    }
    if (first.empty()) {
      first = xs;
      // Half-way from 0 to 0.5, from 3 to 0.6, from 30 to 32 and from 20 to 21; id 9 as drawn.
      EXPECT_NEAR(out[0].vertices[0].x, b.items[0].vertices[0].x - 0.25f, 1e-5);
      EXPECT_NEAR(out[1].vertices[0].x, b.items[1].vertices[0].x + 1.2f, 1e-5);
      EXPECT_FLOAT_EQ(out[4].vertices[0].x, 31.0f);
      EXPECT_FLOAT_EQ(out[5].vertices[0].x, 20.5f);
      EXPECT_EQ(out[6].vertices, b.items[6].vertices);
    } else {
      EXPECT_EQ(xs, first) << v.leading << v.reversed;
    }
  }
}

// The older picture's index keeps its storage from picture to picture and does not clear it: an
// interpolator that has just indexed a larger picture gives what a new one gives. Each pair has
// placements drawn in two parts, interleaved draws of a placement, an id with several
// placements, carried draws and vertex runs.
TEST(SceneInterpolator, AReusedInterpolatorGivesWhatANewOneGives) {
  orve_draw_state opaque{};
  opaque.depth_write = 1;
  auto make = [&](Picture& p, int n, double shift, int order) {
    for (int k = 0; k < n; ++k) {
      const int j = (k * order) % n;  // the same draws in another order
      const double x = 20.0 * j + shift;
      p.AddRigid(1 + j, 0, x, 3.0 * j, true, &opaque);
      p.Add(RunTag(1000 + j), static_cast<float>(x), 5.0f);
      p.AddRigid(1 + j, 0, x, 3.0 * j, false, &opaque);  // its second part
      if (j % 3 == 0) p.AddRigid(77, 0, x + 4.0, 0.0, true, &opaque);
      if (j % 4 == 1) p.AddRigid(1 + (j + 1) % n, 0, 20.0 * ((j + 1) % n) + shift, 0.0);
    }
  };
  struct Pair {
    int n, order;
  } pairs[] = {{40, 1}, {5, 3}, {1, 1}, {40, 7}, {23, 5}};
  SI reused;
  reused.options().displacement_checks = false;
  for (const Pair& pair : pairs) {
    Picture a, b;
    make(a, pair.n, 0.0, 1);
    make(b, pair.n, 0.5, pair.order);
    SI fresh;
    fresh.options().displacement_checks = false;
    std::vector<InterpOutput> out_reused, out_fresh;
    const SI::Counters before = reused.counters();
    reused.Interpolate(a.Scene(), b.Scene(), 0.5, out_reused);
    fresh.Interpolate(a.Scene(), b.Scene(), 0.5, out_fresh);
    const SI::Counters& after = reused.counters();
    const SI::Counters& once = fresh.counters();
    EXPECT_EQ(after.rigid - before.rigid, once.rigid) << pair.n;
    EXPECT_EQ(after.runs - before.runs, once.runs) << pair.n;
    EXPECT_EQ(after.carried - before.carried, once.carried) << pair.n;
    EXPECT_EQ(after.unmatched - before.unmatched, once.unmatched) << pair.n;
    EXPECT_EQ(after.snaps - before.snaps, once.snaps) << pair.n;
    EXPECT_GT(once.carried, 0u) << pair.n;
    ASSERT_EQ(out_reused.size(), out_fresh.size()) << pair.n;
    for (size_t i = 0; i < out_fresh.size(); ++i) {
      const InterpOutput& r = out_reused[i];
      const InterpOutput& f = out_fresh[i];
      ASSERT_EQ(r.count, f.count) << pair.n << " draw " << i;
      EXPECT_EQ(r.state, f.state) << pair.n << " draw " << i;
      for (uint32_t v = 0; v < f.count; ++v) {
        EXPECT_EQ(r.vertices[v].x, f.vertices[v].x) << pair.n << " draw " << i;
        EXPECT_EQ(r.vertices[v].y, f.vertices[v].y) << pair.n << " draw " << i;
      }
    }
  }
}

TEST(SceneInterpolator, FamilyMatchesNeedHalfTheIdDistance) {
  struct Case {
    double family_distance;
    bool family_wins;
  } cases[] = {{1.4, true}, {1.6, false}};
  for (const Case& c : cases) {
    Picture a, b;
    a.AddRigid(5, 9, 3.0, 0);                 // same id, 3 away
    a.AddRigid(6, 9, c.family_distance, 0);   // same family, other id
    b.AddRigid(5, 9, 0.0, 0);
    SI si;
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
    EXPECT_EQ(si.counters().family_matches, c.family_wins ? 1u : 0u);
    const double from = c.family_wins ? c.family_distance : 3.0;
    EXPECT_NEAR(out[0].vertices[0].x, b.items[0].vertices[0].x + from / 2, 1e-5);
  }
  // A new id matched through its family only.
  Picture a, b;
  a.AddRigid(6, 9, 1.0, 0);
  b.AddRigid(5, 9, 0.0, 0);
  SI si;
  std::vector<InterpOutput> out;
  si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
  EXPECT_EQ(si.counters().family_matches, 1u);
  EXPECT_EQ(si.counters().rigid, 1u);
}

TEST(SceneInterpolator, FarOrSharplyTurnedInstancesSnap) {
  struct Case {
    double distance, yaw;
    bool blended;
  } cases[] = {{4.5, 0, false}, {0.5, 70, false}, {0.5, 50, true}};
  for (const Case& c : cases) {
    Picture a, b;
    a.AddRigid(5, 0, 0.0, 0);
    b.AddRigid(5, 0, c.distance, c.yaw);
    SI si;
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
    EXPECT_EQ(out[0].vertices != b.items[0].vertices, c.blended);
    EXPECT_EQ(si.counters().snaps, c.blended ? 0u : 1u);
  }
  // The snapped instance's candidate stays free: a second, closer instance takes it.
  Picture a, b;
  a.AddRigid(5, 0, 0.0, 0);
  b.AddRigid(5, 0, 4.5, 0);
  b.AddRigid(5, 0, 1.0, 0);
  SI si;
  std::vector<InterpOutput> out;
  si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
  EXPECT_EQ(si.counters().snaps, 1u);
  EXPECT_EQ(si.counters().rigid, 1u);
}

TEST(SceneInterpolator, DrawBehindTheCameraIsUnprojectableAndLeavesTheBufferAlone) {
  Picture a, b;
  a.Add(RunTag(1), 0, 0);
  b.Add(RunTag(1), 1, 0);  // blended first: 6 vertices in the buffer
  a.AddRigid(5, 0, 0.0, 0);
  InterpItem& item = b.AddRigid(5, 0, 1.0, 0);
  auto* m = const_cast<float*>(item.matrices);
  m[16 + 15] = -1.0f;  // screen matrix flips w: every moved vertex has W = -1
  SI si;
  std::vector<InterpOutput> out;
  si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
  EXPECT_EQ(si.counters().unprojectable, 1u);
  EXPECT_EQ(out[1].vertices, b.items[1].vertices);
  EXPECT_EQ(si.vertex_buffer().size(), 6u);
}

TEST(SceneInterpolator, ZeroQKeepsTextureCoordinatesUnscaled) {
  Picture a, b;
  a.AddRigid(5, 0, 0.0, 0);
  InterpItem& item = b.AddRigid(5, 0, 1.0, 0);
  auto* v = const_cast<orve_draw_vertex*>(item.vertices);
  v[0].q = 0.0f;
  v[0].s = 0.75f;
  auto* m = const_cast<float*>(item.matrices);
  m[16 + 15] = 2.0f;  // the inverse screen matrix gives W = 0.5 for every vertex
  SI si;
  std::vector<InterpOutput> out;
  si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
  ASSERT_EQ(si.counters().rigid, 1u);
  EXPECT_EQ(out[0].vertices[0].s, 0.75f);
  EXPECT_EQ(out[0].vertices[0].q, 0.0f);
  EXPECT_FLOAT_EQ(out[0].vertices[1].q, 2.0f);  // q = 1 scaled by 1 / W
}

TEST(SceneInterpolator, CarriedDrawsComeOnceBeforeTheFirstDrawOfTheirPlacement) {
  orve_draw_state opaque{};
  opaque.depth_write = 1;
  orve_draw_state blended = opaque;
  blended.blend = 1;
  Picture a, b;
  a.AddRigid(5, 0, 0.0, 0, false, &opaque);
  a.AddRigid(5, 0, 0.0, 0, false, &blended);  // not carried: blended
  b.Add({}, 0, 0);
  b.AddRigid(5, 0, 1.0, 0, true, &opaque);
  b.AddRigid(5, 0, 1.0, 0, true, &opaque);  // same placement: shares the correction
  SI si;
  std::vector<InterpOutput> out;
  si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(si.counters().carried, 1u);
  EXPECT_EQ(si.counters().rigid, 2u);
  EXPECT_EQ(out[1].state, &opaque);
  EXPECT_EQ(out[1].frame_copy, 0);
  EXPECT_NEAR(out[1].vertices[0].x, a.items[0].vertices[0].x + 0.5f, 1e-5);
  EXPECT_NEAR(out[2].vertices[0].x, out[3].vertices[0].x, 1e-6);
}

TEST(SceneInterpolator, DisplacementChecks) {
  struct Case {
    const char* what;
    bool rigid;
    int draws;                // a rigid instance's draws per picture
    float shown_x, shown_y;   // the game picture shown before (a rigid instance's vertices; its
                              // pose is a's)
    float newer_x, newer_y;   // a run's position in b (a's is 0, 0)
    double t;
    uint64_t checks, violations;
    double tolerance = 1.0;  // px
  } cases[] = {
      {"run half-way after the older picture was shown", false, 1, 0, 0, 10, 0, 0.5, 1, 0},
      {"run 15 px from the last displayed image with a 10 px step", false, 1, -5, 0, 10, 0, 1.0,
       1, 1},
      {"still run", false, 1, 0, 0, 0, 0, 0.5, 1, 0},
      {"still run 2 px from the last displayed image", false, 1, 0, -2, 0, 0, 0.5, 1, 1},
      {"run moving 10 px diagonally, half-way", false, 1, 0, 0, 6, 8, 0.5, 1, 0},
      {"run 12.5 px along x from the last displayed image with a diagonal 10 px step", false, 1,
       -6.5f, 8, 6, 8, 1.0, 1, 1},
      {"run 10.5 px diagonally from the last displayed image with a 10 px step", false, 1, 3.7f,
       -8.4f, 10, 0, 1.0, 1, 0},
      {"instance half-way after the older picture was shown", true, 1, 0, 0, 0, 0, 0.5, 1, 0},
      {"instance of two draws half-way", true, 2, 0, 0, 0, 0, 0.5, 1, 0},
      {"instance 7 px from the last displayed image with a 2 px step", true, 1, -5, 0, 0, 0, 1.0,
       1, 1},
      {"instance of two draws 7 px away", true, 2, -5, 0, 0, 0, 1.0, 1, 1},
      // A displayed step shorter than the pictures' step is still too long where the tolerance
      // is below 0, and one longer by a float's step is too long without a tolerance.
      {"run 9 px from the last displayed image with a 10 px step, tolerance -2 px", false, 1, 1,
       0, 10, 0, 1.0, 1, 1, -2.0},
      {"run 9 px from the last displayed image with a 10 px step, tolerance -0.5 px", false, 1, 1,
       0, 10, 0, 1.0, 1, 0, -0.5},
      {"run a millionth of a pixel beyond its 10 px step, no tolerance", false, 1, -1e-6f, 0, 10,
       0, 1.0, 1, 1, 0.0},
      {"run 10 px diagonally from the last displayed image with its 10 px step, no tolerance",
       false, 1, 0, 0, 6, 8, 1.0, 1, 0, 0.0},
  };
  for (const Case& c : cases) {
    Picture shown, a, b;
    if (c.rigid) {
      for (int d = 0; d < c.draws; ++d) {
        shown.AddRigid(3, 0, 0.0, 0);
        for (orve_draw_vertex& v : shown.vertex_lists.back()) v.x += c.shown_x;
        a.AddRigid(3, 0, 0.0, 0);
        b.AddRigid(3, 0, 2.0, 0);  // within the match radius
      }
    } else {
      shown.Add(RunTag(3), c.shown_x, c.shown_y);
      a.Add(RunTag(3), 0, 0);
      b.Add(RunTag(3), c.newer_x, c.newer_y);
    }
    shown.scene.serial = 1;
    a.scene.serial = 1;
    b.scene.serial = 2;
    SI si;
    si.options().displacement_tolerance = c.tolerance;
    si.NoteShownPicture(shown.Scene());
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), c.t, out);
    EXPECT_EQ(si.counters().checks, c.checks) << c.what;
    EXPECT_EQ(si.counters().violations, c.violations) << c.what;
  }
}

// Only objects whose vertices spread less than the limit around their centre are checked. A run
// of two vertices 1 px apart spreads by 0.5 px exactly.
TEST(SceneInterpolator, SpreadLimit) {
  const struct {
    double limit;
    uint64_t checks;
  } cases[] = {
      {0.5, 0},       {std::nextafter(0.5, 1.0), 1}, {std::nextafter(0.5, 0.0), 0},
      {0.0, 0},       {-1.0, 0},                     {1e300, 1},
      {1e-300, 0},    {INFINITY, 1},                 {NAN, 0},
  };
  for (const auto& c : cases) {
    Picture shown, a, b;
    shown.Add(RunTag(3), 0, 0, 2);
    a.Add(RunTag(3), 0, 0, 2);
    b.Add(RunTag(3), 10, 0, 2);
    shown.scene.serial = 1;
    a.scene.serial = 1;
    b.scene.serial = 2;
    SI si;
    si.options().displacement_spread_limit = c.limit;
    si.NoteShownPicture(shown.Scene());
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
    EXPECT_EQ(si.counters().checks, c.checks) << c.limit;
  }
}

// Keys of a vertex run and of a rigid instance that happen to be equal share one accumulator: its
// older vertices are the run's and then the instance's older draws, in either drawing order.
TEST(SceneInterpolator, ARunAndAnInstanceUnderOneKeyAreCheckedAlikeInEitherOrder) {
  const InterpTag run = RunTag(77);
  std::string reports[2];
  uint64_t checks[2] = {};
  for (int run_first = 0; run_first < 2; ++run_first) {
    Picture pictures[3];
    for (int p = 0; p < 3; ++p) {
      Picture& picture = pictures[p];
      picture.scene.serial = static_cast<uint64_t>(p) + 1;
      if (run_first != 0) picture.Add(run, 3.0f + 1.5f * static_cast<float>(p), 0, 4);
      picture.AddRigid(0, 0, 5.0, 0);  // the id is set below
      InterpItem& rigid = picture.items.back();
      rigid.tag.id = SI::Key(run) ^ SI::InstanceKey({0, 0, 1, 0}, rigid.matrices);
      ASSERT_EQ(SI::InstanceKey(rigid.tag, rigid.matrices), SI::Key(run));
      picture.AddRigid(rigid.tag.id, 0, 5.0, 0);
      if (run_first == 0) picture.Add(run, 3.0f + 1.5f * static_cast<float>(p), 0, 4);
    }
    SI si;
    si.options().verbose = true;
    si.options().displacement_tolerance = -1000.0;  // every check is reported with its figures
    testing::internal::CaptureStderr();
    si.NoteShownPicture(pictures[0].Scene());
    std::vector<InterpOutput> out;
    for (int p = 0; p < 2; ++p) {
      for (double t : {0.25, 0.5, 1.0}) {
        si.Interpolate(pictures[p].Scene(), pictures[p + 1].Scene(), t, out);
      }
    }
    reports[run_first] = testing::internal::GetCapturedStderr();
    checks[run_first] = si.counters().checks;
  }
  EXPECT_GT(checks[0], 0u);
  EXPECT_EQ(checks[0], checks[1]);
  EXPECT_EQ(reports[0], reports[1]);
}

TEST(SceneInterpolator, NoChecksAfterResetOrWithChecksOff) {
  Picture shown, a, b;
  shown.Add(RunTag(3), 0, 0);
  shown.scene.serial = 1;
  a.Add(RunTag(3), 0, 0);
  b.Add(RunTag(3), 10, 0);
  b.scene.serial = 2;
  SI si;
  si.NoteShownPicture(shown.Scene());
  si.ResetHistory();
  std::vector<InterpOutput> out;
  si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
  EXPECT_EQ(si.counters().checks, 0u);

  SI off;
  off.options().displacement_checks = false;
  off.NoteShownPicture(shown.Scene());
  EXPECT_EQ(off.serial(), 0u);
}

TEST(SceneInterpolator, PicturesWithoutSerialAdvanceOnNewItems) {
  Picture p, q;
  p.Add(RunTag(1), 0, 0);
  q.Add(RunTag(1), 0, 0);
  SI si;
  si.NoteShownPicture(p.Scene());
  si.NoteShownPicture(p.Scene());
  EXPECT_EQ(si.serial(), 1u);
  si.NoteShownPicture(q.Scene());
  EXPECT_EQ(si.serial(), 2u);
}


// Pictures longer than the first passes look ahead: each of 40 placements moves by a step of its
// own and carries its own older draws, so a draw that took another draw's key (or a placement
// that shared another's record) shows in its vertices or in what is carried. The older pictures
// also hold draws of an unknown kind with matrices, which are indexed as rigid draws under their
// own ids and are never carried by another placement (each followed by a loose draw, so that
// the draws' kinds repeat every three). Run twice on one interpolator, carrying and
// then not: a placement that carries nothing lists nothing, whatever its storage held before.
TEST(SceneInterpolator, LongPicturesMatchEachDrawUnderItsOwnKey) {
  orve_draw_state opaque{};
  opaque.depth_write = 1;
  struct Case {
    const char* label;
    int parts;     // draws of each placement, one after another
    bool runs;     // a vertex run and a loose draw beside each placement
    bool unknown;  // an older draw of kind 3 with matrices and a loose draw after each placement
  } cases[] = {
      {"alone", 1, false, false},
      {"beside runs and loose draws", 1, true, false},
      {"in two parts", 2, true, false},
      {"beside draws of an unknown kind", 1, false, true},
  };
  constexpr int kPlacements = 40;
  for (const Case& c : cases) {
    for (bool checks : {false, true}) {
      SI si;
      si.options().displacement_checks = checks;
      for (bool carry : {true, false}) {
        Picture a, b;
        std::vector<float> expected;  // each output's first x
        for (int k = 0; k < kPlacements; ++k) {
          const double older_x = 20.0 * k, newer_x = older_x + 0.125 * (k % 7 + 1);
          const float step = static_cast<float>(newer_x - older_x);
          for (int part = 0; part < c.parts; ++part) {
            a.AddRigid(1 + k, 0, older_x, 0.0, false, &opaque);
          }
          if (c.unknown) {
            InterpItem& other = a.AddRigid(500 + k, 0, older_x + 5.0, 0.0, false, &opaque);
            other.tag.kind = 3;
            a.Add({}, static_cast<float>(older_x), 9.0f);
          }
          for (int part = 0; part < c.parts; ++part) {
            const InterpItem& drawn = b.AddRigid(1 + k, 0, newer_x, 0.0, carry, &opaque);
            if (part == 0 && carry) {
              for (int older = 0; older < c.parts; ++older) {
                const size_t at = a.items.size() - 1 - (c.unknown ? 2 : 0) - older;
                expected.push_back(a.items[at].vertices[0].x + 0.5f * step);
              }
            }
            expected.push_back(drawn.vertices[0].x - 0.5f * step);
          }
          if (c.runs) {
            a.Add(RunTag(1000 + k), static_cast<float>(older_x), 5.0f);
            a.Add({}, static_cast<float>(older_x), 9.0f);
            b.Add(RunTag(1000 + k), static_cast<float>(older_x + 2.0 * step), 5.0f);
            b.Add({}, static_cast<float>(older_x), 9.0f);
            expected.push_back(static_cast<float>(older_x + step));
            expected.push_back(static_cast<float>(older_x));
          }
        }
        std::vector<InterpOutput> out;
        const SI::Counters before = si.counters();
        si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
        const SI::Counters& after = si.counters();
        const std::string label = std::string(c.label) + (checks ? ", checks" : "") +
                                  (carry ? ", carrying" : ", not carrying");
        EXPECT_EQ(after.rigid - before.rigid, uint64_t{kPlacements} * c.parts) << label;
        EXPECT_EQ(after.carried - before.carried, carry ? uint64_t{kPlacements} * c.parts : 0u)
            << label;
        EXPECT_EQ(after.runs - before.runs, c.runs ? uint64_t{kPlacements} : 0u) << label;
        ASSERT_EQ(out.size(), expected.size()) << label;
        for (size_t i = 0; i < out.size(); ++i) {
          EXPECT_NEAR(out[i].vertices[0].x, expected[i], 1e-4) << label << ", output " << i;
        }
      }
    }
  }
}

// A turned instance may be displayed off its step by the arc its vertices' spread makes over the
// turn: a displayed step beyond the step and the tolerance is a violation only beyond the arc too.
// (Here the displayed step is about 0.21 px, the arc about 0.08 px.)
TEST(SceneInterpolator, ATurnedInstanceIsAllowedItsArc) {
  const struct {
    double tolerance;
    uint64_t violations;
  } cases[] = {{0.05, 1}, {0.16, 0}, {0.25, 0}};
  for (const auto& c : cases) {
    Picture shown, a, b;
    shown.AddRigid(3, 0, 0.0, 0);
    a.AddRigid(3, 0, 0.0, 0);
    b.AddRigid(3, 0, 0.0, 40);
    shown.scene.serial = 1;
    a.scene.serial = 1;
    b.scene.serial = 2;
    SI si;
    si.options().displacement_tolerance = c.tolerance;
    si.NoteShownPicture(shown.Scene());
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
    EXPECT_EQ(si.counters().checks, 1u) << c.tolerance;
    EXPECT_EQ(si.counters().violations, c.violations) << c.tolerance;
  }
}

// An older draw of another kind under a placement's key (its id and translation) is listed with
// the placement's draws but is not one of its rigid draws: the checks leave its vertices out of
// the previous ones wherever it lies, as they do an untagged draw's.
TEST(SceneInterpolator, APlacementsPreviousVerticesAreItsOlderRigidDrawsAlone) {
  auto reports = [](bool before, uint8_t kind) {
    Picture shown, a, b;
    shown.AddRigid(3, 0, 0.0, 0);
    if (!before) a.AddRigid(3, 0, 0.0, 0);
    InterpItem& other = a.AddRigid(3, 0, 0.0, 0);
    other.tag.kind = kind;
    if (kind == 0) other.tag.id = 0;
    for (orve_draw_vertex& v : a.vertex_lists.back()) v.x += 40.0f;
    if (before) a.AddRigid(3, 0, 0.0, 0);
    b.AddRigid(3, 0, 2.0, 0);
    shown.scene.serial = 1;
    a.scene.serial = 1;
    b.scene.serial = 2;
    SI si;
    si.options().verbose = true;
    si.options().displacement_tolerance = -1000.0;  // every check is reported with its figures
    testing::internal::CaptureStderr();
    si.NoteShownPicture(shown.Scene());
    std::vector<InterpOutput> out;
    si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(si.counters().checks, 1u);
    return text;
  };
  for (bool before : {true, false}) {
    EXPECT_EQ(reports(before, 3), reports(before, 0)) << (before ? "before" : "after");
  }
}

// The part of its step an object had yet to make when the last picture was displayed is carried
// into the next picture's allowance, when that picture follows the last one: a run moving 10 px a
// picture, displayed at t1 between the first two pictures and at t2 between the next two, is
// displayed 10 px * (1 + t2 - t1) on, which is its step and what it had left. Along x and
// diagonally (6 and 8 px a picture, so that every length is a hypot of two sides, exact here); at
// t2 = 1 the displayed step is the allowance exactly, so that a tolerance just below 0 makes it a
// violation, and a part carried more than 1 - t1 of the step would hide it.
TEST(SceneInterpolator, TheStepLeftAtTheLastPictureIsCarriedIntoTheNext) {
  const struct {
    double t1, t2;
    float dx, dy;  // the run's step a picture
    double tolerance;
    uint64_t violations;
  } cases[] = {{0.25, 1.0, 10, 0, 1.0, 0},  {0.5, 1.0, 10, 0, 1.0, 0},
               {0.5, 0.75, 10, 0, 1.0, 0},  {0.25, 1.0, 6, 8, 1.0, 0},
               {0.5, 0.75, 6, 8, 1.0, 0},   {0.25, 1.0, 10, 0, -1e-6, 1},
               {0.25, 1.0, 6, 8, -1e-6, 1}, {0.5, 1.0, 6, 8, -1e-6, 1},
               {0.5, 0.75, 6, 8, -1e-6, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.t1 << " " << c.t2 << " step " << c.dx << "," << c.dy
                                    << " tolerance " << c.tolerance);
    Picture pictures[3];
    for (int p = 0; p < 3; ++p) {
      pictures[p].Add(RunTag(3), c.dx * static_cast<float>(p), c.dy * static_cast<float>(p));
      pictures[p].scene.serial = static_cast<uint64_t>(p) + 1;
    }
    SI si;
    si.options().displacement_tolerance = c.tolerance;
    std::vector<InterpOutput> out;
    si.Interpolate(pictures[0].Scene(), pictures[1].Scene(), c.t1, out);
    si.Interpolate(pictures[1].Scene(), pictures[2].Scene(), c.t2, out);
    EXPECT_EQ(si.counters().checks, 1u);
    EXPECT_EQ(si.counters().violations, c.violations);
  }
}

// A vertex run without vertices in either picture has nothing to blend: it is passed on as the
// newer picture drew it, and counted so.
TEST(SceneInterpolator, AnEmptyVertexRunIsDrawnAsTheNewestDrewIt) {
  Picture a, b;
  a.Add(RunTag(3), 0, 0, 0);
  b.Add(RunTag(3), 0, 0, 0);
  SI si;
  std::vector<InterpOutput> out;
  ASSERT_TRUE(si.Interpolate(a.Scene(), b.Scene(), 0.5, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].vertices, b.items[0].vertices);
  EXPECT_EQ(out[0].count, 0u);
  EXPECT_EQ(si.counters().newest, 1u);
  EXPECT_EQ(si.counters().runs, 0u);
}

// The first pass works each draw's key out several draws ahead and makes table room for blocks of
// draws; the last draws of a picture, and pictures shorter than either stride, take the loop's
// tested part. Each length here meets those edges (per position a placement drawn in two parts,
// which share its key, a run and a loose draw), with the newer draws in the older order (found
// by position) or reversed (found through the tables), by one interpolator whose tables grow and
// shrink across the lengths.
TEST(SceneInterpolator, EveryDrawMatchesWhateverThePicturesLength) {
  const int lengths[] = {0, 1, 2, 3, 4, 5, 7, 11, 12, 13, 21, 32, 33, 45, 64, 65, 200, 9, 1};
  SI si;
  for (bool checks : {false, true}) {
    si.options().displacement_checks = checks;
    for (int n : lengths) {
      for (bool reversed : {false, true}) {
        Picture a, b;
        for (int k = 0; k < n; ++k) {
          const int at = reversed ? n - 1 - k : k;
          for (int part = 0; part < 2; ++part) a.AddRigid(1 + k, 0, 20.0 * k, 0.0);
          a.Add(RunTag(5000 + k), static_cast<float>(20 * k), 5.0f);
          a.Add({}, static_cast<float>(20 * k), 9.0f);
          for (int part = 0; part < 2; ++part) b.AddRigid(1 + at, 0, 20.0 * at + 1.0, 0.0);
          b.Add(RunTag(5000 + at), static_cast<float>(20 * at + 2), 5.0f);
          b.Add({}, static_cast<float>(20 * at), 9.0f);
        }
        std::vector<InterpOutput> out;
        const SI::Counters before = si.counters();
        si.Interpolate(a.Scene(), b.Scene(), 0.5, out);
        const SI::Counters& after = si.counters();
        const std::string label = std::to_string(n) + " placements" +
                                  (reversed ? ", reversed" : "") + (checks ? ", checks" : "");
        EXPECT_EQ(after.rigid - before.rigid, 2 * static_cast<uint64_t>(n)) << label;
        EXPECT_EQ(after.runs - before.runs, static_cast<uint64_t>(n)) << label;
        EXPECT_EQ(after.unmatched - before.unmatched, 0u) << label;
        EXPECT_EQ(after.snaps - before.snaps, 0u) << label;
        ASSERT_EQ(out.size(), b.items.size()) << label;
        for (size_t i = 0; i < out.size(); ++i) {
          const float drawn = b.items[i].vertices[0].x;
          const float expected = i % 4 < 2 ? drawn - 0.5f : i % 4 == 2 ? drawn - 1.0f : drawn;
          EXPECT_NEAR(out[i].vertices[0].x, expected, 1e-4) << label << ", output " << i;
        }
      }
    }
  }
}

// The verbose text is made by the general form of the checks' accumulation; without it the common
// draws take a shorter one. Both count the same checks and violations: a run whose older record
// also lists rigid draws under its key, a placement with two older draws or two newer ones, runs
// whose vertex counts change, and the plain cases.
TEST(SceneInterpolator, TheVerboseTextLeavesTheChecksAlone) {
  const InterpTag run = RunTag(77);
  auto counts = [&](int scenario, bool verbose) {
    Picture pictures[3];
    for (int p = 0; p < 3; ++p) {
      Picture& picture = pictures[p];
      picture.scene.serial = static_cast<uint64_t>(p) + 1;
      const float x = 3.0f + 1.5f * static_cast<float>(p);
      switch (scenario) {
        case 0:  // a run, and in the older pictures a rigid draw under its key
          picture.Add(run, x, 0, 4);
          if (p < 2) {
            picture.AddRigid(0, 0, 5.0, 0);
            InterpItem& rigid = picture.items.back();
            rigid.tag.id = SI::Key(run) ^ SI::InstanceKey({0, 0, 1, 0}, rigid.matrices);
          }
          break;
        case 1:  // a placement drawn twice in the older pictures, once in the newest
          picture.AddRigid(3, 0, 2.0 * p, 0);
          if (p < 2) picture.AddRigid(3, 0, 2.0 * p, 0);
          break;
        case 2:  // a run of 4, then 6 vertices, and a placement whose draw loses vertices (the
                 // pictures before leave their accumulators where these start)
          picture.Add(run, x, 0, p == 2 ? 6 : 4);
          picture.AddRigid(3, 0, 2.0 * p, 0);
          if (p == 2) picture.items.back().count = 3;
          break;
        case 3:  // a still placement drawn once in the first picture, twice in the others
          picture.AddRigid(3, 0, 2.0, 0);
          if (p > 0) picture.AddRigid(3, 0, 2.0, 0);
          break;
        default:  // a run and a placement, moving
          picture.Add(run, x, 0, 4);
          picture.AddRigid(3, 0, 2.0 * p, 0);
          break;
      }
    }
    SI si;
    si.options().verbose = verbose;
    si.options().displacement_tolerance = -1000.0;  // every check is a violation
    testing::internal::CaptureStderr();
    si.NoteShownPicture(pictures[0].Scene());
    std::vector<InterpOutput> out;
    for (int p = 0; p < 2; ++p) {
      for (double t : {0.5, 1.0}) si.Interpolate(pictures[p].Scene(), pictures[p + 1].Scene(), t, out);
    }
    testing::internal::GetCapturedStderr();
    return std::pair{si.counters().checks, si.counters().violations};
  };
  const uint64_t checks[] = {2, 1, 3, 2, 6};
  for (int scenario = 0; scenario < 5; ++scenario) {
    const auto quiet = counts(scenario, false);
    EXPECT_EQ(quiet, counts(scenario, true)) << scenario;
    EXPECT_EQ(quiet.first, checks[scenario]) << scenario;
  }
}

}  // namespace
}  // namespace orvo::orve
