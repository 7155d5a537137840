// The floor split: floors of a box, covered and resting parts, the up-facing limit, parts without
// normals, the upright gate with its once-per-model line, and instances drawing floor runs with
// FBA cleared on the native and the CPU paths.
#include "hle/gfx/floor_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hle/display/display.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/instance_draw.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/native_meshes.h"
#include "hle/gfx/part_meshes.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/imports/seam.h"
#include "tests/fixtures/env_scope.h"
#include "tests/hle/gfx/frame_fixture.h"
#include "tests/hle/gfx/model_scene.h"

namespace qr::gfx {
namespace {

using fixtures::EnvScope;
using namespace modeltest;
using N3 = std::array<float, 3>;

// A horizontal square face at height y over x, z in [x0, x0 + size], with normals facing `ny`.
StripSpec Face(float y, float ny, float x0 = 0, float size = 10) {
  // The same x0 is used for x and z, so a moved face shifts along both axes. The four corners form
  // one strip of two triangles. Face(15, 1, 2, 6) spans 2 to 8 in x and z at height 15.
  return {{V{x0, y, x0}, V{x0 + size, y, x0}, V{x0, y, x0 + size}, V{x0 + size, y, x0 + size}},
          std::vector<N3>(4, N3{0, ny, 0}),
          {}};
}

// A box from (0, 0, 0) to (10, 10, 10): its top, its bottom and one side.
Part Box() {
  StripSpec side{{V{0, 0, 0}, V{0, 10, 0}, V{0, 0, 10}, V{0, 10, 10}}, std::vector<N3>(4, N3{-1, 0, 0}), {}};
  // The order matters: the tests expect the top's two triangles as the first run of the split.
  return MakePart({Face(10, 1), Face(0, -1), side});
}

Model ModelOf(std::vector<Part> parts) {
  Model m;
  m.parts = std::move(parts);
  return m;
}

TEST(FloorSplit, TheTopOfABoxIsItsFloor) {
  const Model model = ModelOf({Box()});
  // Three strips of two triangles make six: the top gives 2 floors, the bottom (normals down) and
  // the side give the other 4. The runs count list vertices, three to a triangle, so the floors
  // take 0 to 5 and the rest 6 to 17.
  const auto split = ComputeFloorSplit(model, 0, 0x100);
  EXPECT_EQ(split->floors, 2u);
  EXPECT_EQ(split->others, 4u);
  EXPECT_EQ(split->covered, 0u);
  ASSERT_EQ(split->runs.size(), 2u);
  EXPECT_EQ(split->runs[0].first, 0u);
  EXPECT_EQ(split->runs[0].count, 6u);
  EXPECT_EQ(split->runs[0].floor, 1);
  EXPECT_EQ(split->runs[1].first, 6u);
  EXPECT_EQ(split->runs[1].count, 12u);
  EXPECT_EQ(split->runs[1].floor, 0);
  // One flag for each strip vertex, set where a floor triangle ends. The first two vertices of a
  // strip complete no triangle, so the top strip reads 0, 0, 1, 1.
  EXPECT_EQ(split->flags, (std::vector<uint8_t>{0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FloorSplit, CoverByTheModelsOwnParts) {
  struct Case {
    const char* label;
    float y;  // of a second part's face over the box top
    uint32_t box_floors, covered, second_floors;
  } cases[] = {
      {"a part floating above covers the top", 15, 0, 2, 2},
      {"a part resting on the top (height 0) does not", 10, 2, 0, 2},
      {"a part inside the box is covered by the top", 5, 2, 0, 0},
  };
  for (const Case& c : cases) {
    // The second face spans 2 to 8, inside the box top's 0 to 10. At height 15 it takes both top
    // triangles out of the floors and into the covered count, though it is smaller than the top.
    const Model model = ModelOf({Box(), MakePart({Face(c.y, 1, 2, 6)})});
    const auto split = ComputeFloorSplit(model, 0, 0x100);
    EXPECT_EQ(split->floors, c.box_floors) << c.label;
    EXPECT_EQ(split->covered, c.covered) << c.label;
    // Cover is asked from the other side too: at height 5 the face lies under the box top and
    // loses its own floors, while the top keeps both of its own.
    EXPECT_EQ(ComputeFloorSplit(model, 1, 0x100)->floors, c.second_floors) << c.label;
  }
}

TEST(FloorSplit, UpFacingNeedsNormalsAndAFlatEnoughFace) {
  struct Case {
    const char* label;
    float degrees;  // tilt from horizontal about x
    bool normals;
    uint32_t floors;
  } cases[] = {{"44 degrees", 44, true, 1}, {"46 degrees", 46, true, 0}, {"no normals", 0, false, 0}};
  for (const Case& c : cases) {
    // The normal (0, cos a, -sin a) is perpendicular to the tilted triangle. The upward part is
    // about 0.719 at 44 degrees and 0.695 at 46, so the two cases close in on the limit from both
    // sides. The case without normals is quite flat and still gives no floor.
    const double a = c.degrees * M_PI / 180;
    const float h = float(10 * std::sin(a)), d = float(10 * std::cos(a));
    StripSpec s{{V{0, 0, 0}, V{10, 0, 0}, V{0, h, d}}, {}, {}};
    if (c.normals) s.normals.assign(3, N3{0, float(std::cos(a)), float(-std::sin(a))});
    const Model model = ModelOf({MakePart({s})});
    EXPECT_EQ(ComputeFloorSplit(model, 0, 0x100)->floors, c.floors) << c.label;
  }
}

class FloorSplitDraws : public FrameFixture {
 protected:
  // A member, so the switch is set before SetUp runs and lasts until after TearDown, when the
  // fixture's last resets are done.
  EnvScope no_workers_{"QR_GFX_BUILD_THREADS", "0"};
  void SetUp() override {
    FrameFixture::SetUp();
    Reset();
    MakeDevice();
    display::Settings s;
    s.shadows_on_crates = true;
    display::Configure(s);
  }
  void TearDown() override {
    display::Configure(display::Settings{});
    Reset();
    FrameFixture::TearDown();
  }
  // Hides the static Reset of FrameFixture, whose SetUp and TearDown go on calling their own. Both
  // resets therefore run around each test.
  static void Reset() { ResetModelScene(); }
  Bucket& Row() { return State().rows.row(11); }
  // Seen from above: model x, z to frame x, y, height y to depth.
  static geo::View FromAbove() {
    // Rows stand for model axes and columns for frame axes. Height adds nothing to the frame's y
    // and goes into depth with factor 1; model z goes into the frame's y with factor 16 and not
    // into depth.
    geo::View v = PlainView(false);
    v.screen[1][1] = 0;
    v.screen[1][2] = 1;
    v.screen[2][1] = 16;
    v.screen[2][2] = 0;
    return v;
  }
  void DrawWith(const float* world) {
    InstanceState state;
    state.world = world;
    DrawInstance(kRigid, FromAbove(), state, TheScene().rigid);
  }
};

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A quarter turn: the model's up axis ends up horizontal, so the box top is no floor in the world.
constexpr float kTurnedAboutX[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};

TEST_F(FloorSplitDraws, NativeFloorRunsClearFbaForUprightInstancesOnly) {
  Part box = Box();
  box.mesh_id = 21;
  box.mesh_state = 2;
  Model& model = WriteModel({box});
  ShaderSpec fba;
  fba.settings = 0;  // FBA on, opaque
  WriteMaterial(0, 11, {fba});
  DrawWith(kIdentity);
  ASSERT_EQ(Row().live, 2u);
  EXPECT_EQ(Row().draws[0].state.frame_alpha, 0);
  EXPECT_EQ(Row().draws[0].mesh_params.first_vertex, 0);
  EXPECT_EQ(Row().draws[0].mesh_params.vertex_count, 6);
  EXPECT_EQ(Row().draws[1].state.frame_alpha, 1);
  EXPECT_EQ(Row().draws[1].mesh_params.first_vertex, 6);
  ASSERT_NE(model.parts[0].floors, nullptr);
  // Kept to compare at the end: the later draws must find this same object and not compute
  // another.
  const FloorSplit* cached = model.parts[0].floors.get();

  State().rows.Clear();
  EnvScope floors("QR_GFX_DIAG_FLOORS", "1");
  // The rows and the scene are reset once the switch is set, but the model keeps its split, as the
  // last check shows.
  ResetSceneForTesting();
  ::testing::internal::CaptureStderr();
  DrawWith(kTurnedAboutX);
  DrawWith(kTurnedAboutX);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The whole captured text is compared, so a second line from the second draw would fail here, as
  // would any other output.
  EXPECT_EQ(err,
            "[qr.gfx.floors] model 0x200200: an instance not upright (its FBA whole): rows (1.0000 "
            "0.0000 0.0000) (0.0000 0.0000 1.0000) (0.0000 -1.0000 0.0000)\n");
  ASSERT_EQ(Row().live, 2u) << "one whole mesh Draw each";
  EXPECT_EQ(Row().draws[0].state.frame_alpha, 1);
  // A count of 0 marks the whole mesh, against the 6 of a floor run above.
  EXPECT_EQ(Row().draws[0].mesh_params.vertex_count, 0);
  EXPECT_EQ(model.parts[0].floors.get(), cached) << "computed once per part";
}

TEST_F(FloorSplitDraws, CpuBuildsDrawFloorsWithTheSecondState) {
  EnvScope native("QR_GFX_NATIVE_MESH", "0");
  ::qr::gfx::testing::ResetNativeMeshes();
  WriteModel({Box()});
  ShaderSpec fba;
  fba.settings = 0;
  WriteMaterial(0, 11, {fba});
  DrawWith(kIdentity);
  // Here the draws carry their own vertices, so the split shows in how many belong to each
  // frame_alpha: the two top triangles give 6 with it cleared.
  uint32_t floor_vertices = 0, other_vertices = 0;
  for (uint32_t i = 0; i < Row().live; ++i) {
    const gfx::Draw& d = Row().draws[i];
    (d.state.frame_alpha == 0 ? floor_vertices : other_vertices) += uint32_t(d.vertices.size());
  }
  EXPECT_EQ(floor_vertices, 6u);
  EXPECT_GT(other_vertices, 0u);
  // Without the display setting nothing is split.
  display::Settings off;
  off.shadows_on_crates = false;
  display::Configure(off);
  // Draws left from the split pass would still have frame_alpha 0 and fail the loop below.
  State().rows.Clear();
  DrawWith(kIdentity);
  for (uint32_t i = 0; i < Row().live; ++i) EXPECT_EQ(Row().draws[i].state.frame_alpha, 1);
}

}  // namespace
}  // namespace qr::gfx
