// The stencil shadow imports: the pass's quads and matrices, the volume faces of a model's shadow
// packets at once, the switches, the refused packets and the faces' colours and states.
#include "hle/gfx/shadows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/guest_map.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/expand_bucket.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/shadow_models.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/mesh_packet.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

using qr::fixtures::FloatBits;
using qr::fixtures::MeshStripData;

constexpr uint32_t kRenderer = 0x400000, kRigid = 0x401000, kModel = 0x402000;
constexpr uint32_t kScreen = 0x403000, kClip = 0x403100;

// A shadow strip over the given positions (ADC and flip bits clear).
MeshStripData ShadowStripOf(const std::vector<std::array<float, 3>>& positions) {
  MeshStripData s;
  s.positions = positions;
  s.attributes.assign(positions.size(), {0, 0, 0, 0x80});
  s.normals = true;
  return s;
}

class Shadows : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    MakeDevice();
    testing::ResetShadows();
    testing::ResetShadowModels();
    testing::ResetModels();
    TheScene() = Scene{};
    State().counters = SummaryCounters{};
    PutRenderer();
    PutMatrices();
  }
  void TearDown() override {
    DrainBuilds();
    testing::ResetShadows();
    testing::ResetShadowModels();
    testing::ResetModels();
    FrameFixture::TearDown();
  }
  void PutFloats(uint32_t address, const float* f, size_t n) {
    std::memcpy(At(address), f, n * sizeof(float));
  }
  void Put32(uint32_t address, uint32_t v) { std::memcpy(At(address), &v, 4); }
  // The renderer record: a clip matrix with a recognisable translation, clip scale 1.
  void PutRenderer() {
    float clip[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    PutFloats(kRenderer + 128, clip, 16);
    const float scale[4] = {1, 1, 1, 1};
    PutFloats(kRenderer + 320, scale, 4);
    Put32(guest::kCurrentRenderView, kRenderer);
  }
  // The draw's matrices: model x, y to frame pixels around the GS origin and z to GS depth;
  // clip = model x, y / 1024 and z / 2^20.
  void PutMatrices() {
    float screen[16] = {16, 0, 0, 0, 0, 16, 0, 0, 0, 0, 1, 0,
                        16 * GsOriginX(), 16 * GsOriginY(), 0, 1};
    float clip[16] = {1.0f / 1024, 0, 0, 0, 0, 1.0f / 1024, 0, 0, 0, 0, 1.0f / 1048576, 0,
                      0, 0, 0, 1};
    PutFloats(kScreen, screen, 16);
    PutFloats(kClip, clip, 16);
  }
  // A model of `parts` parts, each the given shadow packet, and its rigid record.
  void PutModel(uint32_t parts, const std::vector<MeshStripData>& strips, uint32_t limit = 0) {
    Put32(kModel + 8, parts);
    Put32(kRigid + 12, kModel);
    Put32(kRigid + 24, limit);
    const std::vector<uint8_t> packet = qr::fixtures::MeshPacket(strips);
    uint32_t declared = 0;
    for (const MeshStripData& s : strips) declared += uint32_t(s.positions.size());
    ::testing::internal::CaptureStderr();
    for (uint32_t p = 0; p < parts; ++p) {
      LoadModelPart(kModel, int32_t(p), int32_t(parts), packet.data(), int32_t(packet.size()),
                    int32_t(declared));
    }
    ::testing::internal::GetCapturedStderr();
  }
  void Draw() { orve_graphics_draw_shadow_mesh(kRigid, kScreen, kClip, 0); }
  // Row 21 as recorded so far (the live rows are emptied).
  std::vector<gfx::Draw> Row21() {
    Bucket rows[kRows];
    State().rows.SwapRows(rows);
    ExpandBucket(rows[21], 21);  // the deferred builds' draws, when the pool built them
    std::vector<gfx::Draw> out(rows[21].draws.begin(), rows[21].draws.begin() + rows[21].live);
    State().rows.SwapRows(rows);
    State().rows.Clear();
    return out;
  }
  static std::vector<int> Kinds(const std::vector<gfx::Draw>& row) {
    std::vector<int> kinds;
    for (const gfx::Draw& d : row) kinds.push_back(d.state.stencil_role);
    return kinds;
  }
};

// At GS depth 102400 (a multiple of 256: exact through the builder's 2^32 - depth).
const std::vector<std::array<float, 3>> kTurn = {{0, 0, 102400}, {100, 0, 102400},
                                                 {0, 100, 102400}};
const std::vector<std::array<float, 3>> kBackTurn = {{0, 0, 102400}, {0, 100, 102400},
                                                     {100, 0, 102400}};

TEST_F(Shadows, ABeginAndEndWithoutVolumesRecordTheClearQuadOnlyAndWriteTheMatrices) {
  orve_graphics_begin_shadows();
  orve_graphics_end_shadows();
  const std::vector<gfx::Draw> row = Row21();
  ASSERT_EQ(Kinds(row), std::vector<int>{4});
  const orve_draw_state& s = row[0].state;
  EXPECT_EQ(s.depth_test, 1);
  EXPECT_EQ(s.no_colour, 1);
  ASSERT_EQ(row[0].vertices.size(), 6u);
  EXPECT_EQ(row[0].vertices[4].x, float(ScreenW()));
  EXPECT_EQ(row[0].vertices[4].y, float(ScreenH()));
  EXPECT_EQ(row[0].vertices[0].colour, 0u) << "grey 0, alpha 0";
  EXPECT_EQ(State().counters.shadow_passes, 0u);
  // Without a render target the screen matrix is the clip matrix itself (identity viewport).
  float clip[16], screen[16];
  std::memcpy(clip, At(guest::kShadowClipMatrix), 64);
  std::memcpy(screen, At(guest::kShadowScreenMatrix), 64);
  EXPECT_EQ(clip[12], 3.0f);
  EXPECT_EQ(std::memcmp(clip, screen, 64), 0);
  // An end without a begin does nothing.
  orve_graphics_end_shadows();
  EXPECT_TRUE(Row21().empty());
}

TEST_F(Shadows, AVolumeBetweenBeginAndEndIsClearedFacedAndComposited) {
  PutModel(1, {ShadowStripOf(kTurn), ShadowStripOf(kBackTurn)});
  orve_graphics_begin_shadows();
  Draw();
  orve_graphics_end_shadows();
  const std::vector<gfx::Draw> row = Row21();
  ASSERT_EQ(Kinds(row), (std::vector<int>{4, 1, 2, 3}));
  const gfx::Draw& face = row[1];
  EXPECT_EQ(face.state.depth_test, 2);
  EXPECT_EQ(face.state.no_colour, 1);
  EXPECT_EQ(face.state.texture_alpha, 1);
  EXPECT_EQ(face.state.receivers_only, 1);
  ASSERT_EQ(face.vertices.size(), 3u);
  EXPECT_EQ(face.vertices[1].x, 100.0f);
  EXPECT_EQ(face.vertices[1].z, 102400.0f) << "the depth the volume was built at";
  EXPECT_EQ(face.vertices[1].colour, 0x80080808u);
  EXPECT_EQ(row[2].vertices[0].colour, 0x80F8F8F8u);
  const orve_draw_state& c = row[3].state;
  EXPECT_EQ(c.blend, 1);
  EXPECT_EQ((std::vector<int>{c.blend_a, c.blend_b, c.blend_c, c.blend_d}),
            (std::vector<int>{2, 0, 2, 1}));
  EXPECT_EQ(c.blend_fixed, 32);
  EXPECT_EQ(row[3].vertices[0].colour, 0x80848484u) << "grey 132, alpha 128";
  EXPECT_EQ(State().counters.shadow_passes, 1u);
  EXPECT_EQ(TheScene().shadows, 1u);
  EXPECT_EQ(TheScene().triangles + DeferredTriangles().exchange(0), 2u) << "at once or by a job";
}

TEST_F(Shadows, APartLimitOf0DrawsEveryPartOfTheModel) {
  struct Case {
    uint32_t limit;
    size_t faces;  // one triangle a part
  } cases[] = {{0, 3}, {1, 1}, {2, 2}, {9, 3}};
  for (const Case& c : cases) {
    DrainBuilds();
    testing::ResetModels();
    testing::ResetShadowModels();
    PutModel(3, {ShadowStripOf(kTurn)}, c.limit);
    Draw();
    size_t vertices = 0;
    for (const gfx::Draw& d : Row21()) vertices += d.vertices.size();
    EXPECT_EQ(vertices, 3 * c.faces) << "limit " << c.limit;
  }
}

TEST_F(Shadows, ADrawWithANanMatrixDrawsNothingButCountsItsTime) {
  PutModel(1, {ShadowStripOf(kTurn)});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(At(kClip + 20), &nan, 4);
  Draw();
  EXPECT_TRUE(Row21().empty());
  EXPECT_GT(State().counters.shadow_ms, 0.0);
  EXPECT_EQ(TheScene().shadows, 0u);
}

TEST_F(Shadows, AModelNotLoadedIsCountedAndARefusedPacketIsSaidOnce) {
  Put32(kModel + 8, 1);
  Put32(kRigid + 12, kModel);
  Draw();
  EXPECT_EQ(TheScene().models_not_loaded, 1u);

  MeshStripData mesh_strip = ShadowStripOf(kTurn);
  mesh_strip.normals = false;  // a mesh packet: no address-5 unpack
  PutModel(1, {mesh_strip});
  ::testing::internal::CaptureStderr();
  Draw();
  Draw();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(lines, "[qr.gfx] shadow model 0x402000 part 0: ShadowGeometry refused the packet (1)\n");
  EXPECT_TRUE(Row21().empty());

  // The model's release forgets its shadow model: the next load is decoded afresh.
  ReleaseModel(kModel);
  DrainBuilds();
  PutModel(1, {ShadowStripOf(kTurn)});
  Draw();
  ASSERT_EQ(Row21().size(), 1u);
}

// The shadow-model store keeps a model's decoded packets by its address: a release (drained or
// retired) and a savestate's replay of the model sources must clear it, or a model loaded again
// at the same address would cast the old model's shadow (one part's faces, not two).
TEST_F(Shadows, AModelsReleaseAndReplayClearItsShadowModel) {
  const struct {
    const char* label;
    const char* drain;
    bool replay;
  } cases[] = {{"drained release", "1", false}, {"retired release", "0", false},
               {"replay", "1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fixtures::EnvScope drain("QR_GFX_MODEL_DRAIN", c.drain);
    DrainBuilds();
    testing::ResetModels();
    testing::ResetShadowModels();
    PutModel(1, {ShadowStripOf(kTurn)});
    Draw();
    ASSERT_EQ(Row21().size(), 1u);
    if (c.replay) {
      const std::vector<uint8_t> packet = qr::fixtures::MeshPacket({ShadowStripOf(kTurn)});
      ReplayModelSources({{kModel, 0, 2, 3, packet}, {kModel, 1, 2, 3, packet}});
      Put32(kModel + 8, 2);
    } else {
      ReleaseModel(kModel);
      DrainBuilds();
      PutModel(2, {ShadowStripOf(kTurn)});
    }
    Draw();
    size_t vertices = 0;
    for (const gfx::Draw& d : Row21()) vertices += d.vertices.size();
    EXPECT_EQ(vertices, 6u) << "both parts of the new model";
  }
}

TEST_F(Shadows, TheSwitchesChangeTheStatesAndThePass) {
  struct Case {
    const char* name;
    void (*check)(const std::vector<gfx::Draw>&);
  } cases[] = {
      {"QR_GFX_SHADOW_DIAG",
       [](const std::vector<gfx::Draw>& row) {
         ASSERT_EQ(row.size(), 3u);
         EXPECT_EQ(row[2].state.stencil_role, 0) << "the composite darkens everything";
         EXPECT_EQ(row[2].state.blend, 1);
       }},
      {"QR_GFX_SHADOW_NO_DATE",
       [](const std::vector<gfx::Draw>& row) {
         ASSERT_EQ(row.size(), 3u);
         EXPECT_EQ(row[1].state.receivers_only, 0);
         EXPECT_EQ(row[1].state.stencil_role, 1);
       }},
      {"QR_GFX_NO_SHADOWS",
       [](const std::vector<gfx::Draw>& row) { EXPECT_EQ(Kinds(row), (std::vector<int>{4, 1})); }},
      {"QR_GFX_SHADOWS_OFF",
       [](const std::vector<gfx::Draw>& row) { EXPECT_TRUE(row.empty()); }},
  };
  PutModel(1, {ShadowStripOf(kTurn)});
  for (const Case& c : cases) {
    fixtures::EnvScope on(c.name, "1");
    testing::ResetShadows();
    orve_graphics_begin_shadows();
    Draw();
    orve_graphics_end_shadows();
    SCOPED_TRACE(c.name);
    c.check(Row21());
  }
}

TEST_F(Shadows, RunsWithoutAWindingColourDrawWithTheFirstStateAndAreCounted) {
  orve_graphics_begin_shadows();
  Row21();
  orvo::gs::DrawIr odd;
  odd.vertices.resize(4);  // one whole triangle of colour 4
  for (auto& v : odd.vertices) v.rgba[0] = 4;
  orvo::gs::DrawIr two;
  two.vertices.resize(2);  // too short: nothing
  size_t count = 0;
  EXPECT_EQ(RecordShadowFaces({odd, two}, nullptr, &count), 1u);
  EXPECT_EQ(count, 1u);
  const std::vector<gfx::Draw> row = Row21();
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].state.stencil_role, 1);
  EXPECT_EQ(row[0].vertices.size(), 3u);
  EXPECT_EQ(row[0].vertices[0].colour, 0x80040404u);

  DeferredBuild slot;
  std::vector<orvo::gs::VertexRec> runs(9);
  for (int i = 0; i < 9; ++i) runs[i].rgba[0] = i < 4 ? 248 : i < 6 ? 8 : 4;
  count = 0;
  EXPECT_EQ(AppendShadowRuns(slot, runs.data(), {4, 6, 9}, &count), 2u);
  EXPECT_EQ(slot.runs, (std::vector<uint32_t>{3, 3}));
  EXPECT_EQ(slot.run_alt, (std::vector<uint8_t>{1, 0}));
  EXPECT_EQ(count, 1u);
}

TEST_F(Shadows, SetUpShadowPassSaysOnceThatItsSlotHasNoMeaning) {
  ::testing::internal::CaptureStderr();
  orve_graphics_set_up_shadow_pass();
  orve_graphics_set_up_shadow_pass();
  const std::string lines = ::testing::internal::GetCapturedStderr();
  const std::string line =
      "[qr.gfx] SetUpShadowPass: the shadows' palette slot has no meaning here (the stencil "
      "counts the volumes)\n";
  EXPECT_TRUE(lines == line || lines.empty()) << lines;  // once per process
}

}  // namespace
}  // namespace qr::gfx
