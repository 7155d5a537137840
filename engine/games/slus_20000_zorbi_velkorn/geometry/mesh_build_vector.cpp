// Mesh building: the strip walker's vector walk, eight flat vertices a step (AVX2 and FMA, where
// the processor has them): a window of strips projected first with their clip flags, then each
// strip walked over the results, its clipped triangles finished eight corners at a time.
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_walker.h"

namespace title::MeshGeometry::walker {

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

}  // namespace title::MeshGeometry::walker
