// Native GPU meshes: static geometry made into back-end meshes once and then drawn by reference.
// The scene code asks for meshes with requests (alone or in batches, waited for or posted to the
// render thread); a request's geometry may be prepared lazily by a shared PreparedMesh; the first
// request with geometry that gets no mesh turns native meshes off for the run (the callers then
// draw vertex lists); mesh Draws go into the rows without merging; retired ids are destroyed once
// the pictures that may show them are gone (RetireMesh, frame_present.h).
//
// Threads: requests and records are made on the game thread; batch bodies run on the render
// thread (or at once without one); a preparation may run on the game thread, a build worker or
// the render thread, exactly once (its atomic state word decides). A posted job's requests belong
// to the render thread until WaitMeshes returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"

namespace qr::gfx {

struct MeshRequest;

// Geometry prepared off the hot path, shared by the requests that use it.
class PreparedMesh {
 public:
  enum State : int32_t { kNotStarted = 0, kRunning = 1, kDone = 2, kAbandoned = 3 };
  // Fills `geometry` (may leave it null); the request is the one being made, or null.
  using Routine = void (*)(PreparedMesh& mesh, const MeshRequest* request);

  explicit PreparedMesh(Routine routine) : routine_(routine) {}
  virtual ~PreparedMesh();  // frees the geometry still held
  PreparedMesh(const PreparedMesh&) = delete;
  PreparedMesh& operator=(const PreparedMesh&) = delete;

  // Runs the preparation when nobody started it, else waits (50 us sleeps) while it runs; true
  // when it ended done.
  bool Ensure(const MeshRequest* request = nullptr);
  // Runs the preparation when nobody started it; true when this call ran it. Never waits.
  bool TryMake(const MeshRequest* request = nullptr);
  // Abandons a preparation nobody started (it never runs later); waits for a running one.
  void Settle();
  int32_t state() const { return state_.load(std::memory_order_acquire); }

  orve_draw_mesh_block* geometry = nullptr;  // the back end's prepared vertices, or null

 private:
  Routine routine_;
  std::atomic<int32_t> state_{kNotStarted};
};

struct MeshRequest {
  std::vector<orve_draw_mesh_vertex> vertices;    // three per triangle
  uint32_t mesh = 0;                              // the result; 0 none
  std::shared_ptr<PreparedMesh> prepared;         // may be null
  std::vector<orve_draw_skin_vertex> skin_vertices;
  std::vector<uint16_t> skin_indices;
  int32_t skin_count = 0;                         // passed through to the back end
};

// A batch shared between the poster and the render thread.
struct MeshBatchJob {
  std::vector<MeshRequest> requests;
  std::atomic<bool> failed{false};  // a request with geometry got no mesh
};

// Whether native meshes are on: QR_GFX_NATIVE_MESH read on the first call (on unless it begins
// with "0"); a failed mesh turns them off for the run.
bool NativeMeshes();
void TurnNativeMeshesOff();

// The mesh of one request (0 none): its own vertices, or its prepared geometry made ready.
uint32_t MakeRequestMesh(MeshRequest& request);
// The request's vertex count: its own list's, else its prepared geometry's, else 0.
uint32_t RequestVertices(const MeshRequest& request);

// Makes every request's mesh on the render thread and waits; a failure turns native meshes off.
void CreateMeshes(std::vector<MeshRequest>& requests);
// Posts the batch to the render thread and returns its ticket without waiting; runs it at once
// (ticket 0) without a render thread or on it. Nothing (0) for an empty or null job or without a
// device.
uint64_t CreateMeshesAsync(const std::shared_ptr<MeshBatchJob>& job);
// Waits until the render thread has run `ticket` (nothing for 0); then applies the job's failure.
void WaitMeshes(uint64_t ticket, MeshBatchJob& job);

// Mesh Draws: a new slot in the (clamped) row, never merged, carrying the current draw tag.
void RecordMesh(uint32_t row, const orve_draw_state& state, uint32_t mesh,
                const orve_draw_mesh_params& params);
// The Draw's parameters, for the caller to fill.
orve_draw_mesh_params& RecordMeshInPlace(uint32_t row, const orve_draw_state& state, uint32_t mesh);
// With joint matrices (12 floats each) and extra vectors (4 floats each, none when null).
void RecordSkinMesh(uint32_t row, const orve_draw_state& state, uint32_t mesh,
                    const orve_draw_mesh_params& params, const float* joints, uint32_t joint_count,
                    const float* extra, uint32_t extra_count);

// The batch statistics: batches run, meshes made, microseconds spent.
struct MeshBatchStats {
  uint64_t batches = 0, meshes = 0, micros = 0;
};
MeshBatchStats ReadMeshBatchStats();

// The compact mesh pool is not used: fixed answers.
inline int32_t CompactMeshes() { return 0; }
inline int32_t CompactCheck() { return 0; }
int32_t PoolState(int32_t state, int32_t* out);
inline int32_t PoolCurrent() { return 0; }
inline std::string CompactCensusLine() { return {}; }
inline void NoteWholeMeshRecord() {}
// Records like RecordMeshInPlace.
orve_draw_mesh_params& RecordMeshCompact(uint32_t row, uint32_t pool_index,
                                         const orve_draw_state& state, uint32_t mesh);

namespace testing {
// Forgets the switch (read again on next use) and the statistics.
void ResetNativeMeshes();
}  // namespace testing

}  // namespace qr::gfx
