// The VU0 matrix imports' host functions over a bound guest memory, in the game thread's rounding
// mode, each timed in turn with its plain form (plain_vu0.h: the same arithmetic on host arrays
// with no guest checks, profiler or diagnostics, in an aligned unit of its own, called out of line
// as the import is). The ratio is the import's time over the plain form's (goal: within 3x).
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstring>
#include <memory>

#include "hle/math/vu0_matrices.h"
#include "hle/module/guest_memory.h"
#include "tools/bench/plain_vu0.h"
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

// Calls a turn: enough that the clock's own cost (a microsecond a reading) does not count.
constexpr int kCalls = 1000;

float* At(Bound& b, uint32_t address) { return reinterpret_cast<float*>(b.memory->begin() + address); }

void BM_TransformPoint(benchmark::State& st) {
  Bound b;
  qr::bench::TimeInTurn(
      st, "import", [] { for (int i = 0; i < kCalls; ++i) qr::orve_vu0_transform_point(0x1000, 0x2000, 0x3000); },
      "plain", [&] { for (int i = 0; i < kCalls; ++i) qr::bench::PlainTransformPoint(At(b, 0x1000), At(b, 0x2000), At(b, 0x3100)); });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_TransformPoint)->Apply(qr::bench::FiveRuns);

void BM_MultiplyMatrices(benchmark::State& st) {
  Bound b;
  qr::bench::TimeInTurn(
      st, "import", [] { for (int i = 0; i < kCalls; ++i) qr::orve_vu0_multiply_matrices(0x1000, 0x1040, 0x3000); },
      "plain", [&] { for (int i = 0; i < kCalls; ++i) qr::bench::PlainMultiply(At(b, 0x1000), At(b, 0x1040), At(b, 0x3100)); });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_MultiplyMatrices)->Apply(qr::bench::FiveRuns);

void BM_MatrixFromRotation(benchmark::State& st) {
  Bound b;
  qr::bench::TimeInTurn(
      st, "import", [] { for (int i = 0; i < kCalls; ++i) qr::orve_vu0_matrix_from_rotation(0x3000, 0x2010); },
      "plain", [&] { for (int i = 0; i < kCalls; ++i) qr::bench::PlainFromRotation(At(b, 0x2010), At(b, 0x3100)); });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_MatrixFromRotation)->Apply(qr::bench::FiveRuns);

void BM_InvertRigid(benchmark::State& st) {
  Bound b;
  qr::bench::TimeInTurn(
      st, "import", [] { for (int i = 0; i < kCalls; ++i) qr::orve_vu0_invert_rigid(0x3000, 0x1000); },
      "plain", [&] { for (int i = 0; i < kCalls; ++i) qr::bench::PlainInvertRigid(At(b, 0x1000), At(b, 0x3100)); });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_InvertRigid)->Apply(qr::bench::FiveRuns);

}  // namespace
