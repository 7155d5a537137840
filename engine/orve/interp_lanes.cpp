// Rigid placements and carried draws eight at a time (AVX-512) or four (AVX2), in
// structure-of-arrays form: each vector holds one matrix entry of as many placements, and each
// lane goes through exactly the plain form's operations in its order (PlaceSteps, CarrySteps).
// The plain form's branches are lane masks: every case is worked out and each lane keeps the one
// the plain form would take, which changes no bit of any lane. acos and sin stay library calls,
// lane by lane, where the plain form calls them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/env.h"
#include "engine/orve/interp_common.h"
#include "engine/orve/interp_kernels.h"
#include "engine/orve/scene_interpolator.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace orvo::orve {

#if defined(__x86_64__)

namespace {

#define ORVE_LANES_NS lanes512
#define ORVE_LANES_TARGET "avx512f,avx512dq,avx512vl,avx2,fma"
#define ORVE_LANES_WIDTH 8
#include "engine/orve/interp_lanes_body.h"
#undef ORVE_LANES_NS
#undef ORVE_LANES_TARGET
#undef ORVE_LANES_WIDTH

#define ORVE_LANES_NS lanes256
#define ORVE_LANES_TARGET "avx2,fma"
#define ORVE_LANES_WIDTH 4
#include "engine/orve/interp_lanes_body.h"
#undef ORVE_LANES_NS
#undef ORVE_LANES_TARGET
#undef ORVE_LANES_WIDTH

bool HasAvx512() { return Avx512Chosen(); }

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

}  // namespace

bool Avx512Chosen() {
  static const bool chosen = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("fma") && orvo::env::DefaultOn("QR_ORVE_AVX512");
  }();
  return chosen;
}

PlaceFn Avx512Place() { return HasAvx512() ? lanes512::Place : nullptr; }
CarryFn Avx512Carry() { return HasAvx512() ? lanes512::Carry : nullptr; }
PlaceFn Avx2Place() { return HasAvx2() ? lanes256::Place : nullptr; }
CarryFn Avx2Carry() { return HasAvx2() ? lanes256::Carry : nullptr; }

#else

bool Avx512Chosen() { return false; }
PlaceFn Avx512Place() { return nullptr; }
CarryFn Avx512Carry() { return nullptr; }
PlaceFn Avx2Place() { return nullptr; }
CarryFn Avx2Carry() { return nullptr; }

#endif

}  // namespace orvo::orve
