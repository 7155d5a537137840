#pragma once
// The console-exact form of the game's VU0 decal-ageing routine: for one decal, its colour and
// size blended from the keys of its type's table by the decal's age, the two corner offsets of its
// quad, and a plane code from a bounding-sphere test against two groups of four planes. It reads
// a 256-quadword image of the decal view (planes, the optional place transform and the type
// tables); every index into it wraps modulo 256, so no input reads outside it. Every step
// rounds toward zero (the routine holds a rounding guard) and clamps as a vector-unit register
// does; the steps the routine fuses round once. Pure: nothing outlives a call.

#include <cstdint>

namespace title {

class DecalMath {
 public:
  static constexpr uint32_t kImageQuadwords = 256;
  static constexpr uint32_t kPlainMode = 448;
  static constexpr uint32_t kTransformedMode = 864;  // the place goes through quadwords 8 to 11

  struct Decal {
    float place[4];      // x, y, z, life
    int32_t axis1[4];    // fixed point, 15 fraction bits
    int32_t axis2[4];
    uint32_t program;    // the type table's quadword (low 16 bits read)
  };
  struct AgeResult {
    float w0[4];     // the place (transformed form: after the transform) and 1.0 or the radius
    int32_t w1[4];   // the colour, truncated
    int32_t w2[4];   // corner A x, y, z (12 fraction bits) and the plane code (0 to 0xF0)
    int32_t w3[4];   // corner B x, y, z, w (12 fraction bits)
  };

  // `image`: 256 quadwords of four floats. The fast flag is not read; `taken` (may be null) is
  // set to false: the clamped form is the only one taken.
  static AgeResult Age(const float* image, uint32_t mode, const Decal& decal, bool fast, bool* taken);
  // Float to fixed point: value x scale on the host; a magnitude of 2^31 or more (infinities and
  // NaN included) saturates by its sign, anything else truncates toward zero.
  static int32_t Ftoi(float value, float scale);
};

}  // namespace title
