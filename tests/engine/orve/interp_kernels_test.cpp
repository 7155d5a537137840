#include "engine/orve/interp_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/orve/scene_interpolator.h"

namespace orvo::orve {
namespace {

uint64_t Mix(uint64_t& state) {
  state ^= state << 13, state ^= state >> 7, state ^= state << 17;
  return state;
}

// Doubles of every kind the maths meets: ordinary, tiny, huge (products overflow), zeros of both
// signs, and now and then an infinity or a NaN.
double AnyDouble(uint64_t& state) {
  const uint64_t r = Mix(state);
  const double unit = static_cast<double>(r >> 11) / 9007199254740992.0 - 0.5;
  switch (r % 16) {
    case 0:
      return 0.0;
    case 1:
      return -0.0;
    case 2:
      return unit * 1e-160;
    case 3:
      return unit * 1e160;
    case 4:
      return r % 64 == 4 ? std::numeric_limits<double>::infinity() : 1.0;
    case 5:
      return r % 64 == 5 ? std::numeric_limits<double>::quiet_NaN() : -1.0;
    default:
      return unit * 8.0;
  }
}

// A double in [-4, 4) with all its bits in use.
double OrdinaryDouble(uint64_t& state) {
  return static_cast<double>(Mix(state) >> 11) / 1125899906842624.0 - 4.0;
}

// Equal bits, where any NaN equals any NaN: which operand's NaN an operation passes on depends
// on the operand order the compiler picks for commutative operations, in either form.
template <class T>
bool SameValues(const T* a, const T* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(T)) != 0) return false;
  }
  return true;
}

bool SameBits(const double* a, const double* b) { return SameValues(a, b, 16); }
bool SameBits(const ReprojectConstants& a, const ReprojectConstants& b) {
  float fa[16], fb[16];
  std::memcpy(fa, &a, sizeof fa);
  std::memcpy(fb, &b, sizeof fb);
  return SameValues(fa, fb, 16);
}

// Pictures' origins and scales for the re-projection constants: scales that are powers of two
// (the fold multiplies by the exact inverse), others, and those read as 1 (zero, negative, NaN).
struct Screen {
  float origin_x, origin_y, scale;
};
constexpr Screen kScreens[] = {{0.0f, 0.0f, 1.0f},     {160.5f, -37.25f, 1.0f},
                               {12.0f, 8.0f, 16.0f},   {-3.0f, 2.5f, 0x1p-20f},
                               {3.0f, -2.0f, 3.0f},    {1024.0f, 768.0f, 1.25f},
                               {5.0f, 7.0f, 0.0f},     {-5.0f, 7.0f, -2.0f},
                               {1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()}};

// Vertices compared word by word: the colour word by bits, the others as floats.
bool SameBits(const orve_draw_vertex* a, const orve_draw_vertex* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const float fa[6] = {a[i].x, a[i].y, a[i].z, a[i].s, a[i].t, a[i].q};
    const float fb[6] = {b[i].x, b[i].y, b[i].z, b[i].s, b[i].t, b[i].q};
    if (!SameValues(fa, fb, 6) || a[i].colour != b[i].colour) return false;
  }
  return true;
}

// The AVX-512 forms are chosen where the CPU has them (the tests here compare them with the plain
// forms there), and QR_ORVE_AVX512=0 keeps the AVX2 ones, which the tests compare everywhere.
TEST(InterpKernels, TheAvx512FormsAreChosenWhereTheCpuHasThemUnlessSwitchedOff) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  const bool cpu = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                   __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") &&
                   __builtin_cpu_supports("fma");
#else
  const bool cpu = false;
#endif
  const char* const setting = std::getenv("QR_ORVE_AVX512");
  const bool switched_off = setting != nullptr && setting[0] == '0';
  EXPECT_EQ(Avx512Chosen(), cpu && !switched_off);
  if (Avx512Chosen()) {
    EXPECT_EQ(FastInterpKernels().place, Avx512Place());
    EXPECT_EQ(FastInterpKernels().carry, Avx512Carry());
  } else {
    EXPECT_EQ(Avx512Place(), nullptr);
    EXPECT_EQ(Avx512Carry(), nullptr);
    EXPECT_EQ(FastInterpKernels().place, Avx2Place());
    EXPECT_EQ(FastInterpKernels().carry, Avx2Carry());
  }
}

// The 4x4 product is compiled for the baseline CPU and for FMA; the baseline one runs only where
// a CPU lacks FMA, so it is run here against the chosen one, bit for bit.
TEST(InterpKernels, EveryProductFormGivesTheSameBits) {
  const std::vector<void (*)(const double*, const double*, double*)> forms = Multiply4Forms();
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> value(-1e3, 1e3);
  const double edges[] = {0.0, -0.0, 1e-310, -1e308, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(), 1.0 + 0x1p-52};
  for (int round = 0; round < 2000; ++round) {
    double a[16], b[16];
    for (int i = 0; i < 16; ++i) {
      a[i] = rng() % 9 == 0 ? edges[rng() % 7] : value(rng);
      b[i] = rng() % 9 == 0 ? edges[rng() % 7] : value(rng);
    }
    double want[16];
    forms[0](a, b, want);
    for (size_t f = 1; f < forms.size(); ++f) {
      double got[16];
      forms[f](a, b, got);
      for (int i = 0; i < 16; ++i) {
        if (std::isnan(want[i]) && std::isnan(got[i])) continue;  // payloads may differ
        ASSERT_EQ(std::memcmp(&want[i], &got[i], 8), 0) << "form " << f << " entry " << i;
      }
    }
  }
}

TEST(InterpKernels, VectorFormsGiveThePlainFormsBits) {
  const InterpKernels& plain = PlainInterpKernels();
  const InterpKernels& fast = FastInterpKernels();
  uint64_t state = 0x2545F4914F6CDD1Dull;
  int inverted = 0;
  for (int round = 0; round < 20000; ++round) {
    double a[16], b[16];
    for (int i = 0; i < 16; ++i) a[i] = AnyDouble(state), b[i] = AnyDouble(state);
    if (round % 3 == 0) {  // a well-formed transform: mostly invertible
      for (int i = 0; i < 16; ++i) a[i] = (i % 5 == 0 ? 1.0 : 0.0) + 0.25 * AnyDouble(state);
      a[3] = a[7] = a[11] = 0.0, a[15] = 1.0;
    }
    if (round % 7 == 0) std::memcpy(a + 8, a + 4, 4 * sizeof(double));  // singular
    double p1[16], p2[16], i1[16] = {}, i2[16] = {};
    plain.multiply4(a, b, p1);
    fast.multiply4(a, b, p2);
    ASSERT_TRUE(SameBits(p1, p2)) << "product, round " << round;
    const bool ok1 = plain.invert4(a, i1), ok2 = fast.invert4(a, i2);
    ASSERT_EQ(ok1, ok2) << "inverse, round " << round;
    if (ok1) {
      ASSERT_TRUE(SameBits(i1, i2)) << "inverse, round " << round;
    }
    inverted += ok1;
    double in_place[16];
    std::memcpy(in_place, a, sizeof a);
    if (fast.invert4(in_place, in_place)) {
      ASSERT_TRUE(SameBits(in_place, i1));
    }
  }
  EXPECT_GT(inverted, 5000);

  for (int round = 0; round < 5000; ++round) {
    ReprojectConstants k;
    for (int i = 0; i < 4; ++i) {
      k.x[i] = static_cast<float>(AnyDouble(state) * 1e-2);
      k.y[i] = static_cast<float>(AnyDouble(state) * 1e-2);
      k.z[i] = static_cast<float>(AnyDouble(state) * 1e-2);
      k.w[i] = static_cast<float>(AnyDouble(state));
    }
    if (round % 2 == 0) k.w[3] = 2.0f + std::fabs(k.w[3]);  // w mostly above the limit
    orve_draw_vertex in[7], o1[7], o2[7];
    for (orve_draw_vertex& v : in) {
      v = {static_cast<float>(AnyDouble(state) * 10),
           static_cast<float>(AnyDouble(state) * 10),
           static_cast<float>(AnyDouble(state) * 10),
           0.5f,
           0.25f,
           static_cast<uint32_t>(Mix(state)),
           Mix(state) % 4 == 0 ? 0.0f : 1.5f};
    }
    const float ox = static_cast<float>(AnyDouble(state)), oy = 3.0f;
    const bool ok1 = plain.reproject(in, 7, k, ox, oy, o1);
    const bool ok2 = fast.reproject(in, 7, k, ox, oy, o2);
    ASSERT_EQ(ok1, ok2) << "re-projection, round " << round;
    if (ok1) {
      ASSERT_TRUE(SameBits(o1, o2, 7)) << "re-projection, round " << round;
    }
  }
}

// Rotations of every quaternion branch (small turns, half turns about each axis), scaled, mirrored
// and sheared, beside rows that are zero, tiny, huge, infinite or NaN and arbitrary doubles.
TEST(InterpKernels, DecompositionGivesThePlainFormsBits) {
  const InterpKernels& plain = PlainInterpKernels();
  const InterpKernels& fast = FastInterpKernels();
  uint64_t state = 0x9E3779B97F4A7C15ull;
  int decomposed = 0;
  for (int round = 0; round < 20000; ++round) {
    double m[16];
    for (double& e : m) e = AnyDouble(state);
    if (round % 4 != 0) {  // a rotation about a random axis, up to a full turn, then scaled
      double axis[3] = {AnyDouble(state), AnyDouble(state), AnyDouble(state)};
      const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
      if (!(n > 1e-3) || !std::isfinite(n)) axis[0] = 1.0, axis[1] = axis[2] = 0.0;
      else for (double& v : axis) v /= n;
      const double angle = (round % 8 == 1) ? 3.141592653589793 : AnyDouble(state) * 0.8;
      const double x = axis[0], y = axis[1], z = axis[2], c = std::cos(angle),
                   s = std::sin(angle), u = 1.0 - c;
      const double rot[9] = {c + x * x * u,     x * y * u + z * s, x * z * u - y * s,
                             y * x * u - z * s, c + y * y * u,     y * z * u + x * s,
                             z * x * u + y * s, z * y * u - x * s, c + z * z * u};
      for (int i = 0; i < 3; ++i) {
        const double scale = (round % 5 == 0 && i == 2) ? -1.5 : 0.5 + (round % 3);
        for (int j = 0; j < 3; ++j) m[4 * i + j] = rot[3 * i + j] * scale;
        m[4 * i + 3] = 0.0;
      }
      if (round % 7 == 0) m[4] += 0.3;  // shear
      if (round % 11 == 0) {
        double* row = m + 4 * (round % 3);
        row[0] = row[1] = row[2] = 0.0;
      }
    }
    double t1[3], q1[4], s1[3], t2[3], q2[4], s2[3];
    const bool ok1 = plain.decompose(m, t1, q1, s1), ok2 = fast.decompose(m, t2, q2, s2);
    ASSERT_EQ(ok1, ok2) << "round " << round;
    if (!ok1) continue;
    ++decomposed;
    ASSERT_TRUE(SameValues(t1, t2, 3) && SameValues(q1, q2, 4) && SameValues(s1, s2, 3))
        << "round " << round;
  }
  EXPECT_GT(decomposed, 10000);
}

// A rotation of `angle` about `axis` (normalised here) as row-major 3 x 3 rows.
void Rotation(double* axis, double angle, double* rot) {
  const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (!(n > 1e-3) || !std::isfinite(n)) axis[0] = 1.0, axis[1] = axis[2] = 0.0;
  else for (int i = 0; i < 3; ++i) axis[i] /= n;
  const double x = axis[0], y = axis[1], z = axis[2], c = std::cos(angle), s = std::sin(angle),
               u = 1.0 - c;
  const double r[9] = {c + x * x * u,     x * y * u + z * s, x * z * u - y * s,
                       y * x * u - z * s, c + y * y * u,     y * z * u + x * s,
                       z * x * u + y * s, z * y * u - x * s, c + z * z * u};
  std::memcpy(rot, r, sizeof r);
}

// A draw's two matrices as the interpolator receives them: model to world (a rotation, scaled per
// row, now and then mirrored, sheared, tiny enough that its inverse is refused, degenerate, not
// finite or no rotation at all) and model to screen (now and then singular).
void AnyDrawMatrices(uint64_t& state, const double* axis_in, double angle, float* m) {
  double axis[3] = {axis_in[0], axis_in[1], axis_in[2]}, rot[9];
  Rotation(axis, angle, rot);
  const uint64_t kind = Mix(state) % 24;
  double w[16];
  for (int i = 0; i < 3; ++i) {
    double scale = 0.5 + static_cast<double>(Mix(state) % 5) * 0.5;
    if (kind == 1 && i == 2) scale = -scale;        // mirrored
    if (kind == 2) scale = 2e-11;                    // decomposes; its inverse is refused
    for (int j = 0; j < 3; ++j) w[4 * i + j] = rot[3 * i + j] * scale;
    w[4 * i + 3] = 0.0;
  }
  if (kind == 3) w[4] += 0.3;                                      // shear
  if (kind == 4) w[4] = w[5] = w[6] = 0.0;                         // a degenerate row
  if (kind == 5) w[8] = std::numeric_limits<double>::infinity();   // a row not finite
  if (kind == 6) w[1] = std::numeric_limits<double>::quiet_NaN();
  if (kind == 8) {  // no rotation at all: quaternions that do not normalise
    for (int e = 0; e < 11; ++e) w[e] = e % 4 == 3 ? 0.0 : AnyDouble(state);
  }
  w[12] = AnyDouble(state), w[13] = AnyDouble(state), w[14] = AnyDouble(state), w[15] = 1.0;
  for (int e = 0; e < 16; ++e) m[e] = static_cast<float>(w[e]);
  for (int e = 0; e < 16; ++e) {
    m[16 + e] = static_cast<float>((e % 5 == 0 ? 1.0 : 0.0) + 0.25 * AnyDouble(state));
  }
  if (kind == 7) std::memcpy(m + 24, m + 20, 4 * sizeof(float));  // singular screen matrix
}

// A draw's two matrices with an axis-aligned rotation (a signed permutation of the axes, so now
// and then a mirror) and power-of-two scales in most rows, and a model-to-screen matrix that is
// mostly a translation with power-of-two scales: the lanes forms replace their divisions by such
// numbers with products by the exact inverses.
void AxisAlignedDrawMatrices(uint64_t& state, float* m) {
  static const int kAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  static const double kScales[8] = {1.0, 0.5, 2.0, 0.25, 4.0, 0x1p-30, 0x1p30, 1.5};
  const int* axes = kAxes[Mix(state) % 6];
  const uint64_t signs = Mix(state);
  std::fill(m, m + 32, 0.0f);
  for (int i = 0; i < 3; ++i) {
    const double scale = kScales[Mix(state) % 8];
    m[4 * i + axes[i]] = static_cast<float>((signs >> i & 1) != 0 ? -scale : scale);
    m[12 + i] = static_cast<float>(AnyDouble(state));
    m[16 + 5 * i] = static_cast<float>(Mix(state) % 4 == 0 ? kScales[Mix(state) % 8] : 1.0);
    m[28 + i] = static_cast<float>(AnyDouble(state));
  }
  m[15] = m[31] = 1.0f;
  if (Mix(state) % 8 == 0) m[17] = 0.25f;  // not a pure scale: its determinant still is
  if (Mix(state) % 8 == 0) m[20] = static_cast<float>(AnyDouble(state));
}

// The placements' lanes forms against the plain steps, over batches of every size: every
// quaternion case, mirrors, shear, refused inverses, undecomposable draws, snaps, rotations
// near enough for a linear blend and far enough for the full one, on either side of the sphere,
// draws that keep their rotation and scale (in some lanes or in all, which the lanes forms
// decompose once), axis-aligned draws with power-of-two scales in some lanes or in all, and
// carried draws worked out with their placements (now and then with a singular screen matrix, or
// one that is a translation), which must come out as CarrySteps gives them from the placement;
// the re-projection constants folded for every kind of picture scale.
TEST(InterpKernels, PlacementsGiveThePlainFormsBits) {
  const InterpKernels& plain = PlainInterpKernels();
  const InterpKernels& fast = FastInterpKernels();
  uint64_t state = 0xD1B54A32D192ED03ull, carried_state = 0x2545F4914F6CDD1Dull;
  int outcomes[4] = {}, carried = 0;
  const double vp[16] = {1.5, 0.0, 0.1, 0.0, 0.0, 2.0, 0.0, 0.0,
                         0.2, 0.0, 0.5, 0.25, -3.0, 1.0, 0.0, 1.0};
  for (int round = 0; round < 12000; ++round) {
    const int n = 1 + round % kPlaceLanes;
    const double t = 0.125 * static_cast<double>(Mix(state) % 9);
    std::vector<float> matrices(static_cast<size_t>(n) * 64);
    for (int i = 0; i < n; ++i) {
      double axis[3] = {AnyDouble(state), AnyDouble(state), AnyDouble(state)};
      // Near a half turn the quaternion's largest entry is one of x, y, z.
      const double angle = Mix(state) % 3 == 0 ? 3.141592653589793 - 0.01 * AnyDouble(state)
                                                : 8.0 * AnyDouble(state);
      double step = 0.0;
      switch (Mix(state) % 4) {
        case 0: step = 1e-4 * AnyDouble(state); break;    // a linear blend
        case 1: step = 0.4 * AnyDouble(state); break;     // the full blend
        case 2: step = 6.283185307179586 - 0.3; break;    // the other side of the sphere
        default: step = 2.5 * AnyDouble(state); break;    // snaps now and then
      }
      AnyDrawMatrices(state, axis, angle, &matrices[64 * i]);
      AnyDrawMatrices(state, axis, angle + step, &matrices[64 * i + 32]);
      if (round >= 9000 && (round % 2 == 0 || Mix(state) % 2 == 0)) {
        AxisAlignedDrawMatrices(state, &matrices[64 * i]);
        AxisAlignedDrawMatrices(state, &matrices[64 * i + 32]);
      }
      if (round >= 6000 && (round % 2 == 0 || Mix(state) % 2 == 0)) {
        for (int row = 0; row < 3; ++row) {
          std::memcpy(&matrices[64 * i + 32 + 4 * row], &matrices[64 * i + 4 * row],
                      3 * sizeof(float));
        }
      }
    }
    // Some lanes bring a carried draw: its screen matrix, singular now and then.
    float carried_screens[kPlaceLanes][16];
    bool carrying[kPlaceLanes];
    for (int i = 0; i < n; ++i) {
      carrying[i] = Mix(carried_state) % 3 != 0;
      for (int e = 0; e < 16; ++e) {
        carried_screens[i][e] =
            static_cast<float>((e % 5 == 0 ? 1.0 : 0.0) + 0.25 * AnyDouble(carried_state));
      }
      if (Mix(carried_state) % 6 == 0) {
        std::memcpy(carried_screens[i] + 8, carried_screens[i] + 4, 4 * sizeof(float));
      } else if (round % 2 == 0) {
        for (int e = 0; e < 12; ++e) carried_screens[i][e] = e % 5 == 0 ? 1.0f : 0.0f;
      }
    }
    // Form 0 the plain steps, 1 the AVX2 lanes, 2 the AVX-512 lanes, 3 this CPU's choice.
    const PlaceFn forms[4] = {nullptr, Avx2Place(), Avx512Place(), fast.place};
    PlaceLane lanes[4][kPlaceLanes];
    double f[4][kPlaceLanes][16] = {}, turn[4][kPlaceLanes] = {};
    ReprojectConstants k[4][kPlaceLanes] = {}, carried_k[4][kPlaceLanes] = {};
    bool carried_ok[4][kPlaceLanes] = {};
    PlaceOutcome outcome[4][kPlaceLanes];
    for (int form = 0; form < 4; ++form) {
      for (int i = 0; i < n; ++i) {
        lanes[form][i] = {&matrices[64 * i], &matrices[64 * i + 32], f[form][i], &k[form][i],
                          carrying[i] ? carried_screens[i] : nullptr, &carried_k[form][i],
                          &carried_ok[form][i]};
      }
    }
    const Screen& screen = kScreens[(round / 3) % std::size(kScreens)];
    const PlaceParams p{t, 60.0, vp, screen.origin_x, screen.origin_y, screen.scale};
    PlaceSteps(plain, lanes[0], n, p, turn[0], outcome[0]);
    for (int i = 0; i < n; ++i) {
      if (outcome[0][i] != PlaceOutcome::kPlaced || !carrying[i]) continue;
      ReprojectConstants alone = {};
      bool alone_ok = false;
      const CarryLane carried = {carried_screens[i], f[0][i], &alone};
      CarrySteps(plain, &carried, 1, p, &alone_ok);
      ASSERT_EQ(alone_ok, carried_ok[0][i]) << "round " << round;
      if (alone_ok) {
        ASSERT_TRUE(SameBits(alone, carried_k[0][i])) << "round " << round;
      }
    }
    for (int form = 1; form < 4; ++form) {
      if (forms[form] != nullptr) {
        forms[form](lanes[form], n, p, turn[form], outcome[form]);
      } else {
        PlaceSteps(fast, lanes[form], n, p, turn[form], outcome[form]);
      }
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(outcome[0][i], outcome[form][i]) << "form " << form << " round " << round;
        const PlaceOutcome o = outcome[0][i];
        if (form == 1) ++outcomes[static_cast<int>(o)];
        if (o != PlaceOutcome::kUndecomposable) {
          ASSERT_TRUE(SameValues(&turn[0][i], &turn[form][i], 1)) << "form " << form;
        }
        if (o == PlaceOutcome::kUnprojectable || o == PlaceOutcome::kPlaced) {
          ASSERT_TRUE(SameBits(f[0][i], f[form][i])) << "form " << form << " round " << round;
        }
        if (o == PlaceOutcome::kPlaced) {
          ASSERT_TRUE(SameBits(k[0][i], k[form][i])) << "form " << form << " round " << round;
        }
        if (o == PlaceOutcome::kPlaced && carrying[i]) {
          ASSERT_EQ(carried_ok[0][i], carried_ok[form][i]) << "form " << form << " round " << round;
          if (form == 1 && carried_ok[0][i]) ++carried;
          if (carried_ok[0][i]) {
            ASSERT_TRUE(SameBits(carried_k[0][i], carried_k[form][i]))
                << "form " << form << " round " << round;
          }
        }
      }
    }
  }
  for (int o = 0; o < 4; ++o) EXPECT_GT(outcomes[o], 100) << "outcome " << o;
  EXPECT_GT(carried, 500);
}

TEST(InterpKernels, CarriedDrawsGiveThePlainFormsBits) {
  const InterpKernels& plain = PlainInterpKernels();
  const InterpKernels& fast = FastInterpKernels();
  uint64_t state = 0x94D049BB133111EBull;
  int inverted = 0;
  for (int round = 0; round < 6000; ++round) {
    const int n = 1 + round % kPlaceLanes;
    float screens[kPlaceLanes][16];
    double f[kPlaceLanes][16], vp[16];
    ReprojectConstants k[4][kPlaceLanes] = {};
    // One round in four with placements and view-projections of ordinary numbers, whose
    // re-projection constants are mostly finite floats that a sum in another order would change.
    const bool ordinary = round % 4 == 1;
    for (double& e : vp) e = ordinary ? OrdinaryDouble(state) : AnyDouble(state);
    for (int i = 0; i < n; ++i) {
      for (int e = 0; e < 16; ++e) {
        const double d = round % 2 == 0 ? AnyDouble(state)
                                        : (e % 5 == 0 ? 1.0 : 0.0) + 0.25 * AnyDouble(state);
        screens[i][e] = static_cast<float>(d);
        f[i][e] = ordinary ? OrdinaryDouble(state) : AnyDouble(state);
      }
      if (Mix(state) % 6 == 0) std::memcpy(screens[i] + 8, screens[i] + 4, 4 * sizeof(float));
    }
    const CarryFn forms[4] = {nullptr, Avx2Carry(), Avx512Carry(), fast.carry};
    CarryLane lanes[4][kPlaceLanes];
    bool ok[4][kPlaceLanes];
    for (int form = 0; form < 4; ++form) {
      for (int i = 0; i < n; ++i) lanes[form][i] = {screens[i], f[i], &k[form][i]};
    }
    const Screen& screen = kScreens[round % std::size(kScreens)];
    const PlaceParams p{0.5, 60.0, vp, screen.origin_x, screen.origin_y, screen.scale};
    CarrySteps(plain, lanes[0], n, p, ok[0]);
    for (int form = 1; form < 4; ++form) {
      if (forms[form] != nullptr) {
        forms[form](lanes[form], n, p, ok[form]);
      } else {
        CarrySteps(fast, lanes[form], n, p, ok[form]);
      }
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(ok[0][i], ok[form][i]) << "form " << form << " round " << round;
        if (!ok[0][i]) continue;
        if (form == 1) ++inverted;
        ASSERT_TRUE(SameBits(k[0][i], k[form][i])) << "form " << form << " round " << round;
      }
    }
  }
  EXPECT_GT(inverted, 5000);
}

// Floats of every kind the per-vertex work meets: ordinary, zeros of both signs, subnormal,
// huge, and now and then an infinity of either sign or a NaN.
float AnyFloat(uint64_t& state) {
  const uint64_t r = Mix(state);
  const float unit = static_cast<float>(r >> 40) / 16777216.0f - 0.5f;
  switch (r % 16) {
    case 0:
      return 0.0f;
    case 1:
      return -0.0f;
    case 2:
      return unit * 1e-39f;
    case 3:
      return unit * 1e30f;
    case 4:
      return r % 64 == 4 ? std::numeric_limits<float>::infinity() : 1.0f;
    case 5:
      return r % 64 == 5 ? std::numeric_limits<float>::quiet_NaN() : -1.0f;
    case 6:
      return r % 64 == 6 ? -std::numeric_limits<float>::infinity() : 0.5f;
    default:
      return unit * 16.0f;
  }
}

orve_draw_vertex AnyVertex(uint64_t& state) {
  static constexpr float kQ[6] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(), 1.5f, 1.0f};
  const uint64_t pick = Mix(state);
  return {AnyFloat(state) * 10.0f, AnyFloat(state) * 10.0f, AnyFloat(state) * 10.0f,
          AnyFloat(state),         AnyFloat(state),         static_cast<uint32_t>(Mix(state)),
          pick % 8 < 6 ? kQ[pick % 8] : AnyFloat(state)};
}

// Every form of the re-projection, its constants and the runs' blend against the plain form,
// whole buffers compared (what a failed re-projection left, and that nothing is written past the
// vertices): lengths that fill whole vector steps and partial ones, w at and about the limit, NaN
// or infinite at any place, q of either zero, NaN or infinite, depths that come out -0, negative
// or NaN, scales at or below 0, NaN or extreme.
TEST(InterpKernels, PerVertexFormsGiveThePlainFormsBits) {
  uint64_t state = 0xD1B54A32D192ED03ull;
  const orve_draw_vertex sentinel = {-7.0f, -7.0f, -7.0f, -7.0f, -7.0f, 0xDEADBEEFu, -7.0f};
  constexpr int kRoom = 44;
  const std::vector<ReprojectFn> reproject = ReprojectForms();
  int projected = 0, failed_late = 0;
  for (int round = 0; round < 12000; ++round) {
    ReprojectConstants k;
    for (int i = 0; i < 4; ++i) {
      k.x[i] = AnyFloat(state) * 0.01f, k.y[i] = AnyFloat(state) * 0.01f;
      k.z[i] = AnyFloat(state) * 0.01f, k.w[i] = AnyFloat(state);
    }
    const uint32_t count = static_cast<uint32_t>(round % 21);
    orve_draw_vertex in[kRoom];
    for (orve_draw_vertex& v : in) v = AnyVertex(state);
    const bool steered = round % 3 != 0;  // w is the vertex's x: mostly well above the limit
    if (steered) {
      k.x[3] = 1.0f, k.y[3] = k.z[3] = k.w[3] = 0.0f;
      for (orve_draw_vertex& v : in) {
        v.x = 0.5f + std::fabs(static_cast<float>(Mix(state) % 1000)) * 0.01f;
        v.y = static_cast<float>(Mix(state) % 200) - 100.0f;
        v.z = static_cast<float>(Mix(state) % 200) - 100.0f;
      }
      if (round % 4 == 0) k.x[2] = k.y[2] = k.z[2] = 0.0f, k.w[2] = -0.0f;  // depth -0
      static constexpr float kEdge[8] = {0.000001f,
                                         std::nextafter(0.000001f, 1.0f),
                                         0.0f,
                                         -1.0f,
                                         std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::max()};
      if (count != 0 && round % 5 != 0) in[Mix(state) % count].x = kEdge[Mix(state) % 8];
    }
    const float ox = AnyFloat(state), oy = round % 7 == 0 ? -0.0f : 3.0f;
    orve_draw_vertex want[kRoom];
    std::fill(std::begin(want), std::end(want), sentinel);
    const bool ok = ReprojectPlain(in, count, k, ox, oy, want);
    projected += ok && count != 0;
    failed_late += !ok && want[0].colour != sentinel.colour;
    for (size_t f = 1; f < reproject.size(); ++f) {
      orve_draw_vertex got[kRoom];
      std::fill(std::begin(got), std::end(got), sentinel);
      ASSERT_EQ(reproject[f](in, count, k, ox, oy, got), ok) << "form " << f << ", round " << round;
      ASSERT_TRUE(SameBits(want, got, kRoom)) << "form " << f << ", round " << round;
    }
  }
  EXPECT_GT(projected, 2500);
  EXPECT_GT(failed_late, 400);  // failures after some vertices were written

  const std::vector<FoldFn> fold = FoldForms();
  static constexpr float kScale[8] = {0.0f, -1.0f, 1.0f, 0.5f, 3.0f, 1e-30f, 1e30f,
                                      std::numeric_limits<float>::quiet_NaN()};
  for (int round = 0; round < 8000; ++round) {
    double c[16];
    for (double& e : c) e = AnyDouble(state);
    const float ox = AnyFloat(state), oy = AnyFloat(state);
    const float scale = round % 9 == 0 ? AnyFloat(state) : kScale[round % 8];
    ReprojectConstants want, got;
    FoldPlain(c, ox, oy, scale, &want);
    for (size_t f = 1; f < fold.size(); ++f) {
      fold[f](c, ox, oy, scale, &got);
      ASSERT_TRUE(SameValues(want.x, got.x, 4) && SameValues(want.y, got.y, 4) &&
                  SameValues(want.z, got.z, 4) && SameValues(want.w, got.w, 4))
          << "form " << f << ", round " << round;
    }
  }

  // A draw's constants and re-projection in one, scales powers of two and not.
  const std::vector<ReprojectDrawFn> draw = ReprojectDrawForms();
  static constexpr float kDrawScale[9] = {16.0f, 1.0f, 0.0f, 0.5f, 3.0f, 0x1p-20f, 0x1p100f, -2.0f,
                                          std::numeric_limits<float>::quiet_NaN()};
  int drawn = 0;
  for (int round = 0; round < 8000; ++round) {
    double c[16];
    for (double& e : c) e = AnyDouble(state);
    if (round % 3 != 0) {  // w well above the limit, sometimes not at one vertex
      c[3] = c[7] = c[11] = 0.0, c[15] = 2.0 + std::fabs(AnyDouble(state));
    }
    const uint32_t count = static_cast<uint32_t>(round % 13);
    orve_draw_vertex in[kRoom];
    for (orve_draw_vertex& v : in) v = AnyVertex(state);
    const float ox = round % 2 ? AnyFloat(state) : 160.0f, oy = AnyFloat(state);
    const float scale = round % 11 == 0 ? AnyFloat(state) : kDrawScale[round % 9];
    orve_draw_vertex want[kRoom];
    std::fill(std::begin(want), std::end(want), sentinel);
    const bool ok = ReprojectDrawPlain(in, count, c, ox, oy, scale, want);
    drawn += ok && count != 0;
    for (size_t f = 1; f < draw.size(); ++f) {
      orve_draw_vertex got[kRoom];
      std::fill(std::begin(got), std::end(got), sentinel);
      ASSERT_EQ(draw[f](in, count, c, ox, oy, scale, got), ok)
          << "form " << f << ", round " << round;
      ASSERT_TRUE(SameBits(want, got, kRoom)) << "form " << f << ", round " << round;
    }
  }
  EXPECT_GT(drawn, 1500);

  const std::vector<BlendFn> blend = BlendForms();
  static constexpr double kT[5] = {0.0, 1.0, 0.5, 0.3, 0.999};
  for (int round = 0; round < 8000; ++round) {
    const uint32_t count = static_cast<uint32_t>(round % 41);
    orve_draw_vertex older[kRoom], newer[kRoom];
    for (int v = 0; v < kRoom; ++v) {
      older[v] = AnyVertex(state);
      newer[v] = AnyVertex(state);
      if (round % 2 == 0) newer[v].x = older[v].x + static_cast<float>(Mix(state) % 64) - 32.0f;
    }
    const double t =
        round % 6 == 5 ? static_cast<double>(Mix(state) % 1024) / 1024.0 : kT[round % 6 % 5];
    orve_draw_vertex want[kRoom];
    std::fill(std::begin(want), std::end(want), sentinel);
    const double most = BlendPlain(older, newer, count, t, want);
    for (size_t f = 1; f < blend.size(); ++f) {
      orve_draw_vertex got[kRoom];
      std::fill(std::begin(got), std::end(got), sentinel);
      const double got_most = blend[f](older, newer, count, t, got);
      ASSERT_TRUE(SameValues(&most, &got_most, 1)) << "form " << f << ", round " << round;
      ASSERT_TRUE(SameBits(want, got, kRoom)) << "form " << f << ", round " << round;
    }
  }
}

// Runs of per-vertex jobs, every form against the plain one: re-projections and blends mixed, some
// failing (w at or below the limit, runs that jump by the limit or by their mean step), so that
// the jobs after a failed one take its place; the starts, the count written and whole buffers
// compared.
TEST(InterpKernels, VertexJobsGiveThePlainFormsBits) {
  uint64_t state = 0x94D049BB133111EBull;
  const orve_draw_vertex sentinel = {-7.0f, -7.0f, -7.0f, -7.0f, -7.0f, 0xDEADBEEFu, -7.0f};
  constexpr int kJobs = 8, kCount = 11, kRoom = kJobs * kCount + 4;
  static constexpr float kScale[6] = {1.0f, 16.0f, 3.0f, 0.0f, 0x1p-20f,
                                      std::numeric_limits<float>::quiet_NaN()};
  static constexpr double kLimit[3] = {64.0, 6.0, std::numeric_limits<double>::infinity()};
  const std::vector<MoveFn> move = MoveForms();
  ASSERT_GT(move.size(), 0u);
  int failed = 0, done = 0;
  for (int round = 0; round < 6000; ++round) {
    orve_draw_vertex in[kJobs][kCount], older[kJobs][kCount];
    double c[16];
    ReprojectConstants k[kJobs];
    VertexJob jobs[kJobs];
    const VertexParams p{round % 2 ? AnyFloat(state) : 160.0f, AnyFloat(state),
                         kScale[round % 6], 0.125 * static_cast<double>(round % 9),
                         kLimit[round % 3]};
    const int n = static_cast<int>(Mix(state) % (kJobs + 1));
    for (int j = 0; j < n; ++j) {
      const uint32_t count = static_cast<uint32_t>(Mix(state) % (kCount + 1));
      for (uint32_t v = 0; v < kCount; ++v) {
        in[j][v] = AnyVertex(state);
        older[j][v] = in[j][v];
        older[j][v].x -= static_cast<float>(Mix(state) % 24) * 0.5f;  // steps up to 11.5
        if (Mix(state) % 4 == 0) older[j][v] = AnyVertex(state);
      }
      for (double& e : c) e = AnyDouble(state);
      if (Mix(state) % 3 != 0) {  // w well above the limit, sometimes not at one vertex
        c[3] = c[7] = c[11] = 0.0, c[15] = 2.0 + std::fabs(AnyDouble(state));
      }
      FoldPlain(c, p.origin_x, p.origin_y, p.scale, &k[j]);
      const bool blend = Mix(state) % 3 == 0;
      jobs[j] = {in[j], blend ? older[j] : nullptr, blend ? nullptr : &k[j], nullptr, count};
    }
    const uint64_t first = Mix(state) % 1000;
    orve_draw_vertex want[kRoom], got[kRoom];
    uint64_t want_start[kJobs], got_start[kJobs];
    std::fill(std::begin(want), std::end(want), sentinel);
    for (int j = 0; j < n; ++j) jobs[j].start = &want_start[j];
    const uint64_t want_written = move[0](jobs, n, p, want, first);
    for (int j = 0; j < n; ++j) {
      failed += want_start[j] == kJobFailed;
      done += want_start[j] != kJobFailed;
    }
    for (size_t f = 1; f < move.size(); ++f) {
      std::fill(std::begin(got), std::end(got), sentinel);
      for (int j = 0; j < n; ++j) jobs[j].start = &got_start[j];
      ASSERT_EQ(move[f](jobs, n, p, got, first), want_written)
          << "form " << f << ", round " << round;
      for (int j = 0; j < n; ++j) {
        ASSERT_EQ(got_start[j], want_start[j]) << "form " << f << ", round " << round;
      }
      ASSERT_TRUE(SameBits(want, got, kRoom)) << "form " << f << ", round " << round;
    }
  }
  EXPECT_GT(failed, 3000);
  EXPECT_GT(done, 8000);
}

// A draw of each count from 1 to 9 whose w fails at each vertex in turn (at or below the limit,
// infinite or NaN), or at none, between a draw and a run that succeed: every form leaves the
// plain form's buffer (the failed draw's partial results under the run's vertices), starts and
// count written.
TEST(InterpKernels, VertexJobsFailAtEachVertexAsThePlainFormDoes) {
  uint64_t state = 0x3C6EF372FE94F82Bull;
  const orve_draw_vertex sentinel = {-7.0f, -7.0f, -7.0f, -7.0f, -7.0f, 0xDEADBEEFu, -7.0f};
  constexpr uint32_t kMost = 9, kRoom = 3 * kMost + 4;
  static constexpr float kFailingW[4] = {0.000001f, -2.0f, std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::quiet_NaN()};
  const std::vector<MoveFn> move = MoveForms();
  double c[16];  // w is the vertex's z
  for (double& e : c) e = AnyDouble(state) * 0.125;
  c[3] = c[7] = 0.0, c[11] = 1.0, c[15] = 0.0;
  for (uint32_t count = 1; count <= kMost; ++count) {
    for (uint32_t fail = 0; fail <= count; ++fail) {  // count: none fails
      orve_draw_vertex before[kMost], draw[kMost], run[kMost], older[kMost];
      for (uint32_t v = 0; v < kMost; ++v) {
        draw[v] = AnyVertex(state);
        for (float* e : {&draw[v].x, &draw[v].y}) *e = std::isfinite(*e) ? *e : 0.5f;
        before[v] = draw[v];
        before[v].z = draw[v].z = 1.0f + static_cast<float>(Mix(state) % 64);
        run[v] = older[v] = AnyVertex(state);
        older[v].x = run[v].x - 1.0f;
      }
      if (fail < count) draw[fail].z = kFailingW[(count + fail) % 4];
      const VertexParams p{0.25f * static_cast<float>(fail), -3.5f, count % 2 ? 1.0f : 3.0f,
                           0.375, 64.0};
      ReprojectConstants k;
      FoldPlain(c, p.origin_x, p.origin_y, p.scale, &k);
      VertexJob jobs[3] = {{before, nullptr, &k, nullptr, 1 + count % 5},
                           {draw, nullptr, &k, nullptr, count},
                           {run, older, nullptr, nullptr, 3}};
      orve_draw_vertex want[kRoom], got[kRoom];
      uint64_t want_start[3], got_start[3];
      std::fill(std::begin(want), std::end(want), sentinel);
      for (int j = 0; j < 3; ++j) jobs[j].start = &want_start[j];
      const uint64_t want_written = move[0](jobs, 3, p, want, 5);
      ASSERT_EQ(want_start[1] == kJobFailed, fail < count) << count << " " << fail;
      for (size_t f = 1; f < move.size(); ++f) {
        std::fill(std::begin(got), std::end(got), sentinel);
        for (int j = 0; j < 3; ++j) jobs[j].start = &got_start[j];
        ASSERT_EQ(move[f](jobs, 3, p, got, 5), want_written) << count << " " << fail;
        for (int j = 0; j < 3; ++j) ASSERT_EQ(got_start[j], want_start[j]) << count << " " << fail;
        ASSERT_TRUE(SameBits(want, got, kRoom)) << "form " << f << ", " << count << " " << fail;
      }
    }
  }
}

// w at each edge of the range a vertex needs (above 1e-6, below infinity, not NaN), in each place
// of draws of 1 to 9 vertices: every form fails exactly where the plain form does and leaves its
// buffer, starts and count written.
TEST(InterpKernels, VertexJobsTestWAtEachEdgeOfItsRange) {
  struct Case {
    const char* label;
    float w;
    bool fails;
  };
  const float least = 0.000001f, nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float most = std::numeric_limits<float>::max();
  const float signalling = std::numeric_limits<float>::signaling_NaN();
  const Case kCases[] = {{"1e-6", least, true},
                         {"next above 1e-6", std::nextafter(least, 1.0f), false},
                         {"next below 1e-6", std::nextafter(least, 0.0f), true},
                         {"largest subnormal", std::nextafter(FLT_MIN, 0.0f), true},
                         {"smallest subnormal", std::numeric_limits<float>::denorm_min(), true},
                         {"+0", 0.0f, true},
                         {"-0", -0.0f, true},
                         {"-1", -1.0f, true},
                         {"1", 1.0f, false},
                         {"largest float", most, false},
                         {"-largest float", -most, true},
                         {"+infinity", inf, true},
                         {"-infinity", -inf, true},
                         {"NaN", nan, true},
                         {"-NaN", -nan, true},
                         {"signalling NaN", signalling, true}};
  const orve_draw_vertex sentinel = {-7.0f, -7.0f, -7.0f, -7.0f, -7.0f, 0xDEADBEEFu, -7.0f};
  constexpr uint32_t kMost = 9, kRoom = 2 * kMost + 4;
  double c[16] = {};  // w is the vertex's z
  c[0] = c[5] = 0.5, c[11] = 1.0, c[12] = 3.0;
  const std::vector<MoveFn> move = MoveForms();
  for (const Case& edge : kCases) {
    for (uint32_t count = 1; count <= kMost; ++count) {
      for (uint32_t at = 0; at < count; ++at) {
        orve_draw_vertex draw[kMost], run[kMost], older[kMost];
        for (uint32_t v = 0; v < kMost; ++v) {
          draw[v] = {static_cast<float>(v), 2.0f, 1.0f + static_cast<float>(v), 0.5f, 0.25f,
                     0x80808080u, v % 2 ? 1.0f : 0.0f};
          run[v] = older[v] = draw[v];
          older[v].x -= 1.0f;
        }
        draw[at].z = edge.w;
        const VertexParams p{1.5f, -3.5f, 1.0f, 0.375, 64.0};
        ReprojectConstants k;
        FoldPlain(c, p.origin_x, p.origin_y, p.scale, &k);
        VertexJob jobs[2] = {{draw, nullptr, &k, nullptr, count}, {run, older, nullptr, nullptr, 3}};
        orve_draw_vertex want[kRoom], got[kRoom];
        uint64_t want_start[2], got_start[2];
        std::fill(std::begin(want), std::end(want), sentinel);
        for (int j = 0; j < 2; ++j) jobs[j].start = &want_start[j];
        const uint64_t want_written = move[0](jobs, 2, p, want, 5);
        ASSERT_EQ(want_start[0] == kJobFailed, edge.fails) << edge.label << ", " << count;
        for (size_t f = 1; f < move.size(); ++f) {
          std::fill(std::begin(got), std::end(got), sentinel);
          for (int j = 0; j < 2; ++j) jobs[j].start = &got_start[j];
          ASSERT_EQ(move[f](jobs, 2, p, got, 5), want_written) << edge.label << ", " << count;
          for (int j = 0; j < 2; ++j) {
            ASSERT_EQ(got_start[j], want_start[j]) << edge.label << ", " << count << " " << at;
          }
          ASSERT_TRUE(SameBits(want, got, kRoom))
              << "form " << f << ", " << edge.label << ", " << count << " " << at;
        }
      }
    }
  }
}

// Long runs where one vertex moves a little more than 4 and the rest stay: such a run jumps by
// its mean step alone (2 m + 4 just above 4), so every form must work the mean step out for any
// largest step above 4, not only for larger ones.
TEST(InterpKernels, LongRunsJumpByTheirMeanStepJustAbove4) {
  struct Case {
    uint32_t count;
    float step;
    bool jumps;
  };
  static constexpr Case kCases[] = {{40, 4.0f, false},     {40, 4.0000005f, false},
                                    {40, 4.25f, true},     {35, 4.25f, true},
                                    {30, 4.25f, false},    {70, 4.125f, true},
                                    {70, 4.0625f, false},  {200, 4.0625f, true}};
  const std::vector<MoveFn> move = MoveForms();
  for (const Case& c : kCases) {
    std::vector<orve_draw_vertex> newer(c.count), older(c.count), out(c.count);
    for (uint32_t v = 0; v < c.count; ++v) {
      newer[v] = {static_cast<float>(v), 2.0f, 3.0f, 0.5f, 0.5f, 0x80808080u, 1.0f};
      older[v] = newer[v];
    }
    older[c.count / 2].x -= c.step;
    VertexJob job{newer.data(), older.data(), nullptr, nullptr, c.count};
    const VertexParams p{0.0f, 0.0f, 1.0f, 0.5, 64.0};
    for (size_t f = 0; f < move.size(); ++f) {
      uint64_t start = 0;
      job.start = &start;
      const uint64_t written = move[f](&job, 1, p, out.data(), 0);
      EXPECT_EQ(start == kJobFailed, c.jumps) << "form " << f << ", " << c.count << " " << c.step;
      EXPECT_EQ(written, c.jumps ? 0u : c.count) << "form " << f;
    }
  }
}

// The constants' divisions by a power of two k are products by 1 / k: both round the same number,
// for every double (subnormal results, overflow, zeros, infinities; NaN payloads aside), and for
// every k a float scale can be.
TEST(InterpKernels, DivisionByAPowerOfTwoIsTheProductByItsInverse) {
  uint64_t state = 0x8CB92BA72F3D8DD7ull;
  std::vector<double> x = {0.0, -0.0, std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min(),
                           std::nextafter(std::numeric_limits<double>::min(), 0.0),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 1.0, 3.0, -0.1};
  for (int e = -1074; e <= 1023; ++e) {  // every exponent, mantissas that round up, down and tie
    for (int i = 0; i < 6; ++i) {
      const double m = 1.0 + static_cast<double>(Mix(state) >> 12) * 0x1p-52;
      x.push_back(std::ldexp(i % 2 ? -m : m, e));
      x.push_back(std::ldexp(1.5, e)), x.push_back(std::ldexp(1.0 + 0x1p-52, e));
    }
  }
  for (int n = -149; n <= 127; ++n) {
    const double k = std::ldexp(1.0, n), inverse = 1.0 / k;
    for (double v : x) {
      const double by = v / k, times = v * inverse;
      ASSERT_TRUE(SameValues(&by, &times, 1)) << v << " / 2^" << n;
    }
  }
}

// Varied picture sequences for comparing two interpolators bit for bit: shared ids, families, grid
// positions (equal distances), turns, jumps, carried draws, count changes, cameras that move, snap
// or are missing, draws behind the camera, zero q, cuts and unset serials.
struct VariedPictures {
  struct Picture {
    std::vector<orve_draw_vertex> vertices;
    std::vector<float> matrices;
    std::vector<InterpItem> items;
    InterpScene scene;
  };

  uint64_t seed;
  std::vector<orve_draw_state> states = std::vector<orve_draw_state>(4);

  struct Body {
    uint64_t id;
    uint32_t family, draws, count;
    uint8_t carry;
    double x, y, z, yaw, scale_x, scale_z;
    int state;
  };
  std::vector<Body> bodies;
  struct Run {
    uint64_t id;
    uint32_t part, count;
    float x, y;
  };
  std::vector<Run> runs;
  double cam_x = 0.0, cam_yaw = 0.0;
  uint64_t serial = 0;

  explicit VariedPictures(uint64_t s) : seed(s * 0x9E3779B97F4A7C15ull + 1) {
    states[0].depth_write = 1;
    states[1].depth_write = 1, states[1].blend = 1;
    states[2].depth_write = 0;
    states[3].depth_write = 1;
    const int body_count = 4 + static_cast<int>(Below(30));
    for (int i = 0; i < body_count; ++i) {
      bodies.push_back({1 + Below(6), static_cast<uint32_t>(Below(4)),
                        1 + static_cast<uint32_t>(Below(3)), static_cast<uint32_t>(Below(10)),
                        static_cast<uint8_t>(Below(2)), Grid(), Grid(), Grid(), Below(8) * 15.0,
                        1.0 + Below(3) * 0.5, Below(5) == 0 ? -1.0 : 1.0,
                        static_cast<int>(Below(5))});
    }
    const int run_count = static_cast<int>(Below(12));
    for (int i = 0; i < run_count; ++i) {
      runs.push_back({100 + Below(4), static_cast<uint32_t>(Below(3)),
                      3 + static_cast<uint32_t>(Below(6)), static_cast<float>(Grid()),
                      static_cast<float>(Grid())});
    }
  }

  uint64_t Next() {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return seed;
  }
  uint64_t Below(uint64_t n) { return Next() % n; }
  double Grid() { return static_cast<double>(static_cast<int>(Below(17)) - 8) * 0.5; }

  // Moves the world one game picture on and describes it.
  void Step(Picture& p) {
    for (Body& b : bodies) {
      switch (Below(8)) {
        case 0:
          b.x += Grid() * 4.0;
          break;  // far: beyond the match radius
        case 1:
          b.yaw += 75.0;
          break;  // sharp turn
        case 2:
          b.yaw += 20.0, b.x += 0.5;
          break;
        case 3:
          b.count = static_cast<uint32_t>(Below(10));
          break;
        default:
          b.x += Grid() * 0.25, b.y += Grid() * 0.25;
          break;
      }
    }
    for (Run& r : runs) {
      switch (Below(6)) {
        case 0:
          r.x += 90.0f;
          break;  // jump
        case 1:
          r.count = 3 + static_cast<uint32_t>(Below(6));
          break;
        default:
          r.x += static_cast<float>(Grid()), r.y += static_cast<float>(Grid());
          break;
      }
    }
    if (Below(6) == 0) cam_x += Below(2) ? 3.0 : 0.25;
    if (Below(6) == 0) cam_yaw += Below(2) ? 40.0 : 5.0;

    size_t vertex_total = 0, matrix_total = 0;
    for (const Body& b : bodies) vertex_total += b.draws * b.count, matrix_total += b.draws * 32;
    for (const Run& r : runs) vertex_total += r.count;
    vertex_total += 12;
    p.vertices.assign(vertex_total, orve_draw_vertex{});
    p.matrices.assign(matrix_total, 0.0f);
    p.items.clear();
    size_t vi = 0, mi = 0;
    auto add_vertices = [&](uint32_t n, float x0, float y0) {
      const orve_draw_vertex* first = p.vertices.data() + vi;
      for (uint32_t v = 0; v < n; ++v) {
        orve_draw_vertex& o = p.vertices[vi++];
        o.x = x0 + static_cast<float>(Below(5)) * 0.5f;
        o.y = y0 + static_cast<float>(Below(5)) * 0.5f;
        o.z = static_cast<float>(Below(7)) - 3.0f;
        o.s = static_cast<float>(Below(4)) * 0.25f;
        o.t = 0.5f;
        o.colour = static_cast<uint32_t>(Next());
        o.q = Below(6) == 0 ? 0.0f : 1.0f;
      }
      return first;
    };
    for (const Body& b : bodies) {
      if (Below(10) == 0) continue;  // not drawn in this picture
      const double a = b.yaw * 3.141592653589793 / 180.0;
      const double c = std::cos(a), s = std::sin(a);
      for (uint32_t d = 0; d < b.draws; ++d) {
        float* m = p.matrices.data() + mi;
        mi += 32;
        double w[16] = {b.scale_x * c, b.scale_x * s, 0,   0, -s, c, 0, 0, 0, 0, b.scale_z, 0,
                        b.x,           b.y,           b.z, 1};
        if (Below(7) == 0) w[4] += 0.3;  // shear
        for (int e = 0; e < 16; ++e) m[e] = static_cast<float>(w[e]);
        // Model to screen: world, then a camera with w = 1 + z / 4 (sometimes behind it).
        const double wz = Below(12) == 0 ? -2.0 : 0.25;
        for (int r = 0; r < 4; ++r) {
          m[16 + 4 * r + 0] = static_cast<float>(w[4 * r + 0] * 3.0 + w[4 * r + 2] * 0.1);
          m[16 + 4 * r + 1] = static_cast<float>(w[4 * r + 1] * 3.0);
          m[16 + 4 * r + 2] = static_cast<float>(w[4 * r + 2] * 0.5 + w[4 * r + 3]);
          m[16 + 4 * r + 3] = static_cast<float>(w[4 * r + 2] * wz + w[4 * r + 3]);
        }
        InterpItem item;
        item.state = &states[b.state % 4];
        if (b.state == 4) item.state = nullptr;
        item.vertices =
            add_vertices(b.count, static_cast<float>(b.x * 3.0), static_cast<float>(b.y * 3.0));
        item.count = b.count;
        item.frame_copy = Below(15) == 0;
        item.particle = Below(9) == 0;
        item.tag = {b.id, b.family, 1, b.carry};
        item.matrices = Below(25) == 0 ? nullptr : m;
        p.items.push_back(item);
      }
    }
    for (const Run& r : runs) {
      InterpItem item;
      item.state = &states[0];
      item.vertices = add_vertices(r.count, r.x, r.y);
      item.count = r.count;
      item.tag = {r.id, r.part, 2, 0};
      p.items.push_back(item);
    }
    for (int u = 0; u < 2; ++u) {
      InterpItem item;
      item.state = &states[0];
      item.vertices = add_vertices(6, 1.0f, 2.0f);
      item.count = 6;
      item.tag = {u == 0 ? 0u : 9u, 0, static_cast<uint8_t>(u == 0 ? 1 : 3), 0};
      p.items.push_back(item);
    }
    // Shuffle draw order a little: the same bodies arrive in another order.
    for (size_t i = 1; i < p.items.size(); ++i) {
      if (Below(4) == 0) std::swap(p.items[i], p.items[Below(i)]);
    }

    InterpScene& sc = p.scene;
    sc = InterpScene{};
    sc.items = p.items.data();
    sc.count = p.items.size();
    sc.camera.valid = Below(15) != 0;
    const double ca = cam_yaw * 3.141592653589793 / 180.0;
    const double view[16] = {std::cos(ca), 0, -std::sin(ca), 0, 0,      1, 0, 0,
                             std::sin(ca), 0, std::cos(ca),  0, -cam_x, 0, 0, 1};
    for (int e = 0; e < 16; ++e) {
      sc.camera.view[e] = static_cast<float>(view[e]);
      sc.camera.projection[e] = (e % 5 == 0) ? 1.0f : 0.0f;
    }
    sc.camera.projection[11] = 0.25f;
    sc.origin_x = static_cast<float>(Below(3)) * 100.0f;
    sc.origin_y = 50.0f;
    sc.scale = Below(5) == 0 ? 0.0f : 1.0f + static_cast<float>(Below(3)) * 0.5f;
    sc.cut = Below(20) == 0;
    sc.serial = Below(6) == 0 ? 0 : ++serial;
  }
};

// The vector and plain forms' outputs and counters of one call are the same, bit for bit.
void ExpectSameCall(const SceneInterpolator& vector_form, const std::vector<InterpOutput>& o1,
                    const SceneInterpolator& plain_form, const std::vector<InterpOutput>& o2,
                    const std::string& where) {
  ASSERT_EQ(o1.size(), o2.size()) << where;
  for (size_t i = 0; i < o1.size(); ++i) {
    ASSERT_EQ(o1[i].count, o2[i].count) << where;
    ASSERT_EQ(o1[i].state, o2[i].state) << where;
    ASSERT_EQ(o1[i].frame_copy, o2[i].frame_copy) << where;
    ASSERT_TRUE(SameBits(o1[i].vertices, o2[i].vertices, o1[i].count)) << where << " draw " << i;
  }
  ASSERT_EQ(std::memcmp(&vector_form.counters(), &plain_form.counters(),
                        sizeof(SceneInterpolator::Counters)),
            0)
      << where;
}

// Each pair of pictures met `calls` times in a row at fractions of its own, as the presenter meets
// it above 60 frames a second: what either form keeps from one call to the next (tables, the
// checks' centroids) leaves the two forms' bits the same.
void ExpectSameBitsWithEitherForm(int calls) {
  for (uint64_t seed = 0; seed < 40; ++seed) {
    VariedPictures g(seed);
    SceneInterpolator vector_form, plain_form;
    plain_form.options().vector_kernels = false;
    VariedPictures::Picture p[2];
    g.Step(p[0]);
    std::vector<InterpOutput> o1, o2;
    for (int step = 0; step < 30; ++step) {
      const VariedPictures::Picture& a = p[step % 2];
      VariedPictures::Picture& b = p[(step + 1) % 2];
      g.Step(b);
      if (g.Below(5) != 0) {
        vector_form.NoteShownPicture(a.scene);
        plain_form.NoteShownPicture(a.scene);
      }
      for (int call = 0; call < calls; ++call) {
        const double t = 0.125 * static_cast<double>(g.Below(10));
        ASSERT_EQ(vector_form.Interpolate(a.scene, b.scene, t, o1),
                  plain_form.Interpolate(a.scene, b.scene, t, o2));
        ExpectSameCall(vector_form, o1, plain_form, o2,
                       "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                           " call " + std::to_string(call));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
    EXPECT_GT(plain_form.counters().rigid, 0u);
  }
}

TEST(InterpKernels, InterpolatorGivesTheSameBitsWithEitherForm) { ExpectSameBitsWithEitherForm(1); }

TEST(InterpKernels, InterpolatorGivesTheSameBitsWithEitherFormForAPairMetAgain) {
  ExpectSameBitsWithEitherForm(3);
}

// One lane of a laid-out batch: its two draws' matrices (64 floats) by pose. 'k' keeps its
// rotation and scale rows (the lanes decompose such a group once), 'a' keeps axis-aligned rows of
// power-of-two scales (divisions by exact inverses), 't' turns a little (a linear blend), 'w'
// turns far enough for the library's slerp weights, 's' snaps, 'u' cannot be decomposed and 'p'
// has a singular screen matrix.
void LaidOutLane(char pose, uint64_t& state, float* m) {
  double axis[3] = {0.6, 0.0, 0.8}, rot[9];
  const double angle = 0.3 + 0.01 * static_cast<double>(Mix(state) % 100);
  const double turns[] = {0.0, 0.05, 0.5, 2.0};
  const double step = turns[pose == 't' ? 1 : pose == 'w' ? 2 : pose == 's' ? 3 : 0];
  for (int draw = 0; draw < 2; ++draw) {
    float* d = m + 32 * draw;
    Rotation(axis, angle + (draw == 1 ? step : 0.0), rot);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) d[4 * i + j] = static_cast<float>(1.25 * rot[3 * i + j]);
      d[4 * i + 3] = 0.0f;
      d[12 + i] = static_cast<float>(OrdinaryDouble(state));
    }
    d[15] = 1.0f;
    for (int e = 0; e < 16; ++e) {
      d[16 + e] = static_cast<float>((e % 5 == 0 ? 1.0 : 0.0) + 0.01 * OrdinaryDouble(state));
    }
  }
  if (pose == 'a') AxisAlignedDrawMatrices(state, m), std::memcpy(m + 32, m, 12 * sizeof(float));
  if (pose == 'u') std::fill(m + 4, m + 7, 0.0f);
  if (pose == 'p') std::fill(m + 52, m + 56, 0.0f);
}

// Batches laid out lane by lane, so that each group of lanes (four for AVX2, eight for AVX-512)
// and the lanes past a short batch's end meet every mix of outcomes: every form gives the plain
// form's bits, and leaves untouched what a lane's outcome does not write (`f` before
// kUnprojectable, `k` before kPlaced, `turn` for kUndecomposable, the carried draw's results
// unless the lane is placed and brings one, and its constants unless its inverse holds).
TEST(InterpKernels, PlacementsInLaidOutBatchesWriteOnlyWhatTheirOutcomesDo) {
  struct Layout {
    const char* label;
    const char* poses;    // one per lane
    const char* carried;  // per lane: 'c' brings a carried draw, 'x' a singular one, '-' none
  };
  const Layout layouts[] = {
      {"all kept", "kkkkkkkk", "cccccccc"},
      {"first group kept, second turned", "kkkktttt", "cccccccc"},
      {"first group turned, second kept", "ttttkkkk", "c-c-c-c-"},
      {"second group alone undecomposable", "aaaauuuu", "cccccccc"},
      {"first group alone undecomposable", "uuuuaaaa", "cxcxcxcx"},
      {"second group snapped", "ttttssss", "cccccccc"},
      {"second group unprojectable", "kkkkpppp", "cccccccc"},
      {"one lane of each kind", "kaptwsuk", "cxc-cxcc"},
      {"kinds alternating", "uktaswpk", "-cxcxc-c"},
      {"kept and exact, one wide turn in the second group", "aaaaaawa", "cccccccc"},
      {"carried draws only in the second group", "tttttttt", "----cxcc"},
      {"every carried draw singular", "kkkktttt", "xxxxxxxx"},
      {"batch of 5", "kkkka", "ccccx"},
      {"batch of 5, its last lane undecomposable", "ttttu", "ccccc"},
      {"batch of 6", "aaaaps", "cccccc"},
      {"batch of 7", "kkkkwtt", "c-cxccc"},
      {"batch of 3", "wpt", "cxc"},
  };
  const InterpKernels& plain = PlainInterpKernels();
  const PlaceFn forms[] = {Avx2Place(), Avx512Place(), FastInterpKernels().place};
  const double vp[16] = {1.5, 0.0, 0.1, 0.0, 0.0, 2.0, 0.0, 0.0,
                         0.2, 0.0, 0.5, 0.25, -3.0, 1.0, 0.0, 1.0};
  constexpr double kUnwritten = -7.0;
  constexpr unsigned char kUnwrittenFlag = 0x5A;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.label);
    const int n = static_cast<int>(std::strlen(layout.poses));
    ASSERT_EQ(n, static_cast<int>(std::strlen(layout.carried)));
    for (int round = 0; round < 8; ++round) {
      std::vector<float> matrices(64 * kPlaceLanes);
      float carried_screens[kPlaceLanes][16];
      for (int i = 0; i < n; ++i) {
        LaidOutLane(layout.poses[i], state, &matrices[64 * i]);
        for (int e = 0; e < 16; ++e) {
          carried_screens[i][e] =
              static_cast<float>((e % 5 == 0 ? 1.0 : 0.0) + 0.01 * OrdinaryDouble(state));
        }
        if (layout.carried[i] == 'x') std::fill(carried_screens[i] + 4, carried_screens[i] + 8, 0.0f);
      }
      const Screen& screen = kScreens[round % std::size(kScreens)];
      const PlaceParams p{0.125 * static_cast<double>(round + 1), 60.0, vp, screen.origin_x,
                          screen.origin_y, screen.scale};
      struct Out {
        double f[kPlaceLanes][16], turn[kPlaceLanes];
        float k[kPlaceLanes][16], carried_k[kPlaceLanes][16];
        unsigned char carried_ok[kPlaceLanes];
        PlaceOutcome outcome[kPlaceLanes];
      } out[4];
      // Form 0 the plain steps, then the lanes forms this CPU has.
      for (int form = 0; form < 4; ++form) {
        if (form > 0 && forms[form - 1] == nullptr) continue;
        Out& o = out[form];
        std::fill(&o.f[0][0], &o.f[0][0] + 16 * kPlaceLanes, kUnwritten);
        std::fill(o.turn, o.turn + kPlaceLanes, kUnwritten);
        std::fill(&o.k[0][0], &o.k[0][0] + 16 * kPlaceLanes, static_cast<float>(kUnwritten));
        std::fill(&o.carried_k[0][0], &o.carried_k[0][0] + 16 * kPlaceLanes,
                  static_cast<float>(kUnwritten));
        std::memset(o.carried_ok, kUnwrittenFlag, sizeof o.carried_ok);
        PlaceLane lanes[kPlaceLanes];
        for (int i = 0; i < n; ++i) {
          lanes[i] = {&matrices[64 * i],
                      &matrices[64 * i + 32],
                      o.f[i],
                      reinterpret_cast<ReprojectConstants*>(o.k[i]),
                      layout.carried[i] != '-' ? carried_screens[i] : nullptr,
                      reinterpret_cast<ReprojectConstants*>(o.carried_k[i]),
                      reinterpret_cast<bool*>(&o.carried_ok[i])};
        }
        if (form == 0) {
          PlaceSteps(plain, lanes, n, p, o.turn, o.outcome);
        } else {
          forms[form - 1](lanes, n, p, o.turn, o.outcome);
        }
      }
      for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "round " << round << " lane " << i);
        const PlaceOutcome o = out[0].outcome[i];
        const bool placed = o == PlaceOutcome::kPlaced;
        const bool carrying = placed && layout.carried[i] != '-';
        // The plain form's own contract first, then every form against it.
        if (o == PlaceOutcome::kUndecomposable) {
          EXPECT_EQ(out[0].turn[i], kUnwritten);
        }
        if (o < PlaceOutcome::kUnprojectable) {
          EXPECT_EQ(out[0].f[i][0], kUnwritten);
        }
        if (!placed) {
          EXPECT_EQ(out[0].k[i][0], static_cast<float>(kUnwritten));
        }
        if (!carrying) {
          EXPECT_EQ(out[0].carried_ok[i], kUnwrittenFlag);
        }
        if (!carrying || out[0].carried_ok[i] == 0) {
          EXPECT_EQ(out[0].carried_k[i][0], static_cast<float>(kUnwritten));
        }
        for (int form = 1; form < 4; ++form) {
          if (forms[form - 1] == nullptr) continue;
          SCOPED_TRACE(testing::Message() << "form " << form);
          const Out& a = out[0];
          const Out& b = out[form];
          ASSERT_EQ(a.outcome[i], b.outcome[i]);
          EXPECT_TRUE(SameValues(&a.turn[i], &b.turn[i], 1));
          EXPECT_TRUE(SameValues(a.f[i], b.f[i], 16));
          EXPECT_TRUE(SameValues(a.k[i], b.k[i], 16));
          EXPECT_EQ(a.carried_ok[i], b.carried_ok[i]);
          EXPECT_TRUE(SameValues(a.carried_k[i], b.carried_k[i], 16));
        }
      }
      for (int form = 1; form < 4; ++form) {
        if (forms[form - 1] == nullptr) continue;
        EXPECT_EQ(std::memcmp(&out[0].f[n], &out[form].f[n],
                              sizeof(double) * 16 * (kPlaceLanes - n)), 0)
            << "form " << form << " wrote past the batch";
      }
    }
  }
}

// Runs of 1 to 9 vertices, one of which moves along y by `step`, against jump limits below 4 (and
// NaN, which no step exceeds): a run jumps wherever a vertex moves beyond the limit, even by less
// than 4, so no form may skip the limit's test for steps below 4. Every form leaves the plain
// form's starts, count written and buffer (the run after a jumping one takes its place).
TEST(InterpKernels, RunsJumpByLimitsBelow4) {
  struct Case {
    double limit;
    float step;
    bool jumps;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case kCases[] = {{2.0, 1.5f, false}, {2.0, 2.0f, false}, {2.0, 2.5f, true},
                         {0.0, 0.0f, false}, {0.0, 0.25f, true}, {3.5, 3.75f, true},
                         {3.5, 4.5f, true},  {-1.0, 0.0f, true}, {nan, 3.0f, false},
                         {nan, 5.0f, false}};
  const orve_draw_vertex sentinel = {-7.0f, -7.0f, -7.0f, -7.0f, -7.0f, 0xDEADBEEFu, -7.0f};
  constexpr uint32_t kMost = 9, kRoom = kMost + 3 + 4;
  const std::vector<MoveFn> move = MoveForms();
  for (const Case& c : kCases) {
    for (uint32_t count = 1; count <= kMost; ++count) {
      orve_draw_vertex newer[kMost], older[kMost], next[3], next_older[3];
      for (uint32_t v = 0; v < kMost; ++v) {
        newer[v] = {static_cast<float>(v), 2.0f, 3.0f, 0.5f, 0.25f, 0x80808080u, 1.0f};
        older[v] = newer[v];
      }
      older[count / 2].y -= c.step;
      for (uint32_t v = 0; v < 3; ++v) {
        next[v] = next_older[v] = {1.0f, static_cast<float>(v), 0.0f, 0.0f, 0.0f, 7u, 1.0f};
        next_older[v].x -= 0.5f;
      }
      VertexJob jobs[2] = {{newer, older, nullptr, nullptr, count},
                           {next, next_older, nullptr, nullptr, 3}};
      const VertexParams p{0.0f, 0.0f, 1.0f, 0.5, c.limit};
      orve_draw_vertex want[kRoom], got[kRoom];
      uint64_t want_start[2], got_start[2];
      std::fill(std::begin(want), std::end(want), sentinel);
      for (int j = 0; j < 2; ++j) jobs[j].start = &want_start[j];
      const uint64_t want_written = move[0](jobs, 2, p, want, 0);
      ASSERT_EQ(want_start[0] == kJobFailed, c.jumps) << c.limit << " " << c.step << ", " << count;
      for (size_t f = 1; f < move.size(); ++f) {
        std::fill(std::begin(got), std::end(got), sentinel);
        for (int j = 0; j < 2; ++j) jobs[j].start = &got_start[j];
        ASSERT_EQ(move[f](jobs, 2, p, got, 0), want_written)
            << "form " << f << ", " << c.limit << " " << c.step << ", " << count;
        for (int j = 0; j < 2; ++j) {
          ASSERT_EQ(got_start[j], want_start[j])
              << "form " << f << ", " << c.limit << " " << c.step << ", " << count;
        }
        ASSERT_TRUE(SameBits(want, got, kRoom))
            << "form " << f << ", " << c.limit << " " << c.step << ", " << count;
      }
    }
  }
}

// A short batch's lanes forms write outcomes and turns for its own lanes only: the lanes past its
// end, in a group of its last lanes, keep what the caller's arrays held there.
TEST(InterpKernels, ShortBatchesWriteNoOutcomeOrTurnPastTheirEnd) {
  const PlaceFn forms[] = {Avx2Place(), Avx512Place(), FastInterpKernels().place};
  const double vp[16] = {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0,
                         0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
  const PlaceParams p{0.5, 60.0, vp, 0.0f, 0.0f, 1.0f};
  constexpr double kUnwritten = -7.0;
  constexpr auto kUnwrittenOutcome = static_cast<PlaceOutcome>(0x5A);
  uint64_t state = 0x6A09E667F3BCC909ull;
  for (int n = 1; n < kPlaceLanes; ++n) {
    std::vector<float> matrices(64 * kPlaceLanes);
    for (int i = 0; i < n; ++i) LaidOutLane("kts"[i % 3], state, &matrices[64 * i]);
    double f[kPlaceLanes][16];
    ReprojectConstants k[kPlaceLanes];
    PlaceLane lanes[kPlaceLanes];
    for (int i = 0; i < n; ++i) lanes[i] = {&matrices[64 * i], &matrices[64 * i + 32], f[i], &k[i]};
    for (const PlaceFn place : forms) {
      if (place == nullptr) continue;
      double turn[kPlaceLanes];
      PlaceOutcome outcome[kPlaceLanes];
      std::fill(std::begin(turn), std::end(turn), kUnwritten);
      std::fill(std::begin(outcome), std::end(outcome), kUnwrittenOutcome);
      place(lanes, n, p, turn, outcome);
      for (int i = n; i < kPlaceLanes; ++i) {
        EXPECT_EQ(outcome[i], kUnwrittenOutcome) << "batch of " << n << ", lane " << i;
        EXPECT_EQ(turn[i], kUnwritten) << "batch of " << n << ", lane " << i;
      }
    }
  }
}

// One full group's results in each form: [0] the plain steps, then `forms`' in their order (a form
// this CPU lacks is left zero). Lane i's older and newer draws are matrices[64 i] and [64 i + 32].
struct GroupOut {
  double f[kPlaceLanes][16], turn[kPlaceLanes];
  ReprojectConstants k[kPlaceLanes];
  PlaceOutcome outcome[kPlaceLanes];
};
void PlaceInEveryForm(const PlaceFn (&forms)[3], const std::vector<float>& matrices,
                      const PlaceParams& p, GroupOut (&out)[4]) {
  for (int form = 0; form < 4; ++form) {
    if (form > 0 && forms[form - 1] == nullptr) continue;
    PlaceLane lanes[kPlaceLanes];
    for (int i = 0; i < kPlaceLanes; ++i) {
      lanes[i] = {&matrices[64 * i], &matrices[64 * i + 32], out[form].f[i], &out[form].k[i]};
    }
    if (form == 0) {
      PlaceSteps(PlainInterpKernels(), lanes, kPlaceLanes, p, out[form].turn, out[form].outcome);
    } else {
      forms[form - 1](lanes, kPlaceLanes, p, out[form].turn, out[form].outcome);
    }
  }
}

// One lane's two draws for the placement tests: rotations about `axis` by `angle` (the older draw)
// and by `angle + turn` (the newer), their rows scaled by `scale`, their translations and carried
// screen matrices (near the identity) drawn from `state`.
void TurnedLane(uint64_t& state, const double (&axis)[3], double angle, double turn, double scale,
                float* lane) {
  for (int draw = 0; draw < 2; ++draw) {
    double about[3] = {axis[0], axis[1], axis[2]}, rot[9];
    Rotation(about, angle + (draw == 1 ? turn : 0.0), rot);
    float* d = lane + 32 * draw;
    for (int r = 0; r < 3; ++r) {
      for (int e = 0; e < 3; ++e) d[4 * r + e] = static_cast<float>(scale * rot[3 * r + e]);
      d[4 * r + 3] = 0.0f;
      d[12 + r] = static_cast<float>(OrdinaryDouble(state));
    }
    d[15] = 1.0f;
    for (int e = 0; e < 16; ++e) {
      d[16 + e] = static_cast<float>((e % 5 == 0 ? 1.0 : 0.0) + 0.01 * OrdinaryDouble(state));
    }
  }
}

// Lane i of every form against the plain steps: the outcome and the turn, and for a placed lane
// its matrix and re-projection constants, bit for bit.
void ExpectEveryFormGivesThePlainBits(const PlaceFn (&forms)[3], const GroupOut (&out)[4], int i) {
  for (int form = 1; form < 4; ++form) {
    if (forms[form - 1] == nullptr) continue;
    SCOPED_TRACE(testing::Message() << "form " << form << " lane " << i);
    EXPECT_EQ(out[form].outcome[i], out[0].outcome[i]);
    if (out[form].outcome[i] != out[0].outcome[i]) continue;
    EXPECT_TRUE(SameValues(&out[0].turn[i], &out[form].turn[i], 1));
    if (out[0].outcome[i] != PlaceOutcome::kPlaced) continue;
    EXPECT_TRUE(SameBits(out[0].f[i], out[form].f[i]));
    EXPECT_TRUE(SameBits(out[0].k[i], out[form].k[i]));
  }
}

// Groups whose rotations all turn by billionths of a radian, at power-of-two scales: each row's
// length is its scale exactly and the trace is 3, so the decomposition's k is 4 and its divisions
// go through the exact inverse, while the quaternion's x, y and z are not 0 and show a wrong
// numerator or denominator. And groups of kept identity rotations at unit scale, whose
// quaternions have length 1 and whose rotations' determinants are 1 in every lane.
TEST(InterpKernels, PlacementsOfBarelyTurnedRotationsGiveThePlainFormsBits) {
  struct Case {
    const char* label;
    double scale, step;  // the rows' scale; the newer draw's turn beyond the older one's
    double angle;        // lane i's older rotation is by angle * (i + 1)
  };
  const Case cases[] = {{"kept, unit scale", 1.0, 0.0, 1e-9},
                        {"kept, scale 2", 2.0, 0.0, 1e-9},
                        {"turning, unit scale", 1.0, 3e-9, 1e-9},
                        {"turning, scale 0.5", 0.5, 3e-9, 1e-9},
                        {"kept identity, unit scale", 1.0, 0.0, 0.0}};
  const PlaceFn forms[] = {Avx2Place(), Avx512Place(), FastInterpKernels().place};
  const double vp[16] = {1.5, 0.0, 0.1, 0.0, 0.0, 2.0, 0.0, 0.0,
                         0.2, 0.0, 0.5, 0.25, -3.0, 1.0, 0.0, 1.0};
  const PlaceParams p{0.375, 60.0, vp, 12.0f, 8.0f, 16.0f};
  uint64_t state = 0xBB67AE8584CAA73Bull;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<float> matrices(64 * kPlaceLanes);
    for (int i = 0; i < kPlaceLanes; ++i) {
      TurnedLane(state, {0.6, 0.1 * i, 0.8}, c.angle * (i + 1), c.step, c.scale, &matrices[64 * i]);
    }
    GroupOut out[4] = {};
    PlaceInEveryForm(forms, matrices, p, out);
    for (int form = 1; form < 4; ++form) {
      if (forms[form - 1] == nullptr) continue;
      for (int i = 0; i < kPlaceLanes; ++i) {
        SCOPED_TRACE(testing::Message() << "form " << form << " lane " << i);
        ASSERT_EQ(out[0].outcome[i], PlaceOutcome::kPlaced);
        ASSERT_EQ(out[form].outcome[i], PlaceOutcome::kPlaced);
        EXPECT_TRUE(SameValues(&out[0].turn[i], &out[form].turn[i], 1));
        EXPECT_TRUE(SameBits(out[0].f[i], out[form].f[i]));
        EXPECT_TRUE(SameBits(out[0].k[i], out[form].k[i]));
      }
    }
  }
}

// Batches whose lanes turn by the same angle from the same rotation (their translations apart), as
// objects turning together do: their acos and sine arguments are the same numbers from lane to lane
// and group to group, which the lanes forms weigh once. Around them, lanes at other angles (two in
// turn, or one among the same), kept rotations and snaps, at t = 0.5 (where the two weights' sines
// are one) and at other fractions: each lane must come out as the plain steps give it.
TEST(InterpKernels, PlacementsTurningByTheSameAngleGiveThePlainFormsBits) {
  struct Case {
    const char* label;
    double turns[kPlaceLanes];  // each lane's turn beyond the shared older rotation
  };
  const Case cases[] = {
      {"every lane the same turn", {0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2}},
      {"two turns in turn", {0.2, 0.25, 0.2, 0.25, 0.2, 0.25, 0.2, 0.25}},
      {"two turns by groups", {0.2, 0.2, 0.2, 0.2, 0.25, 0.25, 0.25, 0.25}},
      {"the same turn but one lane", {0.2, 0.2, 0.2, 0.2, 0.2, 0.21, 0.2, 0.2}},
      {"the same turn, a kept and a snapped lane", {0.2, 0.2, 0.0, 2.5, 0.2, 0.2, 0.2, 0.0}},
      {"a linear blend among the same turn", {0.2, 1e-4, 0.2, 0.2, 1e-4, 0.2, 0.2, 0.2}},
  };
  const PlaceFn forms[] = {Avx2Place(), Avx512Place(), FastInterpKernels().place};
  const double vp[16] = {1.5, 0.0, 0.1, 0.0, 0.0, 2.0, 0.0, 0.0,
                         0.2, 0.0, 0.5, 0.25, -3.0, 1.0, 0.0, 1.0};
  uint64_t state = 0x3C6EF372FE94F82Bull;
  for (const double t : {0.5, 0.375}) {
    const PlaceParams p{t, 60.0, vp, 12.0f, 8.0f, 16.0f};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.label << ", t " << t);
      std::vector<float> matrices(64 * kPlaceLanes);
      for (int i = 0; i < kPlaceLanes; ++i) {
        TurnedLane(state, {0.3, -0.5, 0.8}, 0.7, c.turns[i], 1.5, &matrices[64 * i]);
      }
      GroupOut out[4] = {};
      PlaceInEveryForm(forms, matrices, p, out);
      for (int i = 0; i < kPlaceLanes; ++i) {
        const PlaceOutcome expected =
            c.turns[i] > 2.0 ? PlaceOutcome::kSnapped : PlaceOutcome::kPlaced;
        ASSERT_EQ(out[0].outcome[i], expected) << "lane " << i;
      }
      for (int i = 0; i < kPlaceLanes; ++i) ExpectEveryFormGivesThePlainBits(forms, out, i);
    }
  }
}

// Turns just either side of the snap angle, for snap angles across the range the lanes bound
// without the angle's acos (1 to 180 degrees) and outside it: each lane snaps or not as the plain
// steps decide, and gives their bits.
TEST(InterpKernels, TurnsAtTheSnapAngleSnapAsThePlainFormsDo) {
  const PlaceFn forms[] = {Avx2Place(), Avx512Place(), FastInterpKernels().place};
  const double vp[16] = {1.5, 0.0, 0.1, 0.0, 0.0, 2.0, 0.0, 0.0,
                         0.2, 0.0, 0.5, 0.25, -3.0, 1.0, 0.0, 1.0};
  // Each lane's turn beyond the snap angle, in degrees (the lanes past these repeat them).
  const double offsets[] = {-1e-3, -1e-5, -1e-7, 0.0, 1e-7, 1e-5, 1e-3, -10.0};
  uint64_t state = 0x510E527FADE682D1ull;
  int snapped = 0, placed = 0;
  for (const double snap : {0.5, 1.0, 5.0, 60.0, 90.0, 179.0}) {
    const PlaceParams p{0.5, snap, vp, 0.0f, 0.0f, 1.0f};
    SCOPED_TRACE(testing::Message() << "snap angle " << snap);
    std::vector<float> matrices(64 * kPlaceLanes);
    for (int i = 0; i < kPlaceLanes; ++i) {
      const double turn = (snap + offsets[i % std::size(offsets)]) * 3.141592653589793 / 180.0;
      TurnedLane(state, {0.0, 0.0, 1.0}, 0.3, turn, 1.0, &matrices[64 * i]);
    }
    GroupOut out[4] = {};
    PlaceInEveryForm(forms, matrices, p, out);
    for (int i = 0; i < kPlaceLanes; ++i) {
      snapped += out[0].outcome[i] == PlaceOutcome::kSnapped;
      placed += out[0].outcome[i] == PlaceOutcome::kPlaced;
    }
    for (int i = 0; i < kPlaceLanes; ++i) ExpectEveryFormGivesThePlainBits(forms, out, i);
  }
  // Both sides of the angle are met (the float matrices' rounding decides the nearest ones).
  EXPECT_GT(snapped, 12);
  EXPECT_GT(placed, 24);
}

// Batches of kept rotations ('k') but for one lane, whose newer draw differs in one entry of its
// rotation and scale rows: no group may take its older rotation for the newer one's, nor the
// decomposition an earlier group of its batch worked out from the other rows, whichever entry and
// lane it is.
TEST(InterpKernels, PlacementsTellRowsThatDifferInOneEntry) {
  const PlaceFn forms[] = {Avx2Place(), Avx512Place(), FastInterpKernels().place};
  const double vp[16] = {1.5, 0.0, 0.1, 0.0, 0.0, 2.0, 0.0, 0.0,
                         0.2, 0.0, 0.5, 0.25, -3.0, 1.0, 0.0, 1.0};
  const PlaceParams p{0.5, 60.0, vp, 0.0f, 0.0f, 1.0f};
  uint64_t state = 0x3C6EF372FE94F82Bull;
  for (const int entry : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
    for (int changed = 0; changed < kPlaceLanes; ++changed) {
      SCOPED_TRACE(testing::Message() << "entry " << entry << ", lane " << changed);
      std::vector<float> matrices(64 * kPlaceLanes);
      for (int i = 0; i < kPlaceLanes; ++i) LaidOutLane('k', state, &matrices[64 * i]);
      matrices[64 * changed + 32 + entry] += 0.01f;
      GroupOut out[4] = {};
      PlaceInEveryForm(forms, matrices, p, out);
      ASSERT_EQ(out[0].outcome[changed], PlaceOutcome::kPlaced);
      ExpectEveryFormGivesThePlainBits(forms, out, changed);
    }
  }
}

// Batches of lanes turning together (the same older and newer rotations, their translations
// apart), or kept together, but for one lane whose older draw, newer draw or both differ in one
// entry of their rotation and scale rows: no group may take the turn or the blended pose that an
// earlier group of its batch worked out from the other rows, whichever side, entry and lane it
// is, for a turn through the library's slerp, one blended linearly and none.
TEST(InterpKernels, PlacementsTellTurnsThatDifferInOneEntry) {
  struct Side {
    const char* label;
    bool older, newer;  // the draws whose entry is changed
  };
  const Side sides[] = {{"older", true, false}, {"newer", false, true}, {"both", true, true}};
  const PlaceFn forms[] = {Avx2Place(), Avx512Place(), FastInterpKernels().place};
  const double vp[16] = {1.5, 0.0, 0.1, 0.0, 0.0, 2.0, 0.0, 0.0,
                         0.2, 0.0, 0.5, 0.25, -3.0, 1.0, 0.0, 1.0};
  const PlaceParams p{0.375, 60.0, vp, 12.0f, 8.0f, 16.0f};
  uint64_t state = 0x9B05688C2B3E6C1Full;
  for (const double turn : {0.2, 1e-4, 0.0}) {
    for (const Side& side : sides) {
      for (const int entry : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
        for (int changed = 0; changed < kPlaceLanes; ++changed) {
          SCOPED_TRACE(testing::Message() << "turn " << turn << ", " << side.label << " entry "
                                          << entry << ", lane " << changed);
          std::vector<float> matrices(64 * kPlaceLanes);
          for (int i = 0; i < kPlaceLanes; ++i) {
            TurnedLane(state, {0.3, -0.5, 0.8}, 0.7, turn, 1.5, &matrices[64 * i]);
          }
          if (side.older) matrices[64 * changed + entry] += 0.01f;
          if (side.newer) matrices[64 * changed + 32 + entry] += 0.01f;
          GroupOut out[4] = {};
          PlaceInEveryForm(forms, matrices, p, out);
          for (int i = 0; i < kPlaceLanes; ++i) {
            ASSERT_EQ(out[0].outcome[i], PlaceOutcome::kPlaced) << "lane " << i;
            ExpectEveryFormGivesThePlainBits(forms, out, i);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace orvo::orve
