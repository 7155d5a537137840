// The VU0 matrix imports' host functions over a bound guest memory, in the game thread's rounding
// mode, each timed in turn with its plain form: the same arithmetic on host arrays with no guest
// checks, profiler or diagnostics (not inlined into the loop, as the import is not). The ratio is
// the import's time over the plain form's (goal: within 3x).
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstring>
#include <memory>

#include "hle/math/vu0_matrices.h"
#include "hle/module/guest_memory.h"
#include "tools/bench/side_by_side.h"

namespace {

struct Bound {
  std::unique_ptr<MainMemory> memory = std::make_unique<MainMemory>();
  Bound() {
    qr::Env() = GameModuleEnv{};
    qr::BindMainMemory(qr::Env(), *memory);
    const float m[16] = {0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    const float v[4] = {1, 2, 3, 1};
    const float q[4] = {0.1f, 0.2f, 0.3f, 0.927f};
    std::memcpy(memory->begin() + 0x1000, m, sizeof m);
    std::memcpy(memory->begin() + 0x1040, m, sizeof m);
    std::memcpy(memory->begin() + 0x2000, v, sizeof v);
    std::memcpy(memory->begin() + 0x2010, q, sizeof q);
    std::fesetround(FE_TOWARDZERO);
  }
  ~Bound() {
    std::fesetround(FE_TONEAREST);
    qr::Env() = GameModuleEnv{};
  }
};

// The plain forms: the inputs copied in and the answer copied out, as the imports do.
struct V4 {
  float v[4];
};
struct M4 {
  float m[4][4];
};

[[gnu::noinline]] void PlainTransformPoint(const float* pm, const float* pv, float* pd) {
  M4 m;
  V4 v, out;
  std::memcpy(&m, pm, sizeof m);
  std::memcpy(&v, pv, sizeof v);
  for (int i = 0; i < 4; ++i)
    out.v[i] = ((v.v[0] * m.m[0][i] + v.v[1] * m.m[1][i]) + v.v[2] * m.m[2][i]) + m.m[3][i];
  std::memcpy(pd, &out, sizeof out);
}

[[gnu::noinline]] void PlainMultiply(const float* pa, const float* pb, float* pd) {
  M4 x, y, out;
  std::memcpy(&x, pa, sizeof x);
  std::memcpy(&y, pb, sizeof y);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out.m[r][c] = ((x.m[r][0] * y.m[0][c] + x.m[r][1] * y.m[1][c]) + x.m[r][2] * y.m[2][c]) +
                    x.m[r][3] * y.m[3][c];
  std::memcpy(pd, &out, sizeof out);
}

[[gnu::noinline]] void PlainFromRotation(const float* pq, float* pd) {
  V4 q;
  std::memcpy(&q, pq, sizeof q);
  const float x = q.v[0], y = q.v[1], z = q.v[2], w = q.v[3];
  const float x2 = x + x, y2 = y + y, z2 = z + z, w2 = w + w;
  const float rows[3][4] = {
      {(1.0f - y * y2) - z * z2, x2 * y + z * w2, x2 * z - y * w2, 0.0f},
      {x2 * y - z * w2, (1.0f - x * x2) - z * z2, y2 * z + x * w2, 0.0f},
      {x2 * z + y * w2, y2 * z - x * w2, (1.0f - x * x2) - y * y2, 0.0f}};
  std::memcpy(pd, rows, sizeof rows);
}

[[gnu::noinline]] void PlainInvertRigid(const float* ps, float* pd) {
  M4 s, out;
  std::memcpy(&s, ps, sizeof s);
  const float tx = s.m[3][0], ty = s.m[3][1], tz = s.m[3][2];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] = s.m[c][r];
    out.m[r][3] = 0.0f;
  }
  for (int i = 0; i < 3; ++i) out.m[3][i] = ((s.m[i][1] * -ty) - s.m[i][0] * tx) - s.m[i][2] * tz;
  out.m[3][3] = 1.0f;
  std::memcpy(pd, &out, sizeof out);
}

// Calls a turn: enough that the clock's own cost (a microsecond a reading) does not count.
constexpr int kCalls = 1000;

float* At(Bound& b, uint32_t address) { return reinterpret_cast<float*>(b.memory->begin() + address); }

void BM_TransformPoint(benchmark::State& st) {
  Bound b;
  qr::bench::TimeInTurn(
      st, "import", [] { for (int i = 0; i < kCalls; ++i) qr::orve_vu0_transform_point(0x1000, 0x2000, 0x3000); },
      "plain", [&] { for (int i = 0; i < kCalls; ++i) PlainTransformPoint(At(b, 0x1000), At(b, 0x2000), At(b, 0x3100)); });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_TransformPoint)->Apply(qr::bench::FiveRuns);

void BM_MultiplyMatrices(benchmark::State& st) {
  Bound b;
  qr::bench::TimeInTurn(
      st, "import", [] { for (int i = 0; i < kCalls; ++i) qr::orve_vu0_multiply_matrices(0x1000, 0x1040, 0x3000); },
      "plain", [&] { for (int i = 0; i < kCalls; ++i) PlainMultiply(At(b, 0x1000), At(b, 0x1040), At(b, 0x3100)); });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_MultiplyMatrices)->Apply(qr::bench::FiveRuns);

void BM_MatrixFromRotation(benchmark::State& st) {
  Bound b;
  qr::bench::TimeInTurn(
      st, "import", [] { for (int i = 0; i < kCalls; ++i) qr::orve_vu0_matrix_from_rotation(0x3000, 0x2010); },
      "plain", [&] { for (int i = 0; i < kCalls; ++i) PlainFromRotation(At(b, 0x2010), At(b, 0x3100)); });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_MatrixFromRotation)->Apply(qr::bench::FiveRuns);

void BM_InvertRigid(benchmark::State& st) {
  Bound b;
  qr::bench::TimeInTurn(
      st, "import", [] { for (int i = 0; i < kCalls; ++i) qr::orve_vu0_invert_rigid(0x3000, 0x1000); },
      "plain", [&] { for (int i = 0; i < kCalls; ++i) PlainInvertRigid(At(b, 0x1000), At(b, 0x3100)); });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_InvertRigid)->Apply(qr::bench::FiveRuns);

}  // namespace
