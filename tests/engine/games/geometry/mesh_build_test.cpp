#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"

namespace {

namespace mg = title::MeshGeometry;
using mg::Result;
using orvo::gs::VertexRec;

constexpr float kOriginX = 1728.0f, kOriginY = 1824.0f;

struct Call {
  std::vector<VertexRec> vertices;
  bool clipped;
};

struct Recorder {
  std::vector<Call> calls;
  std::vector<int> classes;  // announcements, in order
  std::vector<int> order;    // -1 per sink call, the class per announcement
};

void Sink(void* ctx, const VertexRec* v, uint32_t n, bool clipped) {
  auto* r = static_cast<Recorder*>(ctx);
  r->calls.push_back({std::vector<VertexRec>(v, v + n), clipped});
  r->order.push_back(-1);
}

void Classed(void* ctx, uint8_t c) {
  auto* r = static_cast<Recorder*>(ctx);
  r->classes.push_back(c);
  r->order.push_back(c);
}

// The screen matrix maps model x, y to GS 12.4 units around the origin (so frame x = model x),
// z to depth and w to 1; the clip matrix is the identity (clip space = model space, w = 1).
mg::View PlainView(bool clipped, float scale = 1.0f) {
  mg::View v;
  v.screen[0][0] = 16.0f;
  v.screen[1][1] = 16.0f;
  v.screen[2][2] = 1.0f;
  v.screen[3][0] = 16.0f * kOriginX;
  v.screen[3][1] = 16.0f * kOriginY;
  v.screen[3][3] = 1.0f;
  for (int i = 0; i < 4; ++i) v.clip[i][i] = 1.0f;
  for (int i = 0; i < 3; ++i) v.clip_scale[i] = scale;  // x, y, z scaled; w kept
  v.clip_scale[3] = 1.0f;
  v.clipped = clipped ? 1 : 0;
  return v;
}

struct P {
  float x, y, z;
  uint8_t adc = 0;
  uint8_t grey = 100;
};

mg::Prepared Strips(const std::vector<std::vector<P>>& strips) {
  mg::Mesh mesh;
  for (const auto& s : strips) {
    mg::Strip strip;
    for (const P& p : s) {
      strip.push_back({{p.x, p.y, p.z}, {0.5f, 0.25f, 1.0f}, {p.grey, p.grey, p.grey, 128}, p.adc});
    }
    mesh.push_back(strip);
  }
  mg::Prepared prepared;
  EXPECT_EQ(mg::Prepare(mesh, prepared), Result::Ok);
  return prepared;
}

Result Build(const mg::Prepared& p, const mg::View& v, Recorder& r,
             const orvo::gs::DrawIr& t = orvo::gs::MakeBuildTemplate(kOriginX, kOriginY)) {
  return mg::BuildPrepared(p, v, t, nullptr, Sink, &r);
}

// A strip of four vertices spread in x, well inside the unit clip box.
const std::vector<P> kSquare = {{0, 0, 5}, {0.5f, 0, 5}, {0, 0.5f, 5}, {0.5f, 0.5f, 5}};

TEST(MeshBuild, Refusals) {
  const mg::Prepared p = Strips({kSquare});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    int prim;          // template primitive (4 keeps it)
    bool blended;      // a template state field off its neutral value
    float origin;      // template origin x
    int nan_element;   // screen element 0..15, clip 16..31, scale 32..35, offset 36..37; -1 none
    bool null_sink;
    Result expected;
  } cases[] = {
      {"primitive 3", 3, false, kOriginX, -1, false, Result::Unsupported},
      {"primitive 5", 5, false, kOriginX, -1, false, Result::Unsupported},
      {"template blends", 4, true, kOriginX, -1, false, Result::Unsupported},
      {"infinite origin", 4, false, std::numeric_limits<float>::infinity(), -1, false,
       Result::Unsupported},
      {"NaN screen element", 4, false, kOriginX, 5, false, Result::Invalid},
      {"NaN clip element", 4, false, kOriginX, 31, false, Result::Invalid},
      {"NaN clip scale", 4, false, kOriginX, 33, false, Result::Invalid},
      {"NaN texture offset", 4, false, kOriginX, 37, false, Result::Invalid},
      {"null sink", 4, false, kOriginX, -1, true, Result::Invalid},
      {"template as made", 4, false, kOriginX, -1, false, Result::Ok},
  };
  for (const Case& c : cases) {
    orvo::gs::DrawIr t = orvo::gs::MakeBuildTemplate(c.origin, kOriginY);
    t.prim = uint8_t(c.prim);
    t.abe = c.blended ? 1 : 0;
    mg::View v = PlainView(true);
    float* f[38];
    for (int i = 0; i < 16; ++i) f[i] = &v.screen[i / 4][i % 4], f[16 + i] = &v.clip[i / 4][i % 4];
    for (int i = 0; i < 4; ++i) f[32 + i] = &v.clip_scale[i];
    f[36] = &v.texture_offset[0];
    f[37] = &v.texture_offset[1];
    if (c.nan_element >= 0) *f[c.nan_element] = nan;
    Recorder r;
    const Result got =
        mg::BuildPrepared(p, v, t, nullptr, c.null_sink ? nullptr : Sink, &r);
    EXPECT_EQ(got, c.expected) << c.label;
    if (c.expected != Result::Ok) {
      EXPECT_TRUE(r.calls.empty()) << c.label;
    }
  }
}

TEST(MeshBuild, UnclippedStripProjectsEveryTriangle) {
  // Far outside the clip box: with clipping off nothing is culled.
  const mg::Prepared p = Strips({{{10, 20, 7}, {30, 20, 7}, {10, 40, 7}, {30, 40, 7}}});
  Recorder r;
  mg::View v = PlainView(false);
  v.texture_offset[0] = 0.25f;
  ASSERT_EQ(Build(p, v, r), Result::Ok);
  ASSERT_EQ(r.calls.size(), 1u);
  const auto& t = r.calls[0].vertices;
  ASSERT_EQ(t.size(), 6u);
  EXPECT_FALSE(r.calls[0].clipped);
  // (0, 1, 2) then, odd parity, (2, 1, 3).
  const float xs[] = {10, 30, 10, 10, 30, 30}, ys[] = {20, 20, 40, 40, 20, 40};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t[i].x, xs[i]) << i;
    EXPECT_EQ(t[i].y, ys[i]) << i;
    EXPECT_EQ(t[i].z, 7.0f);
    EXPECT_EQ(t[i].s, 0.75f);
    EXPECT_EQ(t[i].t, 0.25f);
    EXPECT_EQ(t[i].q, 1.0f);
    EXPECT_EQ(t[i].rgba[0], 100);
    EXPECT_EQ(t[i].rgba[3], 128);
  }
  EXPECT_EQ(t[0].kick, 1);  // each vertex keeps its own flag
  EXPECT_EQ(t[2].kick, 1);
  EXPECT_EQ(t[5].kick, 1);
}

TEST(MeshBuild, AdcVertexResetsTheParity) {
  std::vector<P> s = {{0, 0, 1}, {8, 0, 1}, {0, 8, 1}, {8, 8, 1}, {0, 16, 1}};
  s[2].adc = 1;
  const mg::Prepared p = Strips({s});
  Recorder r;
  ASSERT_EQ(Build(p, PlainView(false), r), Result::Ok);
  ASSERT_EQ(r.calls.size(), 1u);
  const auto& t = r.calls[0].vertices;
  ASSERT_EQ(t.size(), 6u);
  // (1, 2, 3) at even parity, then (3, 2, 4).
  const float xs[] = {8, 0, 8, 8, 0, 0}, ys[] = {0, 8, 8, 8, 8, 16};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(t[i].x == xs[i] && t[i].y == ys[i]) << i;
  EXPECT_EQ(t[1].kick, 0);  // the ADC vertex keeps its own flag
}

TEST(MeshBuild, DegenerateTriangleVanishesButAdvancesTheParity) {
  const mg::Prepared p = Strips({{{0, 0, 1}, {0, 0, 1}, {4, 0, 1}, {0, 4, 1}}});
  Recorder r;
  ASSERT_EQ(Build(p, PlainView(false), r), Result::Ok);
  ASSERT_EQ(r.calls.size(), 1u);
  const auto& t = r.calls[0].vertices;
  ASSERT_EQ(t.size(), 3u);
  // Odd parity: (2, 1, 3).
  EXPECT_EQ(t[0].x, 4.0f);
  EXPECT_EQ(t[1].x, 0.0f);
  EXPECT_EQ(t[2].y, 4.0f);
}

TEST(MeshBuild, TriangleBeyondOnePlaneIsCulled) {
  // All three beyond x = w, even though they would ask for clipping.
  const mg::Prepared p = Strips({{{2, 0, 0}, {3, 0.5f, 0}, {2, 0.5f, 0}}});
  Recorder r;
  ASSERT_EQ(Build(p, PlainView(true, 0.5f), r), Result::Ok);
  EXPECT_TRUE(r.calls.empty());
}

TEST(MeshBuild, TriangleOutsideTheScaledBoxArrivesAsAFanFirst) {
  // Vertex 0 lies inside the view volume but outside the box scaled by 2; triangle (0, 1, 2) is
  // clipped (all corners kept), (1, 2, 3) is drawn as it is.
  const mg::Prepared p = Strips({{{0.75f, 0, 0}, {0, 0.25f, 0}, {0, -0.25f, 0}, {0.25f, 0, 0}}});
  Recorder r;
  ASSERT_EQ(Build(p, PlainView(true, 2.0f), r), Result::Ok);
  ASSERT_EQ(r.calls.size(), 2u);
  EXPECT_TRUE(r.calls[0].clipped);
  EXPECT_FALSE(r.calls[1].clipped);
  const auto& fan = r.calls[0].vertices;
  ASSERT_EQ(fan.size(), 3u);
  EXPECT_EQ(fan[0].x, 0.75f);
  EXPECT_EQ(fan[1].y, 0.25f);
  EXPECT_EQ(fan[2].y, -0.25f);
  for (const VertexRec& v : fan) EXPECT_EQ(v.kick, 1);
  ASSERT_EQ(r.calls[1].vertices.size(), 3u);
  EXPECT_EQ(r.calls[1].vertices[2].x, 0.25f);
}

TEST(MeshBuild, ClipperCutsAtThePlaneAndBlendsColours) {
  std::vector<P> s = {{2, 0, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}};
  s[0].grey = 200;
  s[2].grey = 100;
  const mg::Prepared p = Strips({s});
  Recorder r;
  ASSERT_EQ(Build(p, PlainView(true), r), Result::Ok);
  ASSERT_EQ(r.calls.size(), 1u);
  const auto& fan = r.calls[0].vertices;
  ASSERT_EQ(fan.size(), 6u);
  // The polygon (1, -0.25), (1, 0.25), (0, 0.5), (0, -0.5) as (c0 c1 c2) (c0 c2 c3).
  const float xs[] = {1, 1, 0, 1, 0, 0}, ys[] = {-0.25f, 0.25f, 0.5f, -0.25f, 0.5f, -0.5f};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(fan[i].x == xs[i] && fan[i].y == ys[i]) << i;
  EXPECT_EQ(fan[0].rgba[0], 150);  // half of vertex 2, half of vertex 0
  EXPECT_EQ(fan[1].rgba[0], 150);  // half of vertex 0, half of vertex 1 (grey 100)
}

TEST(MeshBuild, ZeroWSaturatesScreenCoordinates) {
  const mg::Prepared p = Strips({{{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}}});
  mg::View v = PlainView(false);
  v.screen[3][0] = v.screen[3][1] = v.screen[3][3] = 0.0f;
  Recorder r;
  ASSERT_EQ(mg::BuildPrepared(p, v, orvo::gs::MakeBuildTemplate(0, 0), nullptr, Sink, &r),
            Result::Ok);
  ASSERT_EQ(r.calls.size(), 1u);
  const auto& t = r.calls[0].vertices;
  const float top = 65535.0f / 16.0f;
  EXPECT_TRUE(t[0].x == top && t[0].y == top);
  EXPECT_TRUE(t[1].x == 0.0f && t[1].y == top);
  EXPECT_TRUE(t[2].x == top && t[2].y == 0.0f);
}

TEST(MeshBuild, ClassesAreAnnouncedWhenTheyChange) {
  const mg::Prepared p = Strips({kSquare, kSquare});
  // Strip 0 all class 0; strip 1: its first triangle class 0, its second class 5.
  const uint8_t classes[8] = {0, 0, 0, 0, 3, 3, 0, 5};
  mg::View v = PlainView(false);
  v.classes = classes;
  v.classed = Classed;
  Recorder r;
  ASSERT_EQ(Build(p, v, r), Result::Ok);
  EXPECT_EQ(r.classes, (std::vector<int>{0, 5}));
  EXPECT_EQ(r.order, (std::vector<int>{0, -1, -1, 5, -1}));
}

TEST(MeshBuild, ColoursOverrideAndRoundingIsRestored) {
  const mg::Prepared p = Strips({kSquare});
  std::vector<uint8_t> colours(16, 7);
  Recorder r;
  std::fesetround(FE_UPWARD);
  ASSERT_EQ(mg::BuildPrepared(p, PlainView(false), orvo::gs::MakeBuildTemplate(kOriginX, kOriginY),
                              colours.data(), Sink, &r),
            Result::Ok);
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(FE_TONEAREST);
  ASSERT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(r.calls[0].vertices[0].rgba[0], 7);
}

}  // namespace
