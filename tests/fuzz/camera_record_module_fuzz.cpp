// The game module's camera record reader (a camera of an instance section: the trigger base, its
// targets, the camera record and its subtypes' records), through the camera area's test module
// (tests/game/camera/camera_record_fuzz_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/instance_section_writer.h"
#include "tests/fuzz/module_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::RunModuleEntry("ReaderFuzz", "CameraRecord", data, size);
  return 0;
}

namespace {

// The subtypes' type ids as the records name them, and the bytes of the records the writer has
// no field writer for (zeros read as each subtype's values).
constexpr uint32_t kNone = 3, kPoint = 0x1C02, kLine = 0x1C03, kPath = 0x1C04, kPoint2 = 0x1C0B,
                   kOrbit = 0x1C0C, kLine2 = 0x1C0D, kZone = 0x1C0F, kArena = 0xA19;

uint32_t ZeroBytes(uint32_t type) {
  switch (type) {
    case kLine: return 44;
    case kLine2: return 52;
    case kOrbit: return 4;
    case kZone: return 160;
    case kArena: return 174;
    case kPoint2: return 33;
    default: return 0;
  }
}

void Subtype(qr::fixtures::InstanceRecordWriter& r, uint32_t type) {
  const qr::fixtures::Vec4 points[3] = {{0, 0, 0, 1}, {4, 0, 0, 1}, {4, 0, 4, 1}};
  const float values[3] = {0.0f, 0.5f, 1.0f};
  if (type == kPoint) r.CameraPoint(1, 1.0f, 0.0f, {-28.0f, 12.0f, -28.0f, 1.0f});
  if (type == kPath) r.U32(1).F(1.0f).F(0.0f).Path(3, points, 3, values, values);
  for (uint32_t i = 0; i < ZeroBytes(type); ++i) r.U8(0);
}

// A camera in a volume, no targets, with the look and position subtypes given.
std::string Camera(uint32_t look, uint32_t position) {
  qr::fixtures::InstanceRecordWriter r;
  r.TriggerBase(0, 0x40, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}, {-24.0f, 4.0f, -24.0f, 1.0f}, {8.0f, 4.0f, 8.0f, 0.0f});
  r.IdArray(0).MainCamera(16u | (1u << 27), 0, 1.0f, look, position, 0);
  Subtype(r, look);
  Subtype(r, position);
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

}  // namespace

// The title disc's placed camera (a point to look from) and a camera of each subtype.
std::vector<std::string> QrFuzzSeeds() {
  return {Camera(kNone, kPoint), Camera(kZone, kPoint), Camera(kLine, kLine2), Camera(kOrbit, kNone),
          Camera(kArena, kNone), Camera(kNone, kPoint2), Camera(kPath, kNone)};
}
