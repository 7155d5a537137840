// The mod tool's raw deflate decoder, fed in small pieces.
#include <algorithm>
#include <cstring>
#include <string>

#include "modtool/formats/inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  uint64_t total = 0;
  qr::modimport::Inflate(
      [&](uint8_t* buffer, size_t capacity) {
        const size_t n = std::min({capacity, size - at, size_t{97}});
        if (n != 0) std::memcpy(buffer, data + at, n);
        at += n;
        return n;
      },
      [&](const uint8_t*, size_t count) {
        total += count;
        return total < (64u << 20);  // bounded output per input
      },
      nullptr, nullptr, nullptr);
  return 0;
}
