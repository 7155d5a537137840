#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "engine/base/processor_forms.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "engine/gs/gsdl_format.h"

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

mg::Mesh MeshOf(const std::vector<std::vector<P>>& strips) {
  mg::Mesh mesh;
  for (const auto& s : strips) {
    mg::Strip strip;
    for (const P& p : s) {
      strip.push_back({{p.x, p.y, p.z}, {0.5f, 0.25f, 1.0f}, {p.grey, p.grey, p.grey, 128}, p.adc});
    }
    mesh.push_back(strip);
  }
  return mesh;
}

mg::Prepared Strips(const std::vector<std::vector<P>>& strips) {
  mg::Prepared prepared;
  EXPECT_EQ(mg::Prepare(MeshOf(strips), prepared), Result::Ok);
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

// The multi-view builder: its draws must hold exactly what the streaming builder gives each view,
// strip by strip and view by view, fans first as triangle-fan draws.
TEST(MeshMultiViewBuild, DrawsMatchTheStreamingBuildPerStripAndView) {
  const std::vector<P> fan_strip = {{0.75f, 0, 0}, {0, 0.25f, 0}, {0, -0.25f, 0}, {0.25f, 0, 0}};
  const std::vector<P> culled = {{2, 0, 0}, {3, 0.5f, 0}, {2, 0.5f, 0}};
  const std::vector<std::vector<P>> strips = {fan_strip, culled, kSquare};
  const std::vector<mg::View> views = {PlainView(true, 2.0f), PlainView(false)};
  const orvo::gs::DrawIr t = orvo::gs::MakeBuildTemplate(kOriginX, kOriginY);
  std::vector<orvo::gs::DrawIr> out;
  ASSERT_EQ(mg::Build(MeshOf(strips), views, t, out), Result::Ok);

  std::vector<Call> expected;
  for (const auto& strip : strips) {
    for (const mg::View& v : views) {
      Recorder r;
      ASSERT_EQ(Build(Strips({strip}), v, r), Result::Ok);
      for (Call& c : r.calls) expected.push_back(std::move(c));
    }
  }
  // Clipped view: fan + triangle, nothing for the two strips beyond a plane (the square lies
  // past z = w); plain view: one run per strip.
  ASSERT_EQ(expected.size(), 5u);
  ASSERT_EQ(out.size(), expected.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const orvo::gs::DrawIr& d = out[i];
    const auto& want = expected[i].vertices;
    EXPECT_EQ(d.prim, expected[i].clipped ? 5 : 4) << i;
    EXPECT_EQ(d.ofx, kOriginX) << i;
    ASSERT_EQ(d.vertices.size(), want.size()) << i;
    EXPECT_EQ(d.vertex_count, want.size()) << i;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_TRUE(d.vertices[k].x == want[k].x && d.vertices[k].y == want[k].y &&
                  d.vertices[k].z == want[k].z && d.vertices[k].kick == want[k].kick)
          << i << " " << k;
    }
    EXPECT_EQ(d.snap_valid, 1) << i;
    EXPECT_EQ(d.snap_hash, orvo::gs::GsdlFormat::VertexHash(want.data(), want.size())) << i;
    float box[6];
    orvo::gs::GsdlFormat::Bbox(want.data(), want.size(), box);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(d.snap_bbox[k], box[k]) << i;
  }
  EXPECT_EQ(out[0].prim, 5);  // the first strip's fan leads
}

TEST(MeshMultiViewBuild, RefusalsLeaveTheListUntouched) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<P> two = {{0, 0, 1}, {1, 0, 1}};
  std::vector<P> nan_position = kSquare;
  nan_position[3].y = nan;
  struct Case {
    const char* label;
    int prim;
    size_t views;
    bool nan_view;  // the last view's clip scale
    std::vector<std::vector<P>> strips;
    Result expected;
  } cases[] = {
      {"primitive 3", 3, 1, false, {kSquare}, Result::Unsupported},
      {"no view", 4, 0, false, {kSquare}, Result::Invalid},
      {"21 views", 4, 21, false, {kSquare}, Result::Invalid},
      {"NaN in a later view", 4, 3, true, {kSquare}, Result::Invalid},
      {"strip of 2 after a good one", 4, 1, false, {kSquare, two}, Result::Invalid},
      {"NaN position", 4, 1, false, {kSquare, nan_position}, Result::Invalid},
      {"20 views", 4, 20, false, {kSquare}, Result::Ok},
  };
  for (const Case& c : cases) {
    orvo::gs::DrawIr t = orvo::gs::MakeBuildTemplate(kOriginX, kOriginY);
    t.prim = uint8_t(c.prim);
    std::vector<mg::View> views(c.views, PlainView(false));
    if (c.nan_view) views.back().clip_scale[1] = nan;
    std::vector<orvo::gs::DrawIr> out(1);
    out[0].vertex_count = 99;
    EXPECT_EQ(mg::Build(MeshOf(c.strips), views, t, out), c.expected) << c.label;
    if (c.expected == Result::Ok) {
      EXPECT_EQ(out.size(), c.views) << c.label;
    } else {
      ASSERT_EQ(out.size(), 1u) << c.label;
      EXPECT_EQ(out[0].vertex_count, 99u) << c.label;
    }
  }
}

TEST(MeshMultiViewBuild, VertexLimitsAreTooLarge) {
  // A 38-vertex zig-zag strip draws 36 triangles (108 vertices) per view.
  std::vector<P> zig;
  for (int i = 0; i < 38; ++i) zig.push_back({float(i / 2), float(i % 2), 1});
  const std::vector<std::vector<P>> full(65536 / 38, zig);  // 65,512 vertices
  const orvo::gs::DrawIr t = orvo::gs::MakeBuildTemplate(kOriginX, kOriginY);
  struct Case {
    const char* label;
    std::vector<std::vector<P>> strips;
    size_t views;
    Result expected;
  } cases[] = {
      // 1,724 strips x 108 x 14 = 2,606,688 placed: past 0x180000.
      {"placed past the cap", full, 14, Result::TooLarge},
      // x 8 = 1,489,536: under it.
      {"placed under the cap", full, 8, Result::Ok},
      {"65,537 vertices", [&] {
         auto s = full;
         s.push_back(std::vector<P>(25, P{0, 0, 1}));
         return s;
       }(), 1, Result::TooLarge},
  };
  for (const Case& c : cases) {
    std::vector<orvo::gs::DrawIr> out;
    EXPECT_EQ(mg::Build(MeshOf(c.strips), std::vector<mg::View>(c.views, PlainView(false)), t, out),
              c.expected)
        << c.label;
    EXPECT_EQ(out.empty(), c.expected != Result::Ok) << c.label;
  }
}

TEST(MeshMultiViewBuild, SwitchesChangeNoBuildAndTheCensusReadsZeros) {
  const mg::Mesh mesh = MeshOf({kSquare});
  const std::vector<mg::View> views = {PlainView(false)};
  const orvo::gs::DrawIr t = orvo::gs::MakeBuildTemplate(kOriginX, kOriginY);
  std::vector<orvo::gs::DrawIr> before, after;
  ASSERT_EQ(mg::Build(mesh, views, t, before), Result::Ok);
  mg::SetVectorTransform(true);
  mg::SetCertified(1);
  EXPECT_FALSE(mg::VectorTransform());
  ASSERT_EQ(mg::Build(mesh, views, t, after), Result::Ok);
  mg::SetVectorTransform(false);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0].snap_hash, before[0].snap_hash);
  uint64_t census[5];
  std::fill(std::begin(census), std::end(census), ~0ull);
  mg::CertifiedCensus(census);
  for (uint64_t v : census) EXPECT_EQ(v, 0u);
}

}  // namespace

// The walk that does eight vertices a step and the x86-64-v3 form of the one that does one,
// against the baseline form of the one-at-a-time walk (orvo::forms): every sink call (its
// records byte for byte, its clipped flag) and every class announcement must be the same, over
// random strips mixing the values where the steps' rules bite: w at and near 0, products that
// underflow to denormals or overflow, coordinates on the planes, triangles crossing them and
// wholly past them, degenerate and no-kick vertices, classes, a colour override, strips that
// straddle the vector walk's windows and spans out of order.
struct Trace {
  std::vector<std::vector<uint8_t>> calls;  // clipped flag then the records' bytes
  std::vector<int> order;                   // -1 per call, the class per announcement
};

void TraceSink(void* ctx, const VertexRec* v, uint32_t n, bool clipped) {
  auto* t = static_cast<Trace*>(ctx);
  std::vector<uint8_t> bytes(1 + sizeof(VertexRec) * n);
  bytes[0] = clipped ? 1 : 0;
  std::memcpy(bytes.data() + 1, v, sizeof(VertexRec) * n);
  t->calls.push_back(std::move(bytes));
  t->order.push_back(-1);
}

void TraceClassed(void* ctx, uint8_t c) { static_cast<Trace*>(ctx)->order.push_back(c); }

TEST(MeshBuild, VectorWalkGivesTheScalarWalksBits) {
  if (!mg::VectorWalkAvailable()) GTEST_SKIP() << "no vector walk on this processor";
  std::mt19937 rng(62);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-20f, -1e-20f, 1e-39f, 3e38f, -3e38f,
                         1e19f, 0.5f, 2.0f, 1e-6f, -1e-6f, 7.0f};
  auto value = [&](float spread) {
    return pick(4) == 0 ? edges[pick(int(std::size(edges)))] : uniform(-spread, spread);
  };
  const orvo::gs::DrawIr t = orvo::gs::MakeBuildTemplate(kOriginX, kOriginY);
  // Origins the projection takes off: denormal, the smallest normals, -0, far off.
  const orvo::gs::DrawIr odd_origins[] = {
      orvo::gs::MakeBuildTemplate(1e-40f, -0.0f), orvo::gs::MakeBuildTemplate(1.2e-38f, 1e10f),
      orvo::gs::MakeBuildTemplate(-0.0f, -1.2e-38f), orvo::gs::MakeBuildTemplate(0.0625f, 1e-41f)};
  for (int round = 0; round < 60; ++round) {
    // A part of 1..40 strips of 3..38 vertices; some vertices repeat their predecessor
    // (degenerate triangles), some carry no kick.
    mg::Mesh mesh;
    const int strips = 1 + pick(40);
    for (int k = 0; k < strips; ++k) {
      mg::Strip strip(3 + pick(36));
      for (size_t j = 0; j < strip.size(); ++j) {
        mg::Vertex& v = strip[j];
        if (j > 0 && pick(8) == 0) {
          v = strip[j - 1];
        } else {
          const float spread = pick(3) == 0 ? 3.0f : 1.2f;
          v = {{value(spread), value(spread), value(spread)},
               {value(2.0f), value(2.0f), value(2.0f)},
               {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())},
               uint8_t(pick(6) == 0)};
        }
      }
      mesh.push_back(std::move(strip));
    }
    mg::Prepared p;
    ASSERT_EQ(mg::Prepare(mesh, p), Result::Ok);
    if (round % 10 == 9) std::reverse(p.spans.begin(), p.spans.end());  // not contiguous
    std::vector<uint8_t> classes(p.vertex_count), colours(4 * p.vertex_count);
    for (auto& c : classes) c = uint8_t(pick(3));
    for (auto& c : colours) c = uint8_t(rng());

    for (int view_kind = 0; view_kind < 4; ++view_kind) {
      mg::View v = PlainView(true, 1.0f + float(pick(3)));
      if (view_kind >= 1) {  // random matrices with edge elements
        for (int r = 0; r < 4; ++r) {
          for (int c = 0; c < 4; ++c) {
            v.screen[r][c] = value(view_kind == 3 ? 1e4f : 64.0f);
            v.clip[r][c] = value(2.0f);
          }
          v.clip_scale[r] = value(4.0f);
        }
        v.texture_offset[0] = value(1.0f);
        v.texture_offset[1] = value(1.0f);
      }
      if (view_kind == 2) {  // w = z: vertices at and near the eye plane
        for (int r = 0; r < 4; ++r) v.screen[r][3] = v.clip[r][3] = r == 2 ? 1.0f : 0.0f;
      }
      v.clipped = uint8_t(pick(4) != 0);
      const bool classed = pick(2) == 0;
      v.classes = classed ? classes.data() : nullptr;
      v.classed = classed ? TraceClassed : nullptr;
      const uint8_t* override_colours = pick(2) == 0 ? colours.data() : nullptr;
      const orvo::gs::DrawIr& tmpl = pick(3) == 0 ? odd_origins[pick(4)] : t;
      Trace baseline, scalar, vector;
      {
        orvo::forms::ScopedChoice plain(orvo::forms::Choice::kBaseline);
        ASSERT_FALSE(mg::VectorWalkAvailable());
        ASSERT_EQ(mg::BuildPreparedWith(mg::Walk::Best, p, v, tmpl, override_colours, TraceSink,
                                        &baseline),
                  Result::Ok);
      }
      ASSERT_EQ(mg::BuildPreparedWith(mg::Walk::Scalar, p, v, tmpl, override_colours, TraceSink,
                                      &scalar),
                Result::Ok);
      ASSERT_EQ(mg::BuildPreparedWith(mg::Walk::Best, p, v, tmpl, override_colours, TraceSink,
                                      &vector),
                Result::Ok);
      for (const Trace* t : {&scalar, &vector}) {
        const char* form = t == &scalar ? " one at a time" : " eight at a time";
        ASSERT_EQ(t->order, baseline.order) << "round " << round << " view " << view_kind << form;
        ASSERT_EQ(t->calls.size(), baseline.calls.size());
        for (size_t i = 0; i < baseline.calls.size(); ++i) {
          ASSERT_EQ(t->calls[i], baseline.calls[i])
              << "round " << round << " view " << view_kind << " call " << i << form;
        }
      }
    }
  }
}
