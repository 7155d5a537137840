// The joint maths' console forms against plain single-precision forms of the same work
// (plain_joints.cpp), each timed in turn with its plain form in one loop, in the game thread's
// rounding (toward zero): a spherical blend of two rotations, and a joint's matrix (a rotation's
// rows put under a parent). The console forms normalise every step and fuse their
// multiply-adds; the plain ones show what that costs. The ratio is the console form's time over
// the plain one's (goal: within 3x).
#include <benchmark/benchmark.h>

#include <cfenv>
#include <optional>

#include "engine/games/slus_20000_zorbi_velkorn/math/joint_math.h"
#include "tools/bench/plain_joints.h"
#include "tools/bench/side_by_side.h"

namespace {

using title::JointMath;
using title::Mat4;
using title::Vec4;
using namespace title::bench;

struct TowardZero {
  TowardZero() { std::fesetround(FE_TOWARDZERO); }
  ~TowardZero() { std::fesetround(FE_TONEAREST); }
};

// Calls a turn: enough that the clock's own cost (a microsecond a reading) does not count.
constexpr int kCalls = 1000;

void BM_Interpolate(benchmark::State& st) {
  TowardZero mode;
  qr::bench::TimeInTurn(
      st, "console",
      [] {
        for (int i = 0; i < kCalls; ++i) {
          benchmark::DoNotOptimize(
              JointMath::Interpolate(Opaque(kJointFrom), Opaque(kJointTo), Opaque(kJointFraction)));
        }
      },
      "plain",
      [] {
        for (int i = 0; i < kCalls; ++i) {
          benchmark::DoNotOptimize(
              PlainSlerp(Opaque(kJointFrom), Opaque(kJointTo), Opaque(kJointFraction)));
        }
      });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_Interpolate)->Apply(qr::bench::FiveRuns);

// A joint's matrix as the joint-matrix import builds a turned joint under a parent: the rotation's
// rows with the place in row 3, under the parent, in one call.
void BM_JointMatrix(benchmark::State& st) {
  TowardZero mode;
  qr::bench::TimeInTurn(
      st, "console",
      [] {
        for (int i = 0; i < kCalls; ++i) {
          benchmark::DoNotOptimize(JointMath::JointMatrix(Opaque(kJointFrom), {1, 1, 1, 1},
                                                          std::nullopt, kJointPlace,
                                                          Opaque(kJointParent)));
        }
      },
      "plain",
      [] {
        for (int i = 0; i < kCalls; ++i) {
          Mat4 m = PlainRotation(Opaque(kJointFrom));
          m[3] = kJointPlace;
          benchmark::DoNotOptimize(PlainMultiply(m, Opaque(kJointParent)));
        }
      });
  st.SetItemsProcessed(st.iterations() * kCalls);
}
BENCHMARK(BM_JointMatrix)->Apply(qr::bench::FiveRuns);

}  // namespace
