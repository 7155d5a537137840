#pragma once
// The frame tests' fixture: the pads fixture's clock, locator and guest memory, the renderer
// front's frame state, slots, census, submission and screen copies put back as at start before
// and after each test, and a recording draw device given to the front on request.

#include <gtest/gtest.h>

#include "engine/gl/orve_draw.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/frame_slots.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/screen_copies.h"
#include "hle/gfx/submission.h"
#include "tests/hle/pads/pads_fixture.h"

namespace qr::gfx {

class FrameFixture : public padstest::PadsFixture {
 protected:
  void SetUp() override {
    PadsFixture::SetUp();
    Reset();
  }
  void TearDown() override {
    State().StopRenderThread();
    if (device_ != nullptr) {
      testing::SetDevice(nullptr);
      orve_draw_destroy(device_);
      device_ = nullptr;
    }
    testing::DestroyDevice();  // one the front made itself
    Reset();
    testing::EndPool();  // Reset's own steps may have made it again under the test's switches
    PadsFixture::TearDown();
  }
  // Everything back as at start; the switches are read again (after a test's own EnvScope).
  // The render thread is stopped and may start again, the build pool is drained and ended (the
  // next use makes it from the test's QR_GFX_BUILD_THREADS), and the triangles of its jobs and
  // the draw ordinals are emptied.
  static void Reset() {
    State().AllowRestartForTesting();
    testing::EndPool();
    DeferredTriangles() = 0;
    ResetDrawOrdinals();
    testing::ResetFrameFront();
    testing::ResetFramePresent();
    testing::ResetFrameSlots();
    testing::ResetPresentCensus();
    testing::ResetSubmission();
    testing::ResetCopies();
  }
  // A 512 x 448 recording device, given to the front as if it had made it.
  orve_draw* MakeDevice() {
    orve_draw_config config{};
    config.frame_width = 512;
    config.frame_height = 448;
    config.headless = 1;
    device_ = orve_draw_create(&config);
    testing::SetDevice(device_);
    return device_;
  }

  // Everything read again (after the test's own switches) with a new recording device.
  orve_draw* FreshDevice() {
    testing::SetDevice(nullptr);
    orve_draw_destroy(device_);
    device_ = nullptr;
    Reset();
    return MakeDevice();
  }

  orve_draw* device_ = nullptr;
};

}  // namespace qr::gfx
