// Per-vertex work: rigid draws' vertices re-projected into screen pixels (the per-draw constants
// and the per-vertex loop), and vertex runs blended vertex by vertex. Each has a plain form and
// vector forms that give the same bits: every value goes through the plain form's operations in
// its order, several values at once.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/orve/interp_kernels.h"
#include "engine/orve/scene_interpolator.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start some results from _mm512_undefined_ps, which its
// uninitialised-use warnings then report wherever they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace orvo::orve {

bool ReprojectPlain(const orve_draw_vertex* in, uint32_t count, const ReprojectConstants& k,
                    float ox, float oy, orve_draw_vertex* out) {
  for (uint32_t i = 0; i < count; ++i) {
    const orve_draw_vertex& v = in[i];
    const float w = v.x * k.x[3] + v.y * k.y[3] + v.z * k.z[3] + k.w[3];
    if (!(w > 0.000001f) || std::isinf(w)) return false;
    const float xk = v.x * k.x[0] + v.y * k.y[0] + v.z * k.z[0] + k.w[0];  // X / k
    const float yk = v.x * k.x[1] + v.y * k.y[1] + v.z * k.z[1] + k.w[1];  // Y / k
    const float z = v.x * k.x[2] + v.y * k.y[2] + v.z * k.z[2] + k.w[2];
    const float f = v.q != 0.0f ? 1.0f / w : 1.0f;
    orve_draw_vertex& o = out[i];
    o.x = xk / w - ox;
    o.y = yk / w - oy;
    o.z = std::max(z / w, 0.0f);
    o.s = v.s * f;
    o.t = v.t * f;
    o.colour = v.colour;
    o.q = v.q * f;
  }
  return true;
}

void FoldPlain(const double* c, float ox, float oy, float scale, ReprojectConstants* out) {
  const double k = scale > 0.0f ? scale : 1.0f;
  const double dox = ox, doy = oy;
  // Constant parts folded once in double precision; per-vertex work in single precision.
  // The four divisions by k are written as one loop so that they compile to paired divisions.
  const double num[4] = {c[8], c[12] + c[0] * k * dox + c[4] * k * doy, c[9],
                         c[13] + c[1] * k * dox + c[5] * k * doy};
  double by_k[4];
  for (int i = 0; i < 4; ++i) by_k[i] = num[i] / k;
  ReprojectConstants& f = *out;
  f.x[0] = static_cast<float>(c[0]), f.y[0] = static_cast<float>(c[4]);
  f.z[0] = static_cast<float>(by_k[0]);
  f.w[0] = static_cast<float>(by_k[1]);
  f.x[1] = static_cast<float>(c[1]), f.y[1] = static_cast<float>(c[5]);
  f.z[1] = static_cast<float>(by_k[2]);
  f.w[1] = static_cast<float>(by_k[3]);
  f.x[3] = static_cast<float>(k * c[3]), f.y[3] = static_cast<float>(k * c[7]);
  f.z[3] = static_cast<float>(c[11]);
  f.w[3] = static_cast<float>(c[15] + k * dox * c[3] + k * doy * c[7]);
  f.x[2] = static_cast<float>(k * c[2]), f.y[2] = static_cast<float>(k * c[6]);
  f.z[2] = static_cast<float>(c[10]);
  f.w[2] = static_cast<float>(c[14] + k * dox * c[2] + k * doy * c[6]);
}

double BlendPlain(const orve_draw_vertex* pa, const orve_draw_vertex* pb, uint32_t count, double t,
                  orve_draw_vertex* out) {
  double most = 0.0;
  for (uint32_t v = 0; v < count; ++v) {
    const double dx = static_cast<double>(pb[v].x) - pa[v].x;
    const double dy = static_cast<double>(pb[v].y) - pa[v].y;
    most = std::max({most, std::fabs(dx), std::fabs(dy)});
    orve_draw_vertex o = pb[v];
    o.x = static_cast<float>(pa[v].x + (static_cast<double>(pb[v].x) - pa[v].x) * t);
    o.y = static_cast<float>(pa[v].y + (static_cast<double>(pb[v].y) - pa[v].y) * t);
    o.z = static_cast<float>(pa[v].z + (static_cast<double>(pb[v].z) - pa[v].z) * t);
    out[v] = o;
  }
  return most;
}

namespace {

// A run jumps where one vertex moves much further than the run as a whole (2 m + 4, never below
// 4, so the mean step m is only needed above 4), or beyond the limit; `most` is its largest step
// along x or y.
//
// The mean step's hypot is the slow part: the sum of squares and its root decide the test where
// the step stands clear of the bound by a part in 10^12 (the root and the hypot are within a few
// units in the last place of each other), the hypot the rest, so the answer is the same.
//
// JumpsByRoot takes the mean step (x, y) of the run, the sums in vertex order, and answers 1 or 0
// where the root decides, -1 where the hypot must. Without a call, so that the vertex jobs' loop
// decides most runs above 4 itself.
[[gnu::always_inline]] inline int JumpsByRoot(double most, const orve_draw_vertex* older,
                                              const orve_draw_vertex* newer, uint32_t count,
                                              double* x, double* y) {
  double mean_x = 0.0, mean_y = 0.0;
  for (uint32_t v = 0; v < count; ++v) {
    mean_x += static_cast<double>(newer[v].x) - older[v].x;
    mean_y += static_cast<double>(newer[v].y) - older[v].y;
  }
  *x = mean_x / count, *y = mean_y / count;
  const double square = *x * *x + *y * *y;
  if (square < 1e300) {
    const double bound = 2.0 * std::sqrt(square) + 4.0;
    if (most > bound * (1.0 + 1e-12)) return 1;
    if (most < bound * (1.0 - 1e-12)) return 0;
  }
  return -1;
}

inline bool RunJumps(double most, const orve_draw_vertex* older, const orve_draw_vertex* newer,
                     uint32_t count, double limit) {
  if (most > limit) return true;
  if (!(most > 4.0)) return false;
  double x, y;
  const int by_root = JumpsByRoot(most, older, newer, count, &x, &y);
  if (by_root >= 0) return by_root != 0;
  return most > 2.0 * std::hypot(x, y) + 4.0;
}

// k a positive power of two, so that 1 / k is exact (finite and normal: k comes from a float).
inline bool IsPowerOfTwo(double k) {
  uint64_t bits;
  std::memcpy(&bits, &k, sizeof bits);
  const uint64_t exponent = bits >> 52;
  return (bits & 0xFFFFFFFFFFFFFull) == 0 && exponent != 0 && exponent < 0x7FF;
}

#if defined(__x86_64__)

// One vertex per step: the four sums X / k, Y / k, z and w side by side, then one division
// gives X / kw, Y / kw, z / w and 1 / w.
bool ReprojectSse(const orve_draw_vertex* in, uint32_t count, const ReprojectConstants& k, float ox,
                  float oy, orve_draw_vertex* out) {
  const __m128 kx = _mm_loadu_ps(k.x), ky = _mm_loadu_ps(k.y), kz = _mm_loadu_ps(k.z);
  const __m128 kw = _mm_loadu_ps(k.w);
  const __m128 origin = _mm_setr_ps(ox, oy, 0.0f, 0.0f);
  const __m128 one = _mm_set_ss(1.0f);
  for (uint32_t i = 0; i < count; ++i) {
    const orve_draw_vertex& v = in[i];
    const __m128 sum = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), kx), _mm_mul_ps(_mm_set1_ps(v.y), ky)),
                   _mm_mul_ps(_mm_set1_ps(v.z), kz)),
        kw);
    const __m128 w = _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(3, 3, 3, 3));
    const float ws = _mm_cvtss_f32(w);
    if (!(ws > 0.000001f) || std::isinf(ws)) return false;
    // [X/k, Y/k, z, 1]: lane 3 of the sum replaced by 1.
    const __m128 top = _mm_shuffle_ps(sum, _mm_shuffle_ps(sum, one, _MM_SHUFFLE(0, 0, 2, 2)),
                                      _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 q = _mm_div_ps(top, w);
    const __m128 moved = _mm_sub_ps(q, origin);
    alignas(16) float r[4];
    _mm_store_ps(r, moved);
    const float f = v.q != 0.0f ? r[3] : 1.0f;
    orve_draw_vertex& o = out[i];
    o.x = r[0];
    o.y = r[1];
    o.z = std::max(r[2], 0.0f);
    o.s = v.s * f;
    o.t = v.t * f;
    o.colour = v.colour;
    o.q = v.q * f;
  }
  return true;
}

// A vertex is seven words: x, y, z, s, t, colour, q. Four vertices (28 words) are two 512-bit
// loads; each vertex's sums X / k, Y / k, z and w then sit in one 128-bit quarter, and one
// division serves the four. The results go back into the loaded words in place: x, y and z from
// the quarter's first three lanes, s, t and q multiplied by its fourth (1 / w, or 1 where q is 0).
constexpr uint16_t kStqWords0 = 0x2C58;  // s, t and q among words 0-15 of four vertices
constexpr uint16_t kStqWords1 = 0x0B16;  // among words 16-27

// Per number of vertices in a step (1 to 4): its words in the two loads, and its quarters' w.
struct StepMasks {
  __mmask16 first, second, w;
};
constexpr StepMasks kStepMasks[5] = {
    {0, 0, 0}, {0x007F, 0, 0x0008}, {0x3FFF, 0, 0x0088}, {0xFFFF, 0x001F, 0x0888},
    {0xFFFF, 0x0FFF, 0x8888}};

// From the failing steps on, the plain form: it stops at the first vertex that fails, as it would
// have from the start.
[[gnu::noinline]] bool ReprojectRest(const orve_draw_vertex* in, uint32_t count, __m128 fx,
                                     __m128 fy, __m128 fz, __m128 fw, float ox, float oy,
                                     orve_draw_vertex* out) {
  ReprojectConstants k;
  _mm_storeu_ps(k.x, fx), _mm_storeu_ps(k.y, fy);
  _mm_storeu_ps(k.z, fz), _mm_storeu_ps(k.w, fw);
  return ReprojectPlain(in, count, k, ox, oy, out);
}

// The re-projection's constants shared by every draw of a run of draws, and its step: four
// vertices or fewer at a time, the draw's constants broadcast into every quarter. Lane 3 of each
// quarter's sums is set to 1 by bits (w's bits and-ed away, 1's or-ed in), and the depth is
// clamped by a maximum with 0 whose other lanes are -infinity, which gives back every value, NaN
// too (-infinity > v is false), without masks. A step of at most two vertices reads one load's
// words, writes one store's and divides in 256 bits (two quarters): the same divisions, fewer
// operations and less latency. Compares into mask registers are dear here (a step without its
// two for w ran a fifth faster, without its one for q a sixth): w is tested by one integer
// compare of its bits, and 1 where q is 0 comes from a fix-up by class of q, which needs none.
struct QuarterSteps {
  __m512 origin, floor;
  __m512i above, span, q_zero, sums, ones, xyzq, o0, o1;

  [[gnu::target("avx512f"), gnu::always_inline]] QuarterSteps(float ox, float oy) {
    const float inf = std::numeric_limits<float>::infinity();
    origin = _mm512_broadcast_f32x4(_mm_setr_ps(ox, oy, 0.0f, 0.0f));
    floor = _mm512_broadcast_f32x4(_mm_setr_ps(-inf, -inf, 0.0f, -inf));
    // w above 1e-6 and below infinity (so not NaN) holds exactly where its bits, less those of the
    // first float above 1e-6, are below the count of floats from there to infinity, unsigned:
    // positive floats order as their bits, and a sign bit makes the difference larger still.
    const float least = 0.000001f;
    uint32_t least_bits;
    std::memcpy(&least_bits, &least, sizeof least_bits);
    above = _mm512_set1_epi32(static_cast<int>(least_bits + 1));
    span = _mm512_set1_epi32(static_cast<int>(0x7F800000u - (least_bits + 1)));
    // The fix-up's answer per class of q in lane 3 of each quarter: +1 (token 10) for a zero
    // (class 2), the result as it is (token 0) for every other class and in the other lanes.
    q_zero = _mm512_broadcast_i32x4(_mm_setr_epi32(0, 0, 0, 0xA00));
    sums = _mm512_broadcast_i32x4(_mm_setr_epi32(-1, -1, -1, 0));
    ones = _mm512_broadcast_i32x4(_mm_setr_epi32(0, 0, 0, 0x3F800000));
    // Each vertex's x, y, z and q in its quarter.
    xyzq = _mm512_setr_epi32(0, 1, 2, 6, 7, 8, 9, 13, 14, 15, 16, 20, 21, 22, 23, 27);
    // Lane of the results each output word takes; 16 on: the loaded words' lanes.
    o0 = _mm512_setr_epi32(0, 1, 2, 3, 3, 21, 3, 4, 5, 6, 7, 7, 28, 7, 8, 9);
    o1 = _mm512_setr_epi32(10, 11, 11, 19, 11, 12, 13, 14, 15, 15, 26, 15, 0, 0, 0, 0);
  }

  // A step's loaded words, each vertex's x, y, z and q in its quarter, and its sums.
  struct Loaded {
    __m512 a, b, g, sum;
  };

  template <bool kTwoAtMost>
  [[gnu::target("avx512f"), gnu::always_inline]] Loaded Load(const float* p, const StepMasks& m,
                                                             const __m512 (&k)[4]) const {
    Loaded s;
    s.a = _mm512_maskz_loadu_ps(m.first, p);
    s.b = kTwoAtMost ? _mm512_setzero_ps() : _mm512_maskz_loadu_ps(m.second, p + 16);
    // One permute gathers the quarters' vertices, in-lane shuffles spread x, y and z: one index
    // vector instead of four. With one load the upper two quarters' indices wrap round to the
    // first vertex's words, its colour among them, whose bits as a float can be subnormal or make
    // subnormal products, each of which costs a microcode assist: those quarters are zeroed.
    s.g = kTwoAtMost ? _mm512_maskz_permutexvar_ps(0x00FF, xyzq, s.a)
                     : _mm512_permutex2var_ps(s.a, xyzq, s.b);
    const __m512 vx = _mm512_permute_ps(s.g, 0x00), vy = _mm512_permute_ps(s.g, 0x55);
    const __m512 vz = _mm512_permute_ps(s.g, 0xAA);
    s.sum = _mm512_add_ps(
        _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(vx, k[0]), _mm512_mul_ps(vy, k[1])),
                      _mm512_mul_ps(vz, k[2])),
        k[3]);
    return s;
  }

  // The quarters' w lanes whose w fails.
  [[gnu::target("avx512f"), gnu::always_inline]] __mmask16 Failing(const Loaded& s,
                                                                   const StepMasks& m) const {
    const __m512i from_least = _mm512_sub_epi32(_mm512_castps_si512(s.sum), above);
    return _mm512_mask_cmp_epu32_mask(m.w, from_least, span, _MM_CMPINT_NLT);
  }

  template <bool kTwoAtMost>
  [[gnu::target("avx512f"), gnu::always_inline]] void Store(const Loaded& s, float* q,
                                                            const StepMasks& m) const {
    const __m512 w = _mm512_permute_ps(s.sum, 0xFF);
    const __m512 top = _mm512_castsi512_ps(
        _mm512_ternarylogic_epi32(_mm512_castps_si512(s.sum), sums, ones, 0xEA));  // s & m | 1
    __m512 d;
    if constexpr (kTwoAtMost) {
      d = _mm512_zextps256_ps512(
          _mm256_div_ps(_mm512_castps512_ps256(top), _mm512_castps512_ps256(w)));
    } else {
      d = _mm512_div_ps(top, w);
    }
    __m512 r = _mm512_max_ps(floor, _mm512_sub_ps(d, origin));
    r = _mm512_fixupimm_ps(r, s.g, q_zero, 0);  // f = 1 where q is 0
    // Each output word from the results, or (colour words) from the loaded ones.
    const __m512 p0 = _mm512_permutex2var_ps(r, o0, s.a);
    _mm512_mask_storeu_ps(q, m.first, _mm512_mask_mul_ps(p0, kStqWords0, s.a, p0));
    if constexpr (!kTwoAtMost) {
      const __m512 p1 = _mm512_permutex2var_ps(r, o1, s.b);
      _mm512_mask_storeu_ps(q + 16, m.second, _mm512_mask_mul_ps(p1, kStqWords1, s.b, p1));
    }
  }

  // One step; false, with nothing written, where a w fails.
  template <bool kTwoAtMost>
  [[gnu::target("avx512f"), gnu::always_inline]] bool Step(const float* p, float* q,
                                                           const StepMasks& m,
                                                           const __m512 (&k)[4]) const {
    const Loaded s = Load<kTwoAtMost>(p, m, k);
    const __mmask16 bad = Failing(s, m);
    if (!_kortestz_mask16_u8(bad, bad)) return false;
    Store<kTwoAtMost>(s, q, m);
    return true;
  }

  // Four vertices and then those of `m` with one test of w for both steps; false, with nothing
  // written, where a w of either fails.
  template <bool kTwoAtMost>
  [[gnu::target("avx512f"), gnu::always_inline]] bool Steps(const float* p, float* q,
                                                            const StepMasks& m,
                                                            const __m512 (&k)[4]) const {
    const Loaded s0 = Load<false>(p, kStepMasks[4], k);
    const Loaded s1 = Load<kTwoAtMost>(p + 28, m, k);
    if (!_kortestz_mask16_u8(Failing(s0, kStepMasks[4]), Failing(s1, m))) return false;
    Store<false>(s0, q, kStepMasks[4]);
    Store<kTwoAtMost>(s1, q + 28, m);
    return true;
  }

  // A draw's vertices two steps at a time: returns the first vertex of the steps where a w fails
  // (with nothing of them written), or `count` where none does.
  [[gnu::target("avx512f"), gnu::always_inline]] uint32_t Draw(const float* src, float* dst,
                                                               uint32_t count,
                                                               const __m512 (&k)[4]) const {
    uint32_t i = 0;
    while (count - i > 4) {
      const uint32_t second = std::min(count - i - 4, 4u);
      const float* s = src + 7 * static_cast<size_t>(i);
      float* d = dst + 7 * static_cast<size_t>(i);
      const bool ok = second <= 2 ? Steps<true>(s, d, kStepMasks[second], k)
                                  : Steps<false>(s, d, kStepMasks[second], k);
      if (!ok) return i;
      i += 4 + second;
    }
    const uint32_t rest = count - i;
    if (rest == 0) return count;
    const float* s = src + 7 * static_cast<size_t>(i);
    float* d = dst + 7 * static_cast<size_t>(i);
    const bool ok = rest <= 2 ? Step<true>(s, d, kStepMasks[rest], k)
                              : Step<false>(s, d, kStepMasks[rest], k);
    return ok ? count : i;
  }
};

// w above 1e-6 and finite in every vertex, else ReprojectRest from the failing steps on.
[[gnu::target("avx512f"), gnu::always_inline]] inline bool ReprojectQuarters(
    const orve_draw_vertex* in, uint32_t count, __m128 fx, __m128 fy, __m128 fz, __m128 fw,
    float ox, float oy, orve_draw_vertex* out) {
  const QuarterSteps steps(ox, oy);
  const __m512 k[4] = {_mm512_broadcast_f32x4(fx), _mm512_broadcast_f32x4(fy),
                       _mm512_broadcast_f32x4(fz), _mm512_broadcast_f32x4(fw)};
  const uint32_t i = steps.Draw(reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out),
                                count, k);
  return i == count || ReprojectRest(in + i, count - i, fx, fy, fz, fw, ox, oy, out + i);
}

[[gnu::target("avx512f")]] bool ReprojectAvx512(const orve_draw_vertex* in, uint32_t count,
                                               const ReprojectConstants& k, float ox, float oy,
                                               orve_draw_vertex* out) {
  return ReprojectQuarters(in, count, _mm_loadu_ps(k.x), _mm_loadu_ps(k.y), _mm_loadu_ps(k.z),
                           _mm_loadu_ps(k.w), ox, oy, out);
}

// What the constants of every draw of a picture share: k, and the origin as the columns take it.
struct FoldFactors {
  __m256d k;
  __m256d x, y;  // the origin's x and y, times k in columns 2 and 3
  __m256d by;    // the divisors of the third and fourth rows (1 / k's where it is exact)
  bool inverse;  // `by` holds products, not divisors
};

[[gnu::target("avx"), gnu::always_inline]] inline FoldFactors FoldFactorsFor(float ox, float oy,
                                                                            float scale) {
  const double k = scale > 0.0f ? scale : 1.0f;
  const double dox = ox, doy = oy;
  const double kox = k * dox, koy = k * doy;
  FoldFactors f;
  f.k = _mm256_set1_pd(k);
  f.x = _mm256_setr_pd(dox, dox, kox, kox), f.y = _mm256_setr_pd(doy, doy, koy, koy);
  f.inverse = IsPowerOfTwo(k);
  const double by = f.inverse ? 1.0 / k : k;
  f.by = _mm256_setr_pd(by, by, 1.0, 1.0);
  return f;
}

// The constants four columns at a time: columns 0 and 1 are divided by k and take (c * k) *
// origin, columns 2 and 3 take c * (k * origin) and are divided by 1, which changes nothing.
// Where k is a power of two the division is a product by 1 / k, which is exact: both round the
// same number.
[[gnu::target("avx"), gnu::always_inline]] inline void FoldColumns(const double* c,
                                                                  const FoldFactors& k,
                                                                  __m128* f) {
  const __m256d r0 = _mm256_loadu_pd(c), r1 = _mm256_loadu_pd(c + 4);
  const __m256d r2 = _mm256_loadu_pd(c + 8), r3 = _mm256_loadu_pd(c + 12);
  const __m256d kr0 = _mm256_mul_pd(k.k, r0), kr1 = _mm256_mul_pd(k.k, r1);
  const __m256d m0 = _mm256_blend_pd(kr0, r0, 0b1100), m1 = _mm256_blend_pd(kr1, r1, 0b1100);
  const __m256d sum =
      _mm256_add_pd(_mm256_add_pd(r3, _mm256_mul_pd(m0, k.x)), _mm256_mul_pd(m1, k.y));
  f[0] = _mm256_cvtpd_ps(_mm256_blend_pd(r0, kr0, 0b1100));
  f[1] = _mm256_cvtpd_ps(_mm256_blend_pd(r1, kr1, 0b1100));
  if (k.inverse) {
    f[2] = _mm256_cvtpd_ps(_mm256_mul_pd(r2, k.by));
    f[3] = _mm256_cvtpd_ps(_mm256_mul_pd(sum, k.by));
  } else {
    f[2] = _mm256_cvtpd_ps(_mm256_div_pd(r2, k.by));
    f[3] = _mm256_cvtpd_ps(_mm256_div_pd(sum, k.by));
  }
}

[[gnu::target("avx")]] void FoldAvx(const double* c, float ox, float oy, float scale,
                                    ReprojectConstants* out) {
  __m128 f[4];
  FoldColumns(c, FoldFactorsFor(ox, oy, scale), f);
  _mm_storeu_ps(out->x, f[0]), _mm_storeu_ps(out->y, f[1]);
  _mm_storeu_ps(out->z, f[2]), _mm_storeu_ps(out->w, f[3]);
}

// A rigid draw's constants and vertices in one: the constants stay in registers.
[[gnu::target("avx512f")]] bool ReprojectDrawAvx512(const orve_draw_vertex* in, uint32_t count,
                                                   const double* c, float ox, float oy,
                                                   float scale, orve_draw_vertex* out) {
  __m128 f[4];
  FoldColumns(c, FoldFactorsFor(ox, oy, scale), f);
  return ReprojectQuarters(in, count, f[0], f[1], f[2], f[3], ox, oy, out);
}

// The runs' blend on their x, y and z words only, gathered: 32 words of each run (two loads) hold
// at most 15 of them, which one permute gathers into 16 lanes, blended as doubles in two halves,
// and two permutes put back among the newer run's other words. Which words are x, y or z depends
// on the first word's place in its vertex (its phase, 0 to 6). A last 16 words or fewer hold at
// most 8 and take one load, one half and one store.
struct BlendPhase {
  int32_t gather[16];      // the words (0-31) that are x, y or z, in order; then the first again
  int32_t gather_one[16];  // the same of words 0-15 only
  int32_t scatter[2][16];  // per word of each load: 16 + its gathered lane, or its own lane
  uint64_t xy[16];         // per gathered lane: |d|'s mask where the word is x or y, else 0
  uint64_t xy_one[8];
};

constexpr BlendPhase MakeBlendPhase(int phase) {
  BlendPhase b{};
  int n = 0, n_one = 0;
  for (int w = 0; w < 32; ++w) {
    const int place = (phase + w) % 7;
    if (place > 2) {
      b.scatter[w / 16][w % 16] = w % 16;
      continue;
    }
    const uint64_t xy = place < 2 ? 0x7FFFFFFFFFFFFFFFull : 0;
    b.gather[n] = w, b.xy[n] = xy, b.scatter[w / 16][w % 16] = 16 + n;
    ++n;
    if (w < 16) b.gather_one[n_one] = w, b.xy_one[n_one] = xy, ++n_one;
  }
  for (int i = n; i < 16; ++i) b.gather[i] = b.gather[0];
  for (int i = n_one; i < 16; ++i) b.gather_one[i] = b.gather[0];
  return b;
}

alignas(64) constexpr BlendPhase kBlendPhases[7] = {
    MakeBlendPhase(0), MakeBlendPhase(1), MakeBlendPhase(2), MakeBlendPhase(3),
    MakeBlendPhase(4), MakeBlendPhase(5), MakeBlendPhase(6)};

[[gnu::target("avx512f")]] inline __m512d Upper(__m512 v) {
  return _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
}

// |d| where `mask` holds x and y lanes; a NaN never replaces the running largest, so the lanes'
// largest is the sequential one whatever the order.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d Larger(__m512d d,
                                                                    const uint64_t* mask,
                                                                    __m512d most) {
  const __m512i m = _mm512_load_si512(mask);
  return _mm512_max_pd(_mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(d), m)), most);
}

// Words w to w + 31 (kMasked: those of m0 and m1).
template <bool kMasked>
[[gnu::target("avx512f"), gnu::always_inline]] inline void BlendPair(
    const float* pa, const float* pb, float* po, const BlendPhase& ph, __mmask16 m0,
    __mmask16 m1, __m512d tt, __m512d& most_lo, __m512d& most_hi) {
  __m512 a0, a1, b0, b1;
  if constexpr (kMasked) {
    a0 = _mm512_maskz_loadu_ps(m0, pa), a1 = _mm512_maskz_loadu_ps(m1, pa + 16);
    b0 = _mm512_maskz_loadu_ps(m0, pb), b1 = _mm512_maskz_loadu_ps(m1, pb + 16);
  } else {
    a0 = _mm512_loadu_ps(pa), a1 = _mm512_loadu_ps(pa + 16);
    b0 = _mm512_loadu_ps(pb), b1 = _mm512_loadu_ps(pb + 16);
  }
  const __m512i g = _mm512_load_si512(ph.gather);
  const __m512 ac = _mm512_permutex2var_ps(a0, g, a1), bc = _mm512_permutex2var_ps(b0, g, b1);
  const __m512d alo = _mm512_cvtps_pd(_mm512_castps512_ps256(ac)), ahi = Upper(ac);
  const __m512d blo = _mm512_cvtps_pd(_mm512_castps512_ps256(bc)), bhi = Upper(bc);
  const __m512d dlo = _mm512_sub_pd(blo, alo), dhi = _mm512_sub_pd(bhi, ahi);
  const __m256 flo = _mm512_cvtpd_ps(_mm512_add_pd(alo, _mm512_mul_pd(dlo, tt)));
  const __m256 fhi = _mm512_cvtpd_ps(_mm512_add_pd(ahi, _mm512_mul_pd(dhi, tt)));
  const __m512 blended = _mm512_castpd_ps(_mm512_insertf64x4(
      _mm512_castpd256_pd512(_mm256_castps_pd(flo)), _mm256_castps_pd(fhi), 1));
  const __m512 out0 =
      _mm512_permutex2var_ps(b0, _mm512_load_si512(ph.scatter[0]), blended);
  const __m512 out1 =
      _mm512_permutex2var_ps(b1, _mm512_load_si512(ph.scatter[1]), blended);
  if constexpr (kMasked) {
    _mm512_mask_storeu_ps(po, m0, out0), _mm512_mask_storeu_ps(po + 16, m1, out1);
  } else {
    _mm512_storeu_ps(po, out0), _mm512_storeu_ps(po + 16, out1);
  }
  most_lo = Larger(dlo, ph.xy, most_lo);
  most_hi = Larger(dhi, ph.xy + 8, most_hi);
}

// The last words, those of m (16 at most).
[[gnu::target("avx512f"), gnu::always_inline]] inline void BlendOne(
    const float* pa, const float* pb, float* po, const BlendPhase& ph, __mmask16 m, __m512d tt,
    __m512d& most) {
  const __m512 a = _mm512_maskz_loadu_ps(m, pa), b = _mm512_maskz_loadu_ps(m, pb);
  const __m512i g = _mm512_load_si512(ph.gather_one);
  const __m512d alo = _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutexvar_ps(g, a)));
  const __m512d blo = _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_permutexvar_ps(g, b)));
  const __m512d dlo = _mm512_sub_pd(blo, alo);
  const __m256 flo = _mm512_cvtpd_ps(_mm512_add_pd(alo, _mm512_mul_pd(dlo, tt)));
  const __m512 out = _mm512_permutex2var_ps(b, _mm512_load_si512(ph.scatter[0]),
                                            _mm512_castps256_ps512(flo));
  _mm512_mask_storeu_ps(po, m, out);
  most = Larger(dlo, ph.xy_one, most);
}

// Returns the largest distances lane by lane (none NaN); their largest is the run's.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512d BlendWords(
    const orve_draw_vertex* older, const orve_draw_vertex* newer, uint32_t count, double t,
    orve_draw_vertex* out) {
  const float* pa = reinterpret_cast<const float*>(older);
  const float* pb = reinterpret_cast<const float*>(newer);
  float* po = reinterpret_cast<float*>(out);
  const __m512d tt = _mm512_set1_pd(t);
  __m512d most_lo = _mm512_setzero_pd(), most_hi = _mm512_setzero_pd();
  const size_t words = 7 * static_cast<size_t>(count);
  size_t j = 0;
  int phase = 0;
  for (; j + 32 <= words; j += 32) {
    BlendPair<false>(pa + j, pb + j, po + j, kBlendPhases[phase], 0, 0, tt, most_lo, most_hi);
    phase = phase >= 3 ? phase - 3 : phase + 4;  // 32 words on
  }
  const size_t rest = words - j;
  if (rest > 16) {
    BlendPair<true>(pa + j, pb + j, po + j, kBlendPhases[phase], 0xFFFF,
                    static_cast<__mmask16>((1u << (rest - 16)) - 1), tt, most_lo, most_hi);
  } else if (rest > 0) {
    BlendOne(pa + j, pb + j, po + j, kBlendPhases[phase],
             static_cast<__mmask16>((1u << rest) - 1), tt, most_lo);
  }
  return _mm512_max_pd(most_lo, most_hi);
}

[[gnu::target("avx512f")]] double BlendAvx512(const orve_draw_vertex* older,
                                             const orve_draw_vertex* newer, uint32_t count,
                                             double t, orve_draw_vertex* out) {
  return _mm512_reduce_max_pd(BlendWords(older, newer, count, t, out));
}

// A job's vertices are asked for this many jobs ahead: they have mostly left the first-level
// cache, and the loads the first vector step starts with would wait on them. Inlined early: a
// function of prefetches alone reads as free of effects, and its calls are dropped.
constexpr uint32_t kJobsAhead = 2;

// The lines of `bytes` from `v` on: up to 192 bytes (6 vertices) without a loop. A prefetch
// never faults, so a line past the end costs nothing but the request.
[[gnu::always_inline]] inline void PrefetchLines(const void* v, size_t bytes) {
  const char* p = static_cast<const char*>(v);
  __builtin_prefetch(p), __builtin_prefetch(p + 64), __builtin_prefetch(p + 128);
  __builtin_prefetch(p + bytes - 1);
  for (size_t o = 192; o < bytes; o += 64) __builtin_prefetch(p + o);
}

[[gnu::always_inline]] inline void PrefetchVertices(const VertexJob& job) {
  const size_t bytes = job.count * sizeof(orve_draw_vertex);
  PrefetchLines(job.in, bytes);
  if (job.older != nullptr) PrefetchLines(job.older, bytes);
}

// Calls `f` with a job's vertex count, as a constant for each count up to eight (a quad drawn as
// two triangles is six), so that a short draw's or run's steps, masks and phases are fixed in code
// of its own: the loops, table look-ups and shifts of a count known only when it runs made the
// short jobs about a tenth slower. Longer jobs take the count as it is.
template <class F, uint32_t... kLess>
[[gnu::target("avx512f"), gnu::always_inline]] inline void WithCount(
    uint32_t count, F&& f, std::integer_sequence<uint32_t, kLess...>) {
  if (!((count == kLess + 1 && (f(kLess + 1), true)) || ...)) f(count);
}

template <class F>
[[gnu::target("avx512f"), gnu::always_inline]] inline void WithCount(uint32_t count, F&& f) {
  WithCount(count, f, std::make_integer_sequence<uint32_t, 8>());
}

// Where a run of jobs stopped before its end: at a draw whose w fails (from `vertex` on), or at a
// vertex run whose largest step `most` lies between 4 and the limit (its mean step decides).
struct MoveStop {
  uint32_t job;
  uint32_t vertex;
  double most;
};

// The jobs from `j` on, up to the first that needs a call (MoveStop), in one loop without calls,
// so that the constants the re-projection and the blend share across draws stay in registers.
// Returns where it stopped (`n` at the end); `written` counts on.
[[gnu::target("avx512f"), gnu::noinline]] uint32_t MoveRun(const VertexJob* jobs, uint32_t j,
                                                           uint32_t n, const VertexParams& p,
                                                           orve_draw_vertex* out, uint64_t first,
                                                           uint64_t* written_so_far,
                                                           MoveStop* stop) {
  const QuarterSteps steps(p.origin_x, p.origin_y);
  const double t = p.t;
  const __m512d limits = _mm512_set1_pd(p.jump_limit), fours = _mm512_set1_pd(4.0);
  // Below the lesser of 4 and the limit a run neither jumps nor needs its mean step: one test.
  const __m512d either = _mm512_set1_pd(std::min(4.0, p.jump_limit));
  uint64_t written = *written_so_far;
  for (; j < n; ++j) {
    const VertexJob& job = jobs[j];
    if (j + kJobsAhead < n) PrefetchVertices(jobs[j + kJobsAhead]);
    bool ok = true;
    if (job.k != nullptr) {
      const ReprojectConstants& f = *job.k;
      const __m512 k[4] = {_mm512_broadcast_f32x4(_mm_loadu_ps(f.x)),
                           _mm512_broadcast_f32x4(_mm_loadu_ps(f.y)),
                           _mm512_broadcast_f32x4(_mm_loadu_ps(f.z)),
                           _mm512_broadcast_f32x4(_mm_loadu_ps(f.w))};
      uint32_t i = 0;
      WithCount(job.count, [&](uint32_t count) __attribute__((always_inline, target("avx512f"))) {
        i = steps.Draw(reinterpret_cast<const float*>(job.in),
                       reinterpret_cast<float*>(out + written), count, k);
      });
      if (i != job.count) {
        *stop = {j, i, 0.0};
        break;
      }
    } else {
      // The largest step against the limit and 4 lane by lane: it exceeds them where a lane
      // does.
      __m512d most;
      WithCount(job.count, [&](uint32_t count) __attribute__((always_inline, target("avx512f"))) {
        most = BlendWords(job.older, job.in, count, t, out + written);
      });
      if (_mm512_cmp_pd_mask(most, either, _CMP_GT_OQ) != 0) {
        if (_mm512_cmp_pd_mask(most, limits, _CMP_GT_OQ) != 0) {
          ok = false;
        } else if (_mm512_cmp_pd_mask(most, fours, _CMP_GT_OQ) != 0) {
          *stop = {j, 0, _mm512_reduce_max_pd(most)};
          break;
        }
      }
    }
    *job.start = ok ? first + written : kJobFailed;
    if (ok) written += job.count;
  }
  *written_so_far = written;
  return j;
}

// The jobs in runs without calls (`kRun`: MoveRun or MoveRunAvx2); a draw whose w fails goes on
// in the plain form from the failing steps, a run near the jump test's bounds has its mean step
// worked out.
using MoveRunFn = uint32_t (*)(const VertexJob* jobs, uint32_t j, uint32_t n,
                               const VertexParams& p, orve_draw_vertex* out, uint64_t first,
                               uint64_t* written_so_far, MoveStop* stop);
template <MoveRunFn kRun>
uint64_t MoveInRuns(const VertexJob* jobs, uint32_t n, const VertexParams& p,
                    orve_draw_vertex* out, uint64_t first) {
  uint64_t written = 0;
  MoveStop stop;
  for (uint32_t j = kRun(jobs, 0, n, p, out, first, &written, &stop); j < n;
       j = kRun(jobs, j + 1, n, p, out, first, &written, &stop)) {
    const VertexJob& job = jobs[j];
    bool ok;
    if (job.k != nullptr) {
      const uint32_t i = stop.vertex;
      ok = ReprojectPlain(job.in + i, job.count - i, *job.k, p.origin_x, p.origin_y,
                          out + written + i);
    } else {
      ok = !RunJumps(stop.most, job.older, job.in, job.count, p.jump_limit);
    }
    *job.start = ok ? first + written : kJobFailed;
    if (ok) written += job.count;
  }
  return written;
}

[[gnu::target("avx512f")]] uint64_t MoveAvx512(const VertexJob* jobs, uint32_t n,
                                              const VertexParams& p, orve_draw_vertex* out,
                                              uint64_t first) {
  return MoveInRuns<MoveRun>(jobs, n, p, out, first);
}

// The re-projection with AVX2, two vertices to a 256-bit step: each vertex's X / k, Y / k, z and
// w in one 128-bit half, one division for both. A pair's 14 words are read as words 0-7, 3-10 and
// 6-13, whose halves blend into each vertex's x, y, z, s and its s, t, colour, q. Each vertex is
// written as words 0-3 and then 3-6 over word 3, so every store lies within the pair's own words
// (masked stores are slow on AMD) and nothing past a draw's last vertex is touched. Only in-lane
// shuffles and blends: a permute across the halves costs three to four times as much here. A lone
// last vertex takes the 128-bit form of the step. Lane 3 of each half divides 1 by w, or w by
// itself where q is 0 (exactly 1 for any w that passes), so the factor of s, t and q needs no
// select after the division; the depth is clamped as in the AVX-512 form, and w is tested by one
// signed compare of its bits.
struct PairSteps {
  __m256 origin, floor, ones, sums;
  __m256i bias, limit;

  [[gnu::target("avx2"), gnu::always_inline]] PairSteps(float ox, float oy) {
    const float inf = std::numeric_limits<float>::infinity();
    origin = _mm256_setr_ps(ox, oy, 0.0f, 0.0f, ox, oy, 0.0f, 0.0f);
    floor = _mm256_setr_ps(-inf, -inf, 0.0f, -inf, -inf, -inf, 0.0f, -inf);
    ones = _mm256_set1_ps(1.0f);
    sums = _mm256_castsi256_ps(_mm256_setr_epi32(-1, -1, -1, 0, -1, -1, -1, 0));
    // w passes exactly where its bits less those of the first float above 1e-6 are below the
    // count of floats from there to infinity, unsigned (see QuarterSteps); with the sign bit
    // flipped on both sides, a signed compare.
    const float least = 0.000001f;
    uint32_t least_bits;
    std::memcpy(&least_bits, &least, sizeof least_bits);
    bias = _mm256_set1_epi32(static_cast<int>(0x80000000u - (least_bits + 1)));
    limit = _mm256_set1_epi32(static_cast<int>(0x80000000u + 0x7F800000u - (least_bits + 1)));
  }

  // Each vertex's words 0-3 and 3-6 (q in lane 3) in its half, and its sums.
  struct Pair {
    __m256 head, tail, sum;
  };
  struct One {
    __m128 head, tail, sum;
  };

  [[gnu::target("avx2"), gnu::always_inline]] static __m256 Sums(__m256 v, const __m256 (&k)[4]) {
    const __m256 vx = _mm256_shuffle_ps(v, v, 0x00), vy = _mm256_shuffle_ps(v, v, 0x55);
    const __m256 vz = _mm256_shuffle_ps(v, v, 0xAA);
    return _mm256_add_ps(
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(vx, k[0]), _mm256_mul_ps(vy, k[1])),
                      _mm256_mul_ps(vz, k[2])),
        k[3]);
  }

  [[gnu::target("avx2"), gnu::always_inline]] Pair Load(const float* p,
                                                        const __m256 (&k)[4]) const {
    const __m256 lo = _mm256_loadu_ps(p), mid = _mm256_loadu_ps(p + 3);
    const __m256 hi = _mm256_loadu_ps(p + 6);
    Pair s;
    s.head = _mm256_blend_ps(lo, mid, 0xF0);
    s.tail = _mm256_blend_ps(mid, hi, 0xF0);
    s.sum = Sums(s.head, k);
    return s;
  }

  [[gnu::target("avx2"), gnu::always_inline]] One LoadOne(const float* p,
                                                          const __m256 (&k)[4]) const {
    One s;
    s.head = _mm_loadu_ps(p);
    s.tail = _mm_loadu_ps(p + 3);
    const __m128 v = s.head;
    const __m128 vx = _mm_shuffle_ps(v, v, 0x00), vy = _mm_shuffle_ps(v, v, 0x55);
    const __m128 vz = _mm_shuffle_ps(v, v, 0xAA);
    s.sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, _mm256_castps256_ps128(k[0])),
                                             _mm_mul_ps(vy, _mm256_castps256_ps128(k[1]))),
                                  _mm_mul_ps(vz, _mm256_castps256_ps128(k[2]))),
                       _mm256_castps256_ps128(k[3]));
    return s;
  }

  // All ones in lane 3 (and 7) where the half's w passes.
  [[gnu::target("avx2"), gnu::always_inline]] __m256i Passing(const Pair& s) const {
    return _mm256_cmpgt_epi32(limit, _mm256_add_epi32(_mm256_castps_si256(s.sum), bias));
  }
  [[gnu::target("avx2"), gnu::always_inline]] __m128i Passing(const One& s) const {
    return _mm_cmpgt_epi32(_mm256_castsi256_si128(limit),
                           _mm_add_epi32(_mm_castps_si128(s.sum), _mm256_castsi256_si128(bias)));
  }

  // [X, Y, z, f] of each half: the sums with lane 3 made 1, or left w where q is 0, divided by w
  // (one select after the sums: the lanes it takes from them are fixed beside q's test).
  [[gnu::target("avx2"), gnu::always_inline]] __m256 Divide(const Pair& s) const {
    const __m256 q_zero = _mm256_cmp_ps(s.tail, _mm256_setzero_ps(), _CMP_EQ_OQ);
    const __m256 top = _mm256_blendv_ps(ones, s.sum, _mm256_or_ps(q_zero, sums));
    const __m256 w = _mm256_shuffle_ps(s.sum, s.sum, 0xFF);
    return _mm256_max_ps(floor, _mm256_sub_ps(_mm256_div_ps(top, w), origin));
  }
  [[gnu::target("avx2"), gnu::always_inline]] __m128 Divide(const One& s) const {
    const __m128 q_zero = _mm_cmpeq_ps(s.tail, _mm_setzero_ps());
    const __m128 top = _mm_blendv_ps(_mm256_castps256_ps128(ones), s.sum,
                                     _mm_or_ps(q_zero, _mm256_castps256_ps128(sums)));
    const __m128 w = _mm_shuffle_ps(s.sum, s.sum, 0xFF);
    return _mm_max_ps(_mm256_castps256_ps128(floor),
                      _mm_sub_ps(_mm_div_ps(top, w), _mm256_castps256_ps128(origin)));
  }

  // Each vertex's results as words 0-3 and then s, t and q times f (the colour lane times 1,
  // replaced after by the loaded colour) as words 3-6 over them, which puts s times f in word 3:
  // words 0-3 of the first vertex, words 3-10 (the first's 3-6, the second's 0-3), words 10-13.
  [[gnu::target("avx2"), gnu::always_inline]] void Write(const Pair& s, __m256 r,
                                                         float* q) const {
    const __m256 f = _mm256_shuffle_ps(r, r, 0xFF);
    const __m256 tail =
        _mm256_blend_ps(_mm256_mul_ps(f, _mm256_blend_ps(ones, s.tail, 0xBB)), s.tail, 0x44);
    _mm_storeu_ps(q, _mm256_castps256_ps128(r));
    _mm256_storeu_ps(q + 3, _mm256_blend_ps(tail, r, 0xF0));
    _mm_storeu_ps(q + 10, _mm256_extractf128_ps(tail, 1));
  }
  [[gnu::target("avx2"), gnu::always_inline]] void Write(const One& s, __m128 r,
                                                         float* q) const {
    const __m128 one = _mm256_castps256_ps128(ones);
    const __m128 tail = _mm_blend_ps(
        _mm_mul_ps(_mm_shuffle_ps(r, r, 0xFF), _mm_blend_ps(one, s.tail, 0xB)), s.tail, 0x4);
    _mm_storeu_ps(q, r);
    _mm_storeu_ps(q + 3, tail);
  }

  // Up to eight vertices, kPairs pairs and (kOdd) a lone one, with one test of w: every sum,
  // then every division, then every store, so that the divisions follow one another closely.
  // False, with nothing written, where a w fails.
  template <uint32_t kPairs, bool kOdd>
  [[gnu::target("avx2"), gnu::always_inline]] bool Group(const float* src, float* dst,
                                                         const __m256 (&k)[4]) const {
    Pair pair[kPairs + 1];
    One one;
    __m256 r[kPairs + 1];
    __m128 r_one;
    __m256i pairs_pass = _mm256_set1_epi32(-1);
#pragma GCC unroll 4
    for (uint32_t i = 0; i < kPairs; ++i) {
      pair[i] = Load(src + 14 * i, k);
      pairs_pass = _mm256_and_si256(pairs_pass, Passing(pair[i]));
    }
    int passing = _mm256_movemask_ps(_mm256_castsi256_ps(pairs_pass));
    if constexpr (kOdd) {
      one = LoadOne(src + 14 * kPairs, k);
      passing &= _mm_movemask_ps(_mm_castsi128_ps(Passing(one))) | 0x80;
    }
    if ((passing & 0x88) != 0x88) return false;
#pragma GCC unroll 4
    for (uint32_t i = 0; i < kPairs; ++i) r[i] = Divide(pair[i]);
    if constexpr (kOdd) r_one = Divide(one);
#pragma GCC unroll 4
    for (uint32_t i = 0; i < kPairs; ++i) Write(pair[i], r[i], dst + 14 * i);
    if constexpr (kOdd) Write(one, r_one, dst + 14 * kPairs);
    return true;
  }

  // A draw's vertices eight at a time; returns the first vertex of the group where a w fails
  // (with nothing of it written), or `count` where none does.
  [[gnu::target("avx2"), gnu::always_inline]] uint32_t Draw(const float* src, float* dst,
                                                            uint32_t count,
                                                            const __m256 (&k)[4]) const {
    uint32_t i = 0;
    for (; count - i > 8; i += 8) {
      if (!Group<4, false>(src + 7 * static_cast<size_t>(i), dst + 7 * static_cast<size_t>(i),
                           k)) {
        return i;
      }
    }
    const float* s = src + 7 * static_cast<size_t>(i);
    float* d = dst + 7 * static_cast<size_t>(i);
    bool ok = true;
    switch (count - i) {
      case 1: ok = Group<0, true>(s, d, k); break;
      case 2: ok = Group<1, false>(s, d, k); break;
      case 3: ok = Group<1, true>(s, d, k); break;
      case 4: ok = Group<2, false>(s, d, k); break;
      case 5: ok = Group<2, true>(s, d, k); break;
      case 6: ok = Group<3, false>(s, d, k); break;
      case 7: ok = Group<3, true>(s, d, k); break;
      case 8: ok = Group<4, false>(s, d, k); break;
      default: break;
    }
    return ok ? count : i;
  }
};

[[gnu::target("avx2"), gnu::always_inline]] inline void BroadcastConstants(__m128 fx, __m128 fy,
                                                                          __m128 fz, __m128 fw,
                                                                          __m256 (&k)[4]) {
  k[0] = _mm256_set_m128(fx, fx), k[1] = _mm256_set_m128(fy, fy);
  k[2] = _mm256_set_m128(fz, fz), k[3] = _mm256_set_m128(fw, fw);
}

[[gnu::target("avx2")]] bool ReprojectAvx2(const orve_draw_vertex* in, uint32_t count,
                                           const ReprojectConstants& k, float ox, float oy,
                                           orve_draw_vertex* out) {
  const PairSteps steps(ox, oy);
  __m256 f[4];
  BroadcastConstants(_mm_loadu_ps(k.x), _mm_loadu_ps(k.y), _mm_loadu_ps(k.z), _mm_loadu_ps(k.w),
                     f);
  const uint32_t i = steps.Draw(reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out),
                                count, f);
  return i == count || ReprojectPlain(in + i, count - i, k, ox, oy, out + i);
}

[[gnu::target("avx2")]] bool ReprojectDrawAvx2(const orve_draw_vertex* in, uint32_t count,
                                               const double* c, float ox, float oy, float scale,
                                               orve_draw_vertex* out) {
  __m128 f[4];
  FoldColumns(c, FoldFactorsFor(ox, oy, scale), f);
  const PairSteps steps(ox, oy);
  __m256 k[4];
  BroadcastConstants(f[0], f[1], f[2], f[3], k);
  const uint32_t i = steps.Draw(reinterpret_cast<const float*>(in), reinterpret_cast<float*>(out),
                                count, k);
  return i == count || ReprojectRest(in + i, count - i, f[0], f[1], f[2], f[3], ox, oy, out + i);
}

// The runs' blend with AVX2, a vertex a step: its x, y, z and s widened into four double lanes
// (s blended too), written as words 0-3 and then the newer vertex's words 3-6 over word 3. Returns
// the largest distances lane by lane (none NaN); their largest is the run's.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d BlendVertices(
    const orve_draw_vertex* older, const orve_draw_vertex* newer, uint32_t count, double t,
    orve_draw_vertex* out) {
  const float* pa = reinterpret_cast<const float*>(older);
  const float* pb = reinterpret_cast<const float*>(newer);
  float* po = reinterpret_cast<float*>(out);
  const __m256d tt = _mm256_set1_pd(t);
  const __m256d xy = _mm256_castsi256_pd(
      _mm256_setr_epi64x(0x7FFFFFFFFFFFFFFFll, 0x7FFFFFFFFFFFFFFFll, 0, 0));
  __m256d most = _mm256_setzero_pd();
  for (uint32_t v = 0; v < count; ++v) {
    const size_t w = 7 * static_cast<size_t>(v);
    const __m256d ad = _mm256_cvtps_pd(_mm_loadu_ps(pa + w));
    const __m256d bd = _mm256_cvtps_pd(_mm_loadu_ps(pb + w));
    const __m128 rest = _mm_loadu_ps(pb + w + 3);  // before any store: `out` may be `newer`
    const __m256d d = _mm256_sub_pd(bd, ad);
    _mm_storeu_ps(po + w, _mm256_cvtpd_ps(_mm256_add_pd(ad, _mm256_mul_pd(d, tt))));
    _mm_storeu_ps(po + w + 3, rest);
    // |dx| and |dy|; a NaN never replaces the running largest.
    most = _mm256_max_pd(_mm256_and_pd(d, xy), most);
  }
  return most;
}

[[gnu::target("avx2")]] inline double LargestLane(__m256d v) {
  const __m128d m = _mm_max_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
  return _mm_cvtsd_f64(_mm_max_sd(m, _mm_unpackhi_pd(m, m)));
}

[[gnu::target("avx2")]] double BlendAvx2(const orve_draw_vertex* older,
                                         const orve_draw_vertex* newer, uint32_t count, double t,
                                         orve_draw_vertex* out) {
  return LargestLane(BlendVertices(older, newer, count, t, out));
}

// WithCount for the AVX2 forms.
template <class F, uint32_t... kLess>
[[gnu::target("avx2"), gnu::always_inline]] inline void WithCountAvx2(
    uint32_t count, F&& f, std::integer_sequence<uint32_t, kLess...>) {
  if (!((count == kLess + 1 && (f(kLess + 1), true)) || ...)) f(count);
}

template <class F>
[[gnu::target("avx2"), gnu::always_inline]] inline void WithCountAvx2(uint32_t count, F&& f) {
  WithCountAvx2(count, f, std::make_integer_sequence<uint32_t, 8>());
}

// MoveRun's AVX2 form.
[[gnu::target("avx2"), gnu::noinline]] uint32_t MoveRunAvx2(const VertexJob* jobs, uint32_t j,
                                                            uint32_t n, const VertexParams& p,
                                                            orve_draw_vertex* out, uint64_t first,
                                                            uint64_t* written_so_far,
                                                            MoveStop* stop) {
  const PairSteps steps(p.origin_x, p.origin_y);
  const double t = p.t;
  const __m256d limits = _mm256_set1_pd(p.jump_limit), fours = _mm256_set1_pd(4.0);
  const __m256d either = _mm256_set1_pd(std::min(4.0, p.jump_limit));
  uint64_t written = *written_so_far;
  for (; j < n; ++j) {
    const VertexJob& job = jobs[j];
    if (j + kJobsAhead < n) PrefetchVertices(jobs[j + kJobsAhead]);
    bool ok = true;
    if (job.k != nullptr) {
      const ReprojectConstants& f = *job.k;
      __m256 k[4];
      BroadcastConstants(_mm_loadu_ps(f.x), _mm_loadu_ps(f.y), _mm_loadu_ps(f.z),
                         _mm_loadu_ps(f.w), k);
      uint32_t i = 0;
      WithCountAvx2(job.count, [&](uint32_t count) __attribute__((always_inline, target("avx2"))) {
        i = steps.Draw(reinterpret_cast<const float*>(job.in),
                       reinterpret_cast<float*>(out + written), count, k);
      });
      if (i != job.count) {
        *stop = {j, i, 0.0};
        break;
      }
    } else {
      __m256d most;
      WithCountAvx2(job.count, [&](uint32_t count) __attribute__((always_inline, target("avx2"))) {
        most = BlendVertices(job.older, job.in, count, t, out + written);
      });
      if (_mm256_movemask_pd(_mm256_cmp_pd(most, either, _CMP_GT_OQ)) != 0) {
        if (_mm256_movemask_pd(_mm256_cmp_pd(most, limits, _CMP_GT_OQ)) != 0) {
          ok = false;
        } else if (_mm256_movemask_pd(_mm256_cmp_pd(most, fours, _CMP_GT_OQ)) != 0) {
          // Above 4 and within the limit: the mean step decides, here where its root does.
          const double largest = LargestLane(most);
          double x, y;
          const int by_root = JumpsByRoot(largest, job.older, job.in, job.count, &x, &y);
          if (by_root < 0) {
            *stop = {j, 0, largest};
            break;
          }
          ok = by_root == 0;
        }
      }
    }
    *job.start = ok ? first + written : kJobFailed;
    if (ok) written += job.count;
  }
  *written_so_far = written;
  return j;
}

[[gnu::target("avx2")]] uint64_t MoveAvx2(const VertexJob* jobs, uint32_t n,
                                          const VertexParams& p, orve_draw_vertex* out,
                                          uint64_t first) {
  return MoveInRuns<MoveRunAvx2>(jobs, n, p, out, first);
}

#endif

#if defined(__x86_64__)
bool HasAvx512() { return Avx512Chosen(); }

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

ReprojectFn FastReproject() {
#if defined(__x86_64__)
  if (HasAvx512()) return ReprojectAvx512;
  return HasAvx2() ? ReprojectAvx2 : ReprojectSse;
#else
  return ReprojectPlain;
#endif
}

ReprojectDrawFn FastReprojectDraw() {
#if defined(__x86_64__)
  if (HasAvx512()) return ReprojectDrawAvx512;
  if (HasAvx2()) return ReprojectDrawAvx2;
#endif
  return nullptr;
}

FoldFn FastFold() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") ? FoldAvx : FoldPlain;
#else
  return FoldPlain;
#endif
}

BlendFn FastBlend() {
#if defined(__x86_64__)
  if (HasAvx512()) return BlendAvx512;
  return HasAvx2() ? BlendAvx2 : BlendPlain;
#else
  return BlendPlain;
#endif
}

std::vector<ReprojectFn> ReprojectForms() {
  std::vector<ReprojectFn> forms{ReprojectPlain};
#if defined(__x86_64__)
  forms.push_back(ReprojectSse);
  if (HasAvx2()) forms.push_back(ReprojectAvx2);
  if (HasAvx512()) forms.push_back(ReprojectAvx512);
#endif
  return forms;
}

bool ReprojectDrawPlain(const orve_draw_vertex* in, uint32_t count, const double* c, float ox,
                        float oy, float scale, orve_draw_vertex* out) {
  ReprojectConstants k;
  FoldPlain(c, ox, oy, scale, &k);
  return ReprojectPlain(in, count, k, ox, oy, out);
}

std::vector<ReprojectDrawFn> ReprojectDrawForms() {
  std::vector<ReprojectDrawFn> forms{ReprojectDrawPlain};
#if defined(__x86_64__)
  if (HasAvx2()) forms.push_back(ReprojectDrawAvx2);
  if (HasAvx512()) forms.push_back(ReprojectDrawAvx512);
#endif
  return forms;
}

std::vector<FoldFn> FoldForms() {
  std::vector<FoldFn> forms{FoldPlain};
  if (FastFold() != FoldPlain) forms.push_back(FastFold());
  return forms;
}

MoveFn FastMove() {
#if defined(__x86_64__)
  if (HasAvx512()) return MoveAvx512;
  if (HasAvx2()) return MoveAvx2;
#endif
  return nullptr;
}

uint64_t MoveSteps(const InterpKernels& k, const VertexJob* jobs, uint32_t n,
                   const VertexParams& p, orve_draw_vertex* out, uint64_t first) {
  uint64_t written = 0;
  for (uint32_t j = 0; j < n; ++j) {
    const VertexJob& job = jobs[j];
    orve_draw_vertex* o = out + written;
    bool ok;
    if (job.k == nullptr) {
      const double most = k.blend(job.older, job.in, job.count, p.t, o);
      ok = !RunJumps(most, job.older, job.in, job.count, p.jump_limit);
    } else {
      ok = k.reproject(job.in, job.count, *job.k, p.origin_x, p.origin_y, o);
    }
    *job.start = ok ? first + written : kJobFailed;
    if (ok) written += job.count;
  }
  return written;
}

namespace {

uint64_t MovePlain(const VertexJob* jobs, uint32_t n, const VertexParams& p,
                   orve_draw_vertex* out, uint64_t first) {
  return MoveSteps(PlainInterpKernels(), jobs, n, p, out, first);
}

}  // namespace

std::vector<MoveFn> MoveForms() {
  std::vector<MoveFn> forms{MovePlain};
#if defined(__x86_64__)
  if (HasAvx2()) forms.push_back(MoveAvx2);
  if (HasAvx512()) forms.push_back(MoveAvx512);
#endif
  return forms;
}

std::vector<BlendFn> BlendForms() {
  std::vector<BlendFn> forms{BlendPlain};
#if defined(__x86_64__)
  if (HasAvx2()) forms.push_back(BlendAvx2);
  if (HasAvx512()) forms.push_back(BlendAvx512);
#endif
  return forms;
}

void SceneInterpolator::StartOutput(uint64_t most_vertices) {
  vertices_.resize(most_vertices);
  vertices_used_ = 0;
  // A chunk's jobs: one per draw at most, and the carried draws.
  const size_t most_jobs = kOutputChunk + carried_.size();
  if (jobs_.size() < most_jobs) {
    jobs_.resize(most_jobs);
    carried_out_.resize(most_jobs);
  }
}

void SceneInterpolator::EndOutput() { vertices_.resize(vertices_used_); }

}  // namespace orvo::orve
