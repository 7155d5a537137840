// The rigid and placed model draws over guest records: clipped flags and picture tags, the
// ordinals of repeated draws, the eye of environment-mapped models, lights, the renderer record's
// absence, and the placed draws' short native path with every reason to leave it.
#include "hle/gfx/model_draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/notice.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/instance_draw.h"
#include "hle/gfx/native_meshes.h"
#include "hle/gfx/part_meshes.h"
#include "hle/gfx/renderer_record.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/culling.h"
#include "hle/imports/seam.h"
#include "tests/fixtures/env_scope.h"
#include "tests/hle/gfx/frame_fixture.h"
#include "tests/hle/gfx/model_scene.h"

// Runs the rigid and placed draw entry points over records written into guest memory, then reads
// the outcome from two places: the buckets in State().rows, which hold the queued draws, and the
// counters in TheScene(). SetUp writes the renderer record, the world matrix and the chunk, so a
// test adds its model and materials before it draws. Clearing the rows leaves the scene counters
// running, which is why several tests expect totals over a whole loop. Two tests leave native
// meshes on to reach the placed short path; the others call CpuOnly first.
struct Z_env_instance_t;
extern "C" {
void Z_envZ_orve_graphics_draw_placed_model(Z_env_instance_t*, uint32_t, uint32_t, uint32_t);
void Z_envZ_orve_graphics_draw_rigid_model(Z_env_instance_t*, uint32_t, uint32_t, uint32_t, uint32_t);
}

namespace qr::gfx {
namespace {

using fixtures::EnvScope;
using namespace modeltest;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Ordinal n of a record xors n * kStep into its key, modulo 2^64, so ordinal 0 leaves the key as
// it is.
constexpr uint64_t kStep = 0xD6E8FEB86659FD93ull;

class ModelDraws : public FrameFixture {
 protected:
  // A member, so the variable is set before SetUp makes the device and stays set through TearDown.
  EnvScope no_workers_{"QR_GFX_BUILD_THREADS", "0"};
  void SetUp() override {
    FrameFixture::SetUp();
    Reset();
    MakeDevice();
    WriteRenderer();
    WriteWorld(kIdentity);
    WriteChunk(1);
  }
  // The interpolating flag sits in State(), outside the fixture, so a test that sets it would
  // otherwise pass it on to the next one.
  void TearDown() override {
    State().rows.interpolating = false;
    Reset();
    FrameFixture::TearDown();
  }
  static void Reset() { ResetModelScene(); }
  // The variable is set before the native mesh state is reset, so whatever starts up afterwards
  // sees it. The scope is held by a pointer because it must outlive this call and last until the
  // fixture is destroyed.
  void CpuOnly() {
    native_off_ = std::make_unique<EnvScope>("QR_GFX_NATIVE_MESH", "0");
    ::qr::gfx::testing::ResetNativeMeshes();
  }
  // Takes flags before lights, the reverse of the entry point's order; lights 0 means no light
  // record.
  void Rigid(uint32_t flags = 0, uint32_t lights = 0) {
    orve_graphics_draw_rigid_model(kRigid, kWorld, lights, flags);
  }
  void Placed() { orve_graphics_draw_placed_model(kRigid, kChunk, kWorld); }
  // Row 4 is the one read below because the tests pass 4 as the second argument of WriteMaterial.
  Bucket& Row(uint32_t r) { return State().rows.row(r); }

  std::unique_ptr<EnvScope> native_off_;
};

// Four vertices make one strip of two triangles, the figure behind the triangle total in the
// summary test. Normals must be empty or four long to count.
Part Square8(std::vector<std::array<float, 3>> normals = {}) {
  return MakePart({StripSpec{Square(0, 0, 8), std::move(normals), {}}});
}

TEST_F(ModelDraws, FlagsGiveTheClippedViewAndTheTagFlag) {
  CpuOnly();
  WriteModel({Square8()});
  WriteMaterial(0, 4, {ShaderSpec{}});
  State().rows.interpolating = true;
  // Flags 1 gives carry 0, while 0 and 2 both give 1. The rows are cleared per flag so that
  // draws[0] belongs to the flag under test, and the scene totals still reach 3.
  for (uint32_t flags : {1u, 0u, 2u}) {
    State().rows.Clear();
    Rigid(flags);
    ASSERT_EQ(Row(4).live, 1u) << flags;
    EXPECT_EQ(Row(4).draws[0].tag.kind, 1) << flags;
    EXPECT_EQ(Row(4).draws[0].tag.carry, flags == 1 ? 0 : 1) << flags;
  }
  EXPECT_EQ(TheScene().rigid, 3u);
  EXPECT_EQ(TheScene().rigid_calls, 3u);
}

TEST_F(ModelDraws, RepeatedDrawsOfARecordGetOrdinalKeysPerPicture) {
  CpuOnly();
  WriteModel({Square8()});
  WriteMaterial(0, 4, {ShaderSpec{}});
  State().rows.interpolating = true;
  // The record's address fills the high 32 bits and the low half is zero.
  const uint64_t base = uint64_t(kRigid) << 32;
  // The second picture must give the same three keys as the first. Without the ordinal reset at
  // the end of the loop it would start at ordinal 3, and its first key would be base ^ (3 *
  // kStep).
  for (int picture = 0; picture < 2; ++picture) {
    State().rows.Clear();
    for (int i = 0; i < 3; ++i) Rigid();
    ASSERT_EQ(Row(4).live, 3u) << "tagged draws of different keys never merge";
    const uint32_t sub = Row(4).draws[0].tag.family_or_part;
    EXPECT_EQ(sub, RigidSubKey(kRigid));
    EXPECT_EQ(Row(4).draws[0].tag.id, base);
    EXPECT_EQ(Row(4).draws[1].tag.id, base ^ kStep);
    EXPECT_EQ(Row(4).draws[2].tag.id, base ^ (2 * kStep));
    EXPECT_EQ(Row(4).draws[2].tag.family_or_part, sub);
    ResetDrawOrdinals();  // the present
  }
  // Not interpolating: no tag and no ordinal counted.
  State().rows.interpolating = false;
  State().rows.Clear();
  Rigid();
  ASSERT_EQ(Row(4).live, 1u);
  EXPECT_EQ(Row(4).draws[0].tag.kind, 0);
  // This call takes an ordinal itself: it returns base because the count is still 0, and would
  // return base ^ kStep had the untagged draw been counted.
  EXPECT_EQ(OrdinalId(base), base);
}

// The eye exists only for environment-mapped models and a world matrix that inverts; without it
// the kind-12 pass is left out, the model still drawn.
TEST_F(ModelDraws, TheEyeOfEnvironmentMappedModels) {
  CpuOnly();
  float zero_row[16];
  std::memcpy(zero_row, kIdentity, sizeof zero_row);
  // A zero third row makes the determinant 0, so the matrix has no inverse, yet its entries are
  // finite and the model can still be drawn.
  zero_row[8] = zero_row[9] = zero_row[10] = 0;
  struct Case {
    const char* label;
    uint8_t flag;
    const float* world;
    uint64_t extra;
  } cases[] = {{"flagged, identity world", 1, kIdentity, 1},
               {"not flagged", 0, kIdentity, 0},
               {"flagged, a zero world row", 1, zero_row, 0}};
  for (const Case& c : cases) {
    // Starts the counters at 0 again, so each case can expect exact values.
    Reset();
    WriteModel({Square8({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}})}, c.flag);
    ShaderSpec env;
    env.kind = 12;
    // The plain shader comes first and the kind 12 one is the extra pass, so extra_passes shows
    // whether that pass was kept.
    WriteMaterial(0, 4, {ShaderSpec{}, env});
    WriteWorld(c.world);
    Rigid();
    EXPECT_EQ(TheScene().rigid, 1u) << c.label;
    EXPECT_EQ(TheScene().extra_passes, c.extra) << c.label;
  }
}

TEST_F(ModelDraws, LightsNeedEveryPiece) {
  CpuOnly();
  WriteModel({Square8()});
  ShaderSpec lit;
  lit.kind = 2;
  WriteMaterial(0, 4, {lit});
  // Three rows of (0, 1, 0, 0), used as both directions and colours. Their red is 0 and the square
  // has no normals, so the red byte depends on the ambient alone: 100 * 0.5 = 50.
  const float rows[12] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0};
  const float ambient[4] = {0.5f, 0.5f, 0.5f, 1};
  PutFloats(kLights + 0x100, rows, 12);
  PutFloats(kLights + 0x200, rows, 12);
  PutFloats(kLights + 0x300, ambient, 4);
  struct Case {
    const char* label;
    uint32_t ambient_address;
    uint8_t red;
  } cases[] = {{"lit", kLights + 0x300, 50}, {"ambient address 0: unlit", 0, 100}};
  for (const Case& c : cases) {
    State().rows.Clear();
    Put32(kLights, kLights + 0x100);
    Put32(kLights + 4, kLights + 0x200);
    Put32(kLights + 8, c.ambient_address);
    Rigid(0, kLights);
    ASSERT_EQ(Row(4).live, 1u) << c.label;
    uint8_t rgba[4];
    std::memcpy(rgba, &Row(4).draws[0].vertices[0].colour, 4);
    EXPECT_EQ(rgba[0], c.red) << c.label;
  }
}

TEST_F(ModelDraws, NothingWithoutTheRendererRecordOrFiniteMatrices) {
  CpuOnly();
  WriteModel({Square8()});
  WriteMaterial(0, 4, {ShaderSpec{}});
  // With no current render view the call is not even counted in rigid_calls. Once the record is
  // back, a NaN in the world matrix lets the call be counted but leaves rigid and the row at 0.
  Put32(guest::kCurrentRenderView, 0);
  Rigid();
  orvo::orve::InterpCamera camera;
  EXPECT_FALSE(CurrentCamera(&camera, nullptr));
  EXPECT_EQ(TheScene().rigid_calls, 0u);
  WriteRenderer();
  float nan_world[16];
  std::memcpy(nan_world, kIdentity, sizeof nan_world);
  // Entry 13 is in the translation row, so one bad value outside the rotation part is enough to
  // refuse the draw.
  nan_world[13] = std::numeric_limits<float>::quiet_NaN();
  WriteWorld(nan_world);
  Rigid();
  EXPECT_EQ(TheScene().rigid_calls, 1u);
  EXPECT_EQ(TheScene().rigid, 0u);
  EXPECT_EQ(Row(4).live, 0u);
}

// The placed draw never counts a crossing; the rigid draw does.
TEST_F(ModelDraws, OnlyTheRigidDrawCountsACrossing) {
  CpuOnly();
  WriteModel({Square8()});
  WriteMaterial(0, 4, {ShaderSpec{}});
  // The epoch is global and is not reset here, so it is compared with its value at this point. The
  // calls go through the Z_ wrappers, with a null instance.
  const uint32_t before = qr_seam_epoch;
  Z_envZ_orve_graphics_draw_placed_model(nullptr, kRigid, kChunk, kWorld);
  EXPECT_EQ(qr_seam_epoch, before);
  EXPECT_EQ(TheScene().placed, 1u);
  Z_envZ_orve_graphics_draw_rigid_model(nullptr, kRigid, kWorld, 0, 0);
  EXPECT_EQ(qr_seam_epoch, before + 1);
  EXPECT_EQ(TheScene().rigid, 1u);
}

// The exit summary's scene counts are the scene record's: a run whose scene drew says so.
TEST_F(ModelDraws, TheExitSummaryCountsTheSceneDraws) {
  CpuOnly();
  WriteModel({Square8()});
  WriteMaterial(0, 4, {ShaderSpec{}});
  Placed();
  Placed();
  Rigid();
  const std::string line = State().SummaryLine();
  // Three draws of a two-triangle square give 6. The trailing comma keeps a count such as 60 from
  // matching.
  EXPECT_NE(line.find("; scene: rigid 1, placed 2, sky 0, shadows 0, triangles 6, "),
            std::string::npos)
      << line;
}

TEST_F(ModelDraws, PlacedShortPathOnceEveryPartIsANativeMesh) {
  // The reference is to the model the draws use, so the mesh id and state written below take
  // effect on the next draw.
  Model& model = WriteModel({Square8()});
  WriteMaterial(0, 4, {ShaderSpec{}});
  Placed();
  EXPECT_EQ(TheScene().placements_in_short, 0u) << "no mesh yet: the slow path asks for it";
  EXPECT_EQ(model.parts[0].mesh_state, 1);
  EXPECT_EQ(TheScene().placed, 1u);
  model.parts[0].mesh_id = 31;
  model.parts[0].mesh_state = 2;
  // Drops the slow path's draw, so draws[0] is the one from the short path.
  State().rows.Clear();
  Placed();
  EXPECT_EQ(TheScene().placements_in_short, 1u);
  EXPECT_EQ(TheScene().placed, 2u);
  ASSERT_EQ(Row(4).live, 1u);
  const gfx::Draw& d = Row(4).draws[0];
  EXPECT_EQ(d.mesh_id, 31u);
  // PlainView's screen matrix does not depend on its clipped argument; entry [3][0] is 16 *
  // GsOriginX() either way.
  EXPECT_EQ(d.mesh_params.screen[3][0], PlainView(true).screen[3][0]);
  EXPECT_EQ(d.mesh_params.shift[0], GsOriginX());
  EXPECT_EQ(d.mesh_params.vertex_count, 0);
  // Visibility 2 never takes it, and draws clipped.
  WriteChunk(2);
  Placed();
  EXPECT_EQ(TheScene().placements_in_short, 1u);
  EXPECT_EQ(TheScene().placed, 3u);
}

TEST_F(ModelDraws, PlacedPartCountsAndTheShortPath) {
  struct Case {
    const char* label;
    uint32_t parts;       // host and rigid record
    uint32_t guest_parts; // the model record's count
    uint64_t short_count;
  } cases[] = {{"17 parts: slow", 17, 17, 0}, {"a count of 0: short both times, nothing drawn", 2, 0, 2}};
  // The meshes are marked ready (state 2) in both cases, so the part counts decide the path.
  for (const Case& c : cases) {
    Reset();
    std::vector<Part> parts;
    for (uint32_t k = 0; k < c.parts; ++k) {
      Part p = Square8();
      p.mesh_id = 40 + k;
      p.mesh_state = 2;
      parts.push_back(p);
      WriteMaterial(k, 4, {ShaderSpec{}});
    }
    WriteModel(parts);
    // Written after WriteModel so that this count is the one the draw reads. In the second case it
    // is 0 while the host model has 2 parts, and both calls still count as placed.
    Put32(kModel + 8, c.guest_parts);
    Placed();  // fills the material slots
    Placed();
    EXPECT_EQ(TheScene().placements_in_short, c.short_count) << c.label;
    EXPECT_EQ(TheScene().placed, 2u) << c.label;
  }
}

TEST_F(ModelDraws, PlacedNonFiniteClipAndBillboards) {
  CpuOnly();
  WriteModel({Square8()}, 0, /*billboard=*/1);
  WriteMaterial(0, 4, {ShaderSpec{}});
  // Offset 20 is float 5, row 1 column 1, of the matrix at chunk + 64. At visibility 1 the clip
  // matrix is not used, so the NaN does not stop the draw.
  PutF(kChunk + 64 + 20, std::numeric_limits<float>::quiet_NaN());
  ::qr::gfx::ResetCullingForTesting();
  orvo::notice::ResetOnceForTesting();  // the billboard line is printed once per process
  ::testing::internal::CaptureStderr();
  // Drawn twice to show that the counters move per draw while each log line is printed once.
  Placed();
  Placed();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(TheScene().placed, 2u) << "drawn with a zero clip matrix";
  EXPECT_EQ(TheScene().placements_past_unused_clip, 2u);
  size_t placements = 0, billboards = 0;
  // Stepping one past each match keeps find from returning the same place again.
  for (size_t at = 0; (at = err.find("[qr.gfx] placement:", at)) != std::string::npos; ++at) ++placements;
  for (size_t at = 0; (at = err.find("a billboard model drawn without its turn", at)) != std::string::npos; ++at) ++billboards;
  EXPECT_EQ(placements, 1u);
  EXPECT_EQ(billboards, 1u) << "once per process";
  // The NaN goes in after WriteChunk, so it is present whatever that call puts in the record.
  WriteChunk(2);
  PutF(kChunk + 64 + 20, std::numeric_limits<float>::quiet_NaN());
  Placed();
  EXPECT_EQ(TheScene().placed, 2u) << "partly in view with a NaN clip: not drawn";
}

}  // namespace
}  // namespace qr::gfx
