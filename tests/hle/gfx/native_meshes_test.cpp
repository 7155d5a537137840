// Native mesh requests with the recording draw device: the switch, the failure rule of a batch,
// the preparation states across threads, posted batches on a running render thread, mesh Draws
// and retired ids.
#include "hle/gfx/native_meshes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hle/gfx/frame_present.h"
#include "hle/gfx/gfx.h"
#include "tests/fixtures/env_scope.h"
#include "tests/fixtures/orve_draw_fake/orve_draw_fake.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr::gfx {
namespace {

// The mesh switch, the rows and the device are shared state that outlives a test, so set-up and
// tear-down both reset the meshes. The base set-up runs first and the base tear-down last, which
// keeps the resets inside the life of what the base provides.
class NativeMeshRequests : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    testing::ResetNativeMeshes();
    State().rows.Clear();
    MakeDevice();
  }
  void TearDown() override {
    testing::ResetNativeMeshes();
    FrameFixture::TearDown();
  }
  // A request with default vertices and nothing else: these tests look at the count, not at
  // positions.
  static MeshRequest Request(size_t vertices) {
    MeshRequest r;
    r.vertices.resize(vertices);
    return r;
  }
};

TEST_F(NativeMeshRequests, SwitchReadsOnceAndDefaultsOn) {
  struct Case {
    const char* value;
    // A value that merely begins with 0 is off too, as "07" shows.
    bool on;
  } cases[] = {{nullptr, true}, {"0", false}, {"1", true}, {"", true}, {"07", false}};
  for (const Case& c : cases) {
    fixtures::EnvScope env("QR_GFX_NATIVE_MESH", c.value);
    // The answer is kept after the first question, so the reset has to follow the change of
    // environment; without it the later cases would see the first one's answer.
    testing::ResetNativeMeshes();
    EXPECT_EQ(NativeMeshes(), c.on) << (c.value ? c.value : "unset");
  }
}

TEST_F(NativeMeshRequests, OnlyAFailedRequestWithGeometryTurnsThemOff) {
  // Every mesh fails from here on, so the two cases differ by their vertex count alone.
  fake_draw::FailMeshes(device_, true);
  struct Case {
    size_t vertices;
    // Two vertices make no triangle, so a missing mesh is no failure; three make one, and its
    // failure turns the switch off.
    bool stays_on;
  } cases[] = {{2, true}, {3, false}};
  for (const Case& c : cases) {
    testing::ResetNativeMeshes();
    ASSERT_TRUE(NativeMeshes());
    auto job = std::make_shared<MeshBatchJob>();
    job->requests.push_back(Request(c.vertices));
    // Ticket 0 means there is nothing to wait for, so the results can be read on the next line.
    EXPECT_EQ(CreateMeshesAsync(job), 0u) << "no render thread: made at once";
    EXPECT_EQ(job->requests[0].mesh, 0u);
    EXPECT_EQ(NativeMeshes(), c.stays_on) << c.vertices << " vertices";
  }
  // A skin request never fails a batch.
  testing::ResetNativeMeshes();
  auto job = std::make_shared<MeshBatchJob>();
  // Forty skin vertices and no plain ones: the device still refuses meshes, yet the switch must
  // stay on.
  job->requests.emplace_back().skin_vertices.resize(40);
  CreateMeshesAsync(job);
  EXPECT_TRUE(NativeMeshes());
  EXPECT_TRUE(job->requests[0].skin_vertices.empty()) << "the posted form frees the skin lists";
}

TEST_F(NativeMeshRequests, SynchronousBatchKeepsItsListsAndStatistics) {
  std::vector<MeshRequest> list;
  list.push_back(Request(6));
  list.push_back(Request(3));
  // Unlike the posted form, this one leaves the vertex lists with the caller.
  CreateMeshes(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0].mesh, 0u);
  EXPECT_NE(list[1].mesh, list[0].mesh);
  EXPECT_EQ(list[0].vertices.size(), 6u);
  const MeshBatchStats stats = ReadMeshBatchStats();
  EXPECT_EQ(stats.batches, 1u);
  EXPECT_EQ(stats.meshes, 2u);
  EXPECT_EQ(fake_draw::Snapshot(device_).meshes.size(), 2u);
}

int g_runs = 0;
// Ignores the request and leaves a three-vertex geometry in the mesh, counting its runs so that a
// second or unwanted run shows.
void CountingPreparation(PreparedMesh& mesh, const MeshRequest*) {
  ++g_runs;
  orve_draw_mesh_vertex v[3] = {};
  mesh.geometry = orve_draw_mesh_prepare(v, 3);
}

TEST_F(NativeMeshRequests, PreparationStates) {
  g_runs = 0;
  {
    // Settled before anybody started it: abandoned, never run.
    PreparedMesh mesh(CountingPreparation);
    // Settling ends the preparation for good: both later calls refuse and the counter stays at 0.
    mesh.Settle();
    EXPECT_EQ(mesh.state(), PreparedMesh::kAbandoned);
    EXPECT_FALSE(mesh.Ensure());
    EXPECT_FALSE(mesh.TryMake());
    EXPECT_EQ(g_runs, 0);
  }
  {
    PreparedMesh mesh(CountingPreparation);
    EXPECT_TRUE(mesh.TryMake());
    // TryMake tells whether this call did the work, Ensure whether the result is there, so on a
    // finished mesh they answer differently.
    EXPECT_FALSE(mesh.TryMake()) << "ran already";
    EXPECT_TRUE(mesh.Ensure()) << "done";
    EXPECT_EQ(g_runs, 1);
  }
  {
    // A request with a prepared mesh makes it from the prepared geometry.
    MeshRequest r;
    r.prepared = std::make_shared<PreparedMesh>(CountingPreparation);
    // Nobody ran the preparation before, so it runs in here. The request's own list is empty, and
    // the count of 3 comes from the prepared geometry.
    EXPECT_NE(MakeRequestMesh(r), 0u);
    EXPECT_EQ(RequestVertices(r), 3u);
    EXPECT_EQ(fake_draw::Count(device_, "mesh_create_prepared"), 1u);
  }
}

std::atomic<bool> g_release{false};
std::atomic<bool> g_started{false};
// Raises g_started once inside and stays there until g_release, which holds the mesh in its
// running state for as long as the test wants.
void BlockingPreparation(PreparedMesh&, const MeshRequest*) {
  g_started = true;
  while (!g_release) std::this_thread::yield();
}

TEST_F(NativeMeshRequests, TryMakeWhileAnotherThreadPreparesGivesUpAtOnce) {
  g_release = false;
  g_started = false;
  PreparedMesh mesh(BlockingPreparation);
  std::thread worker([&] { EXPECT_TRUE(mesh.TryMake()); });
  while (!g_started) std::this_thread::yield();
  EXPECT_FALSE(mesh.TryMake());
  EXPECT_EQ(mesh.state(), PreparedMesh::kRunning);
  // The release must precede Settle, which waits for the worker and would otherwise never return.
  g_release = true;
  mesh.Settle();  // waits for the running preparation
  EXPECT_EQ(mesh.state(), PreparedMesh::kDone);
  worker.join();
}

TEST_F(NativeMeshRequests, PostedBatchRunsOnTheRenderThread) {
  State().AllowRestartForTesting();
  ASSERT_TRUE(State().StartRenderThread(device_));
  auto job = std::make_shared<MeshBatchJob>();
  job->requests.push_back(Request(9));
  // With the render thread running the ticket is not 0, and the job belongs to that thread until
  // WaitMeshes returns.
  const uint64_t ticket = CreateMeshesAsync(job);
  EXPECT_NE(ticket, 0u);
  WaitMeshes(ticket, *job);
  EXPECT_NE(job->requests[0].mesh, 0u);
  EXPECT_TRUE(job->requests[0].vertices.empty()) << "the posted form frees the CPU copy";
  State().StopRenderThread();
  EXPECT_EQ(CreateMeshesAsync(std::make_shared<MeshBatchJob>()), 0u) << "nothing to do";
}

TEST_F(NativeMeshRequests, MeshDrawsNeverMergeAndRetireSkipsZero) {
  orve_draw_state state{};
  orve_draw_mesh_params& first = RecordMeshInPlace(5, state, 11);
  first.lit = 1;
  // Same row and same state as the first, yet it must become a Draw of its own.
  RecordMeshInPlace(5, state, 12).lit = 2;
  orve_draw_mesh_params params{};
  params.vertex_count = 30;
  RecordMesh(40, state, 13, params);  // row 40 is row 24
  // Two joints take 12 floats each; the values not listed are zero.
  const float joints[24] = {1, 2, 3};
  const float extra[4] = {9, 9, 9, 9};
  RecordSkinMesh(5, state, 14, params, joints, 2, extra, 1);
  const Bucket& row = State().rows.row(5);
  ASSERT_EQ(row.live, 3u);
  EXPECT_EQ(row.draws[0].mesh_id, 11u);
  EXPECT_EQ(row.draws[0].mesh_params.lit, 1);
  EXPECT_EQ(row.draws[1].mesh_id, 12u);
  EXPECT_EQ(row.draws[2].joints, 2u);
  EXPECT_EQ(row.draws[2].extra_vectors, 1u);
  // 2 * 12 joint floats and then 1 * 4 extra ones make 28, so the extra vector starts at index 24.
  ASSERT_EQ(row.draws[2].skin.size(), 28u);
  EXPECT_EQ(row.draws[2].skin[24], 9.0f);
  EXPECT_EQ(State().rows.row(24).draws[0].mesh_params.vertex_count, 30);

  PendingMeshes().clear();
  // Id 0 stands for no mesh and must not reach the list of ids to free.
  RetireMesh(0);
  RetireMesh(7);
  EXPECT_EQ(PendingMeshes(), std::vector<uint32_t>{7});
}

}  // namespace
}  // namespace qr::gfx
