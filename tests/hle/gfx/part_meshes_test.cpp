// Native meshes of model parts with the recording draw device (which makes meshes): the triangle
// list of a strip with a no-kick vertex, parts that yield no triangle, the load-time preparation
// and its census, reloads between queueing and the present, resolution and release.
#include "hle/gfx/part_meshes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/gfx.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/mesh_packet.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

namespace mg = title::MeshGeometry;

// A part of one strip of five vertices (x = index), vertex `no_kick` with its ADC flag.
Part StripPart(int no_kick) {
  mg::Strip s(5);
  for (uint32_t i = 0; i < 5; ++i) {
    // y alternates between 0 and 1, which keeps the triangles from being degenerate. A no_kick of
    // -1 matches no index and flags nothing.
    s[i] = {{float(i), float(i % 2), 0.0f}, {0, 0, 1}, {10, 20, 30, 40}, uint8_t(int(i) == no_kick)};
  }
  Part p;
  p.strips = {s};
  EXPECT_EQ(mg::Prepare(p.strips, p.prepared), mg::Result::Ok);
  // One empty list for the one strip: the part has neither normals nor a colour list until a test
  // fills them.
  p.normals.resize(1);
  p.colours.resize(1);
  p.drawable = 1;
  return p;
}

// With StripPart the x values are the vertex indices, so the result reads as an index list.
std::vector<float> Xs(const std::vector<orve_draw_mesh_vertex>& v) {
  std::vector<float> x;
  for (const auto& m : v) x.push_back(m.x);
  return x;
}

TEST(PartMeshVertices, NoKickVertexDrawsNothingAndResetsTheParity) {
  Part p = StripPart(2);
  // Seven leftover vertices show that MeshVertices replaces the content of the list.
  std::vector<orve_draw_mesh_vertex> out(7);
  MeshVertices(p, out);
  // Triangle 0, 1, 2 ends at the flagged vertex and is missing. The order starts afresh there, so
  // 1, 2, 3 comes plain and 2, 3, 4 swapped as 3, 2, 4.
  EXPECT_EQ(Xs(out), (std::vector<float>{1, 2, 3, 3, 2, 4}));
  EXPECT_EQ(out[0].lit_r, 10) << "no colour list: the vertex colour is lit";
  EXPECT_EQ(out[0].nx, 0.0f);

  p = StripPart(-1);
  p.normals[0].assign(5, {0.0f, 1.0f, 0.0f});
  p.colours[0].assign(5, 0x04030201u);
  MeshVertices(p, out);
  // Without a flag the middle triangle is the swapped one: 1, 2, 3 comes out as 2, 1, 3. Element
  // 4, checked below, is therefore vertex 1.
  EXPECT_EQ(Xs(out), (std::vector<float>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
  EXPECT_EQ(out[4].ny, 1.0f);
  // The list's colour has red in its low byte, so 0x04030201 gives red 1 and alpha 4. It goes to
  // the lit colour alone; the plain colour stays the vertex's.
  EXPECT_EQ(out[4].lit_r, 1);
  EXPECT_EQ(out[4].lit_a, 4);
  EXPECT_EQ(out[4].r, 10);
  p.colours[0].resize(4);  // not one a vertex: the vertex colour again
  MeshVertices(p, out);
  EXPECT_EQ(out[4].lit_g, 20);
}

class PartMeshes : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    Forget();
    MakeDevice();
  }
  void TearDown() override {
    Forget();
    FrameFixture::TearDown();
  }
  // The pending ids are cleared last, so that ids the resets may retire go with them.
  static void Forget() {
    testing::ResetModels();
    testing::ResetPartMeshes();
    testing::ResetNativeMeshes();
    PendingMeshes().clear();
  }
  // Loads part `index` of `count` of `model` from the game's strict packet of one strip of n.
  void Load(uint32_t model, uint32_t index, uint32_t count, uint32_t n, uint32_t adc_every = 0) {
    fixtures::MeshStripSpec s = fixtures::SimpleStrip(n);
    for (uint32_t i = 0; adc_every != 0 && i < n; ++i) {
      // Sets the ADC bit of every adc_every-th vertex, starting at vertex 0; 1 flags them all. The
      // loop condition keeps 0 from reaching the modulo.
      if (i % adc_every == 0) s.attributes[i][3] |= 0x8000;
    }
    const auto bytes = fixtures::MeshPacket({s});
    ::testing::internal::CaptureStderr();
    LoadModelPart(model, int32_t(index), int32_t(count), bytes.data(), int32_t(bytes.size()),
                  int32_t(n));
    ::testing::internal::GetCapturedStderr();
  }
  // FindModel's answer is not checked, so the model has to be loaded first.
  Part& PartOf(uint32_t model, uint32_t index) { return FindModel(model)->parts[index]; }
  void Queue(uint32_t model, uint32_t index) { QueuePartMesh(model, index, PartOf(model, index)); }
  // Runs what the present does with the queued parts and drops its log output.
  static void Flush() {
    ::testing::internal::CaptureStderr();
    FlushNativeMeshes();
    ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(PartMeshes, QueuedPartsGetTheirMeshesAtThePresent) {
  Load(0x1000, 0, 2, 4);
  Load(0x1000, 1, 2, 5);
  Queue(0x1000, 0);
  Queue(0x1000, 1);
  Queue(0x1000, 1);  // already queued: once
  // mesh_state is 0 before the first ask, 1 when queued, 3 when posted to the render thread and 2
  // when settled, with or without a mesh.
  EXPECT_EQ(PartOf(0x1000, 0).mesh_state, 1);
  Flush();
  const Part& a = PartOf(0x1000, 0);
  EXPECT_EQ(a.mesh_state, 2);
  EXPECT_NE(a.mesh_id, 0u);
  EXPECT_NE(PartOf(0x1000, 1).mesh_id, a.mesh_id);
  EXPECT_EQ(a.bounds[0], 0.0f);
  // The largest x is at index 3 of the bounds; the four vertices have x from 0 to 3.
  EXPECT_EQ(a.bounds[3], 3.0f);
  EXPECT_EQ(a.bounds[5], 9.0f);
  EXPECT_EQ(fake_draw::Count(device_, "mesh_create"), 2u);
  // Releasing the model retires both meshes.
  const uint32_t id = a.mesh_id;
  // The id was copied out beforehand, as the reference a points into the model being released.
  ReleaseModel(0x1000);
  ASSERT_EQ(PendingMeshes().size(), 2u);
  EXPECT_EQ(PendingMeshes()[0], id);
}

TEST_F(PartMeshes, AnAllNoKickPartSettlesWithoutAMesh) {
  Load(0x2000, 0, 1, 4, 1);  // every vertex no-kick
  Queue(0x2000, 0);
  Flush();
  // State 2 with id 0 says that the part was asked for and has nothing to draw, which keeps later
  // asks from queueing it again.
  EXPECT_EQ(PartOf(0x2000, 0).mesh_state, 2);
  EXPECT_EQ(PartOf(0x2000, 0).mesh_id, 0u);
  EXPECT_EQ(fake_draw::Count(device_, "mesh_create"), 0u);
  Queue(0x2000, 0);  // settled: not asked again
  EXPECT_EQ(PartOf(0x2000, 0).mesh_state, 2);
}

TEST_F(PartMeshes, APartReloadedBeforeThePresentIsSkipped) {
  Load(0x3000, 0, 1, 4);
  Queue(0x3000, 0);
  // The reload puts the part back to state 0, which makes the queued entry stale. The flush must
  // not build from it, and the new content waits for its own ask.
  Load(0x3000, 0, 1, 6);
  Flush();
  EXPECT_EQ(PartOf(0x3000, 0).mesh_state, 0);
  EXPECT_EQ(fake_draw::Count(device_, "mesh_create"), 0u);
}

TEST_F(PartMeshes, AFailedMeshTurnsNativeMeshesOff) {
  fake_draw::FailMeshes(device_, true);
  // Three vertices make one triangle, enough for the missing mesh to count as a failure.
  Load(0x3800, 0, 1, 3);
  Queue(0x3800, 0);
  Flush();
  EXPECT_EQ(PartOf(0x3800, 0).mesh_state, 2);
  EXPECT_EQ(PartOf(0x3800, 0).mesh_id, 0u);
  EXPECT_FALSE(NativeMeshes());
}

TEST_F(PartMeshes, PreparedAtLoadOnTheWorkers) {
  fixtures::EnvScope at_load("QR_GFX_MESH_AT_LOAD", "1");
  ::testing::internal::CaptureStderr();
  // The first question prints the line. It has to come before Load, which captures the log and
  // throws it away.
  EXPECT_TRUE(MeshAtLoad());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "[qr.gfx] native meshes: prepared at their parts' load on the builders"),
            std::string::npos);
  Load(0x4000, 0, 1, 6);
  Part& p = PartOf(0x4000, 0);
  ASSERT_TRUE(p.prep);
  Builds().FlushBackground();
  // Waits at most 5000 steps of a millisecond, so a preparation that never ends fails the check
  // below and does not hang the test.
  for (int i = 0; i < 5000 && p.prep->state() != PreparedMesh::kDone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(p.prep->state(), PreparedMesh::kDone) << "a worker (or the poster, without one)";
  Queue(0x4000, 0);
  Flush();
  EXPECT_NE(p.mesh_id, 0u);
  EXPECT_FALSE(p.prep) << "the resolved batch drops the part's reference";
  // Six vertices, so the largest x is 5: the bounds are filled from a prepared mesh too.
  EXPECT_EQ(p.bounds[3], 5.0f);
  EXPECT_EQ(fake_draw::Count(device_, "mesh_create_prepared"), 1u);
  EXPECT_EQ(PrepCensusLine(),
            "[qr.load] native meshes prepared at their load (QR_GFX_MESH_AT_LOAD): 1 queued, 1 "
            "prepared on the workers; 1 taken at their part's first ask (0 of them not prepared "
            "yet then: made by the batch)\n");
  EXPECT_EQ(PrepCensusLine(), "") << "read and zeroed";
}

TEST_F(PartMeshes, AtLoadTwoWaitsForTheFirstAsk) {
  fixtures::EnvScope at_load("QR_GFX_MESH_AT_LOAD", "2");
  Load(0x5000, 0, 2, 4);
  Load(0x5000, 1, 2, 5);
  // Even with the build queue drained nothing has started, so the state below is no matter of
  // timing.
  DrainBuilds();
  EXPECT_EQ(PartOf(0x5000, 0).prep->state(), PreparedMesh::kNotStarted);
  Queue(0x5000, 0);
  Queue(0x5000, 1);
  Flush();
  EXPECT_NE(PartOf(0x5000, 1).mesh_id, 0u);
  // Neither preparation had run when its part was asked for, so both count as late and none as a
  // worker's.
  EXPECT_EQ(PrepCensusLine(),
            "[qr.load] native meshes prepared at their load (QR_GFX_MESH_AT_LOAD): 2 queued, 0 "
            "prepared on the workers; 2 taken at their part's first ask (2 of them not prepared "
            "yet then: made by the batch)\n");
}

TEST_F(PartMeshes, AReloadSettlesAPreparationNobodyStarted) {
  fixtures::EnvScope at_load("QR_GFX_MESH_AT_LOAD", "2");
  Load(0x6000, 0, 1, 4);
  // This reference keeps the old preparation alive past the reload. It also keeps its address in
  // use, so the comparison at the end cannot match by reuse.
  std::shared_ptr<PartPrep> prep = PartOf(0x6000, 0).prep;
  ASSERT_TRUE(prep);
  Load(0x6000, 0, 1, 4);
  EXPECT_EQ(prep->state(), PreparedMesh::kAbandoned);
  EXPECT_FALSE(prep->Ensure());
  EXPECT_NE(PartOf(0x6000, 0).prep, prep);
}

TEST_F(PartMeshes, PostedBatchesResolveBeforeTheirPartsAreTouched) {
  State().AllowRestartForTesting();
  ASSERT_TRUE(State().StartRenderThread(device_));
  Load(0x7000, 0, 1, 4);
  Queue(0x7000, 0);
  Flush();
  EXPECT_EQ(PartOf(0x7000, 0).mesh_state, 3) << "posted to the render thread";
  // Only this step carries the batch's results back into the parts; until then the part has no
  // usable id.
  ResolveMeshBatches();
  EXPECT_EQ(PartOf(0x7000, 0).mesh_state, 2);
  const uint32_t id = PartOf(0x7000, 0).mesh_id;
  EXPECT_NE(id, 0u);
  // The part is settled, so this queues nothing and leaves no entry behind for the reload.
  Queue(0x7000, 0);
  Load(0x7000, 0, 1, 4);  // the reload releases the mesh
  EXPECT_EQ(PendingMeshes(), std::vector<uint32_t>{id});
  // The thread draws with the fixture's device, so it stops before the tear-down.
  State().StopRenderThread();
}

}  // namespace
}  // namespace qr::gfx
