// Calls per second of the VU0 matrix imports' host functions over a bound guest memory, in the
// game thread's rounding mode.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstring>
#include <memory>

#include "hle/math/vu0_matrices.h"
#include "hle/module/guest_memory.h"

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

void BM_TransformPoint(benchmark::State& st) {
  Bound b;
  for (auto _ : st) qr::orve_vu0_transform_point(0x1000, 0x2000, 0x3000);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_TransformPoint);

void BM_MultiplyMatrices(benchmark::State& st) {
  Bound b;
  for (auto _ : st) qr::orve_vu0_multiply_matrices(0x1000, 0x1040, 0x3000);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_MultiplyMatrices);

void BM_MatrixFromRotation(benchmark::State& st) {
  Bound b;
  for (auto _ : st) qr::orve_vu0_matrix_from_rotation(0x3000, 0x2010);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_MatrixFromRotation);

void BM_InvertRigid(benchmark::State& st) {
  Bound b;
  for (auto _ : st) qr::orve_vu0_invert_rigid(0x3000, 0x1000);
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_InvertRigid);

}  // namespace
