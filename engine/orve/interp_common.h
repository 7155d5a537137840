// Small helpers the scene interpolator's files share. Internal to engine/orve.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/orve/scene_interpolator.h"

namespace orvo::orve::interp {

constexpr double kPi = 3.141592653589793;

// The cosine of half the turn between two unit quaternions whose dot product is `dot`, as the
// angle takes it: |dot| up to 1 (1 for a NaN).
inline double TurnArgOfDot(double dot) { return std::fmin(std::fabs(dot), 1.0); }

// The angle in degrees of a turn whose half has the cosine `arg` (TurnArgOfDot).
inline double AngleDegreesOfArg(double arg) { return 2.0 * std::acos(arg) * 180.0 / kPi; }

// The angle in degrees between two unit quaternions whose dot product is `dot`.
inline double AngleDegreesOfDot(double dot) { return AngleDegreesOfArg(TurnArgOfDot(dot)); }

// The turn in radians a placement's turn argument (TurnArgOfDot) stands for: worked out only where
// the checks need it. acos(1) is +0, so an argument of 1, a kept rotation's, is +0 without the call.
inline double TurnOfArg(double arg) {
  return arg == 1.0 ? 0.0 : AngleDegreesOfArg(arg) * kPi / 180.0;
}

inline void ToDoubles(const float* in, double* out) {
  for (int i = 0; i < 16; ++i) out[i] = in[i];
}

inline double Distance3(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline void Translation(const float* m, double* p) {
  p[0] = m[12];
  p[1] = m[13];
  p[2] = m[14];
}

inline uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline InterpOutput Unchanged(const InterpItem& item) {
  return {item.state, item.vertices, item.count, static_cast<uint8_t>(item.frame_copy ? 1 : 0),
          static_cast<uint8_t>(item.particle ? 1 : 0)};
}

inline void AddVertices(const orve_draw_vertex* v, uint32_t count, double* sum, uint64_t* n,
                        double* square_sum = nullptr) {
  for (uint32_t i = 0; i < count; ++i) {
    sum[0] += v[i].x;
    sum[1] += v[i].y;
    if (square_sum != nullptr) {
      *square_sum += static_cast<double>(v[i].x) * v[i].x + static_cast<double>(v[i].y) * v[i].y;
    }
  }
  *n += count;
}

}  // namespace orvo::orve::interp
