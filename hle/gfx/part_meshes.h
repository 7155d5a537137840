// Native meshes of model parts. A draw that wants a mesh for a part without one queues the part
// (QueuePartMesh); the present turns every queued part into one batch of mesh requests that the
// render thread makes asynchronously (FlushNativeMeshes, frame_hooks.h), and the batch is resolved
// (mesh id and model-space bounds into each part) before anything touches those parts again
// (ResolveMeshBatches). With QR_GFX_MESH_AT_LOAD the expensive half, the part's triangle list, is
// prepared when the part loads, on the build workers (PartPrep).
//
// Threads: queueing, flushing, resolving and releasing run on the game thread. ComputePartPrep
// runs once, on a build worker, the render thread or the game thread; it reads the part's prepared
// arrays, normals and colours (changed by the game thread only after the release step settled
// the preparation) and writes only its PartPrep. The census counters are atomics.
#pragma once

#include <cfenv>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/native_meshes.h"

namespace qr::gfx {

// A part's triangle list prepared ahead of its first mesh request.
struct PartPrep : PreparedMesh {
  explicit PartPrep(Part* prepared_part);

  Part* part;                  // the part it prepares (settled before the part changes)
  fenv_t env;                  // the creating thread's environment
  int rounding;                // its rounding mode: a thread in another mode switches to `env`
  float bounds[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  uint32_t vertices = 0;       // of the prepared triangle list
};

// The part's triangle list, three vertices per triangle: each strip range walked with a parity
// that a no-kick vertex resets; normals and lit colours from the part's per-strip lists when they
// hold one entry per vertex (else zero normals and the vertex colour).
void MeshVertices(const Part& part, std::vector<orve_draw_mesh_vertex>& out);
// The load-time preparation switch (QR_GFX_MESH_AT_LOAD: on unless unset, empty or "0..."),
// read and its line printed on the first call.
bool MeshAtLoad();
// Gives the part a new PartPrep and, unless QR_GFX_MESH_AT_LOAD begins with "2", posts its
// preparation as a background build job.
void QueuePartPrep(Part& part);
// The PartPrep's preparation routine.
void ComputePartPrep(PreparedMesh& mesh, const MeshRequest* request);
// The draws' queueing: a part with no mesh asked (state 0) is queued for the next present.
void QueuePartMesh(uint32_t model, uint32_t index, Part& part);
// Resolves every posted batch: waits for the render thread, then each part gets its mesh id.
void ResolveMeshBatches();
// The release step: a posted batch resolved, the preparation settled and dropped, the mesh
// retired; the part returns to state 0.
void ReleasePartMesh(Part& part);
// "[qr.load] native meshes prepared at their load ..." from the census counters (read and
// zeroed); empty when nothing was queued, prepared or taken.
std::string PrepCensusLine();

namespace testing {
// Forgets the pending parts, the posted batches (unresolved), the switches and the census.
void ResetPartMeshes();
}  // namespace testing

}  // namespace qr::gfx
