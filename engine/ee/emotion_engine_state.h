#pragma once
// The saved register state of the console's main processor, as the processor-state entry points
// of the title's math classes read and write it: 32 general-purpose registers of 128 bits, the
// VU0 vector registers VF0 to VF31 (VF0 holds (0, 0, 0, 1)), the VU0 accumulator and the VU0
// clipping-flag word.

#include <array>
#include <cstdint>

namespace orvo::ee {

struct EmotionEngineState {
  // Register r as four 32-bit words, lowest first (a0..a3 = 4..7, t0..t7 = 8..15, sp = 29).
  std::array<std::array<uint32_t, 4>, 32> gpr{};
  std::array<std::array<float, 4>, 32> vf{};
  std::array<float, 4> acc{};
  uint32_t clip_flags = 0;

  EmotionEngineState() { vf[0] = {0.0f, 0.0f, 0.0f, 1.0f}; }
  uint32_t Low(int r) const { return gpr[r][0]; }
};

}  // namespace orvo::ee
