// What the loading tests share: the files of the test disc (host/loading_host.cpp writes them with
// the same pattern) and checks of bytes read.
#pragma once

#include "game/platform/module.h"

namespace loading_test {

// DATA/STREAM.BIN: kStreamBytes pattern bytes of seed 1; DATA/SHORT.BIN: 10 bytes of seed 3.
inline constexpr const char* kStreamName = "cdrom0:\\DATA\\STREAM.BIN;1";
inline constexpr const char* kOtherName = "cdrom0:\\DATA\\SHORT.BIN;1";
inline constexpr u32 kStreamBytes = 0x28000;
inline constexpr u32 kShortBytes = 10;

inline u8 PatternByte(u32 i, u8 seed) { return static_cast<u8>(i * 13 + seed); }

// Whether `n` bytes at `p` are the pattern's bytes from `offset` on.
inline bool HoldsPattern(const void* p, u32 offset, u32 n, u8 seed = 1) {
  const u8* b = static_cast<const u8*>(p);
  for (u32 i = 0; i < n; ++i) {
    if (b[i] != PatternByte(offset + i, seed)) return false;
  }
  return true;
}

// Whether `n` bytes at `p` all hold `value`.
inline bool AllBytes(const void* p, u32 n, u8 value) {
  const u8* b = static_cast<const u8*>(p);
  for (u32 i = 0; i < n; ++i) {
    if (b[i] != value) return false;
  }
  return true;
}

// 256 bytes of scratch room for reads.
inline void* Scratch() {
  static u8 room[256];
  return room;
}

}  // namespace loading_test
