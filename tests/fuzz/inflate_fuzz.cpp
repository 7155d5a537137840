// The mod tool's raw deflate decoder, fed in small pieces.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modtool/formats/inflate.h"
#include "tests/fuzz/fuzz_util.h"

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

// Raw deflate streams: gzip's at its fastest and its best (the 10-byte header without a name and
// the 8-byte trailer cut off), and a stored block written by hand.
std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds = qr::fuzz::ToolSeeds(
      "gzip -n -1 -c text > fast.gz && gzip -n -9 -c data > best.gz", {"fast.gz", "best.gz"});
  for (std::string& s : seeds) s = s.size() > 18 ? s.substr(10, s.size() - 18) : std::string();
  seeds.push_back(std::string("\x01\x05\x00\xfa\xff" "hello", 10));
  return seeds;
}
