/*
 * Bounds the screen area that each shadow pass can touch and hands the bounds to the back end.
 * PrepareShadowRegions walks row 21 ahead of its drawing, marks tiles under the volume faces,
 * turns them into rectangles and keeps the result in thread-local state. SetShadowPassRegion then
 * gives out one pass's rectangles per clear quad, in the order they were computed, so row 21 must
 * be drawn in the order it was walked.
 */
#include "hle/gfx/shadow_regions.h"

#include <algorithm>
#include <cmath>

#include "engine/gl/orve_draw.h"
#include "hle/diag/prof.h"
#include "hle/gfx/expand_bucket.h"

namespace qr::gfx {
namespace {

constexpr int32_t kTile = 16;
constexpr float kWiden = 2.0f;

thread_local ShadowRegions t_regions;
thread_local size_t t_next_region = 0;
thread_local std::vector<const Draw*> t_shadow_list;

// The tile range of [lo, hi] on an axis of `size` pixels; false when it is empty.
bool TileRange(float lo, float hi, int32_t size, int32_t* first, int32_t* last) {
  // The values are bounded in float first: a far vertex must not overflow the conversion.
  const float low = std::floor(lo), high = std::ceil(hi), edge = float(size - 1);
  *first = low < kWiden ? 0 : int32_t(std::min(edge, low - kWiden)) / kTile;
  *last = high < -kWiden ? 0 : int32_t(std::min(edge, high + kWiden)) / kTile;
  // Both ends are inclusive. For 20 to 30 on a 640-pixel axis the widened span is 18 to 32, which
  // gives tiles 1 to 2.
  return *first <= *last;
}

// Two masks of one byte per tile: group_ is cleared for each pass, while all_ gathers the whole
// frame. The tile counts round up, so a height of 450 gives 29 rows, the last one partly outside
// the frame.
class Masks {
 public:
  Masks(int32_t width, int32_t height)
      : width_(width), height_(height), columns_((width + kTile - 1) / kTile),
        rows_((height + kTile - 1) / kTile), group_(size_t(columns_) * rows_, 0),
        all_(group_.size(), 0) {}

  void ClearGroup() { std::fill(group_.begin(), group_.end(), 0); }
  // Marks the tiles of the faces' whole triangles; false on a coordinate that is not a number.
  bool MarkFaces(const Draw& d) {
    uint32_t n = 0;
    const orve_draw_vertex* v = DrawVertices(d, &n);
    for (uint32_t t = 0; t + 3 <= n; t += 3) {
      // The bounding box stands for the triangle, so a slanted one may mark tiles it does not
      // touch but misses none that it does.
      float x0 = v[t].x, y0 = v[t].y, x1 = v[t].x, y1 = v[t].y;
      for (uint32_t k = t; k < t + 3; ++k) {
        // Tested before min and max, whose comparisons with a NaN are false and would hide it.
        if (std::isnan(v[k].x) || std::isnan(v[k].y)) return false;
        x0 = std::min(x0, v[k].x);
        y0 = std::min(y0, v[k].y);
        x1 = std::max(x1, v[k].x);
        y1 = std::max(y1, v[k].y);
      }
      // Triangles wholly outside are dropped here because TileRange would clamp them onto the edge
      // tiles.
      if (x0 > float(width_) + kWiden || y0 > float(height_) + kWiden || y1 < -kWiden ||
          x1 < -kWiden) {
        continue;
      }
      int32_t cx0, cx1, cy0, cy1;
      if (!TileRange(x0, x1, width_, &cx0, &cx1) || !TileRange(y0, y1, height_, &cy0, &cy1)) {
        continue;
      }
      for (int32_t y = cy0; y <= cy1; ++y) {
        for (int32_t x = cx0; x <= cx1; ++x) {
          group_[size_t(y) * columns_ + x] = 1;
          all_[size_t(y) * columns_ + x] = 1;
        }
      }
    }
    return true;
  }
  // Adds an entry even when no tile is set, so that the list index stays equal to the pass number.
  void CloseGroup(ShadowRegions& r) const {
    r.regions.emplace_back();
    TilesToRects(group_.data(), columns_, rows_, width_, height_, r.regions.back());
  }
  void Union(ShadowRegions& r) const {
    TilesToRects(all_.data(), columns_, rows_, width_, height_, r.all);
  }

 private:
  int32_t width_, height_, columns_, rows_;
  std::vector<uint8_t> group_, all_;
};

}  // namespace

void TilesToRects(const uint8_t* tiles, int32_t columns, int32_t rows, int32_t width,
                  int32_t height, std::vector<ShadowRect>& out) {
  out.clear();
  if (tiles == nullptr || columns <= 0 || rows <= 0) return;
  // Indexes are kept rather than pointers because out grows during the walk.
  std::vector<size_t> above, here;  // rectangles made or extended in the previous row, this row
  for (int32_t row = 0; row < rows; ++row) {
    const int32_t y0 = row * kTile, y1 = std::min(y0 + kTile, height);
    here.clear();
    for (int32_t a = 0; a < columns;) {
      if (tiles[size_t(row) * columns + a] == 0) {
        ++a;
        continue;
      }
      int32_t b = a;
      while (b < columns && tiles[size_t(row) * columns + b] != 0) ++b;
      const int32_t x0 = a * kTile, x1 = std::min(b * kTile, width);
      size_t found = out.size();
      for (size_t i : above) {
        // Only an equal column span that ends exactly at this row is extended. Tiles 1 to 2 set in
        // rows 0 and 1 become one rectangle 16, 0, 48, 32; a run of tiles 1 to 3 below starts a
        // new one.
        if (out[i].x0 == x0 && out[i].x1 == x1 && out[i].y1 == y0) {
          found = i;
          break;
        }
      }
      if (found == out.size()) {
        out.push_back({x0, y0, x1, y1});
      } else {
        out[found].y1 = y1;
      }
      here.push_back(found);
      a = b;
    }
    above.swap(here);
  }
}

void ComputeShadowRegions(const Draw* const* draws, uint32_t count, int32_t width,
                          int32_t height, ShadowRegions& regions) {
  // The output is reset first and filled only at the end, so each early return leaves it not
  // ready.
  regions = ShadowRegions{};
  ShadowRegions made;
  Masks masks(width, height);
  bool open = false;
  for (uint32_t i = 0; i < count; ++i) {
    const Draw& d = *draws[i];
    const int32_t kind = d.state.stencil_role;
    if (kind == 0) continue;
    if (d.mesh_id != 0) return;
    if (kind == 4) {
      // A clear quad also ends a pass that had no composite, as does the end of the list.
      if (open) masks.CloseGroup(made);
      masks.ClearGroup();
      open = true;
    } else if (kind == 3) {
      if (!open) return;
      masks.CloseGroup(made);
      open = false;
    } else if (kind == 1 || kind == 2) {
      if (!open || !masks.MarkFaces(d)) return;
    }
  }
  if (open) masks.CloseGroup(made);
  masks.Union(made);
  made.ready = true;
  regions = std::move(made);
}

void PrepareShadowRegions(orve_draw* device, Bucket* rows, int32_t width, int32_t height, bool on,
                          bool timers) {
  t_regions = ShadowRegions{};
  // The region counter restarts with the regions, so the first clear quad gets the first pass.
  t_next_region = 0;
  if (on) {
    if (timers) orve_draw_gpu_phase(device, 9);
    {
      static const uint16_t section = prof::Register("rt expand (copy built vertices)");
      prof::SectionScope mark(section);
      ExpandBucket(rows[21], 21);
    }
    const Bucket& row = rows[21];
    // Filled after the expansion because it holds pointers into the row's draws.
    t_shadow_list.clear();
    for (uint32_t i = 0; i < row.live && i < row.draws.size(); ++i) {
      t_shadow_list.push_back(&row.draws[i]);
    }
    if (width >= 1 && height >= 1) {
      ComputeShadowRegions(t_shadow_list.data(), uint32_t(t_shadow_list.size()), width, height,
                           t_regions);
    }
    if (timers) orve_draw_gpu_phase(device, 3);
  }
  if (t_regions.ready) {
    const std::vector<ShadowRect>& all = t_regions.all;
    // The rectangles go over as consecutive int32 words from the first x0. An empty union is
    // passed as null with count 0, which differs from the whole-frame call below.
    orve_draw_mark_casters_early_in(device, all.empty() ? nullptr : &all.data()->x0,
                                    int32_t(all.size()));
  } else {
    orve_draw_mark_casters_early(device);
  }
}

// Uses up one region per clear quad; other draws leave the counter alone.
void SetShadowPassRegion(orve_draw* device, const Draw& draw) {
  if (draw.state.stencil_role != 4 || !t_regions.ready) return;
  if (t_next_region >= t_regions.regions.size()) return;
  const std::vector<ShadowRect>& rects = t_regions.regions[t_next_region++];
  orve_draw_shadow_region(device, rects.empty() ? nullptr : &rects.data()->x0,
                          int32_t(rects.size()));
}

}  // namespace qr::gfx
