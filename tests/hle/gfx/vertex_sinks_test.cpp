// The model builds' sinks and build jobs: whole triangles per run, the vertex conversions, the
// diagnostic colourings, class switches, and the instance job's collector, lights, environment
// coordinates and capped refusal line.
#include "hle/gfx/vertex_sinks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "hle/gfx/build_pool.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "tests/fixtures/env_scope.h"
#include "tests/hle/gfx/frame_fixture.h"
#include "tests/hle/gfx/model_fixture.h"

namespace qr::gfx {
namespace {

namespace geo = title::MeshGeometry;
using modeltest::MakePart;
using modeltest::PlainView;
using modeltest::Square;
using modeltest::StripSpec;
using orvo::gs::VertexRec;

// Fixes z at 7 and alpha at 64, so the expectations below can name them. The alpha comes through
// conversion as 64, not doubled as a texture's is.
VertexRec Rec(float x, float y, float s, float t, float q, uint8_t grey = 90) {
  VertexRec r;
  r.x = x;
  r.y = y;
  r.z = 7;
  r.s = s;
  r.t = t;
  r.q = q;
  r.rgba[0] = r.rgba[1] = r.rgba[2] = grey;
  r.rgba[3] = 64;
  return r;
}

// Copies the colour in memory order, so index 0 is red and index 3 alpha, the same order as
// VertexRec's rgba.
std::array<uint8_t, 4> Bytes(uint32_t c) {
  std::array<uint8_t, 4> b;
  std::memcpy(b.data(), &c, 4);
  return b;
}

orve_draw_state Textured(int32_t handle) {
  orve_draw_state s{};
  s.texture = handle;
  s.depth_test = 1;
  return s;
}

// The rows, the scene and the build jobs are process-wide, so they are reset before each test.
// Tests that change a switch must call ResetSceneForTesting again afterwards and clear the rows
// themselves if they reuse them.
class VertexSinks : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    ResetSceneForTesting();
    // Inside qr::gfx the name `testing` means this namespace's own helpers; gtest's internals need
    // the leading `::`, as in the refusal test below. That test counts log lines from its first
    // call, so nothing may carry over from earlier builds.
    testing::ResetBuildJobs();
    State().rows.Clear();
  }
  void TearDown() override {
    State().rows.Clear();
    ResetSceneForTesting();
    FrameFixture::TearDown();
  }
  Bucket& Row(uint32_t r) { return State().rows.row(r); }
};

TEST_F(VertexSinks, RunsAppendWholeTrianglesOnly) {
  struct Case {
    uint32_t records;
    size_t vertices;  // in the row's Draw; 0: no Draw opened
    uint64_t triangles;
  } cases[] = {{8, 6, 2}, {2, 0, 0}, {3, 3, 1}, {0, 0, 0}};
  for (const Case& c : cases) {
    State().rows.Clear();
    std::vector<VertexRec> run(c.records, Rec(1, 2, 0, 0, 0));
    Emitter e;
    e.row = 4;
    e.Append(run.data(), c.records);
    EXPECT_EQ(e.triangles, c.triangles) << c.records;
    ASSERT_EQ(Row(4).live, c.vertices == 0 ? 0u : 1u) << c.records;
    if (c.vertices != 0) {
      EXPECT_EQ(Row(4).draws[0].vertices.size(), c.vertices) << c.records;
    }
  }
}

TEST(VertexConversion, TexturedUntexturedAndScreenCopy) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A screen copy takes its coordinates from the position: x / width plus the texture offset s /
  // q, clamped to 0..1, then the scroll on top, so results may pass 1. In the first such case t is
  // 112 / 448 + 0.25 / 2 + 0.5 = 0.875, while s is 640 / 640 + 0.25, clamped to 1, plus 0.125. The
  // q that comes out is 0.
  struct Case {
    const char* label;
    VertexRec rec;
    bool textured, screen_copy;
    float s, t, q;
  } cases[] = {
      {"untextured", Rec(1, 2, 3, 4, 2), false, false, 0, 0, 0},
      {"textured, Q 0", Rec(1, 2, 3, 4, 0), true, false, 0, 0, 0},
      {"textured", Rec(1, 2, 3, 4, 2), true, false, 3, 4, 2},
      {"screen copy at the right edge, positive offset", Rec(640, 112, 0.5f, 0.25f, 2), true,
       true, 1.0f + 0.125f, 0.25f + 0.125f + 0.5f, 0},
      {"screen copy, Q 0 takes no offset", Rec(320, 0, 9, 9, 0), true, true, 0.5f + 0.125f,
       0.5f, 0},
      {"screen copy, negative clamps to 0", Rec(-64, 0, 0, 0, 1), true, true, 0.125f, 0.5f, 0},
      {"screen copy, NaN clamps to 1", Rec(nan, 0, 0, 0, 1), true, true, 1.125f, 0.5f, 0},
  };
  for (const Case& c : cases) {
    const orve_draw_vertex v = c.screen_copy ? ScreenCopyVertex(c.rec, 640, 448, 0.125f, 0.5f)
                                             : ConvertVertex(c.rec, c.textured);
    // Exact comparison works because every expected value is a sum of binary fractions.
    EXPECT_EQ(v.s, c.s) << c.label;
    EXPECT_EQ(v.t, c.t) << c.label;
    EXPECT_EQ(v.q, c.q) << c.label;
    EXPECT_EQ(v.z, 7.0f) << c.label;
    EXPECT_EQ(Bytes(v.colour), (std::array<uint8_t, 4>{90, 90, 90, 64})) << c.label;
  }
  EXPECT_EQ(ScreenCopyVertex(Rec(5, 5, 0, 0, 1), 0, 0, 0, 0).s, 1.0f) << "a size below 1 is 1";
}

TEST_F(VertexSinks, ScreenCopyEmitterUsesTheScreenSizeAndOpensACopyDraw) {
  Emitter e;
  e.row = 2;
  e.state = Textured(-16);
  e.textured = 1;
  e.screen_copy_uv = 1;
  // The first Append uses this up by opening a Draw and clears it, so the second run joins that
  // Draw instead of opening another.
  e.force_new = 1;
  e.scroll_s = 0.25f;
  // x equals the screen width, so the position already gives 1. The offset of 0.5 is lost in the
  // clamp and only the scroll is added, which makes the 1.25 below; a wrong width would show
  // there.
  std::vector<VertexRec> run(3, Rec(float(ScreenW()), 0, 0.5f, 0, 1));
  e.Append(run.data(), 3);
  e.Append(run.data(), 3);
  ASSERT_EQ(Row(2).live, 1u) << "the second run merges into the copy Draw";
  EXPECT_EQ(Row(2).draws[0].copy, 1);
  EXPECT_EQ(Row(2).draws[0].vertices[0].s, 1.25f);
  EXPECT_EQ(e.force_new, 0);
}

TEST_F(VertexSinks, MarkedBucketsAndFlatClassesColourVertices) {
  // The value is a list of rows: row 3 is on it and row 4 is not, so one test sees both outcomes.
  fixtures::EnvScope mark("QR_GFX_DIAG_MARK_BUCKET", "3,9");
  fixtures::EnvScope flat("QR_GFX_DIAG_FLAT", nullptr);
  ResetSceneForTesting();
  std::vector<VertexRec> run(3, Rec(1, 2, 0, 0, 0));
  for (uint32_t row : {3u, 4u}) {
    Emitter e;
    e.row = row;
    e.Append(run.data(), 3);
  }
  EXPECT_EQ(Bytes(Row(3).draws[0].vertices[0].colour), (std::array<uint8_t, 4>{255, 0, 255, 128}));
  EXPECT_EQ(Bytes(Row(4).draws[0].vertices[0].colour), (std::array<uint8_t, 4>{90, 90, 90, 64}));
  {
    fixtures::EnvScope on("QR_GFX_DIAG_FLAT", "1");
    // The options are taken again under the new switch, and the rows are cleared so that draws[0]
    // is the one built next. The bucket marks are still set, but rows 5 and 6 are not among them.
    ResetSceneForTesting();
    State().rows.Clear();
    for (int c : {0, 1}) {
      Emitter e;
      e.row = 5 + c;
      e.flat_class = c;
      e.Append(run.data(), 3);
    }
  }
  EXPECT_EQ(Bytes(Row(5).draws[0].vertices[2].colour), (std::array<uint8_t, 4>{192, 32, 32, 128}));
  EXPECT_EQ(Bytes(Row(6).draws[0].vertices[2].colour), (std::array<uint8_t, 4>{32, 192, 32, 128}));
}

// Class 1 selects state_b and class 0 state_a; the states differ, so each run opens its own Draw.
// Whether vertices are textured follows the chosen state: the same records keep q = 1 under handle
// 11 and get q = 0 under handle 0. Painting replaces the colour of class 1 only and leaves its
// alpha at 64.
TEST_F(VertexSinks, ClassSwitchesTakeTheirStatesAndPaintFloors) {
  fixtures::EnvScope paint("QR_GFX_DIAG_FLOORS", "paint");
  ResetSceneForTesting();
  std::vector<VertexRec> run(3, Rec(1, 2, 0.5f, 0.5f, 1));
  Emitter e;
  e.row = 7;
  e.state_a = Textured(11);
  e.state_b = Textured(0);
  e.state_b.frame_alpha = 0;
  e.state_a.frame_alpha = 1;
  Emitter::Classed(&e, 1);
  e.Append(run.data(), 3);
  Emitter::Classed(&e, 0);
  e.Append(run.data(), 3);
  ASSERT_EQ(Row(7).live, 2u);
  const Draw& floor = Row(7).draws[0];
  const Draw& other = Row(7).draws[1];
  EXPECT_EQ(floor.state.frame_alpha, 0);
  EXPECT_EQ(floor.vertices[0].q, 0.0f) << "state B has no texture";
  EXPECT_EQ(Bytes(floor.vertices[0].colour), (std::array<uint8_t, 4>{255, 0, 255, 64}));
  EXPECT_EQ(other.state.texture, 11);
  EXPECT_EQ(other.vertices[0].q, 1.0f);
  EXPECT_EQ(Bytes(other.vertices[0].colour), (std::array<uint8_t, 4>{90, 90, 90, 64}));
}

TEST_F(VertexSinks, EmitterBuildsAPartIntoItsRow) {
  const Part part = MakePart({StripSpec{Square(10, 20, 30), {}, {}}});
  Emitter e;
  e.row = 1;
  e.state = Textured(0);
  BoxAccumulator box;
  e.box = &box;
  // Starts as Invalid so that the Ok below has to be written by Build.
  geo::Result result = geo::Result::Invalid;
  EXPECT_EQ(e.Build(part, PlainView(false), nullptr, &result), 2u);
  EXPECT_EQ(result, geo::Result::Ok);
  ASSERT_EQ(Row(1).live, 1u);
  // The square's four corners form a strip of two triangles, stored as six separate vertices. The
  // box counts those six too, so the two shared corners weigh double, and dividing the red sum by
  // 6 gives the mesh's 100.
  EXPECT_EQ(Row(1).draws[0].vertices.size(), 6u);
  EXPECT_EQ(box.min_x, 10.0f);
  EXPECT_EQ(box.max_y, 50.0f);
  EXPECT_EQ(box.vertices, 6u);
  EXPECT_EQ(box.red / 6, 100.0);
  geo::View bad = PlainView(false);
  // An infinite matrix entry makes the whole build refuse: no triangles are reported and the
  // result goes back from Ok to Invalid.
  bad.screen[0][0] = std::numeric_limits<float>::infinity();
  EXPECT_EQ(e.Build(part, bad, nullptr, &result), 0u);
  EXPECT_EQ(result, geo::Result::Invalid);
}

// Adds nothing to the fixture; it only groups the job tests under a name of their own.
class BuildJobs : public VertexSinks {};

// The collector keeps one run length per run and, only when classed, one class byte per run; lit
// colours replace the mesh's.
TEST_F(BuildJobs, InstanceJobCollectsRunsAndClasses) {
  const Part part = MakePart({StripSpec{Square(0, 0, 8), {}, {}}, StripSpec{Square(40, 0, 8), {}, {}}});
  // One byte per source vertex, four to each strip. The collector reduces them to one per run, so
  // eight bytes become {0, 1}.
  const std::vector<uint8_t> classes = {0, 0, 0, 0, 1, 1, 1, 1};
  for (bool classed : {false, true}) {
    DeferredBuild slot;
    InstanceBuild b;
    b.slot = &slot;
    b.part = &part;
    b.view = PlainView(false);
    if (classed) b.view.classes = classes.data();
    b.draw_template = BuildTemplate();
    b.lit = 1;
    // The mesh's grey is 100, so half ambient light gives 50; seeing 100 would mean that the lit
    // colours were not used.
    b.lights.ambient = {0.5f, 0.5f, 0.5f, 1};
    // The jobs add to this shared count, so it is zeroed in each round before 4 is expected again.
    DeferredTriangles() = 0;
    RunInstanceBuild(b);
    EXPECT_EQ(slot.vertices.size(), 12u) << classed;
    EXPECT_EQ(slot.runs, (std::vector<uint32_t>{6, 6})) << classed;
    const std::vector<uint8_t> alt = classed ? std::vector<uint8_t>{0, 1} : std::vector<uint8_t>{};
    EXPECT_EQ(slot.run_alt, alt) << classed;
    EXPECT_EQ(Bytes(slot.vertices[0].colour), (std::array<uint8_t, 4>{50, 50, 50, 128}));
    EXPECT_EQ(DeferredTriangles().load(), 4u);
  }
}

TEST_F(BuildJobs, EnvironmentJobsTakeCoordinatesFromTheEye) {
  StripSpec s{Square(0, 0, 8), {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {}};
  const Part part = MakePart({s});
  DeferredBuild slot;
  InstanceBuild b;
  b.slot = &slot;
  b.part = &part;
  b.view = PlainView(false);
  b.draw_template = BuildTemplate();
  b.textured = 1;
  b.environment = 1;
  b.eye[0] = b.eye[1] = b.eye[3] = 0;
  b.eye[2] = 5;  // over the square's first corner
  RunInstanceBuild(b);
  ASSERT_EQ(slot.vertices.size(), 6u);
  // At this corner the normal's x of 1 gives s = 1 and its y of 0 gives t = 0.5, the middle of the
  // map.
  EXPECT_EQ(slot.vertices[0].s, 1.0f) << "the corner at the eye faces +x";
  EXPECT_EQ(slot.vertices[0].t, 0.5f);
}

TEST_F(BuildJobs, RefusalsLogTheFirstEightOnly) {
  const Part part = MakePart({StripSpec{Square(0, 0, 8), {}, {}}});
  DeferredBuild slot;
  InstanceBuild b;
  b.slot = &slot;
  b.part = &part;
  b.view = PlainView(false);
  // A NaN in the clip matrix makes each call refuse, and the log line carries the result as a
  // number, 2.
  b.view.clip[1][1] = std::numeric_limits<float>::quiet_NaN();
  b.draw_template = BuildTemplate();
  b.model = 0x4000;
  // Each call is captured by itself, so every one of the first eight has to print exactly one full
  // line.
  for (int i = 0; i < 8; ++i) {
    ::testing::internal::CaptureStderr();
    RunInstanceBuild(b);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[qr.gfx] model 0x4000 part 0 pass 0: Build refused (2)\n");
  }
  ::testing::internal::CaptureStderr();
  RunInstanceBuild(b);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the ninth";
  EXPECT_TRUE(slot.vertices.empty());
}

TEST_F(BuildJobs, SkyJobAddsItsTrianglesOnSuccessOnly) {
  const Part part = MakePart({StripSpec{Square(0, 0, 8), {}, {}}});
  DeferredBuild slot;
  SkyBuild b;
  b.slot = &slot;
  b.part = &part;
  b.view = PlainView(true);
  b.draw_template = BuildTemplate();
  DeferredTriangles() = 0;
  RunSkyBuild(b);
  EXPECT_EQ(DeferredTriangles().load(), 2u);
  EXPECT_TRUE(slot.run_alt.empty());
  // The slot still holds the first build's triangles, so a job that counted them without looking
  // at the result would bring the total to 4.
  b.draw_template.abe = 1;  // not the build template: refused
  RunSkyBuild(b);
  EXPECT_EQ(DeferredTriangles().load(), 2u);
}

}  // namespace
}  // namespace qr::gfx
