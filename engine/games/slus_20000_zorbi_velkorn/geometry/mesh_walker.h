// The mesh builder's strip walker, shared by its plain walk (mesh_build.cpp) and its vector walk
// (mesh_build_vector.cpp): the build's clamped view, the projection, blend and clipping steps,
// and the walker with its reused buffers. Internal to the builder; one walker per build.
#pragma once

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gs/gsdl_format.h"

#include "engine/games/slus_20000_zorbi_velkorn/geometry/build_steps.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/vector_steps.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title::MeshGeometry::walker {


using orvo::gs::VertexRec;
using namespace build_steps;
// x, y, z, 0, the three vertex weights, 1.
using Corner = build_steps::Corner<8>;

// The build's clamped view.
struct Setup {
  float screen[4][4];
  float clip[4][4];
  float scale[4];
  float offset[2];
  float planes[6][4];  // w - x, w + x, w - y, w + y, w - z, w + z in clip space
  float plane_lanes[4][8];  // component r of plane i in lane i (lanes 6 and 7 repeat plane 0)
  float origin_x, origin_y;
  bool clipped;
};

QR_MESH_STEP uint8_t ColourByte(float v) {
  if (v >= 2147483648.0f) return 255;
  if (v < -2147483648.0f) return 0;
  return uint8_t(int32_t(v));
}

// Projects a transformed vector. `q_plus_zero`: order B's q is clamp(q + 0) before the multiply.
QR_MESH_STEP void Project(const Setup& s, const Vec4& x, const float* tex, bool q_plus_zero,
                    VertexRec& out) {
  const float q = Reciprocal(C(x.v[3]));
  out.x = float(uint16_t(SaturatingInt(Mul(x.v[0], q)))) / 16.0f - s.origin_x;
  out.y = float(uint16_t(SaturatingInt(Mul(x.v[1], q)))) / 16.0f - s.origin_y;
  out.z = float(uint32_t(SaturatingInt(Mul(x.v[2], q))));
  out.s = Mul(C(tex[0] + s.offset[0]), q);
  out.t = Mul(C(tex[1] + s.offset[1]), q);
  out.q = Mul(q_plus_zero ? C(tex[2] + 0.0f) : C(tex[2]), q);
  out.u = out.v = 0;
  out.fog = 0;
  out.reserved[0] = out.reserved[1] = 0;
}

// Weighted sum of one attribute of the three triangle vertices, fused.
QR_MESH_STEP float Blend(float a0, float a1, float a2, const Corner& c) {
  float acc = Mul(a0, C(c.e[4]));
  acc = Fma(a1, C(c.e[5]), acc);
  return Fma(a2, C(c.e[6]), acc);
}

// The clipper's first polygon: the triangle of flat vertices `ids`, each corner carrying its
// position and its weight of each vertex.
QR_MESH_STEP void FirstCorners(const Prepared& p, const uint32_t (&ids)[3], Corner* a) {
  for (int k = 0; k < 3; ++k) {
    const auto& pos = p.positions[ids[k]];
    a[k] = {{pos[0], pos[1], pos[2], 0.0f, k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f,
             k == 2 ? 1.0f : 0.0f, 1.0f}};
  }
}

// The six Sutherland-Hodgman passes over the 3 corners in `a` (`b` the other buffer); returns the
// corner count and points `result` at the corners.
QR_MESH_STEP uint32_t ClipPasses(const Setup& s, Corner* a, Corner* b, const Corner*& result) {
  uint32_t n = 3;
  Corner* in = a;
  Corner* out = b;
  for (int i = 0; i < 6 && n > 0; ++i) {
    n = ClipPlane(s.planes[i], in, n, out);
    std::swap(in, out);
  }
  result = in;
  return n;
}

// Clips the triangle of flat vertices i0, i1, i2 into `fan` (a triangle list); empty when the
// polygon collapses below three corners (mesh_build.cpp).
// Runs the x86-64-v3 form where the processor has it (orvo::forms), else the plain one.
void ClipTriangle(const Setup& s, const Prepared& p, const uint8_t* colours,
                  const uint32_t (&ids)[3], std::vector<VertexRec>& fan);


QR_MESH_STEP bool SameXy(const VertexRec& a, const VertexRec& b) {
  return a.x == b.x && a.y == b.y;
}

// Room for `N` vertex records left uninitialised (records are written before they are read).
template <uint32_t N>
struct Records {
  alignas(32) unsigned char bytes[sizeof(VertexRec) * N];
  VertexRec* get() { return reinterpret_cast<VertexRec*>(bytes); }
};

struct Walker {
  Walker(const Setup& setup, const Prepared& prepared, const View& v, const uint8_t* c, Sink out,
         void* ctx, bool vector_walk)
      : s(setup), p(prepared), view(v), colours(c), sink(out), context(ctx),
        vector(vector_walk) {}

  const Setup& s;
  const Prepared& p;
  const View& view;
  const uint8_t* colours;
  Sink sink;
  void* context;
  int last_class = -1;
  std::vector<VertexRec> fan;
  // One strip's projected vertices, its triangle list and their classes: reused from strip to
  // strip (a build clears them once).
  VertexRec strip_vertices[kMaxStrip];
  VertexRec triangle_list[3 * (kMaxStrip - 2)];
  uint8_t tri_class[kMaxStrip - 2];

  void Announce(uint8_t c) {
    if (int(c) == last_class) return;
    last_class = c;
    if (view.classed != nullptr) view.classed(context, c);
  }

  // The strips of `spans` in order, eight vertices a step where the processor allows.
  void Walk(const StripSpan* spans, size_t n);
  // One strip: the x86-64-v3 form where the processor has it (orvo::forms), else the plain one.
  void Strip(const StripSpan& span);
  QR_FORM_BODY void StripBody(const StripSpan& span);
  void StripPlain(const StripSpan& span);
  QR_TARGET_V3 void StripWide(const StripSpan& span);
  void Emit(const VertexRec* tris, const uint8_t* tri_class, uint32_t triangles);

  bool vector;
#if QR_VECTOR_STEPS
  // The vector walk projects a window of up to kWindow consecutive flat vertices (whole strips)
  // first, with their CLIP flags, then walks each strip of the window over the results.
  static constexpr uint32_t kWindow = 256;
  Records<kWindow + 8> window;
  // The CLIP flags of the window's vertices (from byte kCodeLead) and, per vertex j, whether the
  // triangle closing at j is culled (bit 0) or needs the clipper (bit 1); meaningless for a
  // strip's first two vertices.
  static constexpr uint32_t kCodeLead = 32;
  static constexpr uint8_t kCulled = 1, kClipped = 2, kDegenerate = 4, kNoKick = 8;
  alignas(32) uint8_t cull_codes[kCodeLead + kWindow + 32];
  alignas(32) uint8_t clip_codes[kCodeLead + kWindow + 32];
  alignas(32) float xs[kCodeLead + kWindow + 32];  // the projected x and y
  alignas(32) float ys[kCodeLead + kWindow + 32];
  alignas(32) uint8_t no_kick[kCodeLead + kWindow + 32];  // the ADC bytes
  alignas(32) uint8_t triangle_flags[kWindow + 32];
  Records<kMaxCorners + 8> corner_records;
  // A strip's fans wait here (in vertex order) until its walk is done, so that the walk runs
  // under one FlushGuard and no sink runs under it; a full room sends them early.
  static constexpr uint32_t kFanRoom = 6 * (kMaxStrip - 2);
  struct PendingFan {
    uint32_t start, count;
    uint8_t vertex_class;
  };
  Records<kFanRoom> fan_records;
  PendingFan pending[kMaxStrip];
  uint32_t pending_count = 0, fan_used = 0;

  void SendFans();

  QR_VECTOR_TARGET void VectorWalk(const StripSpan* spans, size_t n);
  QR_VECTOR_TARGET void ProjectWindow(uint32_t first, uint32_t count);
  QR_VECTOR_TARGET void ProjectGroup(uint32_t flat, uint32_t valid, uint32_t slot);
  QR_VECTOR_TARGET void VectorStrip(const StripSpan& span, uint32_t offset);
  QR_VECTOR_TARGET void PlainStrip(const StripSpan& span, uint32_t offset);
  // Whether any of the strip's vertices from `from` on has one of the flags of `mask`.
  QR_VECTOR_TARGET bool AnyFlag(const StripSpan& span, uint32_t offset, uint32_t from,
                                uint8_t mask);
  QR_VECTOR_TARGET uint32_t VectorClip(const uint32_t (&ids)[3], VertexRec* fan);
#endif
};

}  // namespace title::MeshGeometry::walker
