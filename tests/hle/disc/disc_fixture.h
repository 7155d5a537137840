#pragma once
// Shared pieces of the disc service tests: an image written to a temporary folder, a volume
// opened over it, one guest memory bound for the test, and a volume whose reads can be cut short.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/app/host/iso_fs.h"
#include "hle/module/guest_memory.h"
#include "tests/fixtures/iso_writer.h"
#include "tests/fixtures/temp_dir.h"

namespace qr::disctest {

// One guest memory for the whole test program, bound again by each test that needs it (other
// tests may bind their own memory in between).
inline MainMemory& BoundMemory() {
  static MainMemory* memory = new MainMemory();
  BindMainMemory(Env(), *memory);
  return *memory;
}

// A volume that can be told to return fewer bytes than asked from a given offset on.
class CutVolume : public orvo::app::IsoFs {
 public:
  uint64_t ReadBytes(uint64_t offset, uint64_t length, void* buffer) const override {
    reads += 1;
    if (offset + length > cut_at) {
      const uint64_t keep = offset >= cut_at ? 0 : cut_at - offset;
      return IsoFs::ReadBytes(offset, keep, buffer);
    }
    return IsoFs::ReadBytes(offset, length, buffer);
  }
  uint64_t cut_at = UINT64_MAX;
  mutable uint64_t reads = 0;
};

// Writes the image to a temporary folder and opens `volume` over it.
inline std::string WriteImage(const fixtures::TempDir& dir, const fixtures::IsoWriter& iso,
                              const std::string& name = "disc.iso") {
  const std::string path = dir / name;
  std::string error;
  EXPECT_TRUE(iso.Write(path, fixtures::IsoSectors::k2048, &error)) << error;
  return path;
}

inline void OpenVolume(orvo::app::IsoFs& volume, const std::string& path) {
  std::string error;
  ASSERT_TRUE(volume.Open(path, &error)) << error;
}

// Bytes 0, 1, 2, ... 255, 0, 1, ... of the given length.
inline std::string Pattern(size_t n, uint8_t seed = 0) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = char(uint8_t(i * 7 + seed));
  return out;
}

}  // namespace qr::disctest
