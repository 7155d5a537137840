/*
 * Creates GPU meshes in batches on the render thread and records the draws that use them. A batch
 * is either waited for in place or posted, in which case the caller gets a ticket to hand to
 * WaitMeshes before reading the results. Geometry may be prepared ahead by another thread: an
 * atomic state in each PreparedMesh lets one caller run the routine while others wait, skip or
 * abandon it. A failed creation sets a flag on the job, and the thread that applies it turns
 * native meshes off through one shared switch.
 */
#include "hle/gfx/native_meshes.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/base/env.h"
#include "hle/diag/prof.h"
#include "hle/gfx/gfx.h"
#include "hle/load/load_accounting.h"

namespace qr::gfx {
namespace {

// 0 not read yet, 1 on, 2 off.
std::atomic<int> g_native{0};
std::atomic<uint64_t> g_batches{0}, g_meshes{0}, g_micros{0};

void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(50)); }

// Tells a failed creation from an empty one: with 2 vertices or fewer there is no triangle, so a
// mesh id of 0 is no failure.
bool HasGeometry(const MeshRequest& r) {
  if (r.vertices.size() > 2) return true;
  return r.prepared && r.prepared->geometry != nullptr &&
         orve_draw_mesh_prepared_count(r.prepared->geometry) > 2;
}

// The batch body: every request's mesh, the failure flag and the statistics. `posted`: the
// CPU-side geometry is freed as soon as the GPU copy exists.
void RunBatch(MeshBatchJob& job, bool posted) {
  const int64_t t0 = load::NowNs();
  orve_draw* device = State().device;
  for (MeshRequest& r : job.requests) {
    if (!r.skin_vertices.empty()) {
      r.mesh = orve_draw_skin_mesh_create(device, r.skin_vertices.data(),
                                          int32_t(r.skin_vertices.size()));
      if (posted) {
        std::vector<orve_draw_skin_vertex>().swap(r.skin_vertices);
        std::vector<uint16_t>().swap(r.skin_indices);
      }
      continue;
    }
    r.mesh = MakeRequestMesh(r);
    if (r.mesh == 0 && HasGeometry(r)) job.failed.store(true, std::memory_order_release);
    if (posted) {
      std::vector<orve_draw_mesh_vertex>().swap(r.vertices);
      if (r.prepared && r.prepared->geometry != nullptr) {
        orve_draw_mesh_prepared_free(r.prepared->geometry);
        // Nulled because the destructor frees this pointer too.
        r.prepared->geometry = nullptr;
      }
    }
  }
  g_batches.fetch_add(1, std::memory_order_relaxed);
  g_meshes.fetch_add(job.requests.size(), std::memory_order_relaxed);
  g_micros.fetch_add(uint64_t(std::llround(double(load::NowNs() - t0) / 1000.0)),
                     std::memory_order_relaxed);
}

void ApplyFailure(const MeshBatchJob& job) {
  if (job.failed.load(std::memory_order_acquire)) TurnNativeMeshesOff();
}

// Clears the skinning fields, so a plain mesh draw carries no joints; mesh_params is left for the
// caller to fill.
Draw& MeshDraw(uint32_t row, const orve_draw_state& state, uint32_t mesh) {
  Draw& d = State().rows.NewDraw(row, state);
  d.mesh_id = mesh;
  d.joints = 0;
  d.extra_vectors = 0;
  d.skin.clear();
  return d;
}

}  // namespace

// Does not look at the state, so the routine must have ended by now.
PreparedMesh::~PreparedMesh() { orve_draw_mesh_prepared_free(geometry); }

// The thread that wins the exchange runs the routine and the others sleep until it is done. False
// means Settle abandoned the work first.
bool PreparedMesh::Ensure(const MeshRequest* request) {
  int32_t expected = kNotStarted;
  if (state_.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) {
    routine_(*this, request);
    state_.store(kDone, std::memory_order_release);
    return true;
  }
  while (state() == kRunning) Pause();
  return state() == kDone;
}

// Never waits: false covers running, done and abandoned alike.
bool PreparedMesh::TryMake(const MeshRequest* request) {
  int32_t expected = kNotStarted;
  if (!state_.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel)) return false;
  routine_(*this, request);
  state_.store(kDone, std::memory_order_release);
  return true;
}

// On return no routine is running and none can start, as kAbandoned fails the exchange in Ensure
// and TryMake.
void PreparedMesh::Settle() {
  int32_t expected = kNotStarted;
  if (state_.compare_exchange_strong(expected, kAbandoned, std::memory_order_acq_rel)) return;
  while (state() == kRunning) Pause();
}

bool NativeMeshes() {
  int v = g_native.load(std::memory_order_acquire);
  if (v == 0) {
    int fresh = orvo::env::DefaultOn("QR_GFX_NATIVE_MESH") ? 1 : 2;
    // A failure may have turned them off meanwhile: keep that.
    g_native.compare_exchange_strong(v, fresh, std::memory_order_acq_rel);
    v = g_native.load(std::memory_order_acquire);
  }
  return v == 1;
}

void TurnNativeMeshesOff() { g_native.store(2, std::memory_order_release); }

uint32_t MakeRequestMesh(MeshRequest& request) {
  orve_draw* device = State().device;
  if (!request.prepared) {
    return orve_draw_mesh_create(device, request.vertices.data(),
                                 int32_t(request.vertices.size()));
  }
  PreparedMesh& p = *request.prepared;
  p.Ensure(&request);
  if (p.state() != PreparedMesh::kDone || p.geometry == nullptr) return 0;
  return orve_draw_mesh_create_prepared(device, p.geometry);
}

// Gives 0 while prepared geometry is not made yet, and again once a posted batch has freed it.
uint32_t RequestVertices(const MeshRequest& request) {
  if (!request.vertices.empty()) return uint32_t(request.vertices.size());
  if (request.prepared && request.prepared->geometry != nullptr) {
    return uint32_t(orve_draw_mesh_prepared_count(request.prepared->geometry));
  }
  return 0;
}

void CreateMeshes(std::vector<MeshRequest>& requests) {
  if (requests.empty() || State().device == nullptr) return;
  MeshBatchJob job;
  job.requests.swap(requests);
  {
    load::Timed timed(load::Work::MeshWait);
    // The lambda refers to the local job, so OnRender has to have run it before returning; the
    // swap back then hands the caller the mesh ids.
    State().OnRender([&job] { RunBatch(job, false); });
  }
  requests.swap(job.requests);
  ApplyFailure(job);
}

// A ticket of 0 means there is nothing to wait for. On the render thread the batch runs at once,
// since waiting there for a posted job would block the thread that has to run it.
uint64_t CreateMeshesAsync(const std::shared_ptr<MeshBatchJob>& job) {
  Gfx& gfx = State();
  if (!job || job->requests.empty() || gfx.device == nullptr) return 0;
  if (gfx.render_running.load(std::memory_order_acquire) && !gfx.OnRenderThread()) {
    // The captured shared_ptr keeps the job alive until it has run; its failure flag is applied
    // later by WaitMeshes.
    return gfx.PostRenderTicket([job] { RunBatch(*job, true); });
  }
  RunBatch(*job, true);
  ApplyFailure(*job);
  return 0;
}

void WaitMeshes(uint64_t ticket, MeshBatchJob& job) {
  if (ticket != 0) {
    static const uint16_t section = prof::Register("mesh wait (drawing thread behind)");
    prof::SectionScope mark(section);
    load::Timed timed(load::Work::MeshWait);
    State().WaitJobs(ticket);
  }
  ApplyFailure(job);
}

void RecordMesh(uint32_t row, const orve_draw_state& state, uint32_t mesh,
                const orve_draw_mesh_params& params) {
  MeshDraw(row, state, mesh).mesh_params = params;
}

orve_draw_mesh_params& RecordMeshInPlace(uint32_t row, const orve_draw_state& state,
                                         uint32_t mesh) {
  return MeshDraw(row, state, mesh).mesh_params;
}

orve_draw_mesh_params& RecordMeshCompact(uint32_t row, uint32_t, const orve_draw_state& state,
                                         uint32_t mesh) {
  return RecordMeshInPlace(row, state, mesh);
}

void RecordSkinMesh(uint32_t row, const orve_draw_state& state, uint32_t mesh,
                    const orve_draw_mesh_params& params, const float* joints, uint32_t joint_count,
                    const float* extra, uint32_t extra_count) {
  Draw& d = MeshDraw(row, state, mesh);
  d.mesh_params = params;
  if (joints == nullptr) joint_count = 0;
  if (extra == nullptr) extra_count = 0;
  d.joints = joint_count;
  d.extra_vectors = extra_count;
  // Joints take 12 floats each and extra vectors 4, stored behind them: 2 joints and 3 vectors
  // make 24 + 12 = 36 floats. A null pointer has had its count set to 0 above.
  d.skin.assign(joints, joints + size_t(joint_count) * 12);
  if (extra_count != 0) d.skin.insert(d.skin.end(), extra, extra + size_t(extra_count) * 4);
  d.matrices = 0;
}

int32_t PoolState(int32_t, int32_t* out) {
  if (out != nullptr) *out = 0;
  return 0;
}

// Three separate loads, so a batch finishing meanwhile can show in some totals and not in others.
MeshBatchStats ReadMeshBatchStats() {
  return {g_batches.load(), g_meshes.load(), g_micros.load()};
}

namespace testing {
void ResetNativeMeshes() {
  g_native.store(0);
  g_batches.store(0);
  g_meshes.store(0);
  g_micros.store(0);
}
}  // namespace testing

}  // namespace qr::gfx
