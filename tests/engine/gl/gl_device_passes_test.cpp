// The GL device's stencil passes, copies, readbacks and presentation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gl/gl_api.h"
#include "engine/gl/gl_device.h"
#include "tests/fixtures/gl/gl_device_test_base.h"

namespace {

using namespace orvo::render;
using qr::fixtures::GlDeviceTest;

using GlDevicePasses = GlDeviceTest;

// Returns one byte per pixel, row by row, so pixel (x, y) is at y * w + x. The 0xEE fill makes
// bytes that the readback never wrote stand out from the small values the tests expect. A failed
// readback is recorded as a test failure, but the vector is still returned.
std::vector<uint8_t> Stencil(GlDevice& dev, SurfaceId ds, int32_t w, int32_t h) {
  std::vector<uint8_t> out(size_t(w) * size_t(h), 0xEE);
  EXPECT_TRUE(dev.ReadbackStencil(ds, Rect{0, 0, w, h}, out.data()));
  return out;
}

// Marking must OR its bits into the stencil, and only where the colour surface's alpha is exactly
// 255. The full-surface form and the rectangle form are checked on the same pair, and each step
// builds on the stencil left by the one before.
TEST_F(GlDevicePasses, MarkStencilWhereOpaqueSetsOnlyItsBits) {
  const SurfaceId colour = Make(4, 4, kSurfaceRgba8, true);
  const SurfaceId ds = Make(4, 4, kSurfaceDepth24S8, false);
  std::vector<uint8_t> px(4 * 4 * 4, 0);
  // Alpha runs 255, 254, 128 and repeats, so pixels 0, 3, 6, 9, 12 and 15 are opaque. The 254 pins
  // the threshold: one step below full does not count.
  for (int i = 0; i < 16; ++i) px[size_t(i * 4 + 3)] = i % 3 == 0 ? 255 : i % 3 == 1 ? 254 : 128;
  dev_->Upload(colour, Rect{0, 0, 4, 4}, px.data(), 0);
  // 0x13 has bit 0x20 clear and other bits set. Marking with 32 therefore gives 0x33, while a pass
  // that overwrote the whole byte would give 0x20.
  dev_->ClearStencil(ds, 0x13);
  ASSERT_TRUE(dev_->MarkStencilWhereOpaque(colour, ds, 32));
  const std::vector<uint8_t> st = Stencil(*dev_, ds, 4, 4);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(int(st[size_t(i)]), i % 3 == 0 ? 0x33 : 0x13) << "pixel " << i;

  // A null list with a count of 0 is a valid request: it succeeds and leaves the stencil as it
  // was.
  EXPECT_TRUE(dev_->MarkStencilWhereOpaqueIn(colour, ds, 64, nullptr, 0)) << "no rectangles";
  EXPECT_EQ(Stencil(*dev_, ds, 4, 4), st) << "and nothing drawn";
  const Rect one{0, 0, 1, 1};
  // Pixel 0 goes from 0x33 to 0x33 | 0x40 = 0x73. Pixel 3 is opaque too, so only the rectangle
  // keeps it at 0x33.
  ASSERT_TRUE(dev_->MarkStencilWhereOpaqueIn(colour, ds, 64, &one, 1));
  EXPECT_EQ(int(Stencil(*dev_, ds, 4, 4)[0]), 0x73);
  EXPECT_EQ(int(Stencil(*dev_, ds, 4, 4)[3]), 0x33) << "outside the rectangle";
  EXPECT_FALSE(dev_->MarkStencilWhereOpaque(colour, colour, 32)) << "no stencil there";

  // The second rectangle has width 0. If it were taken as the whole surface, pixel 3, which lies
  // in none of the three, would become 5 instead of keeping 0x33.
  const Rect rects[] = {{0, 0, 2, 1}, {3, 3, 0, 1}, {2, 2, 2, 2}};
  dev_->ClearStencilIn(ds, 5, rects, 3);
  const std::vector<uint8_t> cleared = Stencil(*dev_, ds, 4, 4);
  EXPECT_EQ(cleared[0], 5);
  EXPECT_EQ(cleared[1], 5);
  EXPECT_EQ(cleared[2 * 4 + 2], 5);
  EXPECT_NE(cleared[3], 5) << "the empty rectangle is skipped, not widened";
  dev_->ClearStencil(colour, 9);  // no renderbuffer: nothing
  // GL holds an error until it is read, so this also catches one raised by the calls above on a
  // surface without stencil.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The first quad writes 7 into the middle of the stencil, and the second uses that as a mask for
// colour. The order matters, because the second quad would find no pixel to pass on a cleared
// stencil.
TEST_F(GlDevicePasses, ConstQuadUnderAStencilTest) {
  const SurfaceId colour = Make(4, 4, kSurfaceRgba8, true);
  const SurfaceId ds = Make(4, 4, kSurfaceDepth24S8, false);
  // The lowest byte is red, so each pixel starts as (1, 2, 3, 4). Four different values tell later
  // which channel was touched.
  dev_->Clear(colour, 0, 0x04030201u, 0, 1);
  dev_->ClearStencil(ds, 0);
  StencilState replace;
  replace.enabled = 1, replace.ref = 7, replace.read_mask = 0xFF, replace.write_mask = 0xFF;
  // Replacing on depth failure as well as on pass makes the stencil result independent of the
  // depth test, whose buffer this test never clears.
  replace.pass_op = kStencilReplace, replace.depth_fail_op = kStencilReplace;
  // The rectangle is origin and size, so it covers columns 1 and 2 of rows 1 and 2.
  dev_->DrawConstQuad(0, ds, Rect{1, 1, 2, 2}, 0, false, replace);
  const std::vector<uint8_t> st = Stencil(*dev_, ds, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(int(st[size_t(y * 4 + x)]), (x >= 1 && x < 3 && y >= 1 && y < 3) ? 7 : 0)
          << x << "," << y;
  // Byte 5 * 4 is the red of pixel (1, 1), inside the quad just drawn, so a stray colour write
  // would show here.
  EXPECT_EQ(Pixels(colour, 4, 4)[5 * 4], 1) << "colour 0 touches no colour";

  // With the colour surface: only where the stencil equals 7, without alpha.
  StencilState equal;
  // Func 1 acts as "equal" here: the stored 7 passes and the stored 0 fails.
  equal.enabled = 1, equal.func = 1, equal.ref = 7, equal.read_mask = 0xFF;
  // The colour is red 255 with alpha 255. The false argument keeps alpha out of the write, so the
  // 4 from the clear survives.
  dev_->DrawConstQuad(colour, ds, Rect{0, 0, 4, 4}, 0xFF0000FFu, false, equal);
  const std::vector<uint8_t> px = Pixels(colour, 4, 4);
  EXPECT_EQ(px[(1 * 4 + 1) * 4 + 0], 255);
  EXPECT_EQ(px[(1 * 4 + 1) * 4 + 3], 4) << "alpha kept";
  EXPECT_EQ(px[0], 1) << "stencil 0 fails the test";
}

// Covers the direct readback with several row pitches, then the ticket form, where BeginReadback
// returns an id and PollReadback delivers the pixels and uses the id up.
TEST_F(GlDevicePasses, ReadbacksAndTickets) {
  const SurfaceId colour = Make(3, 2, kSurfaceRgba8, false);
  std::vector<uint8_t> src(3 * 2 * 4);
  // Each byte holds its own index, so a shifted row or a swapped channel cannot pass unnoticed.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i);
  dev_->Upload(colour, Rect{0, 0, 3, 2}, src.data(), 0);
  // A row is 3 * 4 = 12 bytes. Pitch 0 means tightly packed and must match an explicit 12, while a
  // pitch of 20 leaves 8 bytes after each row.
  std::vector<uint8_t> tight(24, 0), pitched(24, 0), wide(2 * 20, 0xEE);
  ASSERT_TRUE(dev_->Readback(colour, Rect{0, 0, 3, 2}, tight.data(), 0));
  ASSERT_TRUE(dev_->Readback(colour, Rect{0, 0, 3, 2}, pitched.data(), 12));
  EXPECT_EQ(tight, src);
  EXPECT_EQ(pitched, tight);
  ASSERT_TRUE(dev_->Readback(colour, Rect{0, 0, 3, 2}, wide.data(), 20));
  EXPECT_EQ(std::memcmp(wide.data() + 20, src.data() + 12, 12), 0) << "rows 20 bytes apart";
  EXPECT_EQ(wide[12], 0xEE) << "the pitch's tail is left alone";
  // An empty rectangle, a null destination and an unknown handle each return false.
  EXPECT_FALSE(dev_->Readback(colour, Rect{0, 0, 0, 2}, tight.data(), 0));
  EXPECT_FALSE(dev_->Readback(colour, Rect{0, 0, 3, 2}, nullptr, 0));
  EXPECT_FALSE(dev_->Readback(77, Rect{0, 0, 3, 2}, tight.data(), 0));

  const FenceId ticket = dev_->BeginReadback(colour, Rect{0, 0, 3, 2});
  ASSERT_NE(ticket, 0u);
  // 0 is the failure value of BeginReadback, so a real ticket is never 0.
  EXPECT_EQ(dev_->BeginReadback(77, Rect{0, 0, 3, 2}), 0u);
  // 8 bytes per row hold two of the three pixels. Row 1 comes from source byte 12 and lands at
  // byte 8 of the result.
  std::vector<uint8_t> polled(2 * 8, 0xEE);
  EXPECT_TRUE(dev_->PollReadback(ticket, polled.data(), 8));
  EXPECT_EQ(std::memcmp(polled.data(), src.data(), 8), 0) << "a smaller row copies its start";
  EXPECT_EQ(std::memcmp(polled.data() + 8, src.data() + 12, 8), 0);
  EXPECT_FALSE(dev_->PollReadback(ticket, polled.data(), 8)) << "a ticket polls once";
}

// DepthDown carries depth from the large pair to the small one, then AddTarget adds the large
// colour to the small one. Both sources are uniform, so the expected values do not depend on how
// the pixels are sampled down.
TEST_F(GlDevicePasses, DepthDownAndAddTargetToAHalfSizeTarget) {
  const SurfaceId big = Make(8, 8, kSurfaceRgba8, true, 2);
  const SurfaceId big_ds = Make(8, 8, kSurfaceDepth24S8, false, 2);
  const SurfaceId small = Make(4, 4, kSurfaceRgba8, true);
  const SurfaceId small_ds = Make(4, 4, kSurfaceDepth24S8, false);
  dev_->Clear(big, big_ds, 0x281E140Au, 0.75f, 3);  // (10, 20, 30, 40)
  // The small depth starts at 0, so a 0.75 found there can only have come from DepthDown. The
  // colour is (5, 5, 5) with alpha 200.
  dev_->Clear(small, small_ds, 0xC8050505u, 0.0f, 3);
  ASSERT_TRUE(dev_->DepthDown(big, big_ds, small, small_ds));
  // The raw glReadPixels below reads from the bound framebuffer, so the small pair has to be bound
  // first.
  ASSERT_NE(dev_->BindTarget(small, small_ds), 0u);
  float depth = -1;
  glReadPixels(1, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  // The tolerance is about two steps of a 24-bit depth value.
  EXPECT_NEAR(depth, 0.75f, 1.0 / (1 << 23));
  EXPECT_FALSE(dev_->DepthDown(big, big, small, small_ds)) << "the depth must be a renderbuffer";

  ASSERT_TRUE(dev_->AddTarget(big, small, small_ds));
  const std::vector<uint8_t> px = Pixels(small, 4, 4);
  // 10 + 5, 20 + 5 and 30 + 5. This also shows that DepthDown left the small colour at 5. Adding
  // alpha would have given 40 + 200 = 240.
  EXPECT_EQ(px[0], 15);
  EXPECT_EQ(px[1], 25);
  EXPECT_EQ(px[2], 35);
  EXPECT_EQ(px[3], 200) << "the destination's alpha is kept";
  EXPECT_FALSE(dev_->AddTarget(99, small, small_ds));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlDevicePasses, CopyRectIntoATexture) {
  const SurfaceId rt = Make(4, 4, kSurfaceRgba8, true);
  const SurfaceId tex = Make(4, 4, kSurfaceRgba8, false);
  const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
  // Zeros give the texture known contents, so the untouched origin can be checked after the copy.
  dev_->Upload(tex, Rect{0, 0, 4, 4}, zeros.data(), 0);
  dev_->Clear(rt, 0, 0xFF00FF00u, 0, 1);
  // The destination size of 99 reaches far past the 4x4 texture. The 2x2 source placed at (2, 2)
  // ends exactly at the corner pixel (3, 3).
  dev_->CopyRect(rt, Rect{0, 0, 2, 2}, tex, Rect{2, 2, 99, 99}, 0);
  const std::vector<uint8_t> px = Pixels(tex, 4, 4);
  EXPECT_EQ(px[(3 * 4 + 3) * 4 + 1], 255) << "copied to (2, 2)";
  EXPECT_EQ(px[1], 0) << "nothing at the origin";
}

// Each descriptor breaks one rule and is otherwise acceptable, so the error text shows which check
// refused it.
TEST_F(GlDevicePasses, PresentRefusesInvalidRequests) {
  const SurfaceId rt = Make(16, 8, kSurfaceRgba8, true);
  struct Case {
    const char* label;
    ScanoutDesc desc;
    const char* error;
  };
  ScanoutDesc filter3;
  filter3.filter = 3, filter3.source = rt;
  ScanoutDesc missing;
  missing.filter = 1, missing.source = 42;
  ScanoutDesc wide;
  // 17 columns against a source of 16.
  wide.filter = 1, wide.source = rt, wide.crop_width = 17, wide.crop_height = 8;
  ScanoutDesc inside;
  // The width of 2 would fit by itself, but 15 + 2 = 17 passes the edge, so the check has to add
  // the origin.
  inside.filter = 1, inside.source = rt, inside.crop_x = 15, inside.crop_width = 2;
  inside.crop_height = 1;
  const Case cases[] = {
      {"filter 3", filter3, "Graphics presentation filter is unsupported"},
      {"missing source", missing, "Graphics presentation source is unavailable"},
      {"crop one pixel too wide", wide, "Graphics presentation crop exceeds its source"},
      {"crop from the last column two wide", inside,
       "Graphics presentation crop exceeds its source"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(dev_->Present(c.desc, &error)) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
  }
  // A refused present must return before it reaches the swap callback.
  EXPECT_EQ(swaps_, 0);
}

// Capture has to be armed before the present whose picture is wanted, and ReadPresented then
// returns that picture with its size.
TEST_F(GlDevicePasses, PresentAndCapture) {
  std::vector<uint8_t> bytes;
  int32_t w = 0, h = 0;
  EXPECT_FALSE(dev_->ReadPresented(&bytes, &w, &h)) << "before any armed present";

  // Source 0: opaque black, swapped.
  ScanoutDesc black;
  black.filter = 1, black.to_window = 1, black.viewport_width = 8, black.viewport_height = 8;
  dev_->ArmPresentCapture(true);
  ASSERT_TRUE(dev_->Present(black, nullptr));
  EXPECT_EQ(swaps_, 1);
  ASSERT_TRUE(dev_->ReadPresented(&bytes, &w, &h));
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[3], 255);

  // A frame whose first row is red, captured without a window: nothing is swapped.
  const SurfaceId rt = Make(4, 2, kSurfaceRgba8, true);
  std::vector<uint8_t> px(4 * 2 * 4, 0);
  // A row is 16 bytes: byte x * 4 is red in row 0, and byte 16 + x * 4 + 2 is blue in row 1. Alpha
  // stays 0 in the source, so a 255 in the capture must come from the scanout.
  for (int x = 0; x < 4; ++x) px[size_t(x * 4)] = 255, px[size_t(16 + x * 4 + 2)] = 255;
  dev_->Upload(rt, Rect{0, 0, 4, 2}, px.data(), 0);
  ScanoutDesc shot;
  shot.source = rt, shot.filter = 1, shot.flip = 1, shot.to_window = 0;
  // The viewport equals the source size, so each source pixel maps to one captured pixel.
  shot.viewport_width = 4, shot.viewport_height = 2;
  ASSERT_TRUE(dev_->Present(shot, nullptr));
  EXPECT_EQ(swaps_, 1);
  ASSERT_TRUE(dev_->ReadPresented(&bytes, &w, &h));
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 2);
  // Rows come from the bottom of the picture up; with flip the source's first row is on top.
  EXPECT_EQ(bytes[2], 255) << "bottom row: the source's second row (blue)";
  EXPECT_EQ(bytes[16 + 0], 255) << "top row: the source's first row (red)";
  EXPECT_EQ(bytes[16 + 3], 255) << "scanout alpha is 1";

  // Disarming also withdraws the picture captured earlier.
  dev_->ArmPresentCapture(false);
  EXPECT_FALSE(dev_->ReadPresented(&bytes, &w, &h));
  shot.to_window = 0;
  ASSERT_TRUE(dev_->Present(shot, nullptr)) << "not armed, no window: nothing to do";
  EXPECT_EQ(swaps_, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Follows the timer from the option that turns it on, through two presented frames, to the option
// that turns it off.
TEST_F(GlDevicePasses, GpuTimerOptionAndLines) {
  EXPECT_FALSE(dev_->GpuTimersOn());
  testing::internal::CaptureStderr();
  dev_->SetOption("gpu_timers", 1);
  dev_->SetOption("no such option", 5);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(dev_->GpuTimersOn());
  // Comparing the whole log also proves that the unknown option prints nothing.
  EXPECT_EQ(log, "[gl] GPU phase timer on: cut at every phase (an immediate-mode GPU)\n");
  dev_->MarkGpuPhase(0);
  dev_->NoteGpuFill(0, 64.0, 1);
  ScanoutDesc black;
  black.filter = 1, black.to_window = 1;
  dev_->SetWindowSize(8, 8);
  ASSERT_TRUE(dev_->Present(black, nullptr));
  // glFinish returns once the GPU has done the first frame's work, so its timings need not wait on
  // a busy GPU.
  glFinish();
  dev_->MarkGpuPhase(2);
  ASSERT_TRUE(dev_->Present(black, nullptr));
  // Only the heading is compared, since the times differ from run to run.
  EXPECT_NE(dev_->GpuTimerLines(16.0).find("[qr.gfx] gpu phases per frame"), std::string::npos);
  testing::internal::CaptureStderr();
  dev_->SetOption("gpu_timers", 0);
  log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(dev_->GpuTimersOn());
  EXPECT_EQ(log, "");
  EXPECT_EQ(dev_->GpuTimerLines(16.0), "");
}

}  // namespace
