// The lanes form of the placements' and carried draws' maths for one vector width, included once
// per width by interp_lanes.cpp with ORVE_LANES_NS (namespace), ORVE_LANES_TARGET (the target
// string) and ORVE_LANES_WIDTH (lanes per vector: 8 or 4) defined. Internal to interp_lanes.cpp.

namespace ORVE_LANES_NS {

using namespace interp;

#define ORVE_LANES gnu::target(ORVE_LANES_TARGET)
#define ORVE_LANES_INLINE gnu::target(ORVE_LANES_TARGET), gnu::always_inline

constexpr int L = ORVE_LANES_WIDTH;
using V = double __attribute__((vector_size(8 * L)));
using M = long long __attribute__((vector_size(8 * L)));  // lane masks: all ones or zero

struct Mat {
  V e[16];
};

#if ORVE_LANES_WIDTH == 8
[[ORVE_LANES_INLINE]] inline V Splat(double x) { return (V)_mm512_set1_pd(x); }
[[ORVE_LANES_INLINE]] inline V Sqrt(V x) {
  return (V)_mm512_mask_sqrt_pd((__m512d)x, 0xFF, (__m512d)x);  // all lanes; no undefined source
}
[[ORVE_LANES_INLINE]] inline V Fma(V a, V b, V c) {
  return (V)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
}
[[ORVE_LANES_INLINE]] inline V Abs(V x) { return (V)_mm512_abs_pd((__m512d)x); }
[[ORVE_LANES_INLINE]] inline unsigned Bits(M m) { return _mm512_movepi64_mask((__m512i)m); }
// Eight floats as doubles (each conversion exact, as the plain form's).
[[ORVE_LANES_INLINE]] inline V FloatsAt(const float* p) {
  const __m512d none = _mm512_setzero_pd();  // the masked form takes no undefined source
  return (V)_mm512_mask_cvtps_pd(none, 0xFF, _mm256_loadu_ps(p));
}
#else
[[ORVE_LANES_INLINE]] inline V Splat(double x) { return (V)_mm256_set1_pd(x); }
[[ORVE_LANES_INLINE]] inline V Sqrt(V x) { return (V)_mm256_sqrt_pd((__m256d)x); }
[[ORVE_LANES_INLINE]] inline V Fma(V a, V b, V c) {
  return (V)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}
[[ORVE_LANES_INLINE]] inline V Abs(V x) {  // the sign bit cleared, as fabs
  return (V)_mm256_andnot_pd(_mm256_set1_pd(-0.0), (__m256d)x);
}
[[ORVE_LANES_INLINE]] inline unsigned Bits(M m) { return _mm256_movemask_pd((__m256d)m); }
[[ORVE_LANES_INLINE]] inline V FloatsAt(const float* p) {
  return (V)_mm256_cvtps_pd(_mm_loadu_ps(p));
}
#endif
[[ORVE_LANES_INLINE]] inline V Select(M m, V a, V b) { return m ? a : b; }
// The lanes whose bit is set in `bits`, as a mask.
[[ORVE_LANES_INLINE]] inline M MaskOf(unsigned bits) {
  M lane;
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) lane[l] = 1ll << l;
  return (M)(((M{} + (long long)bits) & lane) != 0);
}
[[ORVE_LANES_INLINE]] inline M All() { return M{} == M{}; }

// 1 / d where every lane of `care` holds a power of two whose inverse is a normal number: that
// inverse is exact, so a product by it rounds the same real number as the division by d (other
// lanes get a number of no use). False, with `inverse` untouched, where some lane of `care` does
// not. Such a d has a zero mantissa and an exponent field E from 1 to 2045 (its size from 2^-1022
// to 2^1022); its inverse is the same sign with the field 2046 - E, whose bits are those of
// 2046 << 52 less d's (a negative d's sign bit wraps round).
constexpr long long kInverseField = 2046ll << 52;
// The test takes few instructions through the candidate c those bits make of any d: c is 1 / d
// exactly when d * c - 1 is 0 exactly, as one fused step works it out. For any other d (a mantissa
// not zero, a zero, subnormal, too large, infinite or NaN d) the exact d * c differs from 1 (by
// (m - m^2) / 2 for a mantissa m in (0, 1)), and so does the fused step's result.
[[ORVE_LANES_INLINE]] inline bool ExactInverse(V d, M care, V* inverse) {
  using U = unsigned long long __attribute__((vector_size(8 * L)));
  // GCC builds the splat of 2046 << 52 from an immediate in three instructions at each use; read
  // through a pointer it cannot see through, it is one load.
  alignas(8 * L) static constexpr U kField = U{} + static_cast<unsigned long long>(kInverseField);
  const U* field = &kField;
  asm("" : "+r"(field));
  const V c = (V)(*field - (U)d);
  // The fused step's d * c - 1 is +0 where it is exactly 0 (as a difference of equal numbers is)
  // and a number other than 0 elsewhere, so one test of its bits in `care` serves.
  const V one = Splat(1.0);
#if ORVE_LANES_WIDTH == 8
  if (_mm512_test_epi64_mask((__m512i)Fma(d, c, -one), (__m512i)care) != 0) return false;
#else
  if (!_mm256_testz_si256((__m256i)Fma(d, c, -one), (__m256i)care)) return false;
#endif
  *inverse = c;  // of no use outside `care`, and then off the chain of what it divides
  return true;
}

// x / d lane by lane, through ExactInverse where it holds.
[[ORVE_LANES_INLINE]] inline V Divide(V x, V d, M care) {
  V inverse;
  return ExactInverse(d, care, &inverse) ? x * inverse : x / d;
}

// Rows (one per lane) to columns (one per entry) of an L x L block of doubles, or back.
#if ORVE_LANES_WIDTH == 8
// The three rounds of two-source shuffles of an 8 x 8 transpose, of doubles or of floats: vectors
// 2i and 2i + 1 by S::R0 and S::R1, then vectors 0 and 2, and 1 and 3, of each four by S::R2 and
// S::R3, then vectors l and l + 4 by S::R4 into out[2l] and by S::R5 into out[2l + 1]. The
// shuffles' indices are constants (__builtin_shufflevector, which GCC and clang both take).
template <class T, class S>
[[ORVE_LANES_INLINE]] inline void TransposeRounds(const T* r, T* out) {
  T t[8], u[8];
#pragma GCC unroll 16
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = S::R0(r[2 * i], r[2 * i + 1]);
    t[2 * i + 1] = S::R1(r[2 * i], r[2 * i + 1]);
  }
#pragma GCC unroll 16
  for (int h = 0; h < 2; ++h) {
    const T* p = t + 4 * h;
    u[4 * h + 0] = S::R2(p[0], p[2]);
    u[4 * h + 1] = S::R3(p[0], p[2]);
    u[4 * h + 2] = S::R2(p[1], p[3]);
    u[4 * h + 3] = S::R3(p[1], p[3]);
  }
#pragma GCC unroll 16
  for (int l = 0; l < 4; ++l) {
    out[2 * l] = S::R4(u[l], u[l + 4]);
    out[2 * l + 1] = S::R5(u[l], u[l + 4]);
  }
}

// The rounds over eight doubles a vector.
struct DoubleRounds {
  [[ORVE_LANES_INLINE]] static V R0(V a, V b) {
    return __builtin_shufflevector(a, b, 0, 8, 2, 10, 4, 12, 6, 14);
  }
  [[ORVE_LANES_INLINE]] static V R1(V a, V b) {
    return __builtin_shufflevector(a, b, 1, 9, 3, 11, 5, 13, 7, 15);
  }
  [[ORVE_LANES_INLINE]] static V R2(V a, V b) {
    return __builtin_shufflevector(a, b, 0, 1, 8, 9, 4, 5, 12, 13);
  }
  [[ORVE_LANES_INLINE]] static V R3(V a, V b) {
    return __builtin_shufflevector(a, b, 2, 3, 10, 11, 6, 7, 14, 15);
  }
  [[ORVE_LANES_INLINE]] static V R4(V a, V b) {
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11);
  }
  [[ORVE_LANES_INLINE]] static V R5(V a, V b) {
    return __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
  }
};

[[ORVE_LANES_INLINE]] inline void Transpose(const V* r, V* out) {
  V rounds[8];
  TransposeRounds<V, DoubleRounds>(r, rounds);
  // The rounds leave entries 0 and 4, 2 and 6, 1 and 5, 3 and 7.
  static constexpr int kEntry[8] = {0, 4, 2, 6, 1, 5, 3, 7};
#pragma GCC unroll 16
  for (int i = 0; i < 8; ++i) out[kEntry[i]] = rounds[i];
}
#else
[[ORVE_LANES_INLINE]] inline void Transpose(const V* r, V* out) {
  // Unpack the low and high entries of each pair, then take the halves.
  const V t0 = __builtin_shufflevector(r[0], r[1], 0, 4, 2, 6);
  const V t1 = __builtin_shufflevector(r[0], r[1], 1, 5, 3, 7);
  const V t2 = __builtin_shufflevector(r[2], r[3], 0, 4, 2, 6);
  const V t3 = __builtin_shufflevector(r[2], r[3], 1, 5, 3, 7);
  out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  out[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  out[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
#endif

// With AVX2, sixteen registers hold one matrix: `m` is made to lie in memory, and what was known
// of its entries is forgotten, so that the next reads take them from there (as the operands of the
// instructions that use them, where each is read once). AVX-512's 32 registers need no such help.
#if ORVE_LANES_WIDTH == 4
[[ORVE_LANES_INLINE]] inline void InMemory(const Mat& m) { asm("" : "+m"(const_cast<Mat&>(m))); }
#else
[[ORVE_LANES_INLINE]] inline void InMemory(const Mat&) {}
#endif

// The lanes' entries L * block to L * block + L - 1 of their 16.
[[ORVE_LANES_INLINE]] inline void LoadFloatsBlock(const float* const* p, int block, Mat& m) {
  V rows[L];
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) rows[l] = FloatsAt(p[l] + L * block);
  Transpose(rows, m.e + L * block);
}

// The lanes' 16-entry matrices, L entries of every lane at a time.
[[ORVE_LANES_INLINE]] inline void LoadFloats(const float* const* p, Mat& m) {
#pragma GCC unroll 4
  for (int block = 0; block < 16 / L; ++block) LoadFloatsBlock(p, block, m);
}

// Whether every lane's two matrices have the same rotation and scale rows (entries 0-2, 4-6 and
// 8-10), bit for bit, tested on the floats: equal floats widen to equal doubles.
[[ORVE_LANES_INLINE]] inline bool SameRows(const float* const* a, const float* const* b) {
  using I8 = int __attribute__((vector_size(32)));
  using I4 = int __attribute__((vector_size(16)));
  I8 rows01 = {};
  I4 row2 = {};
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) {
    I8 a8, b8;
    I4 a4, b4;
    std::memcpy(&a8, a[l], sizeof a8), std::memcpy(&b8, b[l], sizeof b8);
    std::memcpy(&a4, a[l] + 8, sizeof a4), std::memcpy(&b4, b[l] + 8, sizeof b4);
    rows01 |= a8 ^ b8;
    row2 |= a4 ^ b4;
  }
  const I4 rows = __builtin_shufflevector(rows01, rows01, 0, 1, 2, 3) |
                  __builtin_shufflevector(rows01, rows01, 4, 5, 6, 7) | row2;
  return _mm_testz_si128((__m128i)rows, _mm_setr_epi32(-1, -1, -1, 0)) != 0;
}

[[ORVE_LANES_INLINE]] inline void LoadDoubles(const double* const* p, Mat& m) {
#pragma GCC unroll 4
  for (int block = 0; block < 16 / L; ++block) {
    V rows[L];
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l) std::memcpy(&rows[l], p[l] + L * block, sizeof rows[l]);
    Transpose(rows, m.e + L * block);
  }
}

// Lane l's 16 entries into out[l], for the lanes whose bit is set in `store`.
#if ORVE_LANES_WIDTH == 8
[[ORVE_LANES_INLINE]] inline void Store(const Mat& m, double* const* out, unsigned store) {
#pragma GCC unroll 4
  for (int block = 0; block < 16 / L; ++block) {
    V rows[L];
    Transpose(m.e + L * block, rows);
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l) {
      if ((store >> l & 1u) != 0) std::memcpy(out[l] + L * block, &rows[l], sizeof rows[l]);
    }
  }
}
#else
// Every lane stores, the lanes outside `store` into a scratch matrix: one choice of address per
// lane in place of a branch per lane and block.
[[ORVE_LANES_INLINE]] inline void Store(const Mat& m, double* const* out, unsigned store) {
  double scratch[16];
  double* to[L];
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) to[l] = (store >> l & 1u) != 0 ? out[l] : scratch;
#pragma GCC unroll 4
  for (int block = 0; block < 16 / L; ++block) {
    V rows[L];
    Transpose(m.e + L * block, rows);
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l) std::memcpy(to[l] + L * block, &rows[l], sizeof rows[l]);
  }
}
#endif

// Lane l's 16 entries as floats (each rounded as a cast rounds it) into out[l], for the lanes
// whose bit is set in `store`.
using F = float __attribute__((vector_size(4 * L)));
#if ORVE_LANES_WIDTH == 8
[[ORVE_LANES_INLINE]] inline void StoreFloats(const Mat& m, ReprojectConstants* const* out,
                                              unsigned store) {
  using F16 = float __attribute__((vector_size(64)));
  // Entries j and j + 8 side by side; the rounds then turn both halves' 8 x 8 blocks at once.
  F16 g[8], rounds[8];
#pragma GCC unroll 16
  for (int j = 0; j < 8; ++j) {
    g[j] = __builtin_shufflevector(__builtin_convertvector(m.e[j], F),
                                   __builtin_convertvector(m.e[j + 8], F), 0, 1, 2, 3, 4, 5, 6,
                                   7, 8, 9, 10, 11, 12, 13, 14, 15);
  }
  struct FloatRounds {
    [[ORVE_LANES_INLINE]] static F16 R0(F16 a, F16 b) {
      return __builtin_shufflevector(a, b, 0, 16, 1, 17, 4, 20, 5, 21,
                                     8, 24, 9, 25, 12, 28, 13, 29);
    }
    [[ORVE_LANES_INLINE]] static F16 R1(F16 a, F16 b) {
      return __builtin_shufflevector(a, b, 2, 18, 3, 19, 6, 22, 7, 23,
                                     10, 26, 11, 27, 14, 30, 15, 31);
    }
    [[ORVE_LANES_INLINE]] static F16 R2(F16 a, F16 b) {
      return __builtin_shufflevector(a, b, 0, 1, 16, 17, 4, 5, 20, 21,
                                     8, 9, 24, 25, 12, 13, 28, 29);
    }
    [[ORVE_LANES_INLINE]] static F16 R3(F16 a, F16 b) {
      return __builtin_shufflevector(a, b, 2, 3, 18, 19, 6, 7, 22, 23,
                                     10, 11, 26, 27, 14, 15, 30, 31);
    }
    [[ORVE_LANES_INLINE]] static F16 R4(F16 a, F16 b) {
      return __builtin_shufflevector(a, b, 0, 1, 2, 3, 16, 17, 18, 19,
                                     8, 9, 10, 11, 24, 25, 26, 27);
    }
    [[ORVE_LANES_INLINE]] static F16 R5(F16 a, F16 b) {
      return __builtin_shufflevector(a, b, 4, 5, 6, 7, 20, 21, 22, 23,
                                     12, 13, 14, 15, 28, 29, 30, 31);
    }
  };
  TransposeRounds<F16, FloatRounds>(g, rounds);
  // The rounds leave lanes 0 and 4, 1 and 5, 2 and 6, 3 and 7.
#pragma GCC unroll 16
  for (int l = 0; l < 4; ++l) {
    if ((store >> l & 1u) != 0) std::memcpy(out[l], &rounds[2 * l], sizeof rounds[0]);
    if ((store >> (l + 4) & 1u) != 0) std::memcpy(out[l + 4], &rounds[2 * l + 1], sizeof rounds[0]);
  }
}
#else
// Entries j and j + 4 side by side in one vector, so that each round of the 4 x 4 transpose in
// each 128-bit half turns two blocks at once and leaves eight of a lane's floats in a row.
[[ORVE_LANES_INLINE]] inline void StoreFloats(const Mat& m, ReprojectConstants* const* out,
                                              unsigned store) {
  using F8 = float __attribute__((vector_size(32)));
  ReprojectConstants scratch;  // the lanes outside `store` write here, as in Store
  ReprojectConstants* to[L];
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) to[l] = (store >> l & 1u) != 0 ? out[l] : &scratch;
#pragma GCC unroll 2
  for (int half = 0; half < 2; ++half) {
    const V* e = m.e + 8 * half;
    F8 g[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      g[j] = (F8)_mm256_set_m128((__m128)__builtin_convertvector(e[j + 4], F),
                                 (__m128)__builtin_convertvector(e[j], F));
    }
    // Unpack the low and high pairs of each 128-bit half, then take the halves' pairs.
    const F8 t0 = __builtin_shufflevector(g[0], g[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t1 = __builtin_shufflevector(g[0], g[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t2 = __builtin_shufflevector(g[2], g[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t3 = __builtin_shufflevector(g[2], g[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 rows[4] = {__builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13),
                        __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15),
                        __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13),
                        __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15)};
#pragma GCC unroll 4
    for (int l = 0; l < 4; ++l) {
      std::memcpy(reinterpret_cast<char*>(to[l]) + sizeof rows[l] * half, &rows[l],
                  sizeof rows[l]);
    }
  }
}
#endif

// As SceneInterpolator::Multiply4: each entry accumulates through fused steps from zero.
[[ORVE_LANES_INLINE]] inline void Multiply(const Mat& a, const Mat& b, Mat& out) {
  const V zero = Splat(0.0);
#pragma GCC unroll 16
  for (int row = 0; row < 4; ++row) {
    InMemory(b);
#pragma GCC unroll 16
    for (int col = 0; col < 4; ++col) {
      V acc = zero;
#pragma GCC unroll 16
      for (int k = 0; k < 4; ++k) acc = Fma(a.e[4 * row + k], b.e[4 * k + col], acc);
      out.e[4 * row + col] = acc;
    }
  }
}

// As SceneInterpolator::Invert4; the lanes whose determinant is refused are zero in the mask.
[[ORVE_LANES_INLINE]] inline M Invert(const Mat& m, Mat& out) {
  V det, r[16];
  InverseParts(m.e, det, r);
  const V ad = Abs(det);
  // !(!isfinite(ad) || ad < 1e-30); a NaN fails both comparisons.
  const M ok = (ad < Splat(std::numeric_limits<double>::infinity())) & (ad >= Splat(1e-30));
  // Where every lane's determinant is 1 (a rotation of scale 1, with any translation), 1 / det is
  // 1 and each entry times it is the entry: the entries are sums of products, never a signalling
  // NaN, so the product changes no bit and is left out.
  if (Bits((M)(det == Splat(1.0))) == (1u << L) - 1u) {
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) out.e[i] = r[i];
    return ok;
  }
  const V inv = Divide(Splat(1.0), det, ok);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) out.e[i] = r[i] * inv;
  return ok;
}

// As Normalise4: (0, 0, 0, 1) where the length is not above zero. Lanes outside `care` are not
// used.
[[ORVE_LANES_INLINE]] inline void Normalise(V* q, M care) {
  const V len = Sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const M zero = ~(len > Splat(0.0));
  // A length of 1 in every lane of `care` (an already unit quaternion) leaves q as it is: q / 1
  // is q, and q is a result of arithmetic, never a signalling NaN.
  if ((Bits(care) & ~Bits((M)(len == Splat(1.0)))) == 0) return;
  V inverse;
  if (ExactInverse(len, care & ~zero, &inverse)) {
#pragma GCC unroll 16
    for (int i = 0; i < 4; ++i) q[i] = Select(zero, Splat(i == 3 ? 1.0 : 0.0), q[i] * inverse);
  } else {
#pragma GCC unroll 16
    for (int i = 0; i < 4; ++i) q[i] = Select(zero, Splat(i == 3 ? 1.0 : 0.0), q[i] / len);
  }
}

// The scales (the lengths of the matrix's three axes) and the rotation's rows; a mirroring
// matrix's lanes have their third axis turned. `ok` loses the lanes with a degenerate scale.
[[ORVE_LANES_INLINE]] inline void ScalesAndRotation(const Mat& m, V* s, V (*r)[3], M* ok) {
#pragma GCC unroll 16
  for (int i = 0; i < 3; ++i) {
    const V x = m.e[4 * i], y = m.e[4 * i + 1], z = m.e[4 * i + 2];
    s[i] = Sqrt(x * x + y * y + z * z);
    *ok &= (s[i] > Splat(1e-12)) & (s[i] < Splat(std::numeric_limits<double>::infinity()));
    V inverse;
    if (ExactInverse(s[i], *ok, &inverse)) {
      r[i][0] = x * inverse, r[i][1] = y * inverse, r[i][2] = z * inverse;
    } else {
      r[i][0] = x / s[i], r[i][1] = y / s[i], r[i][2] = z / s[i];
    }
  }
  const V det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  const M mirror = det < Splat(0.0);
  if (Bits(mirror) != 0) {  // only where some lane mirrors
    s[2] = Select(mirror, -s[2], s[2]);
#pragma GCC unroll 16
    for (int j = 0; j < 3; ++j) r[2][j] = Select(mirror, -r[2][j], r[2][j]);
  }
}

// As SceneInterpolator::DecomposeTrs with QuaternionParts; the lanes that have no decomposition
// are zero in the mask.
[[ORVE_LANES_INLINE]] inline M Decompose(const Mat& m, V* t, V* q, V* s) {
  t[0] = m.e[12], t[1] = m.e[13], t[2] = m.e[14];
  M ok = All();
  V r[3][3];
  ScalesAndRotation(m, s, r, &ok);
  const V a00 = r[0][0], a01 = r[0][1], a02 = r[0][2];
  const V a10 = r[1][0], a11 = r[1][1], a12 = r[1][2];
  const V a20 = r[2][0], a21 = r[2][1], a22 = r[2][2];
  const V trace = a00 + a11 + a22;
  const M c0 = trace > Splat(0.0);
  // Where every lane takes the trace's case, as near-identity rotations do, its numerators alone
  // are worked out, without the other cases' or the selects among them.
  if (Bits(c0) == (1u << L) - 1u) {
    const V k = 2.0 * Sqrt(trace + 1.0);
    const V n[3] = {a12 - a21, a20 - a02, a01 - a10};
    V inverse;
    if (ExactInverse(k, ok, &inverse)) {
#pragma GCC unroll 4
      for (int i = 0; i < 3; ++i) q[i] = n[i] * inverse;
      q[3] = k * Splat(0.25);
    } else {
#pragma GCC unroll 4
      for (int i = 0; i < 3; ++i) q[i] = n[i] / k;
      q[3] = k / Splat(4.0);
    }
    Normalise(q, ok);
    return ok;
  }
  const M c1 = ~c0 & (a00 > a11) & (a00 > a22);
  const M c2 = ~c0 & ~c1 & (a11 > a22);
  const M c3 = ~c0 & ~c1 & ~c2;
  const V one = Splat(1.0);
  const V arg = Select(c0, trace + 1.0,
                       Select(c1, one + a00 - a11 - a22,
                              Select(c2, one + a11 - a00 - a22, one + a22 - a00 - a11)));
  const V k = 2.0 * Sqrt(arg);
  const V d12 = a12 - a21, d20 = a20 - a02, d01 = a01 - a10;
  const V p01 = a01 + a10, p02 = a02 + a20, p21 = a21 + a12;
  const V four = Splat(4.0);
  // Numerators per case: trace, a00 biggest, a11 biggest, a22 biggest.
  const V n0 = Select(c0, d12, Select(c1, k, Select(c2, p01, p02)));
  const V n1 = Select(c0, d20, Select(c1, p01, Select(c2, k, p21)));
  const V n2 = Select(c0, d01, Select(c1, p02, Select(c2, p21, k)));
  const V n3 = Select(c0, k, Select(c1, d12, Select(c2, d20, d01)));
  // Each denominator is k but in one case's lanes, where it is 4 (whose inverse, 0.25, is exact):
  // one test of k serves the four.
  V inverse;
  if (ExactInverse(k, ok, &inverse)) {
    const V quarter = Splat(0.25);
    q[0] = n0 * Select(c1, quarter, inverse);
    q[1] = n1 * Select(c2, quarter, inverse);
    q[2] = n2 * Select(c3, quarter, inverse);
    q[3] = n3 * Select(c0, quarter, inverse);
  } else {
    q[0] = n0 / Select(c1, four, k);
    q[1] = n1 / Select(c2, four, k);
    q[2] = n2 / Select(c3, four, k);
    q[3] = n3 / Select(c0, four, k);
  }
  Normalise(q, ok);
  return ok;
}

// One side's decomposition as a group last worked it out, kept for the batch's next groups: the
// quaternion, scales and mask are those of the lanes' rotation and scale rows alone (entries 0-2,
// 4-6 and 8-10), so a group whose lanes have the same rows, bit for bit, has the same ones. Such
// groups are those of placements set the same way (kept axis-aligned objects, objects turning
// together).
struct KeptDecomposition {
  const float* rows[L];  // the lanes' matrices it was worked out from; valid while `valid`
  bool valid = false;
  bool off = false;  // the batch's rows are taken as not set alike: not kept, and not tried
  V q[4], s[3];
  M ok;
};

// Decompose, through `kept` where the lanes' rows are those it was worked out from. `*as_kept`:
// whether the results are the kept ones, bit for bit (taken from `kept`, or just kept there).
[[ORVE_LANES_INLINE]] inline M DecomposeKept(const Mat& m, const float* const* rows,
                                             KeptDecomposition& kept, V* t, V* q, V* s,
                                             bool* as_kept) {
  if (kept.valid && !kept.off) {
    if (SameRows(rows, kept.rows)) {
      t[0] = m.e[12], t[1] = m.e[13], t[2] = m.e[14];
      std::memcpy(q, kept.q, sizeof kept.q);
      std::memcpy(s, kept.s, sizeof kept.s);
      *as_kept = true;
      return kept.ok;
    }
    kept.off = true;
  }
  const M ok = Decompose(m, t, q, s);
  *as_kept = false;
  if (!kept.valid && !kept.off) {
    std::memcpy(kept.rows, rows, sizeof kept.rows);
    std::memcpy(kept.q, q, sizeof kept.q);
    std::memcpy(kept.s, s, sizeof kept.s);
    kept.ok = ok;
    kept.valid = true;
    *as_kept = true;
  }
  return ok;
}

// What a group works out from its two sides' decompositions' quaternions, scales and masks alone,
// kept for the batch's next groups whose decompositions are the same kept ones (so that their
// inputs are those it was worked out from, bit for bit): the turn's argument, the lanes that do
// not snap, and the blended pose's rotation and scale rows (the slerp's quaternion composed with
// the blended scales). Only its translations differ from group to group.
struct KeptBlend {
  bool valid = false;
  unsigned live;
  V arg;
  Mat pose;  // entries 0-11 and 15; 12-14 are each group's own
};

// FoldPlain's factors: k, the origin, the origin times k, and 1 / k where that is exact.
struct Folding {
  V k, x, y, kx, ky, inverse;
  bool exact;
};

[[ORVE_LANES_INLINE]] inline Folding FoldingFor(const PlaceParams& p) {
  const double k = p.scale > 0.0f ? p.scale : 1.0f;
  const double x = p.origin_x, y = p.origin_y;
  Folding f{Splat(k), Splat(x), Splat(y), Splat(k * x), Splat(k * y), Splat(1.0), false};
  f.exact = ExactInverse(f.k, All(), &f.inverse);
  return f;
}

// As FoldPlain, a model-to-screen matrix's re-projection constants, in ReprojectConstants' order
// (the x, y, z and w factors of the four sums), and into `out` as floats for the lanes of `store`.
[[ORVE_LANES_INLINE]] inline void StoreFolded(const Mat& c, const Folding& f,
                                              ReprojectConstants* const* out, unsigned store) {
  const V* e = c.e;
  const V w0 = e[12] + e[0] * f.k * f.x + e[4] * f.k * f.y;
  const V w1 = e[13] + e[1] * f.k * f.x + e[5] * f.k * f.y;
  Mat k;
  k.e[0] = e[0], k.e[1] = e[1], k.e[2] = f.k * e[2], k.e[3] = f.k * e[3];
  k.e[4] = e[4], k.e[5] = e[5], k.e[6] = f.k * e[6], k.e[7] = f.k * e[7];
  if (f.exact) {
    k.e[8] = e[8] * f.inverse, k.e[9] = e[9] * f.inverse;
    k.e[12] = w0 * f.inverse, k.e[13] = w1 * f.inverse;
  } else {
    k.e[8] = e[8] / f.k, k.e[9] = e[9] / f.k;
    k.e[12] = w0 / f.k, k.e[13] = w1 / f.k;
  }
  k.e[10] = e[10], k.e[11] = e[11];
  k.e[14] = e[14] + f.kx * e[2] + f.ky * e[6];
  k.e[15] = e[15] + f.kx * e[3] + f.ky * e[7];
  StoreFloats(k, out, store);
}

[[ORVE_LANES_INLINE]] inline V Dot4(const V* a, const V* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// As SceneInterpolator::ComposeTrs, but for the translation (entries 12-14, not written).
[[ORVE_LANES_INLINE]] inline void ComposeRows(const V* q, const V* s, Mat& out) {
  const V x = q[0], y = q[1], z = q[2], w = q[3];
  const V zero = Splat(0.0);
  out.e[0] = s[0] * (1.0 - 2.0 * (y * y + z * z));
  out.e[1] = s[0] * 2.0 * (x * y + z * w);
  out.e[2] = s[0] * 2.0 * (x * z - y * w);
  out.e[3] = zero;
  out.e[4] = s[1] * 2.0 * (x * y - z * w);
  out.e[5] = s[1] * (1.0 - 2.0 * (x * x + z * z));
  out.e[6] = s[1] * 2.0 * (y * z + x * w);
  out.e[7] = zero;
  out.e[8] = s[2] * 2.0 * (x * z + y * w);
  out.e[9] = s[2] * 2.0 * (y * z - x * w);
  out.e[10] = s[2] * (1.0 - 2.0 * (x * x + y * y));
  out.e[11] = zero;
  out.e[15] = Splat(1.0);
}

// As SceneInterpolator::ComposeTrs.
[[ORVE_LANES_INLINE]] inline void Compose(const V* t, const V* q, const V* s, Mat& out) {
  ComposeRows(q, s, out);
  out.e[12] = t[0], out.e[13] = t[1], out.e[14] = t[2];
}

// The library's results a batch last asked for, by their argument's bits: placements that turn by
// the same angle (objects turning together, or each from the same rest pose) ask for the same
// acos and sines again, and the same argument gives the same result. Valid from the start: acos(1)
// is +0 exactly.
struct Memo {
  uint64_t acos_arg = 0x3FF0000000000000ull;  // 1.0
  double acos_of = 0.0;
  uint64_t slerp_arg = 0;  // the slerp's weights for this clamped dot product, at the batch's t
  bool slerp_valid = false;
  double w0 = 0.0, w1 = 0.0;
};

[[ORVE_LANES_INLINE]] inline uint64_t BitsOf(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

[[ORVE_LANES_INLINE]] inline double Acos(double x, Memo& memo) {
  const uint64_t bits = BitsOf(x);
  if (bits != memo.acos_arg) {
    memo.acos_of = std::acos(x);
    memo.acos_arg = bits;
  }
  return memo.acos_of;
}

// As SceneInterpolator::Slerp, for the lanes in `live`: the weights of the lanes at a wider angle
// come from the library's acos and sin, lane by lane. `acos_of` holds acos(`acos_arg`) for the
// lanes of `called`, worked out for the angle; such a lane whose acos argument is the same number
// takes it from there, a sine of the same number as the one before it is not asked for again,
// and a lane whose clamped dot product is the one `memo` last weighed takes its weights.
[[ORVE_LANES_INLINE]] inline void Slerp(const V* q0, const V* q1, double t, unsigned live,
                                        unsigned called, const double* acos_arg,
                                        const double* acos_of, Memo& memo, V* out) {
  V b[4] = {q1[0], q1[1], q1[2], q1[3]};
  V d = Dot4(q0, b);
  const M flip = d < Splat(0.0);
  if (Bits(flip) != 0) {  // only where some lane flips
    for (V& v : b) v = Select(flip, -v, v);
    d = Select(flip, -d, d);
  }
  V v0 = Splat(1.0 - t), v1 = Splat(t);
  // Only lanes at a wider angle (or a NaN dot product) take their weights from the library, lane
  // by lane; where there are none, every weight is 1 - t or t, and stays in registers, and so do
  // the memo's weights where every such lane has its argument.
  const unsigned wide = live & ~Bits(d > Splat(0.9995));
  const V one = Splat(1.0);
  if (wide != 0 && memo.slerp_valid &&
      (wide & ~Bits((M)Select(d < one, d, one) == (M{} + (long long)memo.slerp_arg))) == 0) {
    const M lanes = MaskOf(wide);
    v0 = Select(lanes, Splat(memo.w0), v0);
    v1 = Select(lanes, Splat(memo.w1), v1);
  } else if (wide != 0) {
    double dl[L], w0[L], w1[L];
    std::memcpy(dl, &d, sizeof dl);
    for (int l = 0; l < L; ++l) {
      if ((live >> l & 1u) == 0 || dl[l] > 0.9995) {
        w0[l] = 1.0 - t;
        w1[l] = t;
        continue;
      }
      const double arg = dl[l] < 1.0 ? dl[l] : 1.0;  // fmin(dl, 1), 1 for NaN
      const uint64_t bits = BitsOf(arg);
      if (memo.slerp_valid && bits == memo.slerp_arg) {
        w0[l] = memo.w0;
        w1[l] = memo.w1;
        continue;
      }
      const double theta =
          (called >> l & 1u) != 0 && bits == BitsOf(acos_arg[l]) ? acos_of[l] : Acos(arg, memo);
      const double st = std::sin(theta);
      // At t = 0.5 the two weights' arguments are the same number, and so are their sines.
      const double a0 = (1.0 - t) * theta, a1 = t * theta;
      const double s0 = std::sin(a0);
      w0[l] = s0 / st;
      w1[l] = (std::memcmp(&a0, &a1, sizeof a0) == 0 ? s0 : std::sin(a1)) / st;
      memo.slerp_arg = bits, memo.slerp_valid = true;
      memo.w0 = w0[l], memo.w1 = w1[l];
    }
    std::memcpy(&v0, w0, sizeof v0);
    std::memcpy(&v1, w1, sizeof v1);
  }
#pragma GCC unroll 16
  for (int i = 0; i < 4; ++i) out[i] = v0 * q0[i] + v1 * b[i];
  Normalise(out, All());
}

// The group's outcomes, one byte a lane, for the lanes below n: as placed lanes are live and live
// ones decomposed, and the outcomes are numbered in that order, each lane's is the number of the
// three masks that hold it.
static_assert(static_cast<int>(PlaceOutcome::kUndecomposable) == 0 &&
              static_cast<int>(PlaceOutcome::kSnapped) == 1 &&
              static_cast<int>(PlaceOutcome::kUnprojectable) == 2 &&
              static_cast<int>(PlaceOutcome::kPlaced) == 3);
[[ORVE_LANES_INLINE]] inline void StoreOutcomes(PlaceOutcome* outcome, int n, unsigned decomposed,
                                                unsigned live, unsigned placed) {
  // Bit l of a four-lane mask to bit 8l: the product's four shifted copies do not overlap (eight
  // lanes by halves).
  const auto four = [](unsigned mask) { return uint64_t{mask * 0x204081u & 0x01010101u}; };
  const auto bytes = [&](unsigned mask) {
    return L == 4 ? four(mask) : four(mask & 0xFu) | four(mask >> 4 & 0xFu) << 32;
  };
  const uint64_t word = bytes(decomposed) + bytes(live) + bytes(placed);
  if (n == L) {
    std::memcpy(outcome, &word, L);
    return;
  }
  for (int l = 0; l < n; ++l) outcome[l] = static_cast<PlaceOutcome>(word >> 8 * l & 0xFFu);
}

// What every group of a batch shares: the view-projection in every lane, the fold's factors, and
// the turn argument at and above which a turn is surely below the snap angle (+infinity: none).
struct Shared {
  Mat vp;
  Folding folding;
  double no_snap_arg;
};

// For snap angles from 1 to 180 degrees: 1 - h^2 / 2 + h^4 / 24 is not below cos h (the series'
// next term is negative), so an argument at or above it has an acos not above h, for h half the
// snap angle less a part in 10^6, which covers the roundings of the bound, the library's acos and
// the angle's products many times over.
[[ORVE_LANES_INLINE]] inline double NoSnapArg(double snap_angle) {
  if (!(snap_angle >= 1.0 && snap_angle <= 180.0)) return std::numeric_limits<double>::infinity();
  const double h = snap_angle * kPi / 360.0 * (1.0 - 1e-6), h2 = h * h;
  return 1.0 - h2 / 2.0 + h2 * h2 / 24.0;
}

[[ORVE_LANES_INLINE]] inline void SharedFor(const PlaceParams& p, Shared& shared) {
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) shared.vp.e[i] = Splat(p.vp[i]);
  shared.folding = FoldingFor(p);
  shared.no_snap_arg = NoSnapArg(p.snap_angle);
}

// The turn between the two sides' rotations, as its argument, into `turn_arg`, and the lanes of
// `decomposed` that do not snap; for those, the blended pose's rotation and scale rows (the slerp
// of the two quaternions composed with the blended scales) into `pose`'s entries 0-11 and 15.
[[ORVE_LANES_INLINE]] inline unsigned TurnAndBlend(const V* qa, const V* sa, const V* qb,
                                                   const V* sb, unsigned decomposed,
                                                   const PlaceParams& p, const Shared& shared,
                                                   Memo& memo, V* turn_arg, Mat& pose) {
  // The angle between the two rotations, as SceneInterpolator::AngleDegrees, for the snap test:
  // acos lane by lane, the rest across the lanes. fmin(|dot|, 1) is 1 where |dot| is NaN. acos(1)
  // is +0 (an exact result, which IEEE 754 and C require), so lanes at 1, as those of a kept
  // rotation mostly are, take +0 without the call; lanes at or above shared.no_snap_arg turn by
  // less than the snap angle, whatever the call's result, and make none either (their angle is
  // taken as 0, which does not snap either). The turn goes out as its argument.
  const V one = Splat(1.0);
  const V dot = Abs(Dot4(qa, qb));
  const V arg = Select(dot < one, dot, one);
  *turn_arg = arg;
  double acos_arg[L], acos_of[L];
  std::memcpy(acos_arg, &arg, sizeof acos_arg);
  V acos_v = Splat(0.0);
  unsigned calls = decomposed & ~Bits((M)arg == (M)one);
  if (calls != 0) calls &= ~Bits(arg >= Splat(shared.no_snap_arg));
  if (calls != 0) {
    // Where every lane that calls has the memo's argument, its result is taken in registers.
    const M hit = (M)arg == (M{} + (long long)memo.acos_arg);
    if ((calls & ~Bits(hit)) == 0) {
      acos_v = Select(hit & MaskOf(calls), Splat(memo.acos_of), acos_v);
    } else {
      double results[L] = {};
      for (unsigned left = calls; left != 0; left &= left - 1) {
        const int l = __builtin_ctz(left);
        results[l] = Acos(acos_arg[l], memo);
      }
      std::memcpy(&acos_v, results, sizeof acos_v);
    }
  }
  std::memcpy(acos_of, &acos_v, sizeof acos_of);
  const V angle = 2.0 * acos_v * 180.0 / kPi;
  const unsigned live = decomposed & ~Bits(angle > Splat(p.snap_angle));
  if (live == 0) return 0;
  V q[4], sc[3];
  Slerp(qa, qb, p.t, live, calls, acos_arg, acos_of, memo, q);
  const V tv = Splat(p.t);
#pragma GCC unroll 16
  for (int e = 0; e < 3; ++e) sc[e] = sa[e] + (sb[e] - sa[e]) * tv;
  ComposeRows(q, sc, pose);
  return live;
}

// Up to L placements (n of them; L where kWhole, so that the tests of n fold away); kKeep: the
// decompositions go through `kept` and their blend through `blend` (otherwise neither is used).
template <bool kWhole, bool kKeep>
[[ORVE_LANES]] void PlaceGroup(const PlaceLane* lanes, int lanes_n, const PlaceParams& p,
                               const Shared& shared, Memo& memo, KeptDecomposition* kept,
                               KeptBlend* blend, double* turn, PlaceOutcome* outcome) {
  const int n = kWhole ? L : lanes_n;
  const double t = p.t;
  // Lanes past n repeat lane 0; their results are dropped.
  const float* older[L];
  const float* newer[L];
  const float* screen[L];
  double* f_out[L];
  ReprojectConstants* k_out[L];
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) {
    const PlaceLane& in = lanes[l < n ? l : 0];
    older[l] = in.older, newer[l] = in.newer, screen[l] = in.newer + 16;
    f_out[l] = in.f, k_out[l] = in.k;
  }
  const unsigned used = (1u << n) - 1u;
  Mat ma, mb;
  V ta[3], qa[4], sa[3], tb[3], qb[4], sb[3];
  // Where every lane's two matrices have the same rotation and scale rows, bit for bit, the two
  // decompositions differ in the translation only, and the newer one stands for both.
  // The older matrices' other rows are then not widened: only the block of their translations.
  const bool same = SameRows(older, newer);
  LoadFloats(newer, mb);
  if (same) {
    LoadFloatsBlock(older, 12 / L, ma);
  } else {
    LoadFloats(older, ma);
  }
  M decomposed_lanes;
  // Whether each side's decomposition is its kept one (a group whose rows are the same on both
  // sides decomposes the newer side's alone).
  bool as_kept[2] = {false, false};
  if (same) {
    decomposed_lanes = kKeep ? DecomposeKept(mb, newer, kept[1], tb, qb, sb, &as_kept[1])
                             : Decompose(mb, tb, qb, sb);
    ta[0] = ma.e[12], ta[1] = ma.e[13], ta[2] = ma.e[14];
    std::memcpy(qa, qb, sizeof qa);
    std::memcpy(sa, sb, sizeof sa);
  } else {
    decomposed_lanes = kKeep ? DecomposeKept(ma, older, kept[0], ta, qa, sa, &as_kept[0]) &
                                   DecomposeKept(mb, newer, kept[1], tb, qb, sb, &as_kept[1])
                             : Decompose(ma, ta, qa, sa) & Decompose(mb, tb, qb, sb);
  }
  const unsigned decomposed = Bits(decomposed_lanes) & used;

  // Where the decompositions are the kept ones (the newer side's standing for both, or each
  // side's), so is their blend, once it is kept: blend[0] and blend[1] for the two.
  KeptBlend* const kept_blend =
      kKeep && (same ? as_kept[1] : as_kept[0] && as_kept[1]) ? &blend[same ? 0 : 1] : nullptr;
  const bool take = kept_blend != nullptr && kept_blend->valid;
  Mat own_pose;
  Mat& wt = take ? kept_blend->pose : own_pose;
  V arg;
  unsigned live;
  if (take) {
    arg = kept_blend->arg, live = kept_blend->live;
  } else {
    live = TurnAndBlend(qa, sa, qb, sb, decomposed, p, shared, memo, &arg, own_pose);
    if (kept_blend != nullptr) {
      kept_blend->arg = arg, kept_blend->live = live;
      if (live != 0) kept_blend->pose = own_pose;  // a group without live lanes does not use it
      kept_blend->valid = true;
    }
  }
  double turns[L];
  std::memcpy(turns, &arg, sizeof turns);
  if (n == L && decomposed == (1u << L) - 1u) {
    std::memcpy(turn, turns, sizeof turns);
  } else {
    for (int l = 0; l < n; ++l) {
      if ((decomposed >> l & 1u) != 0) turn[l] = turns[l];
    }
  }
  if (live == 0) {
    StoreOutcomes(outcome, n, decomposed, 0, 0);
    return;
  }

  // Blend in world space, then keep what the decomposition of B's matrix lost (shear).
  const V tv = Splat(t);
#pragma GCC unroll 16
  for (int e = 0; e < 3; ++e) wt.e[12 + e] = ta[e] + (tb[e] - ta[e]) * tv;
  Mat r, r_inv, rest, f;
  Compose(tb, qb, sb, r);
  const M inverted = Invert(r, r_inv);
  Multiply(r_inv, mb, rest);
  Multiply(wt, rest, f);
  if (Bits(inverted) != (1u << L) - 1u) {
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) f.e[i] = Select(inverted, f.e[i], wt.e[i]);
  }
  Store(f, f_out, live);

  Mat s, s_inv, sf, c;
  LoadFloats(screen, s);
  const unsigned placed = Bits(Invert(s, s_inv)) & live;
  StoreOutcomes(outcome, n, decomposed, live, placed);
  if (placed == 0) return;
  Multiply(s_inv, f, sf);
  Multiply(sf, shared.vp, c);
  StoreFolded(c, shared.folding, k_out, placed);

  // The placed lanes' first carried draws, as CarryGroup works them out from `f`. A lane without
  // one inverts its own screen matrix again, to no use.
  const float* carried_screen[L];
  ReprojectConstants* carried_out[L];
  unsigned carrying = 0;
  bool* carried_ok[L];
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) {
    const PlaceLane& in = lanes[l < n ? l : 0];
    carried_screen[l] = in.carried_screen != nullptr ? in.carried_screen : screen[l];
    carried_out[l] = in.carried_k;
    carried_ok[l] = in.carried_ok;
    if (in.carried_screen != nullptr) carrying |= 1u << l;
  }
  carrying &= placed;
  if (carrying == 0) return;
  Mat cs, cs_inv, csf, cc;
  LoadFloats(carried_screen, cs);
  const unsigned carried = Bits(Invert(cs, cs_inv)) & carrying;
  bool scratch;  // the flag of a lane not carrying goes here, as Store's rows
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) {
    *((carrying >> l & 1u) != 0 ? carried_ok[l] : &scratch) = (carried >> l & 1u) != 0;
  }
  if (carried == 0) return;
  Multiply(cs_inv, f, csf);
  Multiply(csf, shared.vp, cc);
  StoreFolded(cc, shared.folding, carried_out, carried);
}

[[ORVE_LANES]] void CarryGroup(const CarryLane* lanes, int n, const Shared& shared, bool* ok) {
  const float* screen[L];
  const double* f_in[L];
  ReprojectConstants* k_out[L];
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) {
    const CarryLane& in = lanes[l < n ? l : 0];
    screen[l] = in.screen, f_in[l] = in.f, k_out[l] = in.k;
  }
  Mat s, s_inv, f, sf, c;
  LoadFloats(screen, s);
  const unsigned inverted = Bits(Invert(s, s_inv)) & ((1u << n) - 1u);
  for (int l = 0; l < n; ++l) ok[l] = (inverted >> l & 1u) != 0;
  if (inverted == 0) return;
  LoadDoubles(f_in, f);
  Multiply(s_inv, f, sf);
  Multiply(sf, shared.vp, c);
  StoreFolded(c, shared.folding, k_out, inverted);
}

// A batch of up to kPlaceLanes, L lanes at a time.
[[ORVE_LANES]] void Place(const PlaceLane* lanes, int n, const PlaceParams& p, double* turn,
                          PlaceOutcome* outcome) {
  Shared shared;
  SharedFor(p, shared);
  Memo memo;
  KeptDecomposition kept[2];  // the older matrices', the newer ones'
  KeptBlend blend[2];  // of groups whose two sides' rows are the same, of the others
  // Where the first two groups' first lanes differ in their first two rows (as they mostly do
  // where the batch's rotations are not alike), or there is one group, nothing is kept, and the
  // groups go through the copy that keeps nothing.
  const auto alike = [&](const float* const PlaceLane::*side) {
    return n > L && std::memcmp(lanes[0].*side, lanes[L].*side, 8 * sizeof(float)) == 0;
  };
  kept[0].off = !alike(&PlaceLane::older);
  kept[1].off = !alike(&PlaceLane::newer);
  const bool keep = !kept[0].off || !kept[1].off;
  for (int first = 0; first < n; first += L) {
    const int group = std::min(L, n - first);
    if (group == L) {
      if (keep) {
        PlaceGroup<true, true>(lanes + first, L, p, shared, memo, kept, blend, turn + first,
                               outcome + first);
      } else {
        PlaceGroup<true, false>(lanes + first, L, p, shared, memo, kept, blend, turn + first,
                                outcome + first);
      }
      continue;
    }
    PlaceGroup<false, false>(lanes + first, group, p, shared, memo, kept, blend, turn + first,
                             outcome + first);
  }
}

[[ORVE_LANES]] void Carry(const CarryLane* lanes, int n, const PlaceParams& p, bool* ok) {
  Shared shared;
  SharedFor(p, shared);
  for (int first = 0; first < n; first += L) {
    CarryGroup(lanes + first, std::min(L, n - first), shared, ok + first);
  }
}

#undef ORVE_LANES
#undef ORVE_LANES_INLINE

}  // namespace ORVE_LANES_NS
