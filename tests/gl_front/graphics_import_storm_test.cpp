// Seeded storms of graphics and gfx2 import calls over random guest records, on the real draw
// device: a frame start, render targets, textures, models and looks that no game writes must be
// refused by the host, never crash it, throw out of it or make it allocate what a guest number
// asks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hle/gfx/gfx.h"
#include "tests/fixtures/graphics_import_storm.h"
#include "tests/hle/gfx/frame_fixture.h"

namespace qr {
namespace {

// The frame tests' fixture: everything of the front put back before and after.
using GraphicsImportStorm = gfx::FrameFixture;

TEST_F(GraphicsImportStorm, SixteenSeedsOfRandomCallsAreRefusedOrDrawn) {
  testing::internal::CaptureStderr();
  orve_graphics_start_renderer(448, 0);
  ASSERT_NE(gfx::State().device, nullptr) << testing::internal::GetCapturedStderr();
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    const std::vector<uint8_t> bytes = fixtures::StormBytes(seed, 32768);
    fixtures::RunGraphicsImportStorm(bytes.data(), bytes.size(), 4000);
    orve_graphics_present(1);  // whatever was left is drawn
  }
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_GT(gfx::State().counters.frames_started + gfx::State().counters.refused.frame_starts, 0u)
      << "the storms reached the frame start";
}

}  // namespace
}  // namespace qr
