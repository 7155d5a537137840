// Shadow volume building: the strip walk with its two facing passes, the shadow clipper and the
// two sinks (draws for Build, one vertex list with run ends for BuildRuns), all under the console
// float rules (see shadow_geometry.h).
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/build_steps.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/shadow_geometry.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"
#include "engine/gs/gsdl_format.h"

namespace title::ShadowGeometry {
namespace {

using namespace build_steps;
using orvo::gs::VertexRec;

constexpr uint8_t kPass1Colour = 8, kPass2Colour = 248;
// The passes are bits of a set; the per-pass loops turn their index k into a bit with k + 1.
constexpr int kPass1 = 1, kPass2 = 2, kBothPasses = 3;

std::atomic<bool> g_snapshots{false};
std::atomic<int> g_certified{0};

// A view's clamped floats and its clip planes; the origin is read unclamped.
struct Clamped {
  float screen[4][4];
  float clip[4][4];
  float scale[4];
  float planes[6][4];
  float origin[2];
};

Clamped ClampView(const View& v) {
  Clamped c;
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 4; ++k) {
      c.screen[r][k] = C(v.screen[r][k]);
      c.clip[r][k] = C(v.clip[r][k]);
    }
    c.scale[r] = C(v.clip_scale[r]);
  }
  // Must follow the loop above, because the planes are derived from the clamped clip matrix.
  ClipPlanes(c.clip, c.planes);
  c.origin[0] = v.origin[0];
  c.origin[1] = v.origin[1];
  return c;
}

// One strip vertex after the transform: its clamped position, cull and clip codes, projected
// values (X, Y, Z, W) and screen record fields.
struct Transformed {
  float p[3];
  uint32_t cull, clip;
  // Projected values before the fixed-point step. Facing is decided on X and Y, while the output
  // records take sx, sy and sz.
  float X, Y, Z, W;
  float sx, sy, sz;
};

// The GS coordinate of a projected value: its 16-bit 12.4 form in pixels, the origin taken off.
QR_MESH_STEP float ScreenXy(float v, float origin) {
  // The cast to 16 bits wraps instead of saturating: 32768 becomes 2048 pixels, and 65552 becomes
  // 16, so 1 pixel, before the origin comes off.
  return float(uint16_t(SaturatingInt(v))) / 16.0f - origin;
}
// Depth is the negated projected Z, so -1000 gives 1000.
QR_MESH_STEP float ScreenZ(float z) { return float(uint32_t(SaturatingInt(C(0.0f - z)))); }

// Fills the whole of `t` from one position and the view alone, with nothing taken from the strip.
// That is what lets BuildRunsShared compute a position once and reuse the result for many
// vertices.
QR_MESH_STEP void Transform(const Clamped& s, const float* position, Transformed& t) {
  for (int k = 0; k < 3; ++k) t.p[k] = C(position[k]);
  const Vec4 c = TransformA(s.clip, t.p);
  Vec4 test;
  // Only the clipping test sees the scale. The cull code comes from the unscaled coordinates, so
  // the two codes of one vertex can differ.
  for (int l = 0; l < 4; ++l) test.v[l] = Mul(c.v[l], s.scale[l]);
  t.cull = ClipCode(c);
  t.clip = ClipCode(test);
  const Vec4 x = TransformB(s.screen, t.p);
  t.W = x.v[3];
  const float q = Reciprocal(t.W);
  t.X = Mul(x.v[0], q);
  t.Y = Mul(x.v[1], q);
  t.Z = Mul(x.v[2], q);
  t.sx = ScreenXy(t.X, s.origin[0]);
  t.sy = ScreenXy(t.Y, s.origin[1]);
  t.sz = ScreenZ(t.Z);
}

// The sign bit of clamp(a.x * b.y) - b.x * a.y, one fused step.
QR_MESH_STEP bool Negative(float ax, float ay, float bx, float by) {
  // For a = (1, 0), b = (0, 1) the value is 1 and the answer false; with the two swapped it is -1
  // and the answer true. The sign bit is read directly instead of comparing with zero, so a
  // negative zero counts as negative.
  return FloatBits(Fma(-bx, ay, Mul(ax, by))) >> 31;
}

VertexRec Record(float x, float y, float z, uint8_t colour, uint8_t kick) {
  VertexRec r;
  r.x = x;
  r.y = y;
  r.z = z;
  r.s = r.t = 0;
  r.q = 1.0f;
  r.rgba[0] = r.rgba[1] = r.rgba[2] = colour;
  r.rgba[3] = 128;
  r.kick = kick;
  return r;
}

// The sinks. Every Add receives whole triangles: prim 4 a strip's triangle list, 5 one clipped
// triangle's fan.
class Groups {
 public:
  virtual ~Groups() = default;
  virtual void Add(uint8_t prim, const VertexRec* vertices, uint32_t count) = 0;
};

class Draws final : public Groups {
 public:
  explicit Draws(std::vector<orvo::gs::DrawIr>& out) : out_(out) {}
  void Add(uint8_t prim, const VertexRec* vertices, uint32_t count) override {
    orvo::gs::DrawIr& d = out_.emplace_back();
    d.prim = prim;
    d.vertex_count = count;
    d.vertices.assign(vertices, vertices + count);
    // The hash and bounds are computed only while the switch is on; otherwise the draw keeps its
    // initial snapshot fields.
    if (g_snapshots.load(std::memory_order_relaxed)) {
      d.snap_hash = orvo::gs::GsdlFormat::VertexHash(vertices, count);
      orvo::gs::GsdlFormat::Bbox(vertices, count, d.snap_bbox);
      d.snap_valid = 1;
    }
  }

 private:
  std::vector<orvo::gs::DrawIr>& out_;
};

// Flattens the batches into one list and ignores the primitive. The ends are running totals:
// batches of 6 and 9 vertices store 6 and 15, and a run starts where the previous one ended.
class Runs final : public Groups {
 public:
  Runs(std::vector<VertexRec>& vertices, std::vector<uint32_t>& ends)
      : vertices_(vertices), ends_(ends) {}
  void Add(uint8_t, const VertexRec* vertices, uint32_t count) override {
    vertices_.insert(vertices_.end(), vertices, vertices + count);
    ends_.push_back(uint32_t(vertices_.size()));
  }

 private:
  std::vector<VertexRec>& vertices_;
  std::vector<uint32_t>& ends_;
};

// Per-thread working buffers of one strip.
struct Scratch {
  Transformed vertex[kMaxStrip];
  VertexRec pass_vertex[2][kMaxStrip];
  // One triangle list per pass. A strip of n vertices closes at most n - 2 triangles, so 38
  // vertices need room for 108 records.
  VertexRec list[2][3 * (kMaxStrip - 2)];
  uint32_t list_count[2];
  VertexRec fan[3 * (kMaxCorners - 2)];
  std::vector<VertexRec> deferred;  // pass-2 fans held to the strip's end
  std::vector<uint32_t> deferred_ends;
  std::vector<Transformed> shared;  // BuildRunsShared: one entry per distinct position
};
// One instance per thread lets builds run side by side without sharing buffers, and the vectors
// keep their capacity from strip to strip.
thread_local Scratch t_scratch;

// Counts `count` output vertices against the call's limit before they are added.
class Output {
 public:
  explicit Output(Groups& g) : groups_(g) {}
  bool Add(uint8_t prim, const VertexRec* vertices, uint32_t count) {
    // The batch is counted before the test, so a refused batch never reaches the sink. Batches
    // added earlier stay there, and the build functions have to discard them.
    emitted_ += count;
    if (emitted_ > kMaxOutput) return false;
    groups_.Add(prim, vertices, count);
    return true;
  }

 private:
  Groups& groups_;
  uint64_t emitted_ = 0;
};

// Clips triangle (a, b, c) into `fan` as a triangle list in `colour`; returns its vertex count
// (0 when fewer than three corners remain) and whether its polygon is reversed.
uint32_t ClipTriangle(const Clamped& s, const Transformed* const (&tri)[3], bool flip,
                      uint8_t colour, VertexRec* fan, bool* reversed) {
  using Point = build_steps::Corner<4>;
  Point a[kMaxCorners], b[kMaxCorners];
  // The corners stay untransformed through the clipping passes, with a fourth component of 1 for
  // the planes. Only the corners that survive are projected.
  for (int k = 0; k < 3; ++k) a[k] = {{tri[k]->p[0], tri[k]->p[1], tri[k]->p[2], 1.0f}};
  uint32_t n = 3;
  Point* in = a;
  Point* out = b;
  for (int i = 0; i < 6 && n > 0; ++i) {
    n = ClipPlane(s.planes[i], in, n, out);
    // After the swap `in` is the newest polygon, both for the next plane and for the code after
    // the loop.
    std::swap(in, out);
  }
  // Returns without writing `reversed`, so the caller has to initialise it.
  if (n < 3) return 0;
  float X[kMaxCorners], Y[kMaxCorners];
  VertexRec corner[kMaxCorners];
  for (uint32_t i = 0; i < n; ++i) {
    const Vec4 x = TransformA(s.screen, in[i].e);
    const float q = Reciprocal(x.v[3]);
    X[i] = Mul(x.v[0], q);
    Y[i] = Mul(x.v[1], q);
    corner[i] = Record(ScreenXy(X[i], s.origin[0]), ScreenXy(Y[i], s.origin[1]),
                       ScreenZ(Mul(x.v[2], q)), colour, 1);
  }
  // The first three corners decide the facing of the whole polygon. With `flip` the edges run
  // through corners 1, 0, 2 instead of 0, 1, 2, which turns the sign round: (0,0), (1,0), (1,1)
  // gives 1 normally and -1 flipped.
  float e1x = C(X[1] - X[0]), e1y = C(Y[1] - Y[0]);
  float e2x = C(X[2] - X[1]), e2y = C(Y[2] - Y[1]);
  if (flip) {
    e1x = C(X[0] - X[1]);
    e1y = C(Y[0] - Y[1]);
    e2x = C(X[2] - X[0]);
    e2y = C(Y[2] - Y[0]);
  }
  *reversed = Negative(e1x, e1y, e2x, e2y);
  uint32_t m = 0;
  // A polygon of 5 corners becomes (0,1,2), (0,2,3), (0,3,4), which is 9 vertices.
  for (uint32_t i = 1; i + 1 < n; ++i) {
    fan[m++] = corner[0];
    fan[m++] = corner[i];
    fan[m++] = corner[i + 1];
  }
  return m;
}

// Compares the coordinates after the fixed-point step and ignores depth, so corners that were
// distinct before can match here.
QR_MESH_STEP bool SameXy(const VertexRec& a, const VertexRec& b) {
  return a.x == b.x && a.y == b.y;
}

// Walks one strip for one view and pass set; `transform(i, t)` fills vertex i. False when the
// call's output limit is passed.
template <typename TransformFn>
QR_FORM_BODY bool InstanceBody(const Strip& strip, const Clamped& s, int passes, Scratch& w,
                               Output& out, TransformFn transform) {
  w.list_count[0] = w.list_count[1] = 0;
  w.deferred.clear();
  w.deferred_ends.clear();
  // Counts a pass's triangles since its last vertex without a kick; the low bit picks the corner
  // order.
  uint32_t parity[2] = {0, 0};
  const uint32_t n = uint32_t(strip.size());
  for (uint32_t i = 0; i < n; ++i) {
    Transformed& t = w.vertex[i];
    transform(i, t);
    bool kick = strip[i].adc != 1;
    if (i >= 2) {
      const Transformed* const tri[3] = {&w.vertex[i - 2], &w.vertex[i - 1], &t};
      // A bit common to the three cull codes means that the whole triangle lies beyond one plane,
      // so it can be dropped. In the next branch a single bit in any clip code is enough to need
      // the clipper.
      if ((tri[0]->cull & tri[1]->cull & tri[2]->cull) != 0) {
        kick = false;
      } else if ((tri[0]->clip | tri[1]->clip | tri[2]->clip) != 0) {
        if (strip[i].adc == 0) {
          bool reversed = false;
          // The colour is passed as 0 because the pass, and with it the colour, is known only once
          // the clipper has reported the facing.
          const uint32_t m = ClipTriangle(s, tri, strip[i].flip != 0, 0, w.fan, &reversed);
          const int pass = reversed ? kPass2 : kPass1;
          if (m >= 3 && (passes & pass) != 0) {
            const uint8_t colour = pass == kPass2 ? kPass2Colour : kPass1Colour;
            for (uint32_t k = 0; k < m; ++k) w.fan[k].rgba[0] = w.fan[k].rgba[1] =
                w.fan[k].rgba[2] = colour;
            // When both passes run together, pass-2 fans wait so that pass-1 output comes first.
            // The order is then pass-1 fans, pass-1 list, pass-2 fans, pass-2 list.
            if (pass == kPass2 && passes == kBothPasses) {
              w.deferred.insert(w.deferred.end(), w.fan, w.fan + m);
              w.deferred_ends.push_back(uint32_t(w.deferred.size()));
            } else if (!out.Add(5, w.fan, m)) {
              return false;
            }
          }
        }
        // Cleared even when the clipper gave nothing or the fan's pass was not requested;
        // otherwise the unclipped triangle would be drawn through the strip as well.
        kick = false;
      }
    }
    bool back = false;
    if (i >= 2) {
      const Transformed& v0 = w.vertex[i - 2];
      const Transformed& v1 = w.vertex[i - 1];
      const float d01x = C(v1.X - v0.X), d01y = C(v1.Y - v0.Y);
      const float d12x = C(t.X - v1.X), d12y = C(t.Y - v1.Y);
      // Winding alternates along a strip, so odd vertices swap the two edges to make the sign mean
      // the same facing throughout.
      back = (i % 2 == 0) ? Negative(d01x, d01y, d12x, d12y) : Negative(d12x, d12y, d01x, d01y);
    }
    for (int k = 0; k < 2; ++k) {
      if ((passes & (k + 1)) == 0) continue;
      // From the third vertex on, a kick survives in pass 1 only for front triangles and in pass 2
      // only for back ones, so an unclipped triangle lands in just one pass. The first two
      // vertices close no triangle and keep their own kick.
      const bool pass_kick = (i < 2 || !kick) ? kick : (k == 0 ? !back : back);
      VertexRec* v = w.pass_vertex[k];
      // Stored even without a kick, because the next two vertices may still use this record as a
      // corner.
      v[i] = Record(t.sx, t.sy, t.sz, k == 0 ? kPass1Colour : kPass2Colour, pass_kick ? 1 : 0);
      if (!pass_kick) {
        parity[k] = 0;
        continue;
      }
      if (i < 2) continue;
      // Swapping the older corners on odd counts keeps the winding constant: vertices 0 to 3 give
      // (0,1,2) and then (2,1,3).
      const VertexRec& a = (parity[k] & 1) ? v[i - 1] : v[i - 2];
      const VertexRec& b = (parity[k] & 1) ? v[i - 2] : v[i - 1];
      // Advances before the test below, so a dropped degenerate triangle still flips the order for
      // the next one.
      ++parity[k];
      if (SameXy(a, b) || SameXy(a, v[i]) || SameXy(b, v[i])) continue;
      VertexRec* list = w.list[k] + 3 * w.list_count[k];
      list[0] = a;
      list[1] = b;
      list[2] = v[i];
      ++w.list_count[k];
    }
  }
  // The list is skipped when empty, so no draw or run without vertices is added.
  if ((passes & kPass1) != 0 && w.list_count[0] != 0 &&
      !out.Add(4, w.list[0], 3 * w.list_count[0])) {
    return false;
  }
  if ((passes & kPass2) == 0) return true;
  uint32_t start = 0;
  // Fans were deferred only when both passes ran together; with pass 2 alone they have already
  // gone out and this loop does nothing.
  for (uint32_t end : w.deferred_ends) {
    if (!out.Add(5, w.deferred.data() + start, end - start)) return false;
    start = end;
  }
  return w.list_count[1] == 0 || out.Add(4, w.list[1], 3 * w.list_count[1]);
}

// The x86-64-v3 form where the processor has it (orvo::forms), else the plain one.
template <typename TransformFn>
bool Instance(const Strip& strip, const Clamped& s, int passes, Scratch& w, Output& out,
              TransformFn transform) {
  return orvo::forms::Run<InstanceBody<TransformFn>>(strip, s, passes, w, out, transform);
}

bool ViewFinite(const View& v) {
  for (const float* p : {&v.screen[0][0], &v.clip[0][0]}) {
    for (int i = 0; i < 16; ++i) {
      if (!std::isfinite(p[i])) return false;
    }
  }
  for (float x : v.clip_scale) {
    if (!std::isfinite(x)) return false;
  }
  return std::isfinite(v.origin[0]) && std::isfinite(v.origin[1]);
}

// The checks every build entry makes first; on false `result` holds what to return.
bool Valid(const Mesh& mesh, const View* views, size_t count, Result& result) {
  // Invalid is the default for the early returns; only the vertex limit changes it. A mesh without
  // strips passes.
  result = Result::Invalid;
  if (count < 1 || count > kMaxViews) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!ViewFinite(views[i])) return false;
  }
  uint64_t total = 0;
  for (const Strip& strip : mesh) {
    if (strip.size() < kMinStrip || strip.size() > kMaxStrip) return false;
    total += strip.size();
    if (total > kMaxVertices) {
      result = Result::TooLarge;
      return false;
    }
    for (const Vertex& v : strip) {
      for (float p : v.position) {
        if (!std::isfinite(p)) return false;
      }
    }
  }
  result = Result::Ok;
  return true;
}

bool Strips(const Mesh& mesh, const std::vector<View>& views, Output& out) {
  std::vector<Clamped> clamped;
  clamped.reserve(views.size());
  for (const View& v : views) clamped.push_back(ClampView(v));
  Scratch& w = t_scratch;
  for (const Strip& strip : mesh) {
    // A single view takes both passes in one walk. With several views, a strip's pass 1 runs for
    // all of them before its pass 2: two views give view 0 pass 1, view 1 pass 1, view 0 pass 2,
    // view 1 pass 2.
    const int sets[2] = {views.size() == 1 ? kBothPasses : kPass1, kPass2};
    for (int set : sets) {
      for (const Clamped& s : clamped) {
        const auto transform = [&](uint32_t i, Transformed& t) {
          Transform(s, strip[i].position, t);
        };
        if (!Instance(strip, s, set, w, out, transform)) return false;
      }
      // Without this break a single view would emit its pass-2 triangles twice.
      if (views.size() == 1) break;
    }
  }
  return true;
}

bool SharedMatches(const Mesh& mesh, const Shared& shared) {
  if (shared.positions.size() % 3 != 0 || shared.indices.size() != mesh.size()) return false;
  const size_t positions = shared.positions.size() / 3;
  for (size_t s = 0; s < mesh.size(); ++s) {
    if (shared.indices[s].size() != mesh[s].size()) return false;
    for (size_t i = 0; i < mesh[s].size(); ++i) {
      const uint16_t index = shared.indices[s][i];
      // The bound is tested before the position is touched. The comparison is on bytes, so 0 and
      // -0 do not match; a match means the shared transform starts from exactly the vertex's own
      // bits.
      if (index >= positions ||
          std::memcmp(&shared.positions[3 * size_t(index)], mesh[s][i].position, 12) != 0) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void SetSnapshots(bool on) { g_snapshots.store(on, std::memory_order_relaxed); }
void SetCertified(int mode) { g_certified.store(mode, std::memory_order_relaxed); }
int Certified() { return g_certified.load(std::memory_order_relaxed); }

Result Build(const Mesh& mesh, const std::vector<View>& views,
             std::vector<orvo::gs::DrawIr>& out) {
  Result result;
  if (!Valid(mesh, views.data(), views.size(), result)) return result;
  std::vector<orvo::gs::DrawIr> draws;
  // Only a starting size: a strip can add several draws per view, one for each clipped fan and one
  // for each pass list.
  draws.reserve(mesh.size() * views.size());
  // Has to be in place before Strips, which clamps the views as well as walking them.
  RoundingGuard guard;
  Draws sink(draws);
  Output output(sink);
  // The views and mesh have already passed their checks, so the output limit is the one cause of
  // failure left. The partial draws die with the local vector and `out` stays as it was.
  if (!Strips(mesh, views, output)) return Result::TooLarge;
  out = std::move(draws);
  return Result::Ok;
}

Result BuildRuns(const Mesh& mesh, const View& view, std::vector<VertexRec>& vertices,
                 std::vector<uint32_t>& ends) {
  // Unlike Build, this writes straight into the caller's vectors, so they are emptied first and a
  // refusal leaves them empty.
  vertices.clear();
  ends.clear();
  Result result;
  if (!Valid(mesh, &view, 1, result)) return result;
  RoundingGuard guard;
  const Clamped s = ClampView(view);
  Runs sink(vertices, ends);
  Output output(sink);
  Scratch& w = t_scratch;
  for (const Strip& strip : mesh) {
    const auto transform = [&](uint32_t i, Transformed& t) { Transform(s, strip[i].position, t); };
    if (!Instance(strip, s, kBothPasses, w, output, transform)) {
      vertices.clear();
      ends.clear();
      return Result::TooLarge;
    }
  }
  return Result::Ok;
}

Result BuildRunsShared(const Mesh& mesh, const Shared& shared, const View& view,
                       std::vector<VertexRec>& vertices, std::vector<uint32_t>& ends,
                       SharedCensus* census) {
  vertices.clear();
  ends.clear();
  Result result;
  if (!Valid(mesh, &view, 1, result)) return result;
  // Runs after Valid and before any transform, because the walk below uses the indices without
  // testing them.
  if (!SharedMatches(mesh, shared)) return Result::Invalid;
  RoundingGuard guard;
  const Clamped s = ClampView(view);
  Scratch& w = t_scratch;
  const size_t positions = shared.positions.size() / 3;
  w.shared.resize(positions);
  // Each distinct position is transformed once here; the strips then copy the results by index.
  for (size_t i = 0; i < positions; ++i) Transform(s, &shared.positions[3 * i], w.shared[i]);
  Runs sink(vertices, ends);
  Output output(sink);
  uint64_t walked = 0;
  for (size_t k = 0; k < mesh.size(); ++k) {
    const std::vector<uint16_t>& index = shared.indices[k];
    const auto transform = [&](uint32_t i, Transformed& t) { t = w.shared[index[i]]; };
    if (!Instance(mesh[k], s, kBothPasses, w, output, transform)) {
      vertices.clear();
      ends.clear();
      return Result::TooLarge;
    }
    walked += mesh[k].size();
  }
  // Reached only by a completed build, and the counters add up over calls. With 100 positions and
  // 400 strip vertices, the difference of 300 is the number of transforms saved.
  if (census != nullptr) {
    ++census->builds;
    census->positions += positions;
    census->vertices += walked;
  }
  return Result::Ok;
}

}  // namespace title::ShadowGeometry
