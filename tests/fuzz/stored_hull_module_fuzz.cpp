// The game module's stored hull reader (model data's collision hulls) and the hull tests over what
// it keeps, through the world's test module (tests/game/world/hull_reader_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/link_bytes.h"
#include "tests/fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "StoredHull", data, size);
  return 0;
}

// The stored box hulls the title disc's chunk links carry (their writer), and a flat one.
std::vector<std::string> QrFuzzSeeds() {
  std::vector<std::string> seeds;
  const float boxes[][2][3] = {{{0, 0, 0}, {1, 1, 1}}, {{-2, -1, 0}, {3, 4, 5}}, {{0, 0, 0}, {8, 8, 0}}};
  for (const auto& box : boxes) {
    const qr::fixtures::ByteRun r = qr::fixtures::BoxHullBytes(box[0], box[1]);
    seeds.emplace_back(reinterpret_cast<const char*>(r.data()), r.size());
  }
  return seeds;
}
