/*
 * Replaces the placeholders of deferred builds in a row with the draws their builds produced,
 * keeping the order. Everything from the first placeholder on is swapped into a thread-local
 * scratch row and then replayed onto the row's end: a placeholder is waited for and unfolded run
 * by run, while other Draws are merged into the last one or swapped back. MergeTarget decides each
 * merge and AppendVertices carries it out. Swapping keeps vertex storage in circulation between
 * the two rows instead of freeing it.
 */
#include "hle/gfx/expand_bucket.h"

#include <cstring>
#include <utility>

#include "hle/diag/prof.h"
#include "hle/gfx/gfx.h"

namespace qr::gfx {
namespace {

thread_local Bucket t_scratch[kRows];

uint32_t VertexCount(const Draw& d) {
  return d.external != nullptr ? d.external_count : static_cast<uint32_t>(d.vertices.size());
}

const orve_draw_vertex* VertexData(const Draw& d) {
  return d.external != nullptr ? d.external : d.vertices.data();
}

// The row's last Draw when a draw of `state` and `tag` may be appended to it.
Draw* MergeTarget(Bucket& row, const orve_draw_state& state, const orvo::orve::InterpTag& tag,
                  const MergeRules& rules) {
  if (row.live == 0) return nullptr;
  if (state.blend != 0 && !rules.join_blended) return nullptr;
  Draw& last = row.draws[row.live - 1];
  // A mesh Draw made by AppendDraw has no vertices, so the count test keeps triangles from being
  // added to it.
  if (VertexCount(last) < 3 || !SameState(last.state, state)) return nullptr;
  if (rules.interpolating && !SameTag(last.tag, tag)) return nullptr;
  return &last;
}

// A reset Draw record at the row's end.
Draw& AppendDraw(Bucket& row, const orve_draw_state& state, const orvo::orve::InterpTag& tag) {
  // The slot may hold a Draw of an earlier frame, so the fields that choose how it is drawn are
  // all reset. Clearing the vertices keeps their capacity; the old world and screen values may
  // stay because `matrices` is 0. Growing the list invalidates references to the row's other
  // Draws.
  if (row.draws.size() <= row.live) row.draws.emplace_back();
  Draw& d = row.draws[row.live++];
  d.state = state;
  d.vertices.clear();
  d.mesh_id = 0;
  d.copy = 0;
  d.matrices = 0;
  d.deferred = nullptr;
  d.external = nullptr;
  d.external_count = 0;
  d.external_mesh_params = nullptr;
  d.joints = 0;
  d.extra_vectors = 0;
  d.particle = 0;
  d.tag = tag;
  return d;
}

void ExpandDeferred(Bucket& row, Draw& deferred, const MergeRules& rules, BuildPool& pool) {
  // `deferred` must lie outside `row` (it is in the scratch row), as AppendDraw may reallocate the
  // row's list.
  DeferredBuild& build = *deferred.deferred;
  {
    static const uint16_t section = qr::prof::Register("wait for a build");
    qr::prof::SectionScope mark(section);
    pool.Wait(build);
  }
  size_t offset = 0, mesh = 0;
  for (size_t r = 0; r < build.runs.size(); ++r) {
    const uint32_t n = build.runs[r];
    // A run of 0 stands for the next mesh record. Runs {6, 0, 3} give a Draw of 6 vertices, a mesh
    // Draw, then a new Draw of 3, since the mesh cannot be merged into.
    if (n == 0) {
      if (mesh >= build.meshes.size()) continue;
      const MeshRecord& record = build.meshes[mesh++];
      Draw& d = AppendDraw(row, build.state, deferred.tag);
      d.mesh_id = record.mesh;
      d.mesh_params = record.params;
      continue;
    }
    // A run claiming more vertices than the build holds is cut to what is there.
    const uint32_t have = static_cast<uint32_t>(build.vertices.size() - offset);
    const uint32_t take = n < have ? n : have;
    if (take == 0) break;
    const orve_draw_vertex* v = build.vertices.data() + offset;
    offset += take;
    // A run beyond the end of run_alt uses the main state.
    const bool alt = r < build.run_alt.size() && build.run_alt[r] != 0;
    const orve_draw_state& state = alt ? build.alt_state : build.state;
    if (Draw* last = MergeTarget(row, state, deferred.tag, rules)) {
      AppendVertices(*last, v, take);
      continue;
    }
    Draw& d = AppendDraw(row, state, deferred.tag);
    d.vertices.assign(v, v + take);
    d.particle = build.particle;
    // Only a fresh Draw takes the matrices; merged vertices go under those of the Draw they join.
    if (deferred.matrices) {
      d.matrices = 1;
      std::memcpy(d.world, deferred.world, sizeof d.world);
      std::memcpy(d.screen, deferred.screen, sizeof d.screen);
    }
  }
  deferred.deferred = nullptr;
}

}  // namespace

void AppendVertices(Draw& last, const orve_draw_vertex* vertices, uint32_t n) {
  if (last.external != nullptr) {
    if (last.external + last.external_count == vertices) {
      last.external_count += n;
      return;
    }
    // The borrowed vertices are copied before the pointer is cleared. It has to be cleared,
    // because a set external pointer hides the Draw's own list. `vertices` must not point into
    // that list, which the insert may reallocate.
    last.vertices.assign(last.external, last.external + last.external_count);
    last.external = nullptr;
    last.external_count = 0;
  }
  last.vertices.insert(last.vertices.end(), vertices, vertices + n);
}

void ExpandBucket(Bucket& row, uint32_t index, const MergeRules& rules, BuildPool& pool) {
  uint32_t first = 0;
  while (first < row.live && row.draws[first].deferred == nullptr) ++first;
  if (first == row.live) return;
  Bucket& scratch = t_scratch[Buckets::Row(index)];
  scratch.live = 0;
  for (uint32_t i = first; i < row.live; ++i) {
    if (scratch.draws.size() <= scratch.live) scratch.draws.emplace_back();
    std::swap(scratch.draws[scratch.live++], row.draws[i]);
  }
  // Draws before the first placeholder stay in place, and the last of them can still be a merge
  // target.
  row.live = first;
  for (uint32_t i = 0; i < scratch.live; ++i) {
    Draw& d = scratch.draws[i];
    if (d.deferred != nullptr) {
      ExpandDeferred(row, d, rules, pool);
      continue;
    }
    // Mesh draws and draws that read a frame copy are never folded into the Draw before them.
    Draw* last = d.mesh_id == 0 && !d.copy ? MergeTarget(row, d.state, d.tag, rules) : nullptr;
    if (last != nullptr) {
      AppendVertices(*last, VertexData(d), VertexCount(d));
      continue;
    }
    if (row.draws.size() <= row.live) row.draws.emplace_back();
    std::swap(row.draws[row.live++], d);
  }
  scratch.live = 0;
}

void ExpandBucket(Bucket& row, uint32_t index) {
  Gfx& gfx = State();
  MergeRules rules;
  rules.join_blended = gfx.rows.join_blended.load(std::memory_order_relaxed);
  rules.interpolating = gfx.rows.Interpolating();
  ExpandBucket(row, index, rules, Builds());
}

}  // namespace qr::gfx
