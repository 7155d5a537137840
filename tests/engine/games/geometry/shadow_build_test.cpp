// Shadow volume building: the two facing passes, their order across views, the clipped fans, the
// checks every build makes first and the output limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/base/processor_forms.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/shadow_geometry.h"

namespace {

namespace sg = title::ShadowGeometry;
using orvo::gs::DrawIr;
using orvo::gs::VertexRec;
using sg::Result;

constexpr float kOriginX = 1728.0f, kOriginY = 1824.0f;

// Screen: model x, y to GS 12.4 units around the origin (frame x = model x + dx), z to depth,
// w 1. Clip: model / 1024 shifted by `shift` in x, so |x|, |y|, |z| up to 1024 are inside.
sg::View PlainView(float dx = 0, float shift = 0) {
  sg::View v;
  v.screen[0][0] = 16.0f;
  v.screen[1][1] = 16.0f;
  v.screen[2][2] = 1.0f;
  v.screen[3][0] = 16.0f * (kOriginX + dx);
  v.screen[3][1] = 16.0f * kOriginY;
  v.screen[3][3] = 1.0f;
  for (int i = 0; i < 3; ++i) v.clip[i][i] = 1.0f / 1024;
  v.clip[3][0] = shift;
  v.clip[3][3] = 1.0f;
  for (float& s : v.clip_scale) s = 1.0f;
  v.origin[0] = kOriginX;
  v.origin[1] = kOriginY;
  return v;
}

struct P {
  float x, y, z = -5.0f;
  uint8_t adc = 0, flip = 0;
};

sg::Strip StripOf(const std::vector<P>& points) {
  sg::Strip s;
  for (const P& p : points) s.push_back({{p.x, p.y, p.z}, p.adc, p.flip});
  return s;
}

// The triangles (by first vertex x, y) of a run.
struct Piece {
  std::vector<VertexRec> v;
  uint8_t colour() const { return v.empty() ? 0 : v[0].rgba[0]; }
};

std::vector<Piece> PiecesOf(const sg::Mesh& mesh, const sg::View& view) {
  std::vector<VertexRec> vertices;
  std::vector<uint32_t> ends;
  EXPECT_EQ(sg::BuildRuns(mesh, view, vertices, ends), Result::Ok);
  std::vector<Piece> runs;
  uint32_t start = 0;
  for (uint32_t end : ends) {
    runs.push_back({std::vector<VertexRec>(vertices.begin() + start, vertices.begin() + end)});
    start = end;
  }
  return runs;
}

// Counter-clockwise (in x right, y up) turns are pass 1; the strip's alternate winding is
// accounted for.
TEST(ShadowBuild, EachUnclippedTriangleIsInExactlyOnePassByItsFacing) {
  const sg::Strip ccw = StripOf({{0, 0}, {10, 0}, {0, 10}, {10, 10}});
  const sg::Strip mixed = StripOf({{0, 0}, {10, 0}, {0, 10}, {-10, 10}});
  const sg::Strip cw = StripOf({{0, 0}, {0, 10}, {10, 0}});
  struct Case {
    const char* label;
    sg::Strip strip;
    uint32_t pass1, pass2;  // triangles
  } cases[] = {{"two turns one way", ccw, 2, 0}, {"one turn each way", mixed, 1, 1},
               {"clockwise", cw, 0, 1}};
  for (const Case& c : cases) {
    uint32_t got[2] = {};
    for (const Piece& r : PiecesOf({c.strip}, PlainView())) {
      ASSERT_TRUE(r.colour() == 8 || r.colour() == 248) << c.label;
      got[r.colour() == 8 ? 0 : 1] += uint32_t(r.v.size() / 3);
    }
    EXPECT_EQ(got[0], c.pass1) << c.label;
    EXPECT_EQ(got[1], c.pass2) << c.label;
  }
}

TEST(ShadowBuild, VolumeVerticesCarryThePassColourAndTheNegatedDepth) {
  const std::vector<Piece> runs = PiecesOf({StripOf({{0, 0, -5}, {10, 0, -5}, {0, 10, -5}})},
                                       PlainView(3));
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].v.size(), 3u);
  const VertexRec& v = runs[0].v[1];
  EXPECT_EQ(v.x, 13.0f);  // 12.4 coordinate less the origin
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 5.0f);   // 0 - Z, as an unsigned count
  EXPECT_EQ(v.s, 0.0f);
  EXPECT_EQ(v.q, 1.0f);
  EXPECT_EQ(v.rgba[0], 8);
  EXPECT_EQ(v.rgba[2], 8);
  EXPECT_EQ(v.rgba[3], 128);
  EXPECT_EQ(v.kick, 1);
}

// A collinear triangle's facing value is a zero: +0 is pass 1, -0 pass 2. The screen matrix's
// -0 entries keep a -0 model y as a -0 screen Y.
TEST(ShadowBuild, ANegativeZeroFacingIsPass2) {
  sg::View view = PlainView();
  view.screen[3][1] = -0.0f;
  view.screen[2][1] = -0.0f;
  view.screen[0][1] = -0.0f;
  view.origin[1] = 0;
  const struct {
    const char* label;
    float y2;
    uint8_t colour;
  } cases[] = {{"+0", 0.0f, 8}, {"-0", -0.0f, 248}};
  for (const auto& c : cases) {
    const std::vector<Piece> runs =
        PiecesOf({StripOf({{1, 0, 5}, {2, 0, 5}, {3, c.y2, 5}})}, view);
    ASSERT_EQ(runs.size(), 1u) << c.label;
    EXPECT_EQ(runs[0].colour(), c.colour) << c.label;
  }
}

TEST(ShadowBuild, AnAdcVertexClosesNoTriangleInEitherPass) {
  const std::vector<Piece> runs =
      PiecesOf({StripOf({{0, 0}, {10, 0}, {0, 10, -5, 1}, {-10, 10}, {-10, 20, -5, 1}})},
             PlainView());
  uint32_t triangles = 0;
  for (const Piece& r : runs) triangles += uint32_t(r.v.size() / 3);
  EXPECT_EQ(triangles, 1u) << "only (1, 2, 3) closes";
}

TEST(ShadowBuild, TwoViewsGivePass1ForEachViewThenPass2ForEach) {
  const sg::Strip mixed = StripOf({{0, 0}, {10, 0}, {0, 10}, {-10, 10}});
  const sg::Strip ccw = StripOf({{0, 0}, {10, 0}, {0, 10}});
  std::vector<DrawIr> out;
  ASSERT_EQ(sg::Build({mixed, ccw}, {PlainView(0), PlainView(100)}, out), Result::Ok);
  struct Want {
    uint8_t colour;
    float first_x;
  } want[] = {{8, 0}, {8, 100}, {248, 10}, {248, 110}, {8, 0}, {8, 100}};
  ASSERT_EQ(out.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(out[i].prim, 4) << i;
    EXPECT_EQ(out[i].vertex_count, 3u) << i;
    EXPECT_EQ(out[i].vertices[0].rgba[0], want[i].colour) << i;
    EXPECT_EQ(out[i].vertices[0].x, want[i].first_x) << i;
    EXPECT_EQ(out[i].snap_valid, 0) << i << ": no snapshot while the switch is off";
  }
  sg::SetSnapshots(true);
  ASSERT_EQ(sg::Build({ccw}, {PlainView()}, out), Result::Ok);
  sg::SetSnapshots(false);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].snap_valid, 1);
  EXPECT_NE(out[0].snap_hash, 0u);
  EXPECT_EQ(out[0].snap_bbox[3], 10.0f);
}

// A triangle across the clip boundary x = 1024 is clipped into a fan; a clockwise polygon is
// reversed (pass 2) unless its last vertex's flip bit turns the test round.
TEST(ShadowBuild, AClippedPolygonGoesToThePassOfItsReversal) {
  const std::vector<P> tail = {{0, 0}, {0, 10}, {10, 0}, {0, 20}};  // two pass-2 turns
  struct Case {
    const char* label;
    uint8_t flip;
    std::vector<uint8_t> colours;  // the runs in order
    std::vector<uint8_t> prims;
  } cases[] = {{"reversed", 0, {248, 248}, {5, 4}}, {"flipped", 1, {8, 248}, {5, 4}}};
  for (const Case& c : cases) {
    std::vector<P> points = {{900, 0}, {900, 100}, {1100, 0, -5, 0, c.flip}};
    const std::vector<Piece> runs = PiecesOf({StripOf(points), StripOf(tail)}, PlainView());
    std::vector<uint8_t> colours, prims;
    for (const Piece& r : runs) colours.push_back(r.colour());
    ASSERT_EQ(colours.size(), 2u) << c.label;
    EXPECT_EQ(colours, c.colours) << c.label;
    ASSERT_GE(runs[0].v.size(), 6u) << c.label << ": a quadrilateral's two triangles";
    for (const VertexRec& v : runs[0].v) {
      EXPECT_LE(v.x, 1024.0f) << c.label;
      EXPECT_EQ(v.kick, 1) << c.label;
    }
  }
}

// With both passes built together, a reversed fan waits for the pass-1 triangles of its strip.
TEST(ShadowBuild, Pass2FansFollowThePass1TrianglesOfTheirStrip) {
  // (0, 1, 2) clockwise and clipped at x = 1024; (1, 2, 3) pass 1; (2, 3, 4) pass 2.
  const sg::Strip strip = StripOf({{1100, 0}, {900, 0}, {900, 100}, {950, 0}, {850, 100}});
  const std::vector<Piece> runs = PiecesOf({strip}, PlainView());
  std::vector<uint8_t> colours;
  for (const Piece& r : runs) colours.push_back(r.colour());
  EXPECT_EQ(colours, (std::vector<uint8_t>{8, 248, 248}));
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].v.size(), 3u);
  EXPECT_EQ(runs[2].v.size(), 3u);
  bool on_boundary = false;
  for (const VertexRec& v : runs[1].v) on_boundary |= v.x > 1000.0f && v.x <= 1024.0f;
  EXPECT_TRUE(on_boundary) << "the second run is the clipped fan";
}

TEST(ShadowBuild, EveryEntryChecksViewsAndStripsFirst) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const sg::Mesh good = {StripOf({{0, 0}, {10, 0}, {0, 10}})};
  sg::View nan_origin = PlainView();
  nan_origin.origin[1] = nan;
  sg::View nan_scale = PlainView();
  nan_scale.clip_scale[3] = nan;
  sg::Mesh nan_position = good;
  nan_position[0][1].position[2] = nan;
  sg::Mesh short_strip = {StripOf({{0, 0}, {10, 0}})};
  sg::Mesh too_many;
  for (int s = 0; s < 1725; ++s) too_many.push_back(sg::Strip(38));  // 65,550 vertices
  struct Case {
    const char* label;
    sg::Mesh mesh;
    std::vector<sg::View> views;
    Result expected;
  } cases[] = {
      {"one 3-vertex strip", good, {PlainView()}, Result::Ok},
      {"no strips", {}, {PlainView()}, Result::Ok},
      {"no views", good, {}, Result::Invalid},
      {"21 views", good, std::vector<sg::View>(21, PlainView()), Result::Invalid},
      {"20 views", good, std::vector<sg::View>(20, PlainView()), Result::Ok},
      {"NaN origin in the second view", good, {PlainView(), nan_origin}, Result::Invalid},
      {"NaN clip scale", good, {nan_scale}, Result::Invalid},
      {"NaN position", nan_position, {PlainView()}, Result::Invalid},
      {"2-vertex strip", short_strip, {PlainView()}, Result::Invalid},
      {"65,550 vertices", too_many, {PlainView()}, Result::TooLarge},
  };
  for (const Case& c : cases) {
    std::vector<DrawIr> out(1);
    EXPECT_EQ(sg::Build(c.mesh, c.views, out), c.expected) << c.label;
    if (c.expected != Result::Ok) {
      EXPECT_EQ(out.size(), 1u) << c.label << ": untouched";
    }
    if (c.views.size() != 1) continue;
    std::vector<VertexRec> vertices(2);
    std::vector<uint32_t> ends(2);
    EXPECT_EQ(sg::BuildRuns(c.mesh, c.views[0], vertices, ends), c.expected) << c.label;
    if (c.expected != Result::Ok) {
      EXPECT_TRUE(vertices.empty() && ends.empty()) << c.label << ": emptied";
    }
  }
}

// The shared form gives BuildRuns' output exactly, over clipped and unclipped triangles.
TEST(ShadowBuild, TheSharedFormMatchesBuildRuns) {
  const sg::Mesh mesh = {StripOf({{1100, 0}, {900, 0}, {900, 100}, {800, 0}, {800, 100}}),
                         StripOf({{900, 0}, {900, 100}, {1000, 0, -5, 0, 1}, {0, 20}})};
  sg::View view = PlainView(7, 0.01f);
  std::vector<VertexRec> plain, shared_out;
  std::vector<uint32_t> plain_ends, shared_ends;
  ASSERT_EQ(sg::BuildRuns(mesh, view, plain, plain_ends), Result::Ok);
  sg::Shared shared;
  ASSERT_EQ(sg::Share(mesh, shared), Result::Ok);
  sg::SharedCensus census;
  ASSERT_EQ(sg::BuildRunsShared(mesh, shared, view, shared_out, shared_ends, &census),
            Result::Ok);
  EXPECT_EQ(shared_ends, plain_ends);
  ASSERT_EQ(shared_out.size(), plain.size());
  EXPECT_EQ(std::memcmp(shared_out.data(), plain.data(), plain.size() * sizeof(VertexRec)), 0);
  EXPECT_EQ(census.positions, 7u);
  EXPECT_EQ(census.vertices, 9u);

  sg::Shared other = shared;
  other.positions[0] = 5.0f;  // no longer this mesh's
  EXPECT_EQ(sg::BuildRunsShared(mesh, other, view, shared_out, shared_ends, nullptr),
            Result::Invalid);
  other = shared;
  other.indices[1].pop_back();
  EXPECT_EQ(sg::BuildRunsShared(mesh, other, view, shared_out, shared_ends, nullptr),
            Result::Invalid);
  EXPECT_TRUE(shared_out.empty() && shared_ends.empty());
}

// The x86-64-v3 form of the strip walk against the baseline form (orvo::forms): the same runs
// byte for byte, plainly and over shared positions, for random strips that cross the clip planes,
// lie wholly past them, repeat vertices and carry adc and flip bits, under plain and random views.
TEST(ShadowBuild, BothProcessorFormsGiveTheSameRuns) {
  std::mt19937 rng(112);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  for (int round = 0; round < 40; ++round) {
    sg::Mesh mesh(1 + pick(12));
    for (sg::Strip& strip : mesh) {
      strip.resize(3 + pick(36));
      for (size_t j = 0; j < strip.size(); ++j) {
        const float spread = pick(3) == 0 ? 3000.0f : 900.0f;
        strip[j] = j > 0 && pick(8) == 0
                       ? strip[j - 1]
                       : sg::Vertex{{uniform(-spread, spread), uniform(-spread, spread),
                                     uniform(-spread, spread)},
                                    uint8_t(pick(6) == 0), uint8_t(pick(3) == 0)};
      }
    }
    sg::View view = PlainView(uniform(-400, 400), uniform(-1, 1));
    if (round % 2 == 1) {
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) view.clip[r][c] = uniform(-0.002f, 0.002f);
        view.clip[r][3] = r == 3 ? 1.0f : uniform(-0.5f, 0.5f);
        view.clip_scale[r] = uniform(0.5f, 2.0f);
      }
    }
    sg::Shared shared;
    ASSERT_EQ(sg::Share(mesh, shared), Result::Ok);
    std::vector<VertexRec> vertices[2][2];
    std::vector<uint32_t> ends[2][2];
    for (int form = 0; form < 2; ++form) {
      orvo::forms::ScopedChoice choice(form == 0 ? orvo::forms::Choice::kBaseline
                                                 : orvo::forms::Choice::kWidest);
      ASSERT_EQ(sg::BuildRuns(mesh, view, vertices[form][0], ends[form][0]), Result::Ok);
      ASSERT_EQ(sg::BuildRunsShared(mesh, shared, view, vertices[form][1], ends[form][1],
                                    nullptr),
                Result::Ok);
    }
    for (int shape = 0; shape < 2; ++shape) {
      EXPECT_EQ(ends[1][shape], ends[0][shape]) << "round " << round << " shape " << shape;
      ASSERT_EQ(vertices[1][shape].size(), vertices[0][shape].size());
      EXPECT_EQ(std::memcmp(vertices[1][shape].data(), vertices[0][shape].data(),
                            vertices[0][shape].size() * sizeof(VertexRec)),
                0)
          << "round " << round << " shape " << shape;
    }
  }
}

// A zig-zag strip of n vertices from x0: n - 2 triangles, none degenerate.
sg::Strip ZigZag(float x0, uint32_t n) {
  sg::Strip s(n);
  for (uint32_t j = 0; j < n; ++j) s[j] = {{x0 + float(j / 2) * 10, float(j % 2) * 50, -5}, 0, 0};
  return s;
}

// Group P (x around 0) is seen by every view, Q (x 610..790) only by the 19 views shifted left,
// R (x -790..-610, one triangle) only by the view shifted right: 20 P + 19 Q triangles are
// exactly 3,145,728 vertices, and R's triangle is one too many.
TEST(ShadowBuild, TheOutputLimitIs3145728VerticesACall) {
  sg::Mesh mesh;
  for (int s = 0; s < 1111; ++s) mesh.push_back(ZigZag(-100, 38));
  mesh.push_back(ZigZag(-100, 5));  // P: 39,999 triangles
  for (int s = 0; s < 363; ++s) mesh.push_back(ZigZag(610, 38));
  mesh.push_back(ZigZag(610, 18));  // Q: 13,084 triangles
  std::vector<sg::View> views = {PlainView(0, 0.5f)};
  for (int v = 0; v < 19; ++v) views.push_back(PlainView(0, -0.5f));
  std::vector<DrawIr> out;
  ASSERT_EQ(sg::Build(mesh, views, out), Result::Ok);
  uint64_t vertices = 0;
  for (const DrawIr& d : out) vertices += d.vertices.size();
  EXPECT_EQ(vertices, 3145728u);
  out.resize(1);
  mesh.push_back(ZigZag(-790, 3));  // R
  EXPECT_EQ(sg::Build(mesh, views, out), Result::TooLarge);
  EXPECT_EQ(out.size(), 1u) << "untouched";
}

}  // namespace
