// Instance drawing over guest records in the test memory and host parts in the store: passes per
// material, environment passes and the eye, scrolls, skipped rows, the native mesh path and its
// queueing, the box test of clipped views, capped refusals, and deferred builds matching
// immediate ones.
#include "hle/gfx/instance_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "hle/gfx/build_pool.h"
#include "hle/gfx/floor_split.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/material_slots.h"
#include "hle/gfx/model_draws.h"
#include "hle/gfx/native_meshes.h"
#include "hle/gfx/part_meshes.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/textures.h"
#include "hle/gfx/vertex_sinks.h"
#include "hle/imports/seam.h"
#include "tests/fixtures/env_scope.h"
#include "tests/hle/gfx/frame_fixture.h"
#include "tests/hle/gfx/model_scene.h"

namespace qr::gfx {
namespace {

namespace geo = title::MeshGeometry;
using fixtures::EnvScope;
using namespace modeltest;

// Draws one rigid instance through DrawInstance and reads the outcome back from the bucket rows
// and the scene counters. A test writes a model and its materials, calls Draw with a plain view,
// then counts vertices or looks at single records in the row the material names. Rows, counters,
// models and caches outlive a draw, so the fixture resets them around each test and table tests
// reset again between cases. The derived fixture draws with build workers and compares the result
// with an immediate build.
class InstanceDraw : public FrameFixture {
 protected:
  EnvScope no_workers_{"QR_GFX_BUILD_THREADS", "0"};  // immediate builds unless a test says
  void SetUp() override {
    FrameFixture::SetUp();
    ResetAll();
    MakeDevice();
  }
  void TearDown() override {
    // Workers may still be filling draws held by the rows, so the builds are drained before the
    // rows are cleared.
    DrainBuilds();
    State().rows.Clear();
    ResetAll();
    FrameFixture::TearDown();
  }
  static void ResetAll() {
    State().rows.Clear();
    ResetSceneForTesting();
    ::qr::gfx::testing::ResetModels();
    ::qr::gfx::testing::ResetNativeMeshes();
    ::qr::gfx::testing::ResetInstanceDraw();
    ::qr::gfx::testing::ResetBuildJobs();
    ::qr::gfx::testing::ResetFloorSplits();
    ::qr::gfx::testing::ResetModelDraws();
    ::qr::gfx::testing::ResetPartMeshes();
    ++qr_seam_epoch;  // the slot cache sees the new guest words
  }
  // Native meshes off (read again after the switch).
  void CpuOnly() {
    // Kept in a fixture member, so the switch outlasts this call and still holds when a later
    // ResetAll resets the native meshes.
    native_off_ = std::make_unique<EnvScope>("QR_GFX_NATIVE_MESH", "0");
    ::qr::gfx::testing::ResetNativeMeshes();
  }
  void Draw(const geo::View& view, const InstanceState& state = {}) {
    DrawInstance(kRigid, view, state, TheScene().rigid);
  }
  Bucket& Row(uint32_t r) { return State().rows.row(r); }
  // Adds up only the live draws of the row. A native mesh record has no vertices and adds 0, and a
  // deferred build keeps its vertices behind d.deferred, so this count suits immediate CPU builds.
  size_t Vertices(uint32_t r) {
    size_t n = 0;
    for (uint32_t i = 0; i < Row(r).live; ++i) n += Row(r).draws[i].vertices.size();
    return n;
  }

  std::unique_ptr<EnvScope> native_off_;
};

// One strip of four corners, which comes out as two triangles, or six list vertices, per pass.
Part Square8(std::vector<std::array<float, 3>> normals = {}) {
  return MakePart({StripSpec{Square(0, 0, 8), std::move(normals), {}}});
}

TEST_F(InstanceDraw, PassesPerMaterial) {
  CpuOnly();
  struct Case {
    const char* label;
    const char* no_passes;
    uint32_t shaders;
    uint64_t extra;
  } cases[] = {{"six shaders draw four passes", nullptr, 6, 3},
               {"QR_GFX_NO_PASSES: pass 0 only", "1", 6, 0},
               {"one shader", nullptr, 1, 0}};
  for (const Case& c : cases) {
    EnvScope passes("QR_GFX_NO_PASSES", c.no_passes);
    ResetAll();
    WriteModel({Square8()});
    WriteMaterial(0, 5, std::vector<ShaderSpec>(c.shaders));
    Draw(PlainView(false));
    // Six shaders stop at four passes, so extra is 3: 2 * 4 = 8 triangles and 6 * 4 = 24 vertices,
    // all in row 5.
    EXPECT_EQ(TheScene().extra_passes, c.extra) << c.label;
    EXPECT_EQ(TheScene().triangles, 2 * (c.extra + 1)) << c.label;
    EXPECT_EQ(Vertices(5), 6 * (c.extra + 1)) << c.label;
    EXPECT_EQ(TheScene().rigid, 1u) << c.label;
  }
}

TEST_F(InstanceDraw, AnEnvironmentPassNeedsAValidEye) {
  CpuOnly();
  WriteModel({Square8({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}})});
  ShaderSpec base, env;
  env.kind = 12;
  WriteMaterial(0, 6, {base, env});
  Lights lights;
  lights.ambient = {0.5f, 0.5f, 0.5f, 1};
  InstanceState state;
  state.lights = &lights;
  Draw(PlainView(false), state);
  EXPECT_EQ(TheScene().extra_passes, 0u) << "no eye: the kind-12 pass is left out";
  EXPECT_EQ(Vertices(6), 6u);
  const uint32_t unlit = Row(6).draws[0].vertices[0].colour;
  // Only the rows are emptied. extra_passes runs on, and since the first draw added 0, the 1
  // expected below comes from the second draw alone.
  State().rows.Clear();
  state.eye_valid = 1;
  state.eye[2] = 5;
  state.eye[3] = 1;
  Draw(PlainView(false), state);
  EXPECT_EQ(TheScene().extra_passes, 1u);
  ASSERT_EQ(Vertices(6), 12u);
  const Bucket& row = Row(6);
  // Passes are added in order, so the last vertex of the last live draw belongs to the environment
  // pass and the first vertex of draw 0 to pass 0, whether or not the two share a draw.
  const orve_draw_vertex& v = row.draws[row.live - 1].vertices.back();
  uint8_t c[4];
  std::memcpy(c, &v.colour, 4);
  EXPECT_EQ(c[0], 50) << "the environment pass is lit";
  EXPECT_EQ(row.draws[0].vertices[0].colour, unlit) << "kind 1 in pass 0 is not lit";
}

// Scrolls reach the native mesh record; a non-finite one becomes (0, 0).
TEST_F(InstanceDraw, ScrollsOfNativeRecords) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float s, t, want_s, want_t;
  } cases[] = {{0.25f, 0.5f, 0.25f, 0.5f}, {inf, 0.5f, 0, 0}, {0.25f, -inf, 0, 0}};
  for (const Case& c : cases) {
    ResetAll();
    Part part = Square8();
    // An id with state 2 marks the mesh as ready, so the draw takes the native path at once.
    part.mesh_id = 9;
    part.mesh_state = 2;
    WriteModel({part});
    ShaderSpec shader;
    shader.scroll_s = c.s;
    shader.scroll_t = c.t;
    WriteMaterial(0, 7, {shader});
    Draw(PlainView(false));
    ASSERT_EQ(Row(7).live, 1u);
    const gfx::Draw& d = Row(7).draws[0];
    EXPECT_EQ(d.mesh_id, 9u);
    EXPECT_EQ(d.mesh_params.shift[2], c.want_s) << c.s;
    EXPECT_EQ(d.mesh_params.shift[3], c.want_t) << c.t;
    EXPECT_EQ(d.mesh_params.shift[0], GsOriginX());
    EXPECT_EQ(d.mesh_params.screen_box[2], 1e9f);
    EXPECT_EQ(d.mesh_params.lit, 0);
    EXPECT_EQ(TheScene().native_draws, 1u);
  }
}

TEST_F(InstanceDraw, SkippedRows) {
  CpuOnly();
  EnvScope skip("QR_GFX_DIAG_SKIP_BUCKET", "3,10");
  ResetAll();
  // Rows 1, 13 and 31 share digits with the list "3,10" but are not in it, so matching on pieces
  // of the text would show up here.
  const uint32_t rows[] = {3, 10, 1, 31, 13};
  std::vector<Part> parts(5, Square8());
  WriteModel(parts);
  for (uint32_t k = 0; k < 5; ++k) WriteMaterial(k, rows[k], {ShaderSpec{}});
  Draw(PlainView(false));
  EXPECT_EQ(Vertices(3), 0u);
  EXPECT_EQ(Vertices(10), 0u);
  EXPECT_EQ(Vertices(1), 6u);
  EXPECT_EQ(Vertices(24), 6u) << "row 31 is drawn (in the overflow row)";
  EXPECT_EQ(Vertices(13), 6u);
}

TEST_F(InstanceDraw, NativeMeshesAreAskedForInUnclippedViewsOnly) {
  Model& model = WriteModel({Square8(), Square8()});
  WriteMaterial(0, 4, {ShaderSpec{}});
  WriteMaterial(1, 4, {ShaderSpec{}});
  Put32(kRigid + 24, 1);  // the rigid record's count: only part 0 this time
  Draw(PlainView(false));
  EXPECT_EQ(model.parts[0].mesh_state, 1) << "queued";
  EXPECT_EQ(Vertices(4), 6u) << "drawn on the CPU meanwhile";
  Draw(PlainView(false));
  EXPECT_EQ(model.parts[0].mesh_state, 1) << "queued once";
  // The mesh now exists: a mesh record, no vertices.
  State().rows.Clear();
  model.parts[0].mesh_id = 12;
  model.parts[0].mesh_state = 2;
  Draw(PlainView(false));
  ASSERT_EQ(Row(4).live, 1u);
  EXPECT_EQ(Row(4).draws[0].mesh_id, 12u);
  EXPECT_TRUE(Row(4).draws[0].vertices.empty());
  // Part 1 seen only in clipped views is never queued.
  Put32(kRigid + 24, 2);
  // The unclipped draws above covered part 0 only, so part 1 is first seen in these three and its
  // state has to stay 0.
  for (int i = 0; i < 3; ++i) Draw(PlainView(true));
  EXPECT_EQ(model.parts[1].mesh_state, 0);
}

TEST_F(InstanceDraw, ClippedViewsNeedTheWholeBoxInFront) {
  // w = z + 1: a box reaching below z = -1 has a corner behind the eye.
  geo::View view = PlainView(true);
  view.screen[2][3] = 1.0f;
  struct Case {
    const char* label;
    float z0;
    bool native;
  } cases[] = {{"wholly in front", 0, true}, {"one corner behind", -5, false}};
  for (const Case& c : cases) {
    ResetAll();
    Part part = Square8();
    // Minimum corner, then maximum. With z0 = -5 the near corners have w = -4 while those at z = 5
    // have w = 6; with z0 = 0 the smallest w is 1. Only the box differs between the cases, so the
    // choice of path rests on it alone.
    const float bounds[6] = {0, 0, c.z0, 8, 8, 5};
    std::memcpy(part.bounds, bounds, sizeof bounds);
    part.mesh_id = 3;
    part.mesh_state = 2;
    WriteModel({part});
    WriteMaterial(0, 8, {ShaderSpec{}});
    Draw(view);
    // Failing the box test costs the native path, not the picture: the part is built on the CPU
    // and the row still gets a draw.
    ASSERT_GE(Row(8).live, 1u) << c.label;
    EXPECT_EQ(Row(8).draws[0].mesh_id != 0, c.native) << c.label;
    float b[6];
    std::memcpy(b, bounds, sizeof b);
    EXPECT_EQ(BoxInFront(part.bounds, view.screen), c.native) << c.label;
  }
}

TEST_F(InstanceDraw, TheNinthRefusedBuildLogsNothing) {
  CpuOnly();
  WriteModel({Square8()});
  WriteMaterial(0, 4, {ShaderSpec{}});
  geo::View view = PlainView(true);
  // A NaN here makes Build refuse each time, so nine draws give nine refusals, of which the first
  // eight are written out.
  view.clip[0][1] = std::numeric_limits<float>::quiet_NaN();
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 9; ++i) Draw(view);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "[qr.gfx] model 0x200200 part 0 pass 0: Build refused (2)\n";
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += line;
  EXPECT_EQ(err, eight);
  EXPECT_EQ(Vertices(4), 0u);
  EXPECT_EQ(TheScene().rigid, 9u) << "a refused pass still counts the instance";
}

TEST_F(InstanceDraw, ModelsNotLoadedAndEmptyModels) {
  WriteModel({});
  Draw(PlainView(false));
  EXPECT_EQ(TheScene().rigid, 1u) << "no parts: the counter still moves";
  // The guest records stay in memory while the host parts go. Such a draw moves models_not_loaded
  // and leaves rigid at 1.
  Models().clear();
  ::qr::gfx::testing::ResetModels();
  Draw(PlainView(false));
  EXPECT_EQ(TheScene().rigid, 1u);
  EXPECT_EQ(TheScene().models_not_loaded, 1u);
}

class DeferredInstanceDraw : public InstanceDraw {
 protected:
  // Constructed after the base class's member and before SetUp runs, so the 4 replaces the 0 for
  // the whole test.
  EnvScope threads_{"QR_GFX_BUILD_THREADS", "4"};
};

// The same lit, clipped, fan-cut instance built on the workers and at once (the diagnostic
// picture is always built at once) gives the same vertices, runs and triangle count.
TEST_F(DeferredInstanceDraw, DeferredBuildsMatchImmediateOnes) {
  CpuOnly();
  ASSERT_TRUE(DeferringBuilds());
  std::vector<Part> parts;
  for (int k = 0; k < 3; ++k) {
    // Part k starts at x = -40 + 30k and is 60 wide. The normals vary over the square, so the
    // light does too, and the clip cuts have colours to interpolate as well as positions.
    parts.push_back(MakePart({StripSpec{Square(-40.0f + 30 * k, -12, 60, 3), {{0, 1, 0}, {0, 0.6f, 0.8f}, {1, 0, 0}, {0, 1, 0}}, {}}}));
  }
  WriteModel(parts);
  for (uint32_t k = 0; k < 3; ++k) {
    ShaderSpec s;
    s.kind = 2;  // lit in every pass
    WriteMaterial(k, 9, {s});
  }
  Lights lights;
  lights.direction[0] = {0, 1, 0, 0};
  lights.colour[0] = {0.5f, 0.25f, 1, 1};
  lights.ambient = {0.25f, 0.5f, 0.25f, 1};
  InstanceState state;
  state.lights = &lights;
  const geo::View view = PlainView(true, 1.0f / 32);  // the squares reach past the clip box
  Draw(view, state);
  // Workers write the vertices behind d.deferred, so they may be read only after the drain.
  DrainBuilds();
  std::vector<orve_draw_vertex> deferred;
  for (uint32_t i = 0; i < Row(9).live; ++i) {
    const gfx::Draw& d = Row(9).draws[i];
    ASSERT_NE(d.deferred, nullptr);
    deferred.insert(deferred.end(), d.deferred->vertices.begin(), d.deferred->vertices.end());
  }
  // Deferred builds count their triangles in a counter of their own; the exchange takes the total
  // and leaves 0 behind.
  const uint64_t deferred_triangles = DeferredTriangles().exchange(0);
  ASSERT_FALSE(deferred.empty());
  State().rows.Clear();
  TheScene().triangles = 0;
  {
    // One past the presents so far names the picture now being drawn. The variable has to be in
    // place before the scene reset.
    EnvScope diag("QR_GFX_DIAG_PRESENT", std::to_string(TheScene().presents + 1));
    ResetSceneForTesting();
    ::testing::internal::CaptureStderr();
    Draw(view, state);
    ::testing::internal::GetCapturedStderr();
  }
  std::vector<orve_draw_vertex> immediate;
  for (uint32_t i = 0; i < Row(9).live; ++i) {
    const gfx::Draw& d = Row(9).draws[i];
    EXPECT_EQ(d.deferred, nullptr);
    immediate.insert(immediate.end(), d.vertices.begin(), d.vertices.end());
  }
  ASSERT_EQ(immediate.size(), deferred.size());
  // Both lists were joined in row order and are compared byte by byte, so the order of the draws
  // has to match as well as the values.
  EXPECT_EQ(std::memcmp(immediate.data(), deferred.data(), deferred.size() * sizeof deferred[0]), 0);
  EXPECT_EQ(TheScene().triangles, deferred_triangles);
}

}  // namespace
}  // namespace qr::gfx
