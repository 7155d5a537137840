#pragma once
// The vector-unit steps of build_steps.h over eight values at once (AVX2 and FMA), for walks that
// do eight vertices or corners a step. Each gives, lane by lane, the bits of its scalar step under
// the same rounding mode: every multiply-add is one fused instruction, the reciprocal a true
// division, the clamp comes from the rounding mode (FlushGuard), and conversions round as the
// scalar ones do.
// Only for functions compiled with QR_VECTOR_TARGET and called once the processor is known to
// have both instruction sets (HaveVectorSteps).

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QR_VECTOR_STEPS 1
#include <immintrin.h>

#include <cstdint>

#define QR_VECTOR_TARGET __attribute__((target("avx2,fma")))
#define QR_VECTOR_STEP inline __attribute__((always_inline, target("avx2,fma")))

namespace title::vector_steps {

// True where AVX2 and FMA run (checked once).
inline bool HaveVectorSteps() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }();
  return have;
}

using V = __m256;
using I = __m256i;

QR_VECTOR_STEP I Int(int32_t v) { return _mm256_set1_epi32(v); }
QR_VECTOR_STEP V Splat(float v) { return _mm256_set1_ps(v); }
QR_VECTOR_STEP I Bits(V v) { return _mm256_castps_si256(v); }
QR_VECTOR_STEP V Floats(I v) { return _mm256_castsi256_ps(v); }

QR_VECTOR_STEP I Bytes(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const I*>(p));
}
QR_VECTOR_STEP I Words(const float* p) { return Bits(_mm256_loadu_ps(p)); }

// Round toward zero carries every overflow of a sum, product, fused multiply-add or quotient to
// the largest finite value of its sign, and with flush-to-zero set a result below the smallest
// normal becomes the zero of its sign (under this rounding a result is tiny exactly when its
// rounded value is a denormal): exactly what build_steps::C makes of the result. So for operands
// that are finite and not denormal (clamped ones), the plain instruction under FlushGuard gives
// the clamped step's bits, and `Flushed` is the step set of walks over clamped operands.
class FlushGuard {
 public:
  FlushGuard() : saved_(_mm_getcsr()) { Resume(); }
  ~FlushGuard() { Suspend(); }
  void Suspend() { _mm_setcsr(saved_); }
  void Resume() { _mm_setcsr((saved_ & ~0x40u) | 0x8000u); }  // FTZ on, DAZ off
  FlushGuard(const FlushGuard&) = delete;
  FlushGuard& operator=(const FlushGuard&) = delete;

 private:
  unsigned saved_;
};

// Only inside FlushGuard, on clamped operands.
struct Flushed {
  static QR_VECTOR_STEP V C(V x) { return x; }
  static QR_VECTOR_STEP V Add(V a, V b) { return _mm256_add_ps(a, b); }
  static QR_VECTOR_STEP V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static QR_VECTOR_STEP V Fma(V a, V b, V acc) { return _mm256_fmadd_ps(a, b, acc); }
  // build_steps::Reciprocal: a zero gives the largest float of its sign (a quotient by zero is
  // not an overflow).
  static QR_VECTOR_STEP V Reciprocal(V x) {
    const I u = Bits(x);
    const I magnitude = _mm256_and_si256(u, Int(0x7FFFFFFF));
    const I zero = _mm256_cmpeq_epi32(magnitude, Int(0));
    const V safe = _mm256_blendv_ps(x, Splat(1.0f), Floats(zero));
    const V r = _mm256_div_ps(Splat(1.0f), safe);
    const I largest = _mm256_or_si256(_mm256_andnot_si256(magnitude, u), Int(0x7F7FFFFF));
    return _mm256_blendv_ps(r, Floats(largest), Floats(zero));
  }
};

// build_steps::SaturatingInt.
QR_VECTOR_STEP I SaturatingInt(V v) {
  const I r = _mm256_cvttps_epi32(v);  // below -2^31 gives 0x80000000 as the scalar step does
  const V high = _mm256_cmp_ps(v, Splat(2147483648.0f), _CMP_GE_OQ);
  return _mm256_blendv_epi8(r, Int(0x7FFFFFFF), Bits(high));
}
// float(uint32_t(u)), rounded once in the current mode: both halves convert exactly and their
// exact sum is rounded by the one addition.
QR_VECTOR_STEP V Unsigned(I u) {
  const V high = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(u, 16)), Splat(65536.0f));
  return _mm256_add_ps(high, _mm256_cvtepi32_ps(_mm256_and_si256(u, Int(0xFFFF))));
}

// build_steps::ClipCode of eight (x, y, z, w).
// |w|'s bit pattern, 0x7FFFFF where its exponent is 0 (every such pattern is at most 0x7FFFFF).
QR_VECTOR_STEP I ClipBound(V w) {
  return _mm256_max_epi32(_mm256_and_si256(Bits(w), Int(0x7FFFFFFF)), Int(0x7FFFFF));
}
QR_VECTOR_STEP I ClipCode(V x, V y, V z, V w) {
  const I wm = ClipBound(w);
  const V c[3] = {x, y, z};
  I code = _mm256_setzero_si256();
  for (int k = 0; k < 3; ++k) {
    const I u = Bits(c[k]);
    const I out = _mm256_cmpgt_epi32(_mm256_and_si256(u, Int(0x7FFFFFFF)), wm);
    // The flag of the sign: bit 2k for +, 2k + 1 for -.
    const I bit =
        Bits(_mm256_blendv_ps(Floats(Int(1 << (2 * k))), Floats(Int(2 << (2 * k))), c[k]));
    code = _mm256_or_si256(code, _mm256_and_si256(out, bit));
  }
  return code;
}

// All-ones where any of build_steps::ClipCode's flags would be set, else zero.
QR_VECTOR_STEP I Outside(V x, V y, V z, V w) {
  const I wm = ClipBound(w);
  const I abs = Int(0x7FFFFFFF);
  const I largest = _mm256_max_epi32(
      _mm256_max_epi32(_mm256_and_si256(Bits(x), abs), _mm256_and_si256(Bits(y), abs)),
      _mm256_and_si256(Bits(z), abs));
  return _mm256_cmpgt_epi32(largest, wm);
}

QR_VECTOR_STEP V Pair(const float* a, const float* b) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a)), _mm_loadu_ps(b), 1);
}
// Eight 4-float records from p on (p + 4 * k for lane k; lanes from `valid` on repeat the last
// valid record) as four vectors of their components.
QR_VECTOR_STEP void Load4x8(const float* p, uint32_t valid, V (&out)[4]) {
  const float* r[8];
#pragma GCC unroll 8
  for (uint32_t k = 0; k < 8; ++k) r[k] = p + 4 * (k < valid ? k : valid - 1);
  const V r0 = Pair(r[0], r[4]), r1 = Pair(r[1], r[5]), r2 = Pair(r[2], r[6]),
          r3 = Pair(r[3], r[7]);
  const V t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
  const V t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
  out[0] = _mm256_shuffle_ps(t0, t2, 0x44);
  out[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
  out[2] = _mm256_shuffle_ps(t1, t3, 0x44);
  out[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// The 8x8 transpose: row k of the result holds element k of every input vector.
QR_VECTOR_STEP void Transpose8(V (&r)[8]) {
  const V t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
  const V t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
  const V t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
  const V t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
  const V u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
  const V u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  const V u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
  const V u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
  r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
  r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
  r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
  r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
  r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
  r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
  r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
  r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

}  // namespace title::vector_steps

#endif
