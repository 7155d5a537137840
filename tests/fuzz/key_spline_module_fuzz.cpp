// The game module's key spline reader (the camera's splines in chunk streams) and the nearest-point
// search over what it keeps, through the camera's test module
// (tests/game/camera/key_spline_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/byte_writer.h"
#include "tests/fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "KeySpline", data, size);
  return 0;
}

namespace {
class SplineRecord : public qr::fixtures::ByteWriter<SplineRecord, 4096> {};

// A record of `count` segments of span 4 along a bend: the count, the span, count + 1 keys (a
// position and a tangent each), the lengths and the scan steps.
std::string SplineSeed(uint32_t count, float step) {
  SplineRecord r;
  r.Word(count).Float(4.0f);
  for (uint32_t k = 0; k <= count; ++k) {
    r.Float(float(k)).Float(float(k % 2)).Float(0).Word(0x1000u + k);
    r.Float(1).Float(k % 2 ? -1.0f : 1.0f).Float(0).Word(0);
  }
  for (uint32_t k = 0; k < count; ++k) r.Float(4.0f * float(k + 1));
  for (uint32_t k = 0; k < count; ++k) r.Float(step);
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}
}  // namespace

std::vector<std::string> QrFuzzSeeds() { return {SplineSeed(2, 0.25f), SplineSeed(5, 0.125f), SplineSeed(1, 1.0f)}; }
