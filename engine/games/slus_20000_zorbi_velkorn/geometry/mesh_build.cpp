// Mesh building: the strip walker, the clip codes, the fan clipper and the projection through the
// GS's 12.4 fixed point, all under the console float rules (see mesh_geometry.h).
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/gs/gsdl_format.h"

#include "engine/games/slus_20000_zorbi_velkorn/geometry/build_steps.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/vector_steps.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/ps2_float.h"

namespace title::MeshGeometry {
namespace {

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
// polygon collapses below three corners.
QR_MESH_CLONES void ClipTriangle(const Setup& s, const Prepared& p, const uint8_t* colours,
                                 const uint32_t (&ids)[3], std::vector<VertexRec>& fan) {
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
    for (int k = 0; k < 4; ++k) {
      v.rgba[k] = ColourByte(Blend(float(col[0][k]), float(col[1][k]), float(col[2][k]), c));
    }
    float t[3];
    for (int k = 0; k < 3; ++k) t[k] = Blend(tex[0][k], tex[1][k], tex[2][k], c);
    Project(s, TransformA(s.screen, c.e), t, false, v);
    v.kick = 1;
  }
  for (uint32_t i = 1; i + 1 < n; ++i) {
    fan.push_back(corners[0]);
    fan.push_back(corners[i]);
    fan.push_back(corners[i + 1]);
  }
}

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
  QR_MESH_CLONES void Strip(const StripSpan& span);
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

void Walker::Walk(const StripSpan* spans, size_t n) {
#if QR_VECTOR_STEPS
  if (vector) {
    VectorWalk(spans, n);
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i) Strip(spans[i]);
}

QR_MESH_CLONES void Walker::Strip(const StripSpan& span) {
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
      cull[j % 3] = ClipCode(c);
      clip[j % 3] = ClipCode(t);
      if (j >= 2) {
        if ((cull[0] & cull[1] & cull[2]) != 0) {
          kick = false;
        } else if ((clip[0] | clip[1] | clip[2]) != 0 && kick) {
          const uint32_t ids[3] = {i - 2, i - 1, i};
          ClipTriangle(s, p, colours, ids, fan);
          if (!fan.empty()) {
            if (view.classes != nullptr) Announce(view.classes[i]);
            sink(context, fan.data(), uint32_t(fan.size()), true);
          }
          kick = false;
        }
      }
    }
    VertexRec& out = v[j];
    Project(s, TransformB(s.screen, pos), p.texcoords[i].data(), true, out);
    const uint8_t* col = colours ? colours + 4 * size_t(i) : p.colours[i].data();
    for (int k = 0; k < 4; ++k) out.rgba[k] = col[k];
    out.kick = kick ? 1 : 0;
    if (!kick) {
      parity = 0;
      continue;
    }
    if (j < 2) continue;
    const VertexRec& a = (parity & 1) ? v[j - 1] : v[j - 2];
    const VertexRec& b = (parity & 1) ? v[j - 2] : v[j - 1];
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

void Walker::Emit(const VertexRec* tris, const uint8_t* tri_class, uint32_t triangles) {
  if (view.classes == nullptr) {
    sink(context, tris, 3 * triangles, false);
    return;
  }
  uint32_t start = 0;
  for (uint32_t t = 1; t <= triangles; ++t) {
    if (t < triangles && tri_class[t] == tri_class[start]) continue;
    Announce(tri_class[start]);
    sink(context, tris + 3 * start, 3 * (t - start), false);
    start = t;
  }
}

#if QR_VECTOR_STEPS
namespace vs = vector_steps;

// Project over eight transformed vectors: x, y, z, s, t, q and the colour word, each in lanes
// (`q_plus_zero` as Project's).
struct Projected8 {
  vs::V x, y, z, s, t, q;
};
template <typename F>
QR_VECTOR_STEP Projected8 Project8(const Setup& s, const vs::V (&x)[4], const vs::V (&tex)[3],
                                   bool q_plus_zero) {
  Projected8 o;
  const vs::V q = F::Reciprocal(F::C(x[3]));
  const vs::V sixteenth = vs::Splat(1.0f / 16.0f);  // exact: 12.4 values scale without rounding
  const vs::I low = vs::Int(0xFFFF);
  o.x = _mm256_cvtepi32_ps(_mm256_and_si256(vs::SaturatingInt(F::Mul(x[0], q)), low));
  o.x = _mm256_sub_ps(_mm256_mul_ps(o.x, sixteenth), vs::Splat(s.origin_x));
  o.y = _mm256_cvtepi32_ps(_mm256_and_si256(vs::SaturatingInt(F::Mul(x[1], q)), low));
  o.y = _mm256_sub_ps(_mm256_mul_ps(o.y, sixteenth), vs::Splat(s.origin_y));
  o.z = vs::Unsigned(vs::SaturatingInt(F::Mul(x[2], q)));
  o.s = F::Mul(F::Add(tex[0], vs::Splat(s.offset[0])), q);
  o.t = F::Mul(F::Add(tex[1], vs::Splat(s.offset[1])), q);
  o.q = F::Mul(q_plus_zero ? F::Add(tex[2], _mm256_setzero_ps()) : F::C(tex[2]), q);
  return o;
}

// Order A (`order_b` false) or B of build_steps over eight vectors.
template <typename F>
QR_VECTOR_STEP void Transform8(const float (&m)[4][4], const vs::V* p, bool order_b,
                               vs::V (&out)[4]) {
#pragma GCC unroll 4
  for (int l = 0; l < 4; ++l) {
    vs::V acc = vs::Splat(m[3][l]);
    if (order_b) {
      acc = F::Fma(p[1], vs::Splat(m[1][l]), acc);
      acc = F::Fma(p[2], vs::Splat(m[2][l]), acc);
      out[l] = F::Fma(p[0], vs::Splat(m[0][l]), acc);
    } else {
      acc = F::Fma(p[0], vs::Splat(m[0][l]), acc);
      acc = F::Fma(p[1], vs::Splat(m[1][l]), acc);
      out[l] = F::Fma(p[2], vs::Splat(m[2][l]), acc);
    }
  }
}

// One record as a 32-byte and a 4-byte move.
QR_VECTOR_STEP void CopyRecord(const VertexRec& from, VertexRec* to) {
  const unsigned char* f = reinterpret_cast<const unsigned char*>(&from);
  unsigned char* t = reinterpret_cast<unsigned char*>(to);
  _mm256_storeu_si256(reinterpret_cast<vs::I*>(t),
                      _mm256_loadu_si256(reinterpret_cast<const vs::I*>(f)));
  std::memcpy(t + 32, f + 32, 4);
}

// The strip's triangle that closes at vertex j, with parity bit `odd`, as three records.
QR_VECTOR_STEP void CopyTriangle(const VertexRec* v, uint32_t j, uint32_t odd, VertexRec* to) {
  CopyRecord(v[j - 2 + odd], to);
  CopyRecord(v[j - 1 - odd], to + 1);
  CopyRecord(v[j], to + 2);
}

// Stores eight projected vertices as records (u, v, fog and reserved 0; kick from `last_word`,
// the record's last four bytes).
QR_VECTOR_STEP void Store8(const Projected8& o, vs::I colour, const uint32_t* last_words,
                           VertexRec* out, uint32_t count = 8) {
  vs::V r[8] = {o.x, o.y, o.z, o.s, o.t, o.q, _mm256_setzero_ps(), vs::Floats(colour)};
  vs::Transpose8(r);
#pragma GCC unroll 8
  for (uint32_t k = 0; k < count; ++k) {
    unsigned char* rec = reinterpret_cast<unsigned char*>(out + k);
    _mm256_storeu_ps(reinterpret_cast<float*>(rec), r[k]);
    std::memcpy(rec + 32, last_words + k, 4);
  }
}

QR_MESH_STEP bool IsDenormal(float v) {
  const uint32_t u = FloatBits(v);
  return (u & 0x7F800000u) == 0 && (u & 0x7FFFFFu) != 0;
}

// Blend of eight corners, their (clamped) weights in lanes.
template <typename F>
QR_VECTOR_STEP vs::V Blend8(float a0, float a1, float a2, vs::V w0, vs::V w1, vs::V w2) {
  vs::V acc = F::Mul(vs::Splat(a0), w0);
  acc = F::Fma(vs::Splat(a1), w1, acc);
  return F::Fma(vs::Splat(a2), w2, acc);
}

// ColourByte of eight values, in the low byte of each lane.
QR_VECTOR_STEP vs::I ColourBytes(vs::V v) {
  const vs::I r = vs::SaturatingInt(v);  // 0x7FFFFFFF above the range: low byte 255
  return _mm256_and_si256(r, vs::Int(0xFF));
}

void Walker::VectorWalk(const StripSpan* spans, size_t n) {
  // The projection takes the origin off unclamped: a denormal origin (the only such operand)
  // would be flushed by the window's FlushGuard, so such builds walk one vertex at a time.
  if (IsDenormal(s.origin_x) || IsDenormal(s.origin_y)) {
    for (size_t i = 0; i < n; ++i) Strip(spans[i]);
    return;
  }
  size_t k = 0;
  while (k < n) {
    const uint32_t first = spans[k].first;
    uint32_t count = 0;
    size_t end = k;
    while (end < n && spans[end].first == first + count &&
           spans[end].count <= kWindow - count) {
      count += spans[end].count;
      ++end;
    }
    if (end == k) {  // a strip longer than the window (never from Prepare)
      Strip(spans[k++]);
      continue;
    }
    if (count != 0) ProjectWindow(first, count);
    for (size_t j = k; j < end; ++j) VectorStrip(spans[j], spans[j].first - first);
    k = end;
  }
}

// Flat vertices `flat` on (`valid` of them, 1..8) to window slots `slot` on; under the window's
// FlushGuard, every operand clamped (the view by MakeSetup, the vertices by Prepare).
QR_VECTOR_STEP void Walker::ProjectGroup(uint32_t flat, uint32_t valid, uint32_t slot) {
  using F = vs::Flushed;
  vs::V pos[4];
  vs::Load4x8(p.positions[flat].data(), valid, pos);
  if (s.clipped) {
    vs::V c[4], t[4];
    Transform8<F>(s.clip, pos, false, c);
    for (int l = 0; l < 4; ++l) t[l] = F::Mul(c[l], vs::Splat(s.scale[l]));
    // The cull flags (6 bits) and whether any clip flag is set, narrowed to bytes.
    vs::I codes = _mm256_packus_epi32(
        vs::ClipCode(c[0], c[1], c[2], c[3]),
        _mm256_and_si256(vs::Outside(t[0], t[1], t[2], t[3]), vs::Int(1)));
    codes = _mm256_packus_epi16(codes, codes);
    codes = _mm256_permutevar8x32_epi32(codes, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
    const __m128i low = _mm256_castsi256_si128(codes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cull_codes + kCodeLead + slot), low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(clip_codes + kCodeLead + slot),
                     _mm_srli_si128(low, 8));
  }
  vs::V x[4];
  Transform8<F>(s.screen, pos, true, x);
  vs::V tex[4];
  vs::Load4x8(p.texcoords[flat].data(), valid, tex);
  const vs::V tex3[3] = {tex[0], tex[1], tex[2]};
  const int32_t* colour_words = reinterpret_cast<const int32_t*>(
      colours != nullptr ? colours + 4 * size_t(flat) : p.colours[flat].data());
  vs::I colour;
  if (valid == 8) {
    colour = _mm256_loadu_si256(reinterpret_cast<const vs::I*>(colour_words));
  } else {
    alignas(32) int32_t words[8];
    for (uint32_t k = 0; k < 8; ++k) {
      std::memcpy(&words[k], colour_words + (k < valid ? k : valid - 1), 4);
    }
    colour = _mm256_load_si256(reinterpret_cast<const vs::I*>(words));
  }
  const Projected8 o = Project8<F>(s, x, tex3, true);
  _mm256_store_ps(xs + kCodeLead + slot, o.x);
  _mm256_store_ps(ys + kCodeLead + slot, o.y);
  // The kick of an ADC-free vertex goes in with the record (the walks change it where they
  // must), and the ADC vertices are marked for the flags pass.
  uint64_t adc_bytes = 0;
  if (valid == 8) {
    std::memcpy(&adc_bytes, p.adc.data() + flat, 8);
  } else {
    for (uint32_t k = 0; k < valid; ++k) adc_bytes |= uint64_t(p.adc[flat + k]) << (8 * k);
  }
  const vs::I adc = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(adc_bytes)));
  const vs::I kick = _mm256_cmpeq_epi32(adc, _mm256_setzero_si256());
  alignas(32) uint32_t last_words[8];
  _mm256_store_si256(reinterpret_cast<vs::I*>(last_words),
                     _mm256_and_si256(kick, vs::Int(1 << 8)));
  std::memcpy(no_kick + kCodeLead + slot, &adc_bytes, 8);
  Store8(o, colour, last_words, window.get() + slot);
}

void Walker::ProjectWindow(uint32_t first, uint32_t count) {
  vs::FlushGuard flush;
  const bool clipped = s.clipped;
  for (uint32_t g = 0; g < count; g += 8) {
    // Lanes past the window's end repeat its last vertex; their records land in the slack.
    if (count - g >= 8) {
      ProjectGroup(first + g, 8, g);
    } else {
      ProjectGroup(first + g, count - g, g);
    }
  }
  // Per vertex, the triangle closing there: culled when the three vertices' cull flags share a
  // plane, clipped when any of them has a clip flag, degenerate when two share x and y (compared as
  // bit patterns: x and y are k / 16 - origin for k >= 0, never NaN and, under round toward zero,
  // never -0, so equal patterns are exactly SameXy).
  // Lanes before the window's first vertex are never used.
  const vs::I zero = _mm256_setzero_si256();
  for (uint32_t j = 0; j < count; j += 32) {
    vs::I flags = zero;
    if (clipped) {
      const uint8_t* cull = cull_codes + kCodeLead + j;
      const uint8_t* clip = clip_codes + kCodeLead + j;
      const vs::I all = _mm256_and_si256(
          _mm256_and_si256(vs::Bytes(cull), vs::Bytes(cull - 1)), vs::Bytes(cull - 2));
      const vs::I any = _mm256_or_si256(
          _mm256_or_si256(vs::Bytes(clip), vs::Bytes(clip - 1)), vs::Bytes(clip - 2));
      flags = _mm256_or_si256(
          _mm256_andnot_si256(_mm256_cmpeq_epi8(all, zero), _mm256_set1_epi8(kCulled)),
          _mm256_andnot_si256(_mm256_cmpeq_epi8(any, zero), _mm256_set1_epi8(kClipped)));
    }
    vs::I same[4];
    for (int q = 0; q < 4; ++q) {
      const float* x = xs + kCodeLead + j + 8 * q;
      const float* y = ys + kCodeLead + j + 8 * q;
      const vs::I x0 = vs::Words(x - 2), x1 = vs::Words(x - 1), x2 = vs::Words(x);
      const vs::I y0 = vs::Words(y - 2), y1 = vs::Words(y - 1), y2 = vs::Words(y);
      const vs::I s01 = _mm256_and_si256(_mm256_cmpeq_epi32(x0, x1), _mm256_cmpeq_epi32(y0, y1));
      const vs::I s02 = _mm256_and_si256(_mm256_cmpeq_epi32(x0, x2), _mm256_cmpeq_epi32(y0, y2));
      const vs::I s12 = _mm256_and_si256(_mm256_cmpeq_epi32(x1, x2), _mm256_cmpeq_epi32(y1, y2));
      same[q] = _mm256_or_si256(_mm256_or_si256(s01, s02), s12);
    }
    // 32 lanes of all-ones or zero narrowed to 32 bytes in vertex order.
    vs::I narrow = _mm256_packs_epi16(_mm256_packs_epi32(same[0], same[1]),
                                      _mm256_packs_epi32(same[2], same[3]));
    narrow = _mm256_permutevar8x32_epi32(narrow, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    flags = _mm256_or_si256(flags, _mm256_and_si256(narrow, _mm256_set1_epi8(kDegenerate)));
    const vs::I adc = vs::Bytes(no_kick + kCodeLead + j);
    flags = _mm256_or_si256(flags, _mm256_andnot_si256(_mm256_cmpeq_epi8(adc, zero),
                                                       _mm256_set1_epi8(kNoKick)));
    _mm256_store_si256(reinterpret_cast<vs::I*>(triangle_flags + j), flags);
  }
}

void Walker::SendFans() {
  for (uint32_t k = 0; k < pending_count; ++k) {
    if (view.classes != nullptr) Announce(pending[k].vertex_class);
    sink(context, fan_records.get() + pending[k].start, pending[k].count, true);
  }
  pending_count = fan_used = 0;
}

bool Walker::AnyFlag(const StripSpan& span, uint32_t offset, uint32_t from, uint8_t mask) {
  const uint8_t* flags = triangle_flags + offset;
  const vs::I wanted = _mm256_set1_epi8(char(mask));
  for (uint32_t j = from; j < span.count; j += 32) {
    const vs::I f = _mm256_and_si256(vs::Bytes(flags + j), wanted);
    uint32_t set = ~uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(f, _mm256_setzero_si256())));
    if (span.count - j < 32) set &= (1u << (span.count - j)) - 1;
    if (set != 0) return true;
  }
  return false;
}

void Walker::PlainStrip(const StripSpan& span, uint32_t offset) {
  // VectorStrip without the cull and the clipper, its inputs read once.
  VertexRec* v = window.get() + offset;
  const uint8_t* flags = triangle_flags + offset;
  const uint8_t* adc = p.adc.data() + span.first;
  const uint8_t* classes = view.classes != nullptr ? view.classes + span.first : nullptr;
  const uint32_t count = span.count;
  VertexRec* tris = triangle_list;
  uint8_t* tri_classes = tri_class;
  uint32_t triangles = 0;
  uint32_t parity = 0;
  if (!AnyFlag(span, offset, 0, kNoKick) && !AnyFlag(span, offset, 2, kDegenerate)) {
    // Every vertex kicks and no triangle is degenerate: triangle t closes at vertex t + 2 with
    // the parity t.
    for (uint32_t t = 0; t + 2 < count; ++t) {
      const uint32_t odd = t & 1;
      CopyTriangle(v, t + 2, odd, tris + 3 * t);
      tri_classes[t] = classes != nullptr ? classes[t + 2] : 0;
    }
    if (count > 2) Emit(tris, tri_class, count - 2);
    return;
  }
  for (uint32_t j = 0; j < count; ++j) {
    const bool kick = adc[j] == 0;  // the record holds its kick (ProjectGroup)
    if (!kick) {
      parity = 0;
      continue;
    }
    if (j < 2) continue;
    const uint32_t odd = parity & 1;
    ++parity;
    if ((flags[j] & kDegenerate) != 0) continue;
    CopyTriangle(v, j, odd, tris + 3 * triangles);
    tri_classes[triangles] = classes != nullptr ? classes[j] : 0;
    ++triangles;
  }
  if (triangles != 0) Emit(tris, tri_class, triangles);
}

void Walker::VectorStrip(const StripSpan& span, uint32_t offset) {
  if (!s.clipped || !AnyFlag(span, offset, 2, kCulled | kClipped)) {
    PlainStrip(span, offset);
    return;
  }
  // The clipper's operands are all clamped (see VectorClip).
  std::optional<vs::FlushGuard> flush;
  if (s.clipped) flush.emplace();
  // Everything the loop reads through the walker is read once here: the loop's stores would
  // otherwise make the compiler read it again for every vertex.
  VertexRec* v = window.get() + offset;
  const uint8_t* flags = triangle_flags + offset;
  const uint8_t* adc = p.adc.data() + span.first;
  const uint8_t* classes = view.classes != nullptr ? view.classes + span.first : nullptr;
  const bool clipped = s.clipped;
  const uint32_t count = span.count;
  VertexRec* tris = triangle_list;
  uint8_t* tri_classes = tri_class;
  uint32_t triangles = 0;
  uint32_t parity = 0;
  for (uint32_t j = 0; j < count; ++j) {
    bool kick = adc[j] == 0;
    if (clipped && j >= 2) {
      if ((flags[j] & kCulled) != 0) {
        kick = false;
      } else if ((flags[j] & kClipped) != 0 && kick) {
        const uint32_t i = span.first + j;
        const uint32_t ids[3] = {i - 2, i - 1, i};
        if (kFanRoom - fan_used < 3 * (kMaxCorners - 2)) {
          flush->Suspend();
          SendFans();
          flush->Resume();
        }
        const uint32_t m = VectorClip(ids, fan_records.get() + fan_used);
        if (m != 0) {
          pending[pending_count++] = {fan_used, m, classes != nullptr ? classes[j] : uint8_t(0)};
          fan_used += m;
        }
        kick = false;
      }
    }
    VertexRec& out = v[j];
    // The kick goes in with the record's whole last word: the copies below read that word
    // whole, and a word read straight after a byte write to it waits for the write.
    const uint32_t last_word = kick ? 1u << 8 : 0;
    std::memcpy(reinterpret_cast<unsigned char*>(&out) + 32, &last_word, 4);
    if (!kick) {
      parity = 0;
      continue;
    }
    if (j < 2) continue;
    const uint32_t odd = parity & 1;
    ++parity;
    if ((flags[j] & kDegenerate) != 0) continue;
    CopyTriangle(v, j, odd, tris + 3 * triangles);
    tri_classes[triangles] = classes != nullptr ? classes[j] : 0;
    ++triangles;
  }
  if (flush) {
    flush.reset();
    SendFans();
  }
  if (triangles != 0) Emit(tris, tri_class, triangles);
}

// Finishes up to eight clipped corners (their x, y, z and vertex weights in lanes) as records:
// colours and texture coordinates blended from the triangle's vertices, then transformed (order
// A) and projected. Under the strip's FlushGuard, every operand clamped.
// `vertex_colours`: the corners are the triangle's own vertices, whose blended colours are
// their own (a colour channel is a non-negative whole number: times 1 it is itself, and adding
// the +0 products of the other weights keeps it, +0 included).
QR_VECTOR_STEP void FinishCorners(const Setup& s, const vs::V (&e)[3], const vs::V (&w)[3],
                                  const uint8_t* const (&col)[3], const float* const (&tex)[3],
                                  VertexRec* out, uint32_t count, bool vertex_colours) {
  using F = vs::Flushed;
  vs::I colour = _mm256_setzero_si256();
  if (vertex_colours) {
    int32_t word[3];
    for (int k = 0; k < 3; ++k) std::memcpy(&word[k], col[k], 4);
    colour = _mm256_setr_epi32(word[0], word[1], word[2], word[2], word[2], word[2], word[2],
                               word[2]);
  } else {
    for (int k = 0; k < 4; ++k) {
      const vs::I byte = ColourBytes(
          Blend8<F>(float(col[0][k]), float(col[1][k]), float(col[2][k]), w[0], w[1], w[2]));
      colour = _mm256_or_si256(colour, _mm256_slli_epi32(byte, 8 * k));
    }
  }
  vs::V t[3];
  for (int k = 0; k < 3; ++k) t[k] = Blend8<F>(tex[0][k], tex[1][k], tex[2][k], w[0], w[1], w[2]);
  vs::V x[4];
  Transform8<F>(s.screen, e, false, x);
  static constexpr uint32_t kKicks[8] = {1u << 8, 1u << 8, 1u << 8, 1u << 8,
                                         1u << 8, 1u << 8, 1u << 8, 1u << 8};
  Store8(Project8<F>(s, x, t, false), colour, kKicks, out, count);  // kick 1
}

uint32_t Walker::VectorClip(const uint32_t (&ids)[3], VertexRec* fan) {
  // Runs under the strip's FlushGuard: every operand here is clamped (the view by MakeSetup,
  // the vertices by Prepare, the passes' corners by their own steps).
  using F = vs::Flushed;
  const float* pos[3];
  const uint8_t* col[3];
  const float* tex[3];
  for (int k = 0; k < 3; ++k) {
    pos[k] = p.positions[ids[k]].data();
    col[k] = colours ? colours + 4 * size_t(ids[k]) : p.colours[ids[k]].data();
    tex[k] = p.texcoords[ids[k]].data();
  }
  // Distances of the three corners to all six planes at once: when every one is inside, every
  // pass keeps the corners as they are, and the fan is the triangle itself.
  int outside = 0;
  for (int k = 0; k < 3; ++k) {
    vs::V d = F::Mul(_mm256_loadu_ps(s.plane_lanes[0]), vs::Splat(pos[k][0]));
    d = F::Fma(_mm256_loadu_ps(s.plane_lanes[1]), vs::Splat(pos[k][1]), d);
    d = F::Fma(_mm256_loadu_ps(s.plane_lanes[2]), vs::Splat(pos[k][2]), d);
    d = F::Fma(_mm256_loadu_ps(s.plane_lanes[3]), vs::Splat(1.0f), d);
    outside |= _mm256_movemask_ps(d);
  }
  if (outside == 0) {
    vs::V e[3];
    for (int c = 0; c < 3; ++c) {
      e[c] = _mm256_setr_ps(pos[0][c], pos[1][c], pos[2][c], pos[2][c], pos[2][c], pos[2][c],
                            pos[2][c], pos[2][c]);
    }
    // The corners' weights: lane k (0..2) is vertex k; the lanes past 2 are not stored.
    const vs::V w[3] = {_mm256_setr_ps(1, 0, 0, 0, 0, 0, 0, 0),
                        _mm256_setr_ps(0, 1, 0, 0, 0, 0, 0, 0),
                        _mm256_setr_ps(0, 0, 1, 1, 1, 1, 1, 1)};
    FinishCorners(s, e, w, col, tex, fan, 3, true);
    return 3;
  }
  Corner a[kMaxCorners], b[kMaxCorners];
  FirstCorners(p, ids, a);
  const Corner* in = a;
  const uint32_t n = ClipPasses(s, a, b, in);
  if (n < 3) return 0;
  // Three corners are the fan itself.
  VertexRec* corners = n == 3 ? fan : corner_records.get();
  for (uint32_t g = 0; g < n; g += 8) {
    vs::V r[8];
    for (uint32_t k = 0; k < 8; ++k) r[k] = _mm256_loadu_ps(in[g + k < n ? g + k : n - 1].e);
    vs::Transpose8(r);
    const vs::V e[3] = {r[0], r[1], r[2]};
    const vs::V w[3] = {F::C(r[4]), F::C(r[5]), F::C(r[6])};
    FinishCorners(s, e, w, col, tex, corners + g, n - g < 8 ? n - g : 8, false);
  }
  if (n == 3) return 3;
  uint32_t m = 0;
  for (uint32_t i = 1; i + 1 < n; ++i) {
    fan[m++] = corners[0];
    fan[m++] = corners[i];
    fan[m++] = corners[i + 1];
  }
  return m;
}
#endif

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

void CertifiedCensus(uint64_t* out) {
  for (int i = 0; i < 5; ++i) {
    const uint64_t v = g_certified[i].exchange(0, std::memory_order_relaxed);
    if (out != nullptr) out[i] = v;
  }
}

void SetVectorTransform(bool) {}

bool VectorTransform() { return false; }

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
      if (collector.placed > kMaxPlaced) return Result::TooLarge;
    }
  }
  out = std::move(draws);
  return Result::Ok;
}

bool VectorWalkAvailable() {
#if QR_VECTOR_STEPS
  return vector_steps::HaveVectorSteps();
#else
  return false;
#endif
}

Result BuildPrepared(const Prepared& prepared, const View& view,
                     const orvo::gs::DrawIr& draw_template, const uint8_t* colours, Sink sink,
                     void* context) {
  return BuildPreparedWith(Walk::Best, prepared, view, draw_template, colours, sink, context);
}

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
  walker.Walk(prepared.spans.data(), prepared.spans.size());
  return Result::Ok;
}

}  // namespace title::MeshGeometry
