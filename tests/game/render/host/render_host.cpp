// Host side of the render tests: the frame start the product's graphics front latched last.
#include <gtest/gtest.h>

#include "hle/gfx/frame_front.h"
#include "tests/game/kit/host_disc.h"
#include "tests/game/kit/module_test.h"

QR_MODULE_CHECK("Scenes.AMovieReplacesTheScene") {
  const qr::gfx::FrameFront& f = qr::gfx::Front();
  ASSERT_TRUE(f.has_latched);
  EXPECT_EQ(f.latched.clear_colour, 1);
  EXPECT_EQ(f.latched.clear_depth, 0);
  EXPECT_EQ(f.latched.width, 640);
  EXPECT_EQ(f.latched.frame_width, 640);
}

// The last case's renderer asks for the second clear flag only.
QR_MODULE_CHECK("Scenes.WithoutACameraAPlainClearedFrame") {
  const qr::gfx::FrameFront& f = qr::gfx::Front();
  ASSERT_TRUE(f.has_latched);
  EXPECT_EQ(f.latched.clear_colour, 0);
  EXPECT_EQ(f.latched.clear_depth, 1);
  EXPECT_EQ(f.latched.left, 2048 - 320);
  EXPECT_EQ(f.latched.top, 2048 - 224);
}

QR_MODULE_CHECK("RenderTargets.SetUpFrameHandsTheHostTheTarget") {
  const qr::gfx::FrameStart& s = qr::gfx::Front().latched;
  EXPECT_EQ(s.left, 2048 - 160 + 32);
  EXPECT_EQ(s.top, 2048 - 112 + 16);
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.height, 224);
  EXPECT_EQ(s.frame_width, 320);
  EXPECT_EQ(s.frame_height, 224);
  EXPECT_EQ(s.red, 0x10);
  EXPECT_EQ(s.green, 0x20);
  EXPECT_EQ(s.blue, 0x30);
  EXPECT_EQ(s.clear_colour, 1);
  EXPECT_EQ(s.clear_depth, 1);
}

// The shadow meshes' folder on the test disc: kind 1's model and mesh files (empty records).
QR_MODULE_SETUP("ShadowMeshes.ReadFromTheShadowFolder") {
  std::string error;
  const std::string empty(64, '\0');
  ASSERT_TRUE(qr::testkit::UseDisc({{"SHADOWS/BLOB", empty}, {"SHADOWS/BLOB.MSH", empty}},
                                   qr::testkit::StreamLanding::kInstant, qr::testkit::ImageMaker::kIsoWriter,
                                   &error))
      << error;
}
