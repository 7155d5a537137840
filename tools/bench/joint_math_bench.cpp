// The joint maths' bodies against plain single-precision forms of the same work in the same run:
// a spherical blend of two rotations, and a rotation's matrix put under a parent. The console
// forms normalise every step and fuse their multiply-adds; the plain ones show what that costs.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"

namespace {

using title::JointMath;
using title::Mat4;
using title::Vec4;

const Vec4 kQ0{0.1f, 0.2f, 0.3f, 0.927f};
const Vec4 kQ1{-0.2f, 0.4f, 0.1f, 0.889f};

// The inputs hidden from the optimiser each round, so that no form is hoisted out of the loop.
template <typename T>
T Opaque(T value) {
  benchmark::DoNotOptimize(value);
  return value;
}

struct TowardZero {
  TowardZero() { std::fesetround(FE_TOWARDZERO); }
  ~TowardZero() { std::fesetround(FE_TONEAREST); }
};

void BM_Interpolate(benchmark::State& st) {
  TowardZero mode;
  float t = 0.25f;
  for (auto _ : st) {
    benchmark::DoNotOptimize(JointMath::Interpolate(Opaque(kQ0), Opaque(kQ1), Opaque(t)));
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_Interpolate);

Vec4 PlainSlerp(const Vec4& a, const Vec4& b, float t) {
  float c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float s = 1.0f;
  if (c < 0) {
    c = -c;
    s = -1.0f;
  }
  float w0 = 1.0f - t, w1 = t;
  if (c < 0.999f) {
    const float theta = std::acos(c), inv = 1.0f / std::sin(theta);
    w0 = std::sin(w0 * theta) * inv;
    w1 = std::sin(t * theta) * inv;
  }
  Vec4 r;
  for (int k = 0; k < 4; ++k) r[k] = a[k] * w0 + s * b[k] * w1;
  return r;
}

void BM_PlainSlerp(benchmark::State& st) {
  TowardZero mode;
  float t = 0.25f;
  for (auto _ : st) {
    benchmark::DoNotOptimize(PlainSlerp(Opaque(kQ0), Opaque(kQ1), Opaque(t)));
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainSlerp);

Mat4 Parent() {
  Mat4 p{};
  for (int i = 0; i < 4; ++i) p[i][i] = 1.0f;
  p[3] = {10, 20, 30, 1};
  return p;
}

void BM_RotationBasisUnderParent(benchmark::State& st) {
  TowardZero mode;
  const Mat4 parent = Parent();
  for (auto _ : st) {
    const auto rows = JointMath::RotationBasis(Opaque(kQ0), {1, 1, 1, 1}, std::nullopt);
    Mat4 m{rows[0], rows[1], rows[2], Vec4{1, 2, 3, 1}};
    benchmark::DoNotOptimize(JointMath::MultiplyByParent(m, Opaque(parent)));
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RotationBasisUnderParent);

void BM_PlainRotationUnderParent(benchmark::State& st) {
  TowardZero mode;
  const Mat4 parent = Parent();
  for (auto _ : st) {
    const Vec4 q = Opaque(kQ0);
    const Mat4 p = Opaque(parent);
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    Mat4 m{Vec4{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (z * x - y * w), 0},
           Vec4{2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0},
           Vec4{2 * (z * x + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0},
           Vec4{1, 2, 3, 1}};
    Mat4 out;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        out[r][c] = m[r][0] * p[0][c] + m[r][1] * p[1][c] + m[r][2] * p[2][c] + m[r][3] * p[3][c];
      }
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PlainRotationUnderParent);

}  // namespace
