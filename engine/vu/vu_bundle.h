// The VU interpreter's bundle steps, shared by its upper half (vu_upper.cpp), its lower half and
// the divider and EFU (vu_lower.cpp) and the bundle loop (vu_interpreter_tier.cpp): the bundle in
// flight and the register write every upper step ends with. Internal to the interpreter.
#pragma once

#include <cstdint>
#include <cmath>
#include <cstring>

#include "engine/vu/vu_decoder.h"
#include "engine/vu/vu_unit.h"

namespace orvo::vu::exec {

inline constexpr uint32_t kOne = 0x3F800000;
inline constexpr uint32_t kMaxBits = 0x7F7FFFFF;
inline constexpr uint32_t kSign = 0x80000000;

inline uint32_t B(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float F(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline float Norm(uint32_t bits) { return F(VuFloat::Normalize(bits)); }

struct Bundle {
  VuUnit& unit;
  VUregs& r;
  const VuDecodedSlot& s;
  uint32_t pc;
  bool branched = false;
  uint32_t target = 0;
};


using Lanes = float[4];

[[gnu::always_inline]] inline void Store(Bundle& b, int fd, const uint32_t* result, uint8_t mask) {
  if (fd != 0) VuFloat::WriteMaskClamp(b.r.VF[fd], result, mask);
  b.unit.flags().UpdateMACFlags(b.r, VR_reg{{result[0], result[1], result[2], result[3]}}, mask);
}


// The four-lane arithmetic of the upper kinds; the multiply-adds fused, as the unit's are.
enum class Op { kAdd, kSub, kMul, kMadd, kMsub };

[[gnu::always_inline]] inline void Arith(Op op, const float* s, const float* t, const float* acc,
                                         float* out) {
  switch (op) {
    case Op::kAdd: for (int i = 0; i < 4; ++i) out[i] = s[i] + t[i]; break;
    case Op::kSub: for (int i = 0; i < 4; ++i) out[i] = s[i] - t[i]; break;
    case Op::kMul: for (int i = 0; i < 4; ++i) out[i] = s[i] * t[i]; break;
    case Op::kMadd: for (int i = 0; i < 4; ++i) out[i] = std::fmaf(s[i], t[i], acc[i]); break;
    case Op::kMsub: for (int i = 0; i < 4; ++i) out[i] = std::fmaf(-s[i], t[i], acc[i]); break;
  }
}

inline void ToBits(const float* in, uint32_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = B(in[i]);
}

// The divider's steps (vu_lower.cpp): Q from DIV, SQRT and RSQRT of the bits given, with their
// flags; the upper special forms start them too.
void DoDiv(Bundle& b, uint32_t fs_bits, uint32_t ft_bits);
void DoSqrt(Bundle& b, uint32_t ft_bits);
void DoRsqrt(Bundle& b, uint32_t fs_bits, uint32_t ft_bits);

// The upper instruction of the bundle (every kind).
void RunUpper(Bundle& b);
// The lower instruction of the bundle, the divider and the EFU included.
void RunLower(Bundle& b);

}  // namespace orvo::vu::exec
