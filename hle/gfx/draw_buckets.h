// Draw records and the 28 draw bucket rows the game thread fills each frame. A row's Draws stay
// allocated between frames (the list is the row's high-water mark, the live count says how many
// are in use), so a steady scene allocates nothing; the per-frame reset trims what a spike left
// within a 2 MiB budget. Consecutive draws of one state merge into one Draw. A row number of 28
// or more is taken as row 24. Game thread only (the interpolating flag is an atomic the
// presenter writes).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "engine/orve/scene_interpolator.h"

namespace qr::gfx {

struct DeferredBuild;

// One bucket entry.
struct Draw {
  uint32_t mesh_id = 0;         // native GPU mesh drawn; 0: the Draw's own vertices
  uint8_t copy = 0;             // reads a frame copy taken just before it; never a merge target
  uint8_t matrices = 0;         // world and screen are valid
  DeferredBuild* deferred = nullptr;            // filled later by a build job; not owned
  const orve_draw_vertex* external = nullptr;   // vertices held elsewhere; not owned
  const orve_draw_mesh_params* external_mesh_params = nullptr;
  std::vector<orve_draw_vertex> vertices;       // three per triangle
  uint32_t joints = 0, extra_vectors = 0;
  orvo::orve::InterpTag tag;
  uint32_t external_count = 0;
  uint8_t particle = 0;
  orve_draw_mesh_params mesh_params{};
  orve_draw_state state{};
  std::vector<float> skin;                      // joints (12 floats each), then 4-float vectors
  float world[16] = {}, screen[16] = {};
};

struct Bucket {
  std::vector<Draw> draws;  // the high-water mark; slots past `live` are stale, kept for reuse
  uint32_t live = 0;
};

inline constexpr uint32_t kRows = 28;
inline constexpr uint32_t kOverflowRow = 24;
inline constexpr uint64_t kTrimBudget = 2u << 20;  // bytes a reset may give back

// A vertex draw's vertices: its external run when set, else its own list.
inline const orve_draw_vertex* DrawVertices(const Draw& d, uint32_t* count) {
  if (d.external != nullptr) {
    *count = d.external_count;
    return d.external;
  }
  *count = uint32_t(d.vertices.size());
  return d.vertices.data();
}

// Two draw states are the same when every field is (the padding is not compared).
bool SameState(const orve_draw_state& a, const orve_draw_state& b);
// Two draw tags keep their draws apart while interpolating unless their key and kind match, and
// for kind 2 their sub-key too.
bool SameTag(const orvo::orve::InterpTag& a, const orvo::orve::InterpTag& b);

// A byte list, a vertex list and an index list a deferred build keeps between frames.
struct TrimmedLists {
  std::vector<orve_draw_vertex>* vertices = nullptr;
  std::vector<uint32_t>* indices = nullptr;
  std::vector<uint8_t>* bytes = nullptr;
};

// The rows, the current draw tag and the counters.
class Buckets {
 public:
  static uint32_t Row(uint32_t row) { return row >= kRows ? kOverflowRow : row; }

  // The Draw the caller appends vertices to: the row's last Draw when it can take this state
  // (merge), else a fresh one carrying the current tag.
  Draw& OpenDraw(uint32_t row, const orve_draw_state& state, bool copy);
  // Cuts the row's last Draw to whole triangles; removes it (and uncounts it) when none remain.
  void CloseDraw(uint32_t row);
  // Appends a finished Draw's vertices under its state (fewer than 3 vertices: ignored).
  void Record(uint32_t row, Draw&& draw);
  // A fresh slot that never merges (mesh records, deferred builds).
  Draw& NewDraw(uint32_t row, const orve_draw_state& state);

  void SetDrawTag(const orvo::orve::InterpTag& tag, const float* world, const float* screen);
  void ClearDrawTag();
  bool Interpolating() const { return interpolating.load(std::memory_order_acquire); }

  // Empties the rows for the next frame, trimming spare records and list capacity within the
  // 2 MiB budget; the deferred builds' lists are trimmed under the same budget.
  void Clear(const std::vector<TrimmedLists>& deferred_lists = {});

  // Exchanges the rows with a frame slot's: the hand-over moves list headers, never Draws.
  void SwapRows(Bucket (&rows)[kRows]);

  Bucket& row(uint32_t r) { return rows_[Row(r)]; }
  const Bucket& row(uint32_t r) const { return rows_[Row(r)]; }
  uint64_t recorded() const { return recorded_; }
  // The graphics savestate puts the draws recorded back.
  void SetRecorded(uint64_t recorded) { recorded_ = recorded; }
  uint64_t merges() const { return merges_; }

  std::atomic<bool> join_blended{false};   // merge Draws whose blending is on
  std::atomic<bool> interpolating{false};  // the presenter interpolates pictures

 private:
  Draw& Fresh(uint32_t row, const orve_draw_state& state, bool copy);

  Bucket rows_[kRows];
  orvo::orve::InterpTag tag_;
  bool tag_matrices_ = false;
  float tag_world_[16] = {}, tag_screen_[16] = {};
  uint64_t recorded_ = 0, merges_ = 0;
};

}  // namespace qr::gfx
