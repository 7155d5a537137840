/*
 * Takes parts that want a mesh from a pending list, through one posted batch, to a mesh id.
 * Part::mesh_state follows the path: 0 not asked, 1 pending, 3 in a batch, 2 finished, possibly
 * without a mesh. FlushPendingParts posts, ResolveMeshBatches waits and writes back, and
 * ReleasePartMesh returns a part to 0 before it may change. The lists in M() have no lock and
 * belong to one thread; the counts in C() are atomics because workers add to them.
 */
#include "hle/gfx/part_meshes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/scene_options.h"
#include "hle/load/load_accounting.h"

namespace qr::gfx {
namespace {

// Holds a model id and index instead of a pointer, because the model may be gone by the flush,
// which looks it up again.
struct PendingPart {
  uint32_t model;
  uint32_t index;
};

// Holds bare pointers into the models, so it must be resolved before its parts move or are
// destroyed.
struct MeshBatch {
  std::shared_ptr<MeshBatchJob> job;
  std::vector<Part*> parts;  // one per request, same order
  uint64_t ticket = 0;       // 0: made at once
};

struct Census {
  std::atomic<uint64_t> queued{0}, prepared_on_workers{0}, taken{0}, not_prepared{0};
};

struct PartMeshes {
  std::vector<PendingPart> pending;
  std::vector<MeshBatch> posted;
  int at_load = -1;        // MeshAtLoad: -1 not read yet
  int at_load_later = -1;  // QR_GFX_MESH_AT_LOAD begins with "2"
};

PartMeshes& M() {
  static PartMeshes m;
  return m;
}

Census& C() {
  static Census c;
  return c;
}

// A value beginning with "2" turns MeshAtLoad on as well: parts get a PartPrep but no background
// job, and the work waits for the batch that asks.
bool PrepareOnFirstAsk() {
  PartMeshes& m = M();
  if (m.at_load_later < 0) m.at_load_later = orvo::env::FirstChar("QR_GFX_MESH_AT_LOAD") == '2';
  return m.at_load_later == 1;
}

// Triangle-list vertices of the part: 3 for each drawing vertex (j >= 2, kick) of each strip.
uint64_t ListVertices(const Part& part) {
  // Must count what MeshVertices emits. A strip of 5 whose vertex 3 is a no-kick one draws at 2
  // and 4, which gives 6.
  const auto& p = part.prepared;
  uint64_t n = 0;
  for (const auto& span : p.spans) {
    for (uint32_t j = 2; j < span.count; ++j) {
      if (p.adc[span.first + j] == 0) n += 3;
    }
  }
  return n;
}

void BoundsOf(const std::vector<orve_draw_mesh_vertex>& v, float* b) {
  // Minimums come first, then maximums; an empty list leaves the box inverted.
  b[0] = b[1] = b[2] = 1e30f;
  b[3] = b[4] = b[5] = -1e30f;
  for (const orve_draw_mesh_vertex& x : v) {
    const float p[3] = {x.x, x.y, x.z};
    for (int k = 0; k < 3; ++k) {
      b[k] = std::min(b[k], p[k]);
      b[3 + k] = std::max(b[3 + k], p[k]);
    }
  }
}

// Appends the request of one pending part to the batch; false when the part yields no triangle.
bool AddRequest(Part& part, MeshBatchJob& job, uint64_t* vertices) {
  MeshRequest r;
  if (part.prep) {
    // Counted from the strips because the preparation may still be running, when its own vertex
    // count cannot be read yet.
    const uint64_t n = ListVertices(part);
    if (n <= 2) return false;
    C().taken.fetch_add(1, std::memory_order_relaxed);
    if (part.prep->state() != PreparedMesh::kDone) {
      C().not_prepared.fetch_add(1, std::memory_order_relaxed);
    }
    r.prepared = part.prep;
    *vertices += n;
  } else {
    MeshVertices(part, r.vertices);
    if (r.vertices.size() <= 2) return false;
    // A prepared part gets its bounds in ResolveMeshBatches instead, once the preparation has
    // ended.
    BoundsOf(r.vertices, part.bounds);
    *vertices += r.vertices.size();
  }
  job.requests.push_back(std::move(r));
  part.mesh_state = 3;
  return true;
}

void FlushPendingParts() {
  PartMeshes& m = M();
  if (m.pending.empty()) return;
  load::Note(load::Work::MeshAsk, 0, uint32_t(m.pending.size()), 0);
  load::Timed timed(load::Work::MeshPost);
  auto job = std::make_shared<MeshBatchJob>();
  MeshBatch batch;
  uint64_t vertices = 0;
  for (const PendingPart& e : m.pending) {
    const auto it = Models().find(e.model);
    if (it == Models().end() || e.index >= it->second.parts.size()) continue;
    Part& part = it->second.parts[e.index];
    // A part released and queued again while pending has two entries; the first moves its state on
    // and the second is skipped here.
    if (!part.drawable || part.mesh_state != 1) continue;
    // This state stands when AddRequest refuses the part, so a part without triangles is not
    // queued again until it is released.
    part.mesh_state = 2;
    if (AddRequest(part, *job, &vertices)) batch.parts.push_back(&part);
  }
  m.pending.clear();
  timed.count = uint32_t(batch.parts.size());
  timed.bytes = vertices;
  if (batch.parts.empty()) return;
  batch.job = job;
  batch.ticket = CreateMeshesAsync(job);
  // Ticket 0 means there is nothing to wait for, so the results can go into the parts at once.
  const bool at_once = batch.ticket == 0;
  m.posted.push_back(std::move(batch));
  if (at_once) ResolveMeshBatches();
}

}  // namespace

// Remembers the creating thread's floating-point state, so that the preparation rounds the same
// way on whichever thread runs it.
PartPrep::PartPrep(Part* prepared_part)
    : PreparedMesh(ComputePartPrep), part(prepared_part), rounding(fegetround()) {
  fegetenv(&env);
}

void MeshVertices(const Part& part, std::vector<orve_draw_mesh_vertex>& out) {
  out.clear();
  const auto& p = part.prepared;
  // Precondition: a span holds at most kMaxStrip vertices.
  orve_draw_mesh_vertex strip[title::MeshGeometry::kMaxStrip];
  for (size_t k = 0; k < p.spans.size(); ++k) {
    const auto span = p.spans[k];
    // The per-strip list is indexed by j, so one of another length is passed over whole.
    const bool has_normals = k < part.normals.size() && part.normals[k].size() == span.count;
    const bool has_colours = k < part.colours.size() && part.colours[k].size() == span.count;
    for (uint32_t j = 0; j < span.count; ++j) {
      const uint32_t i = span.first + j;
      orve_draw_mesh_vertex& v = strip[j];
      v = {};
      v.x = p.positions[i][0], v.y = p.positions[i][1], v.z = p.positions[i][2];
      v.s = p.texcoords[i][0], v.t = p.texcoords[i][1], v.q = p.texcoords[i][2];
      v.r = p.colours[i][0], v.g = p.colours[i][1], v.b = p.colours[i][2], v.a = p.colours[i][3];
      if (has_normals) {
        v.nx = part.normals[k][j][0], v.ny = part.normals[k][j][1], v.nz = part.normals[k][j][2];
      }
      if (has_colours) {
        // Red is the low byte: 0x80402010 gives red 0x10, green 0x20, blue 0x40 and alpha 0x80.
        const uint32_t c = part.colours[k][j];
        v.lit_r = uint8_t(c), v.lit_g = uint8_t(c >> 8), v.lit_b = uint8_t(c >> 16);
        v.lit_a = uint8_t(c >> 24);
      } else {
        v.lit_r = v.r, v.lit_g = v.g, v.lit_b = v.b, v.lit_a = v.a;
      }
    }
    // Five kicking vertices give (0,1,2), (2,1,3), (2,3,4); the swap on odd turns keeps the
    // winding. If vertex 3 does not kick, the result is (0,1,2), (2,3,4).
    uint32_t parity = 0;
    for (uint32_t j = 0; j < span.count; ++j) {
      if (p.adc[span.first + j] != 0) {
        parity = 0;
        continue;
      }
      if (j < 2) continue;
      const bool odd = parity & 1;
      out.push_back(strip[odd ? j - 1 : j - 2]);
      out.push_back(strip[odd ? j - 2 : j - 1]);
      out.push_back(strip[j]);
      ++parity;
    }
  }
}

bool MeshAtLoad() {
  PartMeshes& m = M();
  if (m.at_load < 0) {
    const char first = orvo::env::FirstChar("QR_GFX_MESH_AT_LOAD");
    m.at_load = first != '\0' && first != '0' ? 1 : 0;
    orvo::notice::Printf(
        "[qr.gfx] native meshes: %s (QR_GFX_MESH_AT_LOAD)\n",
        m.at_load ? "prepared at their parts' load on the builders (the list, its chunks, its "
                    "deduplication); made at the first ask"
                  : "made from their lists when their parts first ask");
  }
  return m.at_load == 1;
}

void QueuePartPrep(Part& part) {
  static const uint16_t section = prof::Register("model: its native mesh's preparation queued");
  prof::SectionScope mark(section);
  auto prep = std::make_shared<PartPrep>(&part);
  part.prep = prep;
  C().queued.fetch_add(1, std::memory_order_relaxed);
  if (PrepareOnFirstAsk()) return;
  // The captured reference keeps the PartPrep alive after the part drops it. It does not keep the
  // Part alive, which is why ReleasePartMesh settles first.
  PostBackgroundJob(BuildJob::Of([prep] {
    static const uint16_t worker = prof::Register("native mesh: prepared at its load (a worker)");
    prof::SectionScope mark(worker);
    // False when a batch started the preparation first or a release abandoned it, so the count
    // covers just the workers' own runs.
    if (prep->TryMake()) C().prepared_on_workers.fetch_add(1, std::memory_order_relaxed);
  }));
}

void ComputePartPrep(PreparedMesh& mesh, const MeshRequest*) {
  // The cast holds because the PartPrep constructor is what installs this routine.
  PartPrep& prep = static_cast<PartPrep&>(mesh);
  fenv_t saved;
  // The environment is switched only when the rounding modes differ, and the thread's own is put
  // back at the end; an early return in between would leave it changed.
  const bool switch_env = fegetround() != prep.rounding;
  if (switch_env) {
    fegetenv(&saved);
    fesetenv(&prep.env);
  }
  std::vector<orve_draw_mesh_vertex> list;
  MeshVertices(*prep.part, list);
  prep.vertices = uint32_t(list.size());
  // With fewer than three vertices, geometry stays null and the bounds stay inverted.
  if (list.size() > 2) {
    BoundsOf(list, prep.bounds);
    prep.geometry = orve_draw_mesh_prepare(list.data(), int32_t(list.size()));
  }
  if (switch_env) fesetenv(&saved);
}

void QueuePartMesh(uint32_t model, uint32_t index, Part& part) {
  if (part.mesh_state != 0) return;
  part.mesh_state = 1;
  M().pending.push_back({model, index});
}

void FlushNativeMeshes() {
  PresentCensus();
  FlushPendingParts();
}

void ResolveMeshBatches() {
  PartMeshes& m = M();
  for (MeshBatch& batch : m.posted) {
    // After this wait the render thread is done with the job, so its requests can be read here
    // without a lock.
    WaitMeshes(batch.ticket, *batch.job);
    for (size_t i = 0; i < batch.parts.size(); ++i) {
      Part& part = *batch.parts[i];
      // Request i belongs to part i because the flush adds a part just when AddRequest appended
      // its request.
      const MeshRequest& r = batch.job->requests[i];
      part.mesh_id = r.mesh;
      part.mesh_state = 2;
      if (!r.prepared) continue;
      const auto* prep = static_cast<const PartPrep*>(r.prepared.get());
      std::copy(prep->bounds, prep->bounds + 6, part.bounds);
      // Dropped only if the part still holds this same preparation; the request keeps its own
      // reference until the batches are cleared below.
      if (part.prep == r.prepared) part.prep.reset();
    }
  }
  m.posted.clear();
}

void ReleasePartMesh(Part& part) {
  // Has to come first: the batch still points at this part, and its mesh id must be known before
  // it can be retired.
  if (part.mesh_state == 3) ResolveMeshBatches();
  if (part.prep) {
    // After this no thread reads the part's arrays for the preparation, so the caller may change
    // or free them.
    part.prep->Settle();
    part.prep.reset();
  }
  RetireMesh(part.mesh_id);
  part.mesh_id = 0;
  part.mesh_state = 0;
}

std::string PrepCensusLine() {
  Census& c = C();
  // Exchange reads and zeroes in one step, so a worker's count added meanwhile lands in this line
  // or the next and is not lost. A preparation may be queued in one line and taken in a later one.
  const unsigned long long queued = c.queued.exchange(0), workers = c.prepared_on_workers.exchange(0);
  const unsigned long long taken = c.taken.exchange(0), not_prepared = c.not_prepared.exchange(0);
  if (queued == 0 && workers == 0 && taken == 0) return {};
  char line[400];
  std::snprintf(line, sizeof line,
                "[qr.load] native meshes prepared at their load (QR_GFX_MESH_AT_LOAD): %llu "
                "queued, %llu prepared on the workers; %llu taken at their part's first ask "
                "(%llu of them not prepared yet then: made by the batch)\n",
                queued, workers, taken, not_prepared);
  return line;
}

namespace testing {
void ResetPartMeshes() {
  PartMeshes& m = M();
  m.pending.clear();
  m.posted.clear();
  m.at_load = m.at_load_later = -1;
  C().queued = 0;
  C().prepared_on_workers = 0;
  C().taken = 0;
  C().not_prepared = 0;
}
}  // namespace testing

}  // namespace qr::gfx
