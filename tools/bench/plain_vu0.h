// The VU0 matrix benchmark's plain forms: the imports' arithmetic on host arrays, the inputs
// copied in and the answer copied out as the imports do, with no guest checks, profiler or
// diagnostics. In their own translation unit, compiled with their functions and loops aligned
// (tools/bench/CMakeLists.txt), and called out of line as the imports are, so that their time does
// not move with the layout of the code around the benchmark.
#pragma once

namespace qr::bench {

// out = v * m for a point (its w taken as 1, without a multiply).
void PlainTransformPoint(const float* m, const float* v, float* out);
// out = a * b.
void PlainMultiply(const float* a, const float* b, float* out);
// The three rotation rows of a quaternion.
void PlainFromRotation(const float* q, float* out);
// The inverse of a rigid transform.
void PlainInvertRigid(const float* s, float* out);

}  // namespace qr::bench
