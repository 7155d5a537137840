#pragma once
// Console-exact form of the game's VU0 box clipping: the eight corners of a box carried by the
// view matrix (after a model matrix when one is given), each judged against the clip volume as it
// comes and scaled by a per-axis factor, and the twelve-bit outcodes combined into an OR and an
// AND. Values are clamped (`ClampInfNan`), never flushed, never fused; the caller's rounding.
//
// The object form serves the retail routines against a saved processor state (retail code run on
// a modelled processor); nothing in the running program uses it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/ee/emotion_engine_state.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/bounds_math.h"
#include "engine/games/slus_20000_zorbi_velkorn/math/math_library.h"
#include "engine/ipu/guest_memory.h"

namespace title {

// Guest bytes through a memory's 16-byte-block translation.
template <typename Memory>
struct GuestSpan {
  // Copies `length` bytes from `address`, block by block; false at the first unmapped block.
  static bool Read(Memory& memory, uint32_t address, void* buffer, size_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
      const uint64_t at = uint64_t(address) + done;
      if (at > 0xFFFFFFFFu) return false;
      const uint32_t block = uint32_t(at) & ~15u;
      const uint8_t* host = memory.Translate(block, 16);
      if (host == nullptr) return false;
      const size_t offset = uint32_t(at) - block;
      const size_t n = std::min<size_t>(16 - offset, length - done);
      std::memcpy(out + done, host + offset, n);
      done += n;
    }
    return true;
  }
};

class ClippingMath {
 public:
  using Box = BoundsMath::Box;
  using Corners = std::array<Vec4, 8>;
  struct Result {
    Mat4 matrix;
    Corners carried;
    Corners scaled;
    Vec4 acc;
    std::array<uint32_t, 8> codes;
    uint32_t any;
    uint32_t all;
  };
  struct Entry {
    uint32_t address;
    const char* name;
  };

  static Corners BoxCorners(const Box& box);
  // Bits 0/1: x beyond +|w| / -|w|; 2/3 y; 4/5 z. On a face is inside.
  static uint32_t Outcode(const Vec4& v);
  // Corner codes: bits 0..5 the scaled corner's outcode, 6..11 the carried corner's.
  static Result ClipCorners(const Corners& corners, const Mat4& m, const Vec4& scale, float w);
  // With a model matrix, the model is applied first, then M.
  static Result ClipBox(const Box& box, const Mat4& m, const Vec4& scale,
                        const std::optional<Mat4>& model, float w);
  static const std::array<Entry, 2>& Entries();

  explicit ClippingMath(orvo::ipu::GuestMemory& memory) : memory_(&memory) {}
  // Serves 0x2014D8, 0x20157C and 0x2015D0; false (nothing changed) for another address or an
  // unreadable record.
  bool Invoke(uint32_t address, orvo::ee::EmotionEngineState& state);
  void Publish(orvo::ee::EmotionEngineState& state, const Result& result);
  // Every 16-byte block of [address, address + length) translates; false for length 0 or a range
  // past 2^32.
  bool Range(uint32_t address, uint32_t length);

 private:
  orvo::ipu::GuestMemory* memory_;
};

}  // namespace title
