#include "engine/orve/interp_kernels.h"

#include <algorithm>
#include <cmath>

#include "engine/orve/scene_interpolator.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvo::orve {
namespace {

#if defined(__x86_64__)

// Each row of the product accumulates a[row][k] * b[k] for k = 0..3 through fused steps, as the
// plain form does element by element.
[[gnu::target("avx2,fma")]] void Multiply4Avx2(const double* a, const double* b, double* out) {
  const __m256d b0 = _mm256_loadu_pd(b), b1 = _mm256_loadu_pd(b + 4);
  const __m256d b2 = _mm256_loadu_pd(b + 8), b3 = _mm256_loadu_pd(b + 12);
  __m256d r[4];
  for (int row = 0; row < 4; ++row) {
    const double* ar = a + 4 * row;
    __m256d acc = _mm256_fmadd_pd(_mm256_set1_pd(ar[0]), b0, _mm256_setzero_pd());
    acc = _mm256_fmadd_pd(_mm256_set1_pd(ar[1]), b1, acc);
    acc = _mm256_fmadd_pd(_mm256_set1_pd(ar[2]), b2, acc);
    r[row] = _mm256_fmadd_pd(_mm256_set1_pd(ar[3]), b3, acc);
  }
  for (int row = 0; row < 4; ++row) _mm256_storeu_pd(out + 4 * row, r[row]);
}

// (f1 * g1 + (f2 * g2 ^ sign2)) + (f3 * g3 ^ sign3), lane by lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d Entries(__m256d f1, __m256d g1,
                                                                   __m256d f2, __m256d g2,
                                                                   __m256d sign2, __m256d f3,
                                                                   __m256d g3, __m256d sign3) {
  const __m256d p2 = _mm256_xor_pd(_mm256_mul_pd(f2, g2), sign2);
  const __m256d p3 = _mm256_xor_pd(_mm256_mul_pd(f3, g3), sign3);
  return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(f1, g1), p2), p3);
}

// The cofactor inverse four entries at a time. Every entry is (+-f1 * g1 +- f2 * g2) +- f3 * g3 as
// in the plain form, where a leading minus negates the first factor and the others subtract their
// product; negating a product and adding it is the same operation as subtracting it.
[[gnu::target("avx2")]] bool Invert4Avx2(const double* m, double* out) {
  const __m256d r0 = _mm256_loadu_pd(m), r1 = _mm256_loadu_pd(m + 4);
  const __m256d r2 = _mm256_loadu_pd(m + 8), r3 = _mm256_loadu_pd(m + 12);
  // [s0 s1 s2 s3] and [c0 c1 c2 c3]: x * y - z * w over rows 0-1 and rows 2-3.
  const __m256d s_lo = _mm256_sub_pd(
      _mm256_mul_pd(_mm256_permute4x64_pd(r0, 0x40), _mm256_permute4x64_pd(r1, 0xB9)),
      _mm256_mul_pd(_mm256_permute4x64_pd(r0, 0xB9), _mm256_permute4x64_pd(r1, 0x40)));
  const __m256d c_lo = _mm256_sub_pd(
      _mm256_mul_pd(_mm256_permute4x64_pd(r2, 0x40), _mm256_permute4x64_pd(r3, 0xB9)),
      _mm256_mul_pd(_mm256_permute4x64_pd(r2, 0xB9), _mm256_permute4x64_pd(r3, 0x40)));
  // [s4 s5 c4 c5].
  const __m256d r02lo = _mm256_permute2f128_pd(r0, r2, 0x20);  // a00 a01 a20 a21
  const __m256d r02hi = _mm256_permute2f128_pd(r0, r2, 0x31);  // a02 a03 a22 a23
  const __m256d r13lo = _mm256_permute2f128_pd(r1, r3, 0x20);  // a10 a11 a30 a31
  const __m256d r13hi = _mm256_permute2f128_pd(r1, r3, 0x31);  // a12 a13 a32 a33
  const __m256d high = _mm256_sub_pd(
      _mm256_mul_pd(_mm256_shuffle_pd(r02lo, r02hi, 5), _mm256_permute_pd(r13hi, 15)),
      _mm256_mul_pd(_mm256_permute_pd(r02hi, 15), _mm256_shuffle_pd(r13lo, r13hi, 5)));
  alignas(32) double s[4], c[4], h[4];
  _mm256_store_pd(s, s_lo);
  _mm256_store_pd(c, c_lo);
  _mm256_store_pd(h, high);
  const double s4 = h[0], s5 = h[1], c4 = h[2], c5 = h[3];
  const double det = s[0] * c5 - s[1] * c4 + s[2] * c[3] + s[3] * c[2] - s4 * c[1] + s5 * c[0];
  const double ad = std::fabs(det);
  if (!std::isfinite(ad) || ad < 1e-30) return false;
  const __m256d inv = _mm256_set1_pd(1.0 / det);

  // Columns with rows swapped in pairs: [a1j a0j a3j a2j].
  const __m256d u0 = _mm256_unpacklo_pd(r1, r0), u1 = _mm256_unpackhi_pd(r1, r0);
  const __m256d u2 = _mm256_unpacklo_pd(r3, r2), u3 = _mm256_unpackhi_pd(r3, r2);
  const __m256d col0 = _mm256_permute2f128_pd(u0, u2, 0x20);
  const __m256d col1 = _mm256_permute2f128_pd(u1, u3, 0x20);
  const __m256d col2 = _mm256_permute2f128_pd(u0, u2, 0x31);
  const __m256d col3 = _mm256_permute2f128_pd(u1, u3, 0x31);
  // [c_k c_k s_k s_k].
  const __m256d g0 = _mm256_setr_pd(c[0], c[0], s[0], s[0]);
  const __m256d g1 = _mm256_setr_pd(c[1], c[1], s[1], s[1]);
  const __m256d g2 = _mm256_setr_pd(c[2], c[2], s[2], s[2]);
  const __m256d g3 = _mm256_setr_pd(c[3], c[3], s[3], s[3]);
  const __m256d g4 = _mm256_setr_pd(c4, c4, s4, s4);
  const __m256d g5 = _mm256_setr_pd(c5, c5, s5, s5);
  const __m256d odd = _mm256_setr_pd(0.0, -0.0, 0.0, -0.0);   // negates lanes 1 and 3
  const __m256d even = _mm256_setr_pd(-0.0, 0.0, -0.0, 0.0);  // negates lanes 0 and 2
  const __m256d e0 = Entries(_mm256_xor_pd(col1, odd), g5, col2, g4, even, col3, g3, odd);
  const __m256d e1 = Entries(_mm256_xor_pd(col0, even), g5, col2, g2, odd, col3, g1, even);
  const __m256d e2 = Entries(_mm256_xor_pd(col0, odd), g4, col1, g2, even, col3, g0, odd);
  const __m256d e3 = Entries(_mm256_xor_pd(col0, even), g3, col1, g1, odd, col2, g0, even);
  _mm256_storeu_pd(out, _mm256_mul_pd(e0, inv));
  _mm256_storeu_pd(out + 4, _mm256_mul_pd(e1, inv));
  _mm256_storeu_pd(out + 8, _mm256_mul_pd(e2, inv));
  _mm256_storeu_pd(out + 12, _mm256_mul_pd(e3, inv));
  return true;
}

// The decomposition with its divisions and square roots four lanes at a time: the three row
// lengths in one root, the rotation's nine entries in three divisions by the row lengths (lane i
// is row i), the quaternion's four entries in one division (the k / 4 entry is a lane of it) and
// its normalisation in one more. Sums and differences stay scalar, in the plain form's order.
[[gnu::target("avx2")]] bool DecomposeTrsAvx2(const double* m, double* t, double* q, double* s) {
  t[0] = m[12];
  t[1] = m[13];
  t[2] = m[14];
  const __m256d x = _mm256_setr_pd(m[0], m[4], m[8], 1.0);
  const __m256d y = _mm256_setr_pd(m[1], m[5], m[9], 0.0);
  const __m256d z = _mm256_setr_pd(m[2], m[6], m[10], 0.0);
  const __m256d len = _mm256_sqrt_pd(
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)), _mm256_mul_pd(z, z)));
  alignas(32) double sl[4], rx[4], ry[4], rz[4];
  _mm256_store_pd(sl, len);
  for (int i = 0; i < 3; ++i) {
    if (!(sl[i] > 1e-12) || !std::isfinite(sl[i])) return false;
  }
  _mm256_store_pd(rx, _mm256_div_pd(x, len));
  _mm256_store_pd(ry, _mm256_div_pd(y, len));
  _mm256_store_pd(rz, _mm256_div_pd(z, len));
  s[0] = sl[0], s[1] = sl[1], s[2] = sl[2];
  double r[3][3] = {{rx[0], ry[0], rz[0]}, {rx[1], ry[1], rz[1]}, {rx[2], ry[2], rz[2]}};
  alignas(32) double num[4], den[4];
  QuaternionParts(r, s, num, den);
  alignas(32) double u[4];
  _mm256_store_pd(u, _mm256_div_pd(_mm256_load_pd(num), _mm256_load_pd(den)));
  // Normalised as Normalise4 does: by the root of the sum of squares in lane order.
  const double n = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2] + u[3] * u[3]);
  if (!(n > 0.0)) {
    q[0] = q[1] = q[2] = 0.0;
    q[3] = 1.0;
    return true;
  }
  _mm256_storeu_pd(q, _mm256_div_pd(_mm256_load_pd(u), _mm256_set1_pd(n)));
  return true;
}

#endif

InterpKernels ChooseFast() {
  InterpKernels k = PlainInterpKernels();
#if defined(__x86_64__)
  k.reproject = FastReproject();
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    k.multiply4 = Multiply4Avx2;
    k.invert4 = Invert4Avx2;
    k.decompose = DecomposeTrsAvx2;
  }
#endif
  k.place = Avx512Place() != nullptr ? Avx512Place() : Avx2Place();
  k.carry = Avx512Carry() != nullptr ? Avx512Carry() : Avx2Carry();
  k.fold = FastFold();
  k.reproject_draw = FastReprojectDraw();
  k.blend = FastBlend();
  k.move = FastMove();
  return k;
}

}  // namespace

const InterpKernels& PlainInterpKernels() {
  static const InterpKernels plain{.multiply4 = SceneInterpolator::Multiply4,
                                   .invert4 = SceneInterpolator::Invert4,
                                   .decompose = SceneInterpolator::DecomposeTrs,
                                   .reproject = ReprojectPlain,
                                   .place = nullptr,
                                   .carry = nullptr,
                                   .fold = FoldPlain,
                                   .reproject_draw = nullptr,
                                   .blend = BlendPlain,
                                   .move = nullptr};
  return plain;
}

const InterpKernels& FastInterpKernels() {
  static const InterpKernels fast = ChooseFast();
  return fast;
}

}  // namespace orvo::orve
