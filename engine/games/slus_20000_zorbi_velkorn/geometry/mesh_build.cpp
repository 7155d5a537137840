// Mesh building: the strip walker's plain walk, the clip codes, the fan clipper and the projection
// through the GS's 12.4 fixed point, all under the console float rules (see mesh_geometry.h); the
// walker's vector walk is in mesh_build_vector.cpp.
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_walker.h"

namespace title::MeshGeometry {

namespace walker {

namespace {

// Clips the triangle of flat vertices i0, i1, i2 into `fan` (a triangle list); empty when the
// polygon collapses below three corners.
QR_FORM_BODY void ClipTriangleBody(const Setup& s, const Prepared& p, const uint8_t* colours,
                                   const uint32_t (&ids)[3], std::vector<VertexRec>& fan) {
  // Emptied first so that the early return below leaves no records from the last triangle;
  // StripBody takes an empty fan to mean nothing is left to send.
  fan.clear();
  Corner a[kMaxCorners], b[kMaxCorners];
  FirstCorners(p, ids, a);
  const Corner* in = nullptr;
  const uint32_t n = ClipPasses(s, a, b, in);
  if (n < 3) return;
  VertexRec corners[kMaxCorners];
  const uint8_t* col[3];
  const float* tex[3];
  for (int k = 0; k < 3; ++k) {
    col[k] = colours ? colours + 4 * size_t(ids[k]) : p.colours[ids[k]].data();
    tex[k] = p.texcoords[ids[k]].data();
  }
  for (uint32_t i = 0; i < n; ++i) {
    const Corner& c = in[i];
    VertexRec& v = corners[i];
    // Colours and texture coordinates are not carried through the plane passes: each corner's
    // weights blend them from the three original vertices here, in one step.
    for (int k = 0; k < 4; ++k) {
      v.rgba[k] = ColourByte(Blend(float(col[0][k]), float(col[1][k]), float(col[2][k]), c));
    }
    float t[3];
    for (int k = 0; k < 3; ++k) t[k] = Blend(tex[0][k], tex[1][k], tex[2][k], c);
    Project(s, TransformA(s.screen, c.e), t, false, v);
    v.kick = 1;
  }
  // The n corners give n - 2 triangles around corner 0. Five corners give (0,1,2), (0,2,3),
  // (0,3,4), so nine records.
  for (uint32_t i = 1; i + 1 < n; ++i) {
    fan.push_back(corners[0]);
    fan.push_back(corners[i]);
    fan.push_back(corners[i + 1]);
  }
}

}  // namespace

void ClipTriangle(const Setup& s, const Prepared& p, const uint8_t* colours,
                  const uint32_t (&ids)[3], std::vector<VertexRec>& fan) {
  orvo::forms::Run<ClipTriangleBody>(s, p, colours, ids, fan);
}

void Walker::Walk(const StripSpan* spans, size_t n) {
#if QR_VECTOR_STEPS
  if (vector) {
    VectorWalk(spans, n);
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i) Strip(spans[i]);
}

// Each vertex is projected and, from the third on, may close a triangle with the two before it.
// Clipped triangles reach the sink from inside the loop while whole ones gather in triangle_list
// until Emit at the end, so a strip's fans come before its plain triangles.
QR_FORM_BODY void Walker::StripBody(const StripSpan& span) {
  VertexRec* v = strip_vertices;
  VertexRec* tris = triangle_list;
  uint32_t triangles = 0;
  uint32_t cull[3] = {}, clip[3] = {};
  uint32_t parity = 0;
  for (uint32_t j = 0; j < span.count; ++j) {
    const uint32_t i = span.first + j;
    const float* pos = p.positions[i].data();
    bool kick = p.adc[i] == 0;
    if (s.clipped) {
      const Vec4 c = TransformA(s.clip, pos);
      Vec4 t;
      for (int l = 0; l < 4; ++l) t.v[l] = Mul(c.v[l], s.scale[l]);
      // The codes of the last three vertices sit in a ring: at j = 4 the slots hold vertices 3, 4
      // and 2. The order does not matter, because they are only combined with AND and OR.
      cull[j % 3] = ClipCode(c);
      clip[j % 3] = ClipCode(t);
      if (j >= 2) {
        // A bit common to all three cull codes puts the triangle wholly beyond one plane. Codes 1,
        // 1 and 5 share bit 0 and are dropped; 1, 2 and 0 share none, so the clip codes decide.
        if ((cull[0] & cull[1] & cull[2]) != 0) {
          kick = false;
        } else if ((clip[0] | clip[1] | clip[2]) != 0 && kick) {
          const uint32_t ids[3] = {i - 2, i - 1, i};
          ClipTriangle(s, p, colours, ids, fan);
          if (!fan.empty()) {
            if (view.classes != nullptr) Announce(view.classes[i]);
            sink(context, fan.data(), uint32_t(fan.size()), true);
          }
          // The fan has replaced this triangle, so the vertex must not also close a plain one.
          // Clearing the kick restarts the parity below as well.
          kick = false;
        }
      }
    }
    // A vertex that does not kick is still projected and stored, since the next two vertices may
    // use it as a corner.
    VertexRec& out = v[j];
    // Order B here, order A for clipped corners: each fused step rounds and clamps, so exchanging
    // the orders can change the last bits of a position.
    Project(s, TransformB(s.screen, pos), p.texcoords[i].data(), true, out);
    const uint8_t* col = colours ? colours + 4 * size_t(i) : p.colours[i].data();
    for (int k = 0; k < 4; ++k) out.rgba[k] = col[k];
    out.kick = kick ? 1 : 0;
    if (!kick) {
      parity = 0;
      continue;
    }
    if (j < 2) continue;
    // Odd triangles swap their first two corners to keep the winding. With every vertex kicking,
    // vertices 0 to 4 give (0,1,2), (2,1,3), (2,3,4). If vertex 4 does not kick, vertex 5 starts
    // again at parity 0 and gives (3,4,5), not (4,3,5).
    const VertexRec& a = (parity & 1) ? v[j - 1] : v[j - 2];
    const VertexRec& b = (parity & 1) ? v[j - 2] : v[j - 1];
    // Counted before the degenerate test, so a dropped triangle still takes its turn and those
    // after it keep their winding.
    ++parity;
    if (SameXy(a, b) || SameXy(a, out) || SameXy(b, out)) continue;
    tris[3 * triangles] = a;
    tris[3 * triangles + 1] = b;
    tris[3 * triangles + 2] = out;
    tri_class[triangles] = view.classes != nullptr ? view.classes[i] : 0;
    ++triangles;
  }
  if (triangles != 0) Emit(tris, tri_class, triangles);
}

void Walker::Strip(const StripSpan& span) {
  if (orvo::forms::Wide(orvo::forms::HasX86V3())) {
    StripWide(span);
  } else {
    StripPlain(span);
  }
}

void Walker::StripPlain(const StripSpan& span) { StripBody(span); }

// The same body as StripPlain, built for the wider instruction set; it must be reached through the
// processor check in Strip.
QR_TARGET_V3 void Walker::StripWide(const StripSpan& span) { StripBody(span); }

// Splits the triangles into runs of equal class, announcing each before its sink call. Classes 2,
// 2, 5 give one call of six vertices, then one of three.
void Walker::Emit(const VertexRec* tris, const uint8_t* tri_class, uint32_t triangles) {
  if (view.classes == nullptr) {
    sink(context, tris, 3 * triangles, false);
    return;
  }
  uint32_t start = 0;
  // The extra turn at t == triangles sends the last run, and the bound is tested first so that
  // tri_class is not read past its end.
  for (uint32_t t = 1; t <= triangles; ++t) {
    if (t < triangles && tri_class[t] == tri_class[start]) continue;
    Announce(tri_class[start]);
    sink(context, tris + 3 * start, 3 * (t - start), false);
    start = t;
  }
}

}  // namespace walker

namespace {

using namespace walker;

// Has to run on the raw view: MakeSetup's clamp turns an infinity or NaN into a large finite
// value, after which it could no longer be refused.
bool ViewFinite(const View& v) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!std::isfinite(v.screen[r][c]) || !std::isfinite(v.clip[r][c])) return false;
    }
    if (!std::isfinite(v.clip_scale[r])) return false;
  }
  return std::isfinite(v.texture_offset[0]) && std::isfinite(v.texture_offset[1]);
}

void MakeSetup(const View& v, const orvo::gs::DrawIr& t, Setup& s) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      s.screen[r][c] = C(v.screen[r][c]);
      s.clip[r][c] = C(v.clip[r][c]);
    }
    s.scale[r] = C(v.clip_scale[r]);
  }
  s.offset[0] = C(v.texture_offset[0]);
  s.offset[1] = C(v.texture_offset[1]);
  ClipPlanes(s.clip, s.planes);
  for (int r = 0; r < 4; ++r) {
    // Lanes 6 and 7 repeat plane 0, so an eight-lane sign test over the planes cannot report a
    // corner as outside on account of the spare lanes.
    for (int i = 0; i < 8; ++i) s.plane_lanes[r][i] = s.planes[i < 6 ? i : 0][r];
  }
  s.origin_x = t.ofx;
  s.origin_y = t.ofy;
  s.clipped = v.clipped != 0;
}

// Collects one view's output of one strip for Build: each fan becomes its own triangle-fan draw,
// the strip's unclipped triangles one draw appended at the strip's end.
struct DrawCollector {
  const orvo::gs::DrawIr* draw_template;
  std::vector<orvo::gs::DrawIr>* out;
  uint64_t placed = 0;
};

// The vertices are copied into the draw because the walker reuses its buffers for the next run.
// The hash and bounding box are worked out again from these vertices, replacing whatever the
// template held.
void CollectRun(void* context, const VertexRec* vertices, uint32_t count, bool clipped) {
  auto* c = static_cast<DrawCollector*>(context);
  if (count == 0) return;
  orvo::gs::DrawIr draw = *c->draw_template;
  if (clipped) draw.prim = 5;
  draw.vertices.assign(vertices, vertices + count);
  draw.vertex_count = count;
  draw.snap_hash = orvo::gs::GsdlFormat::VertexHash(vertices, count);
  orvo::gs::GsdlFormat::Bbox(vertices, count, draw.snap_bbox);
  draw.snap_valid = 1;
  c->out->push_back(std::move(draw));
  c->placed += count;
}

constexpr uint64_t kMaxPlaced = 0x180000;  // vertices placed in draws by one Build
constexpr uint32_t kMaxViews = 20;

// Counters of certified builds: nothing counts into them; the census reads and clears them.
std::atomic<uint64_t> g_certified[5];

}  // namespace

void SetCertified(int) {}

// Each counter is swapped with zero on its own, so the five values are not one joint snapshot. A
// null `out` just clears them.
void CertifiedCensus(uint64_t* out) {
  for (int i = 0; i < 5; ++i) {
    const uint64_t v = g_certified[i].exchange(0, std::memory_order_relaxed);
    if (out != nullptr) out[i] = v;
  }
}

void SetVectorTransform(bool) {}

bool VectorTransform() { return false; }

// Every strip is walked for each view before the next strip, so draws come out as strip 0 view 0,
// strip 0 view 1, strip 1 view 0. `out` is replaced only on success; a refusal leaves it as it
// was.
Result Build(const Mesh& mesh, const std::vector<View>& views,
             const orvo::gs::DrawIr& draw_template, std::vector<orvo::gs::DrawIr>& out) {
  if (!orvo::gs::IsBuildTemplate(draw_template)) return Result::Unsupported;
  if (!std::isfinite(draw_template.ofx) || !std::isfinite(draw_template.ofy)) {
    return Result::Unsupported;
  }
  if (views.empty() || views.size() > kMaxViews) return Result::Invalid;
  for (const View& v : views) {
    if (!ViewFinite(v)) return Result::Invalid;
  }
  // The strips' refusals (3..38 vertices, 65,536 in all, finite positions and texcoords) are
  // Prepare's, in the same order; a refused mesh places nothing.
  Prepared prepared;
  const Result checked = Prepare(mesh, prepared);
  if (checked != Result::Ok) return checked;
  const bool vector = VectorWalkAvailable();
  // Taken before MakeSetup, whose plane arithmetic rounds too, and held through the walks.
  RoundingGuard guard;
  std::vector<orvo::gs::DrawIr> draws;
  DrawCollector collector{&draw_template, &draws};
  std::vector<Setup> setups(views.size());
  std::vector<View> plain(views);
  for (size_t i = 0; i < views.size(); ++i) {
    MakeSetup(views[i], draw_template, setups[i]);
    plain[i].classes = nullptr;  // classes only group sink calls; a draw holds the whole run
    plain[i].classed = nullptr;
  }
  for (const StripSpan& span : prepared.spans) {
    for (size_t i = 0; i < views.size(); ++i) {
      Walker walker(setups[i], prepared, plain[i], nullptr, CollectRun, &collector, vector);
      walker.Walk(&span, 1);
      // Tested after each walk, so the total may pass the limit by one strip's output before the
      // build is given up.
      if (collector.placed > kMaxPlaced) return Result::TooLarge;
    }
  }
  out = std::move(draws);
  return Result::Ok;
}

bool VectorWalkAvailable() {
#if QR_VECTOR_STEPS
  return orvo::forms::Wide(vector_steps::HaveVectorSteps());
#else
  return false;
#endif
}

Result BuildPrepared(const Prepared& prepared, const View& view,
                     const orvo::gs::DrawIr& draw_template, const uint8_t* colours, Sink sink,
                     void* context) {
  return BuildPreparedWith(Walk::Best, prepared, view, draw_template, colours, sink, context);
}

// Refusals come before the first sink call. Output is streamed, so Build's limit on placed
// vertices does not apply here.
Result BuildPreparedWith(Walk walk, const Prepared& prepared, const View& view,
                         const orvo::gs::DrawIr& draw_template, const uint8_t* colours, Sink sink,
                         void* context) {
  if (!orvo::gs::IsBuildTemplate(draw_template)) return Result::Unsupported;
  if (!std::isfinite(draw_template.ofx) || !std::isfinite(draw_template.ofy)) {
    return Result::Unsupported;
  }
  if (!ViewFinite(view) || sink == nullptr) return Result::Invalid;
  RoundingGuard guard;
  Setup s;
  MakeSetup(view, draw_template, s);
  Walker walker(s, prepared, view, colours, sink, context,
                walk == Walk::Best && VectorWalkAvailable());
  // All spans go in one call, which lets the vector walk project several short strips in one
  // window.
  walker.Walk(prepared.spans.data(), prepared.spans.size());
  return Result::Ok;
}

}  // namespace title::MeshGeometry
