/*
 * Collects draws in rows and joins a new one to the row's last where state and tag allow. Callers
 * open a Draw, append vertices and close it; the current tag is stamped on each fresh Draw. Clear
 * ends a round but keeps the slots and their vertex storage for the next, giving back only a
 * limited amount of memory.
 */
#include "hle/gfx/draw_buckets.h"

#include <algorithm>
#include <cstring>

namespace qr::gfx {

bool SameState(const orve_draw_state& a, const orve_draw_state& b) {
  // Field by field: the padding bytes after the blend factors and the alpha reference may hold
  // anything.
  orve_draw_state x = a, y = b;
  std::memset(x.pad0, 0, sizeof x.pad0);
  std::memset(y.pad0, 0, sizeof y.pad0);
  std::memset(x.pad1, 0, sizeof x.pad1);
  std::memset(y.pad1, 0, sizeof y.pad1);
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// The part counts only for kind 2: with equal ids, parts 3 and 4 match under kind 1 but differ
// under kind 2.
bool SameTag(const orvo::orve::InterpTag& a, const orvo::orve::InterpTag& b) {
  return a.id == b.id && a.kind == b.kind && (a.kind != 2 || a.family_or_part == b.family_or_part);
}

namespace {

// Gives a list's spare capacity back when it holds more than twice its use plus 64 and the
// budget still covers the spare bytes; otherwise keeps it.
template <typename T>
void Trim(std::vector<T>& list, size_t used, size_t entry_bytes, uint64_t* budget) {
  // With 100 used, a capacity of 264 is kept and 265 is considered. A list too large for the
  // remaining budget is skipped, and smaller ones after it may still be trimmed.
  if (list.capacity() <= 2 * used + 64) return;
  const uint64_t spare = uint64_t(list.capacity() - used) * entry_bytes;
  if (spare > *budget) return;
  *budget -= spare;
  std::vector<T> kept;
  kept.reserve(used);
  kept.assign(list.begin(), list.begin() + std::min(used, list.size()));
  list.swap(kept);
}

}  // namespace

// Reuses the slot after the live ones, which still carries an earlier draw, so a field added to
// Draw has to be reset here too.
Draw& Buckets::Fresh(uint32_t r, const orve_draw_state& state, bool copy) {
  Bucket& b = rows_[Row(r)];
  if (b.draws.size() <= b.live) b.draws.emplace_back();
  Draw& d = b.draws[b.live++];
  d.state = state;
  d.vertices.clear();
  d.external_count = 0;
  d.copy = copy;
  d.deferred = nullptr;
  d.external = nullptr;
  d.mesh_id = 0;
  d.external_mesh_params = nullptr;
  d.particle = 0;
  d.tag = tag_;
  d.matrices = tag_matrices_;
  if (tag_matrices_) {
    std::memcpy(d.world, tag_world_, sizeof d.world);
    std::memcpy(d.screen, tag_screen_, sizeof d.screen);
  }
  return d;
}

Draw& Buckets::OpenDraw(uint32_t r, const orve_draw_state& state, bool copy) {
  Bucket& b = rows_[Row(r)];
  ++recorded_;
  // Only the last Draw is a candidate, which preserves the row's order.
  if (b.live > 0 && !copy && (state.blend == 0 || join_blended.load(std::memory_order_relaxed))) {
    Draw& last = b.draws[b.live - 1];
    bool same = last.vertices.size() >= 3 && SameState(last.state, state);
    if (same && Interpolating()) same = SameTag(last.tag, tag_);
    if (same) {
      ++merges_;
      return last;
    }
  }
  return Fresh(r, state, copy);
}

Draw& Buckets::NewDraw(uint32_t r, const orve_draw_state& state) {
  ++recorded_;
  return Fresh(r, state, false);
}

void Buckets::CloseDraw(uint32_t r) {
  Bucket& b = rows_[Row(r)];
  if (b.live == 0) return;
  Draw& d = b.draws[b.live - 1];
  const size_t n = d.vertices.size();
  // Seven vertices become six, so a later join starts on a triangle boundary. A Draw with no
  // vertices of its own is dropped, so one that relies on external data must not be closed here.
  d.vertices.resize(n - n % 3);
  if (d.vertices.empty()) {
    --b.live;
    --recorded_;
  }
}

void Buckets::Record(uint32_t r, Draw&& draw) {
  if (draw.vertices.size() < 3) return;
  Draw& into = OpenDraw(r, draw.state, false);
  into.vertices.insert(into.vertices.end(), draw.vertices.begin(), draw.vertices.end());
  CloseDraw(r);
}

void Buckets::SetDrawTag(const orvo::orve::InterpTag& tag, const float* world,
                         const float* screen) {
  tag_ = tag;
  // The matrices count only as a pair, and are copied.
  tag_matrices_ = world != nullptr && screen != nullptr;
  if (tag_matrices_) {
    std::memcpy(tag_world_, world, sizeof tag_world_);
    std::memcpy(tag_screen_, screen, sizeof tag_screen_);
  }
}

void Buckets::ClearDrawTag() {
  tag_ = orvo::orve::InterpTag{};
  tag_matrices_ = false;
}

void Buckets::Clear(const std::vector<TrimmedLists>& deferred_lists) {
  uint64_t budget = kTrimBudget;
  for (Bucket& b : rows_) {
    if (b.draws.size() > size_t(b.live) + 64) b.draws.resize(size_t(b.live) + 64);
    for (size_t i = 0; i < b.draws.size(); ++i) {
      Draw& d = b.draws[i];
      // Must run before `live` is zeroed, since it separates used lists from idle ones. All rows,
      // then the deferred lists, share one budget.
      const size_t used = i < b.live ? d.vertices.size() : 0;
      if (i >= b.live) d.vertices.clear();
      Trim(d.vertices, used, sizeof(orve_draw_vertex), &budget);
    }
    b.live = 0;
  }
  for (const TrimmedLists& l : deferred_lists) {
    if (l.vertices) Trim(*l.vertices, l.vertices->size(), sizeof(orve_draw_vertex), &budget);
    if (l.indices) Trim(*l.indices, l.indices->size(), sizeof(uint32_t), &budget);
    if (l.bytes) Trim(*l.bytes, l.bytes->size(), 1, &budget);
  }
}

void Buckets::SwapRows(Bucket (&rows)[kRows]) {
  // Exchanges storage without copying vertices; the counters and the current tag stay behind.
  for (uint32_t r = 0; r < kRows; ++r) std::swap(rows_[r], rows[r]);
}

}  // namespace qr::gfx
