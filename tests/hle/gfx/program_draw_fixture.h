#pragma once
// The fixture of the decal and particle-block tests: a bound guest memory, a recording draw device
// given to the front, a material (row kRow, one pass) and the front's rows, counters and the two
// subsystems' state put back before and after each test.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/decals.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/particle_blocks.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/textures.h"
#include "tests/fixtures/bound_memory.h"

namespace qr::gfx {

class ProgramDrawFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kMaterial = 0x10000, kShader = 0x10100;
  static constexpr uint32_t kBareMaterial = 0x10200;  // a material without a shader record
  static constexpr uint32_t kRow = 20;

  void SetUp() override {
    Reset();
    const orve_draw_config config{512, 448, 0, 0, 1, "test", 0, 24, 0};
    device_ = orve_draw_create(&config);
    testing::SetDevice(device_);
    std::memcpy(mem_.begin() + kMaterial, "QRMT", 4);
    mem_.Put<uint32_t>(kMaterial + 8, kRow);
    mem_.Put<uint32_t>(kMaterial + 12, 1);
    mem_.Put<uint32_t>(kMaterial + 16, kShader);
    std::memcpy(mem_.begin() + kShader, "QRSH", 4);
    mem_.Put<uint32_t>(kShader + 4, 1);
    std::memcpy(mem_.begin() + kBareMaterial, "QRMT", 4);
    mem_.Put<uint32_t>(kBareMaterial + 8, kRow);
  }
  void TearDown() override {
    Reset();
    testing::SetDevice(nullptr);
    orve_draw_destroy(device_);
  }
  // The build pool is drained and ended: the next use makes it from the test's switches, and
  // none of its workers outlive the test.
  static void Reset() {
    testing::EndPool();
    State().rows.Clear();
    State().counters = SummaryCounters{};
    testing::ResetFrameFront();
    testing::ResetTextures();
    testing::ResetDecals();
    testing::ResetParticleBlocks();
  }
  const Bucket& Row(uint32_t row = kRow) { return State().rows.row(row); }
  void Floats(uint32_t at, std::initializer_list<float> values) {
    for (float v : values) {
      mem_.Put<float>(at, v);
      at += 4;
    }
  }

  qr::fixtures::BoundMemory mem_;
  orve_draw* device_ = nullptr;
};

}  // namespace qr::gfx
