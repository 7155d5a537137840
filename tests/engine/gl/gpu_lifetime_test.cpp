/*
 * Checks the counters that record GPU resources freed, re-specified or written by the CPU while
 * earlier presents may still be running. Each swap makes a fence, and a resource event counts as
 * in flight while a present's fence is unsignalled. The state is global to the module, so a test
 * begins with Start, and reading the window line also begins a new window.
 */
#include "engine/gl/gpu_lifetime.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "engine/base/env.h"
#include "tests/fixtures/gl/controlled_sync.h"
#include "tests/fixtures/gl/gl_test.h"

namespace gl = orvo::render::gpu_lifetime;

namespace {

// Starts the census with the switch set as given and a controlled fence source (null: GL's).
void Start(const char* value, orvo::render::GpuSync* sync) {
  if (value) {
    setenv("QR_GFX_GPU_LIFETIME", value, 1);
  } else {
    unsetenv("QR_GFX_GPU_LIFETIME");
  }
  // The environment is cached, so the cache has to be dropped after the variable changes and
  // before Init reads the switch.
  orvo::env::ResetCacheForTesting();
  gl::SetSyncForTesting(sync);
  gl::ResetForTesting();
  gl::Init();
}

class GpuLifetime : public ::testing::Test {
 protected:
  // Switches the census off and drops the pointer to sync_, which dies with the fixture while the
  // module's state lives on.
  void TearDown() override { Start(nullptr, nullptr); }
  qr::fixtures::ControlledSync sync_;
};

TEST_F(GpuLifetime, OffCountsNothingAndMakesNoFence) {
  // Values other than "1", including "yes" and the empty string, leave the census off.
  for (const char* value : {(const char*)nullptr, "0", "yes", ""}) {
    Start(value, &sync_);
    EXPECT_FALSE(gl::On()) << (value ? value : "unset");
    gl::OnSwap();
    gl::Texture(5, 4, 4, gl::kFreed, "a texture destroyed");
    EXPECT_EQ(gl::WindowLine(), "");
    EXPECT_EQ(sync_.fences_made, 0u);
  }
}

TEST_F(GpuLifetime, FreesWhilePresentsAreInFlightAreDeferred) {
  Start("1", &sync_);
  ASSERT_TRUE(gl::On());
  gl::Texture(5, 4, 4, gl::kFreed, "a texture destroyed");  // nothing presented yet: idle
  gl::OnSwap();                                            // fence 1, unsignalled
  gl::Texture(5, 4, 4, gl::kFreed, "a texture destroyed");
  // Id 0 is ignored: the line below reports 3 textures freed, from the other three calls, and not
  // 4.
  gl::Texture(0, 4, 4, gl::kFreed, "never counted");
  gl::Buffer(9, 64, gl::kRedefined, "the vertex ring wrapped");
  // With the only fence signalled, the next two events count but are not in flight.
  sync_.Signal(1);
  gl::Texture(6, 4, 4, gl::kFreed, "a texture destroyed");
  gl::Texture(6, 4, 4, gl::kCpuWrite, "a sub-image uploaded");
  const std::string line = gl::WindowLine();
  // rfind with position 0 matches only at the start, so this compares a prefix and leaves the rest
  // of the line free.
  EXPECT_EQ(line.rfind("[qr.gfx] GPU lifetime (QR_GFX_GPU_LIFETIME=1) in the window: "
                       "texture freed 3 (in flight 1: deferred 1, UNPROTECTED 0); "
                       "texture re-specified 0 (in flight 0: deferred 0, UNPROTECTED 0); "
                       "texture written by the CPU 1 (in flight 0: deferred 0, UNPROTECTED 0); "
                       "buffer freed 0 (in flight 0: deferred 0, UNPROTECTED 0); "
                       "buffer re-specified 1 (in flight 1: deferred 1, UNPROTECTED 0); ",
                       0),
            0u)
      << line;
  EXPECT_NE(line.find("-- the GPU at most 1 presents behind (the GL driver keeps what it still "
                      "reads)"),
            std::string::npos)
      << line;
  EXPECT_EQ(sync_.fences_deleted, 1u) << "the passed fence is retired";
  EXPECT_NE(gl::WindowLine().find("texture freed 0 (in flight 0"), std::string::npos)
      << "a new window";
}

TEST_F(GpuLifetime, The65thPresentWaitsForTheOldest) {
  Start("1", &sync_);
  // 64 presents fill the list of fences without a wait. The next one waits for the oldest and
  // retires it, so 65 are made and 64 stay live.
  for (int i = 0; i < 64; ++i) gl::OnSwap();
  EXPECT_EQ(sync_.waits, 0u);
  gl::OnSwap();
  EXPECT_EQ(sync_.waits, 1u);
  EXPECT_EQ(sync_.fences_made, 65u);
  EXPECT_EQ(sync_.live.size(), 64u);
  EXPECT_NE(gl::WindowLine().find("at most 0 presents behind"), std::string::npos)
      << "nothing was counted, so no in-flight maximum";
}

using GpuLifetimeOnGl = qr::fixtures::GlTest;

TEST_F(GpuLifetimeOnGl, OnePresentOnTheRealContext) {
  Start("1", nullptr);
  gl::OnSwap();
  gl::Texture(3, 1, 1, gl::kFreed, "a texture destroyed");
  const std::string line = gl::WindowLine();
  EXPECT_EQ(line.rfind("[qr.gfx] GPU lifetime (QR_GFX_GPU_LIFETIME=1) in the window: texture "
                       "freed 1 ",
                       0),
            0u)
      << line;
  // This fixture has no TearDown that resets the census, so the test switches it off itself.
  Start(nullptr, nullptr);
}

}  // namespace
