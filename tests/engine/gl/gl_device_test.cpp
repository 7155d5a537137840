/*
 * Exercises the GL device's surfaces and its life cycle: handles and pooling, uploads, mip chains,
 * clears, the switching of the fast program, and shutdown. Pixels go in through the device's
 * uploads and clears and come back through its readbacks, or through raw GL where a mip level or
 * texture parameter is wanted. The tests work on the fixture's device, dev_. Raw GL calls that
 * change bindings are followed by an invalidation of the device's state cache, because the cache
 * would otherwise go on trusting bindings that no longer hold.
 */
#include "engine/gl/gl_device.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/env.h"
#include "engine/gl/gl_api.h"
#include "tests/fixtures/gl/gl_device_test_base.h"

namespace {

using namespace orvo::render;
using qr::fixtures::GlDeviceTest;

using GlDeviceSurfaces = GlDeviceTest;

// Handles count up from 1 and are not reused, while the GL textures behind them are. Surface a
// gets 1, b gets 2, and the surface made after a is destroyed gets 3 but a's old texture.
TEST_F(GlDeviceSurfaces, HandlesPoolAndDescriptions) {
  EXPECT_EQ(dev_->CreateSurface(SurfaceDesc{}), 0u) << "zero size";
  const SurfaceId a = Make(64, 32, kSurfaceRgba8, false, 0);
  const SurfaceId b = Make(16, 16, kSurfaceRgba8, true);
  EXPECT_EQ(a, 1u) << "a failed create uses no handle";
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(dev_->DescribeSurface(a).scale, 1) << "scale 0 takes the device default";
  EXPECT_EQ(dev_->DescribeSurface(b).renderable, 1);
  // The GL name is saved now because the handle describes nothing once the surface is destroyed.
  const uint32_t texture = dev_->Surface(a)->texture;
  dev_->DestroySurface(a);
  const SurfaceDesc gone = dev_->DescribeSurface(a);
  EXPECT_EQ(gone.width, 0u);
  EXPECT_EQ(gone.scale, 1);
  // Size, format and renderable flag match the destroyed surface, which lets the pool hand its
  // texture back.
  const SurfaceId again = Make(64, 32, kSurfaceRgba8, false);
  EXPECT_EQ(again, 3u);
  EXPECT_EQ(dev_->Surface(again)->texture, texture) << "the pool gave the same GL texture";
  EXPECT_TRUE(dev_->Surface(again)->from_pool);
  // Destroying an unknown handle or 0 must have no effect.
  dev_->DestroySurface(999);
  dev_->DestroySurface(0);
  EXPECT_EQ(dev_->DescribeSurface(0).width, 0u);
  // The result is 0 for an empty mesh and for a real triangle alike, so callers have to be ready
  // for a device without meshes.
  EXPECT_EQ(dev_->CreateMesh(nullptr, 0), 0u);
  MeshVertex mesh[3] = {};
  EXPECT_EQ(dev_->CreateMesh(mesh, 3), 0u) << "no native meshes";
  EXPECT_EQ(dev_->DrawMeshAgain(1, MeshDrawParams{}).drawn, 0);
  EXPECT_NE(dev_->DeviceName().find(" / OpenGL "), std::string::npos);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A bad upload must leave the whole surface alone rather than being cut down to fit.
TEST_F(GlDeviceSurfaces, UploadsAreBoundedAndReadBack) {
  const SurfaceId depth = Make(4, 4, kSurfaceDepth32f, false);
  // 0.25 is the content to protect, and 0.5 is what a wrongly accepted upload would leave behind.
  std::vector<float> quarter(16, 0.25f), half(16, 0.5f);
  dev_->Upload(depth, Rect{0, 0, 4, 4}, quarter.data(), 0);
  // The surface is 4x4, so 1 + 4 and 2 + 3 both pass its edge at 4. A row needs 4 * 4 = 16 bytes,
  // which makes a pitch of 12 too short.
  struct Bad {
    const char* label;
    Rect rect;
    size_t row_bytes;
  } bad[] = {{"past the right edge", {1, 0, 4, 4}, 0},
             {"past the bottom", {0, 2, 4, 3}, 0},
             {"negative origin", {-1, 0, 2, 2}, 0},
             {"row bytes not a multiple of 4", {0, 0, 4, 4}, 18},
             {"row bytes below a row", {0, 0, 4, 4}, 12},
             {"empty", {0, 0, 0, 4}, 0}};
  for (const Bad& b : bad) {
    dev_->Upload(depth, b.rect, half.data(), b.row_bytes);
    float back[16] = {};
    ASSERT_TRUE(dev_->Readback(depth, Rect{0, 0, 4, 4}, back, 0));
    // Pixel 5 is (1, 1), inside the rectangle that starts at x 1. Pixel 15 is (3, 3), inside the
    // one that starts at row 2.
    EXPECT_EQ(back[5], 0.25f) << b.label;
    EXPECT_EQ(back[15], 0.25f) << b.label;
  }
  // A null source and an unknown handle are both ignored.
  dev_->Upload(depth, Rect{0, 0, 4, 4}, nullptr, 0);
  dev_->Upload(12345, Rect{0, 0, 4, 4}, half.data(), 0);

  // A pitch of 5 pixels: rows are read that far apart.
  const SurfaceId colour = Make(4, 2, kSurfaceRgba8, false);
  // Row 1 starts at byte 20 and holds 10, 11, 12, 13. If the pitch were ignored, row 1 would be
  // read from byte 16 and its pixel 2 would come out as 11 instead of 12.
  std::vector<uint8_t> src(5 * 4 * 2, 0);
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 4; ++x) src[size_t(row * 20 + x * 4)] = uint8_t(10 * row + x);
  dev_->Upload(colour, Rect{0, 0, 4, 2}, src.data(), 20);
  const std::vector<uint8_t> px = Pixels(colour, 4, 2);
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[3 * 4], 3);
  EXPECT_EQ(px[16 + 2 * 4], 12);
}

// The chain of an 8x4 texture is 4x2, 2x1 and 1x1. Levels 1 and 2 are uploaded, and FinishMipChain
// sets how far sampling may go and can generate the rest.
TEST_F(GlDeviceSurfaces, MipChains) {
  const SurfaceId t = Make(8, 4, kSurfaceRgba8, false);
  std::vector<uint8_t> l1(4 * 2 * 4, 100), l2(2 * 1 * 4, 50);
  dev_->UploadLevel(t, 1, 4, 2, l1.data());
  dev_->UploadLevel(t, 2, 2, 1, l2.data());
  // An 8x4 level needs 128 bytes and l1 holds 32, so the refusal has to come before the source is
  // read.
  dev_->UploadLevel(t, 0, 8, 4, l1.data());  // level 0 is Upload's: refused
  dev_->FinishMipChain(t, 0, false);
  EXPECT_EQ(dev_->Surface(t)->top_level, 0) << "top 0 does nothing";
  dev_->FinishMipChain(t, 2, false);
  GLint max_level = -1;
  glBindTexture(GL_TEXTURE_2D, dev_->Surface(t)->texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max_level);
  EXPECT_EQ(max_level, 2);
  // With true, the missing level below 2 is generated, so the maximum level moves from 2 to 3.
  dev_->FinishMipChain(t, 2, true);
  glBindTexture(GL_TEXTURE_2D, dev_->Surface(t)->texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &max_level);
  EXPECT_EQ(max_level, 3) << "2x1 halves once to 1x1";
  EXPECT_EQ(dev_->Surface(t)->generated_levels, 1);
  uint8_t top[4] = {};
  GLuint fb = 0;
  // Level 3 is attached to a temporary framebuffer to read it directly. Halving a uniform 50 gives
  // 50 again, while 100 would mean it was made from level 1.
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         dev_->Surface(t)->texture, 3);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
  glDeleteFramebuffers(1, &fb);
  dev_->cache().InvalidateAll();
  EXPECT_EQ(top[0], 50);
  glBindTexture(GL_TEXTURE_2D, 0);
  dev_->cache().InvalidateAll();
}

// Flag 1 selects colour, 2 depth and 3 both. A part that is asked for without a surface to hold it
// is skipped, and the other part is still cleared.
TEST_F(GlDeviceSurfaces, ClearNeedsItsSurfaces) {
  const SurfaceId rt = Make(4, 4, kSurfaceRgba8, true);
  const SurfaceId depth = Make(4, 4, kSurfaceDepth32f, false);
  dev_->Clear(rt, 0, 0x80402010u, 0.5f, 3);  // colour only: no depth surface
  std::vector<uint8_t> px = Pixels(rt, 4, 4);
  EXPECT_EQ(px[0], 0x10);
  EXPECT_EQ(px[3], 0x80);
  dev_->Clear(rt, depth, 0, 0.75f, 2);
  float d[16] = {};
  ASSERT_TRUE(dev_->Readback(depth, Rect{0, 0, 4, 4}, d, 0));
  EXPECT_EQ(d[7], 0.75f);
  px = Pixels(rt, 4, 4);
  EXPECT_EQ(px[0], 0x10) << "flags 2 leaves colour";
  dev_->Clear(depth, 0, 0, 0, 1);  // not renderable: nothing
}

// QR_GFX_PS2_FAST=abN switches the fast program in turns at presents N, 2N, ...
TEST_F(GlDeviceSurfaces, FastProgramAbSwitching) {
  EXPECT_NE(init_log_.find("[gl] PS2 fast program: on\n"), std::string::npos) << init_log_;
  // Period 0 means that the program is not switched in turns.
  EXPECT_EQ(dev_->ab_period(), 0);
  // A bare "ab" takes a period of 600, and "ab0" is raised to 1.
  for (const auto& [value, period] : {std::pair<const char*, int>{"ab", 600}, {"ab0", 1},
                                      {"ab1", 1}, {"ab3", 3}}) {
    setenv("QR_GFX_PS2_FAST", value, 1);
    // Environment values are cached, so the cache must be dropped before Init can see the new
    // setting.
    orvo::env::ResetCacheForTesting();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dev_->Init([this] { ++swaps_; }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(dev_->ab_period(), period) << value;
    EXPECT_NE(log.find("[gl] PS2 fast program: on, switched off / on in turns "
                       "(QR_GFX_PS2_FAST=abN)\n"),
              std::string::npos)
        << log;
  }
  ScanoutDesc desc;
  desc.filter = 1;
  desc.to_window = 1;
  dev_->SetWindowSize(64, 64);
  testing::internal::CaptureStderr();
  // The last case left the period at 3. Presents 1 to 3 run with the program on, 4 to 6 off, 7 to
  // 9 on, and 10 turns it off again.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(dev_->Present(desc, nullptr));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[gl] PS2 fast program A/B: present 4: off\n"
            "[gl] PS2 fast program A/B: present 7: on\n"
            "[gl] PS2 fast program A/B: present 10: off\n");
  // The variable belongs to the whole process, so it is removed and the cache dropped before other
  // tests run.
  unsetenv("QR_GFX_PS2_FAST");
  orvo::env::ResetCacheForTesting();
}

TEST_F(GlDeviceSurfaces, ShutdownAndAFailedInit) {
  // Gives Shutdown a live surface to release. It is the first one made, so its handle is 1.
  Make(8, 8, kSurfaceRgba8, true);
  // Shutdown runs while the context still exists, since GL objects can only be deleted with a
  // current context.
  dev_->Shutdown();
  EXPECT_FALSE(dev_->initialised());
  EXPECT_EQ(dev_->DescribeSurface(1).width, 0u);
  dev_->Shutdown();  // again: nothing
  // Without a current context the shader library cannot be built: Init fails and the device is
  // destroyed cleanly.
  gl_.context().Destroy();
  auto orphan = std::make_unique<GlDevice>(GlDeviceSettings{1, 0});
  EXPECT_FALSE(orphan->Init(nullptr));
  EXPECT_FALSE(orphan->initialised());
  // Resetting here runs the destructor of a device whose Init failed within the test itself.
  orphan.reset();
}

}  // namespace
