/*
 * Sorts the triangles of a model part into floors, which face up with no other triangle of the
 * model above their centre, and all the rest. ComputeFloorSplit puts each triangle through FacesUp
 * and, if it passes, searches the whole model with Covers; it records a flag at the triangle's end
 * vertex and runs of equal outcome. SplitFor computes this on first request and keeps it in the
 * part. SplitWanted picks the draw states the split applies to, and FloorState derives the state
 * for the floors. Heights are along y in the model's own coordinates.
 */
#include "hle/gfx/floor_split.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "engine/base/notice.h"
#include "hle/display/display.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/scene_options.h"

namespace qr::gfx {
namespace {

using P = std::array<float, 4>;

constexpr int32_t kScreenCopyHandle = -16;

// `part` and `end` together identify a triangle, so that it can be left out of its own cover
// search. The bounds let Covers reject most candidates cheaply.
struct Triangle {
  uint32_t part = 0, end = 0;
  P w0, w1, w2;
  float min_x, max_x, min_z, max_z, max_y;
};

std::unordered_set<uint32_t>& LoggedNotUpright() {
  static std::unordered_set<uint32_t> logged;
  return logged;
}

// Calls f(end vertex) for every triangle of the part's spans whose end vertex closes one.
template <class F>
void EachTriangle(const Part& part, F&& f) {
  const auto& p = part.prepared;
  for (const auto& span : p.spans) {
    // Spans are strips: a vertex closes a triangle with the two before it, so a span of 5 has at
    // most 3 triangles. A nonzero adc entry means the vertex closes none; a vertex past the end of
    // adc counts as zero.
    for (uint32_t k = 2; k < span.count; ++k) {
      const uint32_t i = span.first + k;
      if (i >= p.positions.size() || (i < p.adc.size() && p.adc[i] != 0)) continue;
      f(i);
    }
  }
}

bool Covers(const Triangle& w, const P& g, float eps) {
  if (w.max_y <= g[1] || g[0] < w.min_x || g[0] > w.max_x || g[2] < w.min_z || g[2] > w.max_z) {
    return false;
  }
  const double ax = w.w1[0] - w.w0[0], ay = w.w1[1] - w.w0[1], az = w.w1[2] - w.w0[2];
  const double bx = w.w2[0] - w.w0[0], by = w.w2[1] - w.w0[1], bz = w.w2[2] - w.w0[2];
  const double gx = g[0] - w.w0[0], gy = g[1] - w.w0[1], gz = g[2] - w.w0[2];
  // Twice the signed area of the triangle seen from above. Near zero it stands on edge and cannot
  // lie over a point.
  const double d = ax * bz - az * bx;
  if (std::fabs(d) < 1e-12) return false;
  // u and v place the point within the triangle as seen from above. The negated test also rejects
  // NaN.
  const double u = (gx * bz - gz * bx) / d;
  const double v = (gz * ax - az * gx) / d;
  if (!(u >= 0 && v >= 0 && u + v <= 1)) return false;
  // Height of the triangle's plane above the point. For (0,2,0), (4,2,0), (0,2,4) and the point
  // (1,0,1), d is 16, u and v are 0.25 and h is 32 / 16 = 2.
  const double h = (bz * (gx * ay - ax * gy) + bx * (gy * az - ay * gz) + by * (gz * ax - az * gx)) / d;
  return h > eps;  // NaN does not cover
}

// Per-vertex normals of the part's strips that have one normal a vertex (null elsewhere).
std::vector<const std::array<float, 3>*> VertexNormals(const Part& part) {
  const auto& prep = part.prepared;
  std::vector<const std::array<float, 3>*> normal(size_t(prep.vertex_count), nullptr);
  for (size_t s = 0; s < prep.spans.size() && s < part.normals.size(); ++s) {
    const auto& span = prep.spans[s];
    // A strip whose normals do not match its vertices one to one is left null. The pointers lead
    // into part.normals, which must not change while they are in use.
    if (part.normals[s].size() != span.count) continue;
    for (uint32_t k = 0; k < span.count && span.first + k < normal.size(); ++k) {
      normal[span.first + k] = &part.normals[s][k];
    }
  }
  return normal;
}

// Every triangle of every part of the model, for the cover search; `eps` gets the cover test's
// tolerance from the model's extent.
std::vector<Triangle> ModelTriangles(const Model& model, float* eps) {
  float lo = 1e30f, hi = -1e30f;
  std::vector<Triangle> all;
  for (uint32_t pi = 0; pi < model.parts.size(); ++pi) {
    const Part& other = model.parts[pi];
    for (const P& q : other.prepared.positions) {
      for (int c = 0; c < 3; ++c) {
        lo = std::min(lo, q[c]);
        hi = std::max(hi, q[c]);
      }
    }
    EachTriangle(other, [&](uint32_t i) {
      const auto& pos = other.prepared.positions;
      Triangle t{pi, i, pos[i - 2], pos[i - 1], pos[i], 0, 0, 0, 0, 0};
      t.min_x = std::min({t.w0[0], t.w1[0], t.w2[0]});
      t.max_x = std::max({t.w0[0], t.w1[0], t.w2[0]});
      t.min_z = std::min({t.w0[2], t.w1[2], t.w2[2]});
      t.max_z = std::max({t.w0[2], t.w1[2], t.w2[2]});
      t.max_y = std::max({t.w0[1], t.w1[1], t.w2[1]});
      all.push_back(t);
    });
  }
  *eps = hi > lo ? (hi - lo) * 1e-6f : 1e-6f;
  return all;
}

// Whether the triangle ending at vertex `i` faces up (within 45 degrees), its winding turned to
// agree with its vertices' normals.
bool FacesUp(const P& a, const P& b, const P& c,
             const std::vector<const std::array<float, 3>*>& normal, uint32_t i) {
  const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const float n[3] = {std::fma(e1[1], e2[2], -(e1[2] * e2[1])),
                      std::fma(e1[2], e2[0], -(e1[0] * e2[2])),
                      std::fma(e1[0], e2[1], -(e1[1] * e2[0]))};
  // Winding alternates along a strip, so the computed normal may point either way; the sum of its
  // products with the vertices' normals settles the side. For n = (0,-1,0) and three normals
  // (0,1,0) the sum is -3, n is turned over and the triangle faces up. Without any normals the sum
  // is 0 and it does not count as facing up.
  float s = 0;
  for (uint32_t v = i - 2; v <= i; ++v) {
    if (const auto* m = normal[v]) s += n[0] * (*m)[0] + n[1] * (*m)[1] + n[2] * (*m)[2];
  }
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  return length > 0 && s != 0 && (s < 0 ? -n[1] : n[1]) >= 0.707f * length;
}

}  // namespace

std::shared_ptr<FloorSplit> ComputeFloorSplit(const Model& model, uint32_t index,
                                              uint32_t address) {
  const auto start = std::chrono::steady_clock::now();
  auto split = std::make_shared<FloorSplit>();
  // An index out of range gives an empty split, never null.
  if (index >= model.parts.size()) return split;
  const Part& part = model.parts[index];
  const auto& prep = part.prepared;
  split->flags.assign(size_t(prep.vertex_count), 0);

  const std::vector<const std::array<float, 3>*> normal = VertexNormals(part);
  float eps = 0;
  const std::vector<Triangle> all = ModelTriangles(model, &eps);

  uint32_t position = 0;
  EachTriangle(part, [&](uint32_t i) {
    const P& a = prep.positions[i - 2];
    const P& b = prep.positions[i - 1];
    const P& c = prep.positions[i];
    const bool up = FacesUp(a, b, c, normal, i);
    bool covered = false;
    if (up) {
      const P g = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3, 1};
      for (const Triangle& w : all) {
        // Triangles of the same part can cover too; only the triangle itself is skipped.
        if (w.part == index && w.end == i) continue;
        if (Covers(w, g, eps)) {
          covered = true;
          break;
        }
      }
    }
    const bool floor = up && !covered;
    split->flags[i] = floor ? 1 : 0;
    if (floor) {
      ++split->floors;
    } else {
      // `others` includes the covered ones, which is why the log line subtracts them.
      ++split->others;
      if (covered) ++split->covered;
    }
    // Positions count vertices written out three to a triangle, not strip indices. Floor, floor,
    // other gives a floor run at 0 of 6 vertices and another run at 6 of 3.
    if (split->runs.empty() || split->runs.back().floor != uint8_t(floor)) {
      split->runs.push_back({position, 0, uint8_t(floor)});
    }
    split->runs.back().count += 3;
    position += 3;
  });

  if (Diag::Get().floors) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    orvo::notice::Printf(
        "[qr.gfx.floors] model %#x part %u: %u floors, %u up-facing under its own model, %u "
        "others, %zu runs (%.3f ms)\n",
        address, index, split->floors, split->covered, split->others - split->covered,
        split->runs.size(), ms);
  }
  return split;
}

bool SplitWanted(const orve_draw_state& s) {
  // FloorState clears frame_alpha, so a state that has it at 0 already would gain nothing from a
  // split.
  return s.frame_alpha != 0 && s.blend == 0 && s.no_colour == 0 && s.stencil_role == 0 &&
         s.texture != kScreenCopyHandle && display::Current().shadows_on_crates;
}

const FloorSplit* SplitFor(Model& model, uint32_t index, uint32_t address, bool upright,
                           const float* world) {
  // The facing and cover tests take the model's y as up, which holds only for an upright instance.
  // Null tells the caller there is no split to use.
  if (!upright) {
    if (Diag::Get().floors && world != nullptr && LoggedNotUpright().insert(address).second) {
      const float* m = world;
      orvo::notice::Printf(
          "[qr.gfx.floors] model %#x: an instance not upright (its FBA whole): rows (%.4f %.4f "
          "%.4f) (%.4f %.4f %.4f) (%.4f %.4f %.4f)\n",
          address, m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
    }
    return nullptr;
  }
  if (index >= model.parts.size()) return nullptr;
  Part& part = model.parts[index];
  // Kept even when it found no floors, so the search over the model is not repeated for such a
  // part. The part owns the returned split.
  if (part.floors == nullptr) part.floors = ComputeFloorSplit(model, index, address);
  return part.floors->floors != 0 ? part.floors.get() : nullptr;
}

orve_draw_state FloorState(const orve_draw_state& state, bool for_cpu) {
  orve_draw_state s = state;
  s.frame_alpha = 0;
  if (for_cpu && FloorPaint()) s.texture = 0;
  return s;
}

namespace testing {
// Forgets only which models were logged; splits already kept in their parts remain.
void ResetFloorSplits() { LoggedNotUpright().clear(); }
}  // namespace testing

}  // namespace qr::gfx
