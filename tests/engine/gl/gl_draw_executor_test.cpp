/*
 * Runs decoded draws through the device and checks how each register setting is turned into GL
 * state, shader work or a refusal. A test builds a DrawIr, adds a TextureSource and DrawParams,
 * calls Draw, and then compares the returned DrawOutcome, the GL state left behind and pixels read
 * back from the target. The fixture's surfaces and its copy state are shared by the draws of a
 * test. Background puts the target, the depth and the copy state back to a known start, so it has
 * to come before a draw whose result depends on them.
 */
#include "engine/gl/gl_draw_executor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gl/gl_api.h"
#include "engine/gl/gl_device.h"
#include "engine/render/cd_copy_policy.h"
#include "engine/render/gl_census.h"
#include "tests/fixtures/gl/gl_device_test_base.h"

namespace {

using namespace orvo::render;
using orvo::gs::DrawIr;
using orvo::gs::TextureSource;
using orvo::gs::kTexRenderTarget;
using orvo::gs::kTexTexture;

// Unsigned to match the draw parameters, hence the casts to int32_t where a Rect is built.
constexpr uint32_t W = 64, H = 64;

// Supplies a renderable target, a depth surface, a plain texture that receives copies of the
// target, and a second renderable surface to sample from.
class GlDrawExecutorTest : public qr::fixtures::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it is checked here
    // before the device is used.
    if (HasFatalFailure()) return;
    target_ = Make(W, H, kSurfaceRgba8, true);
    depth_ = Make(W, H, kSurfaceDepth32f, false);
    copy_ = Make(W, H, kSurfaceRgba8, false);
    other_rt_ = Make(W, H, kSurfaceRgba8, true);
    copy_state_ = ResetCdCopyState();
  }
  // Describes an ordinary full-frame draw at scale 1 that is allowed to copy its target. Tests
  // change single fields of the result. The copy state is passed by pointer, so what one draw
  // records is seen by the next.
  DrawParams Params() {
    DrawParams p;
    p.target = target_, p.depth = depth_, p.copy_source = copy_;
    p.width = p.clip_width = W, p.height = p.clip_height = H;
    p.scale = 1, p.reserved = 1, p.copy_allowed = 1, p.copy_state = &copy_state_;
    p.stencil.read_mask = p.stencil.write_mask = 255;
    p.zsrc_scale = 1;
    return p;
  }
  // The target's pixel at (x, y) after clearing it to `background`.
  void Background(uint32_t rgba) {
    dev_->Clear(target_, depth_, rgba, 0.0f, 3);
    // The clear changes the target, so a copy recorded before it would hold old pixels. Starting
    // the record over makes the next draw that needs a copy take a new one.
    copy_state_ = ResetCdCopyState();
  }
  std::vector<uint8_t> At(int32_t x, int32_t y) {
    std::vector<uint8_t> px(4);
    EXPECT_TRUE(dev_->Readback(target_, Rect{x, y, 1, 1}, px.data(), 0));
    return px;
  }
  // Turns a pixel into "r,g,b,a", so one comparison covers all four channels and a failure prints
  // them.
  static std::string Text(const std::vector<uint8_t>& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]);
  }

  SurfaceId target_ = 0, depth_ = 0, copy_ = 0, other_rt_ = 0;
  CdCopyState copy_state_;
};

// Alpha 128 is full alpha for a vertex and arrives in an 8-bit target as 255.
const uint8_t kGrey[4] = {100, 100, 100, 128};

// A set bit in fbmsk protects the matching bit of the target. For this 32-bit frame a channel is
// switched off only when its whole byte is set, which is why 0x7F still lets red through.
TEST_F(GlDrawExecutorTest, ScissorAndFrameMasks) {
  struct Case {
    const char* label;
    std::function<void(DrawIr&)> set;
    uint32_t background;
    std::string want;       // pixel (10, 10)
    // Scissor edges are inclusive, so W - 1 and H - 1 cover the whole frame. The GL test can then
    // stay off, as it does for an inverted scissor.
    bool scissor_on;
  } cases[] = {
      {"whole-frame scissor runs with the test off",
       [](DrawIr& ir) { ir.sc_x1 = W - 1, ir.sc_y1 = H - 1; }, 0x04030201u, "100,100,100,255",
       false},
      {"an inverted scissor runs with the test off",
       [](DrawIr& ir) { ir.sc_x0 = 20, ir.sc_x1 = 10; }, 0x04030201u, "100,100,100,255", false},
      {"a partial scissor leaves the pixel", [](DrawIr& ir) { ir.sc_x0 = 20; }, 0x04030201u,
       "1,2,3,4", true},
      {"fbmsk 0xFF000000 writes RGB only", [](DrawIr& ir) { ir.fbmsk = 0xFF000000u; },
       0x04030201u, "100,100,100,4", false},
      {"fbmsk 0x00FFFFFF writes alpha only", [](DrawIr& ir) { ir.fbmsk = 0x00FFFFFFu; },
       0x04030201u, "1,2,3,255", false},
      {"fbmsk 0x0000007F writes all four", [](DrawIr& ir) { ir.fbmsk = 0x7Fu; }, 0x04030201u,
       "100,100,100,255", false},
      {"a 24-bit frame never writes alpha", [](DrawIr& ir) { ir.psm = 1; }, 0x04030201u,
       "100,100,100,4", false},
  };
  for (const Case& c : cases) {
    Background(c.background);
    // The quad covers the whole frame, so pixel (10, 10) changes unless the scissor or the mask
    // keeps it. With sc_x0 = 20 it lies outside, yet the draw still counts as drawn.
    DrawIr ir = Quad(0, 0, W, H, kGrey);
    c.set(ir);
    const DrawOutcome o = dev_->Draw(ir, TextureSource{}, Params());
    EXPECT_EQ(o.drawn, 1) << c.label;
    EXPECT_EQ(bool(glIsEnabled(GL_SCISSOR_TEST)), c.scissor_on) << c.label;
    EXPECT_EQ(Text(At(10, 10)), c.want) << c.label;
  }
}

// A mask that covers part of a 5-bit channel cannot be expressed with GL's per-channel write
// masks. The executor merges such bits in the program over a copy of the target, and falls back to
// whole channels when no copy is allowed.
TEST_F(GlDrawExecutorTest, SixteenBitMaskTakesACopyAndMerges) {
  Background(0xFF000000u);
  DrawIr ir = Quad(0, 0, W, H, (const uint8_t[4]){255, 255, 255, 128});
  ir.psm = 2;
  // Each channel keeps the top 5 bits of its byte: red 0xFF gives 31, and green 0x3F gives 7.
  // Packed, that is 31 | 7 << 5 = 0x00FF.
  ir.fbmsk = 0x00003FFFu;  // 16-bit 0x00FF: red fully, green partly masked
  DrawOutcome o = dev_->Draw(ir, TextureSource{}, Params());
  EXPECT_EQ(o.fbmsk16, 0x00FFu);
  EXPECT_EQ(o.fbmsk16_partial, 1);
  EXPECT_EQ(o.copy_taken, 1);
  EXPECT_EQ(o.fbmsk16_merged, 1);
  // Green keeps its low three bits from the black target and takes the top two from white: binary
  // 11000, or 24. Widened to 8 bits this is 24 * 8 + 24 / 4 = 198.
  EXPECT_EQ(Text(At(5, 5)), "0,198,255,255") << "merged bit for bit";

  Background(0xFF000000u);
  DrawParams no_copy = Params();
  // Without a copy the partly masked green is written whole, so it ends at the same 31 * 8 = 248
  // as blue. Only the fully masked red stays off.
  no_copy.copy_allowed = 0;
  o = dev_->Draw(ir, TextureSource{}, no_copy);
  EXPECT_EQ(o.copy_bound, 0);
  EXPECT_EQ(o.fbmsk16_merged, 0);
  EXPECT_EQ(Text(At(5, 5)), "0,248,248,255") << "channel masks: red off";
}

// The same blend equation goes through GL's blender or through the program, depending on the
// texture's kind and on colclamp. The colour must come out the same on both ways.
TEST_F(GlDrawExecutorTest, BlendRoutes) {
  const std::vector<uint8_t> texels(size_t(W) * H * 4, 255);
  const SurfaceId plain = Make(W, H, kSurfaceRgba8, false);
  dev_->Upload(plain, Rect{0, 0, int32_t(W), int32_t(H)}, texels.data(), 0);
  // White, like the plain texture, so both sources modulate to the same value: 100 * 255 / 128 =
  // 199.
  dev_->Clear(other_rt_, 0, 0xFFFFFFFFu, 0, 1);
  auto blended = [&](uint8_t colclamp) {
    DrawIr ir = Quad(0, 0, W, H, kGrey);
    // Selects (source - destination) * source alpha + destination.
    ir.abe = 1, ir.blend_a = 0, ir.blend_b = 1, ir.blend_c = 0, ir.blend_d = 1;
    ir.colclamp = colclamp, ir.tfx = 0, ir.tcc = 1;
    return ir;
  };
  auto texture = [&](SurfaceId s, uint8_t kind) {
    TextureSource t;
    t.kind = kind, t.surface = s, t.valid = 1, t.width = t.height = int32_t(W);
    t.st_width = t.st_height = int32_t(W);
    return t;
  };
  struct Case {
    const char* label;
    TextureSource tex;
    uint8_t colclamp;
    // With colclamp 0 a result past the range wraps. GL's blender clamps on a normalised target,
    // so that case is computed in the program and needs the target's copy bound.
    bool gl_blend, rt_route, copy_bound;
  } cases[] = {
      {"plain texture: fixed function", texture(plain, kTexTexture), 1, true, false, false},
      {"render surface, clamp: fixed function", texture(other_rt_, kTexRenderTarget), 1, true,
       true, false},
      {"render surface, wrap: in the program", texture(other_rt_, kTexRenderTarget), 0, false,
       false, true},
  };
  for (const Case& c : cases) {
    // The background is (96, 64, 32). None of these is 199, so a draw that wrote nothing would be
    // noticed.
    Background(0xFF204060u);
    const DrawOutcome o = dev_->Draw(blended(c.colclamp), c.tex, Params());
    EXPECT_EQ(o.drawn, 1) << c.label;
    EXPECT_EQ(bool(glIsEnabled(GL_BLEND)), c.gl_blend) << c.label;
    EXPECT_EQ(bool(o.rt_blend_route), c.rt_route) << c.label;
    EXPECT_EQ(bool(o.copy_bound), c.copy_bound) << c.label;
    // Modulate 100 x 255 is 199; (Cs - Cd) * As + Cd with As = 1 gives it either way.
    EXPECT_EQ(Text(At(7, 7)).substr(0, 11), "199,199,199") << c.label;
  }
}

// Z is a 32-bit value stored as a fraction of 2^32, and larger is nearer. The draws use 0.5, then
// 0.75, then 0.25, each judged against the depth left by the one before.
TEST_F(GlDrawExecutorTest, DepthStates) {
  // 2147483648 / 2^32 = 0.5, which beats the cleared depth of 0 under GREATER.
  DrawIr ir = Quad(0, 0, W, H, kGrey, 2147483648.0f);
  ir.ztst = 3;
  Background(0);
  dev_->Draw(ir, TextureSource{}, Params());
  GLint func = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &func);
  EXPECT_EQ(func, GL_GREATER);
  float depth[1] = {};
  ASSERT_TRUE(dev_->Readback(depth_, Rect{3, 3, 1, 1}, depth, 0));
  EXPECT_EQ(depth[0], 0.5f) << "ZTST 3 writes depth";

  // 0.75 passes the test against 0.5, so only the Z mask can keep the stored value.
  DrawIr masked = Quad(0, 0, W, H, kGrey, 3221225472.0f);
  masked.ztst = 3;
  masked.zmsk = 1;
  dev_->Draw(masked, TextureSource{}, Params());
  ASSERT_TRUE(dev_->Readback(depth_, Rect{3, 3, 1, 1}, depth, 0));
  EXPECT_EQ(depth[0], 0.5f) << "ZMSK keeps the depth";

  // 0.25 is behind the stored 0.5. The colour differs from the earlier grey, so a wrong pass would
  // show in the target.
  DrawIr behind = Quad(0, 0, W, H, (const uint8_t[4]){9, 9, 9, 128}, 1073741824.0f);
  behind.ztst = 3;
  dev_->Draw(behind, TextureSource{}, Params());
  EXPECT_EQ(Text(At(3, 3)).substr(0, 11), "100,100,100") << "farther Z fails GREATER";
  // The same quad with the depth test off now reaches the target.
  behind.zte = 0;
  dev_->Draw(behind, TextureSource{}, Params());
  EXPECT_EQ(Text(At(3, 3)).substr(0, 5), "9,9,9") << "no depth test";
}

// Covers leftover vertices, and draws that are turned away with drawn at 0 and no effect on the
// target.
TEST_F(GlDrawExecutorTest, RunsAndRoutesThatDrawNothing) {
  Background(0);
  // Quad supplies six vertices, two triangles. The extra one begins a third triangle that is never
  // completed, so it adds to all_box and draw_rect but not to tri_box.
  DrawIr seven = Quad(0, 0, 10, 10, kGrey);
  orvo::gs::VertexRec far = seven.vertices[0];
  far.x = 50, far.y = 40;
  seven.vertices.push_back(far);
  const DrawOutcome o = dev_->Draw(seven, TextureSource{}, Params());
  EXPECT_EQ(o.drawn, 1);
  EXPECT_EQ(o.tri_box[2], 10.0f) << "the triangles' box leaves the seventh vertex out";
  EXPECT_EQ(o.all_box[2], 50.0f);
  EXPECT_EQ(o.draw_rect[2], 50u);
  EXPECT_EQ(o.draw_rect[3], 40u);

  DrawIr two = Quad(0, 0, 10, 10, kGrey);
  // Two vertices do not make a triangle.
  two.vertices.resize(2);
  EXPECT_EQ(dev_->Draw(two, TextureSource{}, Params()).drawn, 0);

  DrawParams invert = Params();
  invert.route = kRouteInvert;
  // This route reads the target through the copy, so without a copy surface it has nothing to read
  // and must not draw.
  invert.copy_source = 0;
  EXPECT_EQ(dev_->Draw(Quad(0, 0, W, H, kGrey), TextureSource{}, invert).drawn, 0)
      << "route 2 without a copy surface";
  DrawParams bad_target = Params();
  // A depth texture is not renderable as a colour target.
  bad_target.target = depth_;
  EXPECT_EQ(dev_->Draw(Quad(0, 0, W, H, kGrey), TextureSource{}, bad_target).drawn, 0);
  // Pixel (30, 30) lies outside the first 10x10 quad, so only one of the refused full-frame draws
  // could have changed it.
  EXPECT_EQ(Text(At(30, 30)), "0,0,0,0") << "nothing reached the target";
}

TEST_F(GlDrawExecutorTest, InvertAndStripCountRoutes) {
  Background(0xFF000000u);  // stored alpha 255: palette index 128
  DrawParams invert = Params();
  invert.route = kRouteInvert;
  DrawIr ir = Quad(0, 0, W, H, kGrey);
  ir.fix = 128;
  TextureSource t;
  t.valid = 1, t.width = t.height = int32_t(W), t.st_width = t.st_height = 1;
  // The texture source names no surface. The input is the target's own alpha, which is why the
  // draw has to take a copy.
  const DrawOutcome o = dev_->Draw(ir, t, invert);
  EXPECT_EQ(o.drawn, 1);
  EXPECT_EQ(o.copy_taken, 1);
  EXPECT_EQ(Text(At(2, 2)), "255,255,255,127");

  const SurfaceId ds = Make(W, H, kSurfaceDepth24S8, false);
  dev_->ClearStencil(ds, 0);
  DrawParams strip = Params();
  strip.route = kRouteStencilStrip;
  strip.stencil_target = ds;
  // Each passing pixel adds one to the stencil, so two identical draws count to 2.
  strip.stencil.enabled = 1, strip.stencil.pass_op = kStencilIncrWrap;
  DrawIr half = Quad(0, 0, W / 2, H, kGrey);
  half.datm = 1;  // passes where the copy's alpha bit 7 is set: everywhere here
  dev_->Clear(target_, 0, 0xFF000000u, 0, 1);
  EXPECT_EQ(dev_->Draw(half, TextureSource{}, strip).drawn, 1);
  EXPECT_EQ(dev_->Draw(half, TextureSource{}, strip).drawn, 1);
  std::vector<uint8_t> st(size_t(W) * H);
  ASSERT_TRUE(dev_->ReadbackStencil(ds, Rect{0, 0, int32_t(W), int32_t(H)}, st.data()));
  // Column 3 is inside the half-width quad. Column 40 is past its right edge at 32 and stays at 0.
  EXPECT_EQ(st[5 * W + 3], 2);
  EXPECT_EQ(st[5 * W + 40], 0);
}

// The two cases the native draw interface never reaches, through DrawParams.
TEST_F(GlDrawExecutorTest, DestinationAlphaTestWithoutACopyAndWithABlend) {
  Background(0x80000000u);  // destination alpha bit 7 set
  DrawIr ir = Quad(0, 0, W, H, kGrey);
  // A datm of 0 asks for bit 7 clear, while the background's alpha of 128 has it set.
  ir.date = 1, ir.datm = 0;  // passes only where bit 7 is clear: nowhere
  DrawParams no_copy = Params();
  no_copy.copy_allowed = 0;
  DrawOutcome o = dev_->Draw(ir, TextureSource{}, no_copy);
  EXPECT_EQ(o.copy_bound, 0);
  EXPECT_EQ(Text(At(4, 4)), "100,100,100,255") << "no copy: the test is not applied";

  // The draw without the test changed the target's pixels, so the background is laid down again
  // before the same draw is repeated with a copy.
  Background(0x80000000u);
  o = dev_->Draw(ir, TextureSource{}, Params());
  EXPECT_EQ(o.copy_bound, 1);
  EXPECT_EQ(Text(At(4, 4)), "0,0,0,128") << "with the copy the test discards";

  Background(0x00141414u);  // bit 7 clear, colour 20
  // Selects (source - 0) * FIX + destination, and FIX 128 stands for 1.0: 100 * 1 + 20 = 120. The
  // background's alpha is 0, so the destination test now passes.
  ir.abe = 1, ir.blend_a = 0, ir.blend_b = 2, ir.blend_c = 2, ir.blend_d = 1, ir.fix = 128;
  o = dev_->Draw(ir, TextureSource{}, Params());
  EXPECT_EQ(o.copy_bound, 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "blended in the program over the copy";
  EXPECT_EQ(Text(At(4, 4)).substr(0, 11), "120,120,120") << "Cs * FIX + Cd";
}

// The filter comes first from the player's settings and then, once these are withdrawn, from the
// texture's own mode. Both are read back from the GL texture object.
TEST_F(GlDrawExecutorTest, PlayerFilteringOnMipTextures) {
  const SurfaceId t = Make(8, 8, kSurfaceRgba8, false);
  std::vector<uint8_t> px(8 * 8 * 4, 200), l1(4 * 4 * 4, 100);
  dev_->Upload(t, Rect{0, 0, 8, 8}, px.data(), 0);
  dev_->UploadLevel(t, 1, 4, 4, l1.data());
  dev_->FinishMipChain(t, 1, false);
  TextureSource tex;
  tex.kind = kTexTexture, tex.surface = t, tex.valid = 1, tex.enhance = 1;
  tex.width = tex.height = 8, tex.st_width = tex.st_height = 8, tex.mip_max = 1;
  orvo::Config::Video video;
  video.texture_filter = orvo::TextureFilter::kTrilinear;
  // 6 is not a power of two and is rounded down to 4, or lower if the driver's maximum is smaller.
  video.anisotropy = 6;
  dev_->SetVideoSettings(&video);
  DrawIr ir = Quad(0, 0, W, H, kGrey);
  // The counters run on for the device's lifetime, so the test compares against a snapshot.
  const GlFilterCounters before = dev_->filter_counters();
  dev_->Draw(ir, tex, Params());
  GLint min = 0, mag = 0;
  // Binding and parameter queries act on the active texture unit, so unit 0 is selected before the
  // raw calls.
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, dev_->Surface(t)->texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
  EXPECT_EQ(min, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(mag, GL_LINEAR);
  if (dev_->max_anisotropy() > 1) {
    GLfloat aniso = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, &aniso);
    EXPECT_EQ(aniso, float(std::min(4, dev_->max_anisotropy()))) << "6 rounds down to 4";
  }
  EXPECT_EQ(dev_->filter_counters().considered, before.considered + 1);
  EXPECT_EQ(dev_->filter_counters().hw_lod, before.hw_lod + 1);
  // Null withdraws the player's settings, which leaves the filter to min_mode.
  dev_->SetVideoSettings(nullptr);
  tex.min_mode = 5;
  dev_->Draw(ir, tex, Params());
  glBindTexture(GL_TEXTURE_2D, dev_->Surface(t)->texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  EXPECT_EQ(min, GL_LINEAR_MIPMAP_LINEAR) << "the title's own mode 5";
  glBindTexture(GL_TEXTURE_2D, 0);
  // The raw binds above went past the device's cache, which must forget what it believed to be
  // bound.
  dev_->cache().InvalidateAll();
}

// The draw interface's option call sets the player's settings one value at a time.
TEST_F(GlDrawExecutorTest, PlayerSettingsThroughOptions) {
  dev_->SetVideoSettings(nullptr);
  // The first option creates the settings, and the value not yet given takes its default, an
  // anisotropy of 1.
  dev_->SetOption("video_texture_filter", 3);
  EXPECT_TRUE(dev_->has_video_settings());
  EXPECT_EQ(dev_->texture_filter(), 3);
  EXPECT_EQ(dev_->anisotropy(), 1);
  dev_->SetOption("video_anisotropy", 8);
  EXPECT_EQ(dev_->texture_filter(), 3) << "the filter stays";
  EXPECT_EQ(dev_->anisotropy(), 8);
  dev_->SetOption("video_texture_filter", 9);
  EXPECT_EQ(dev_->texture_filter(), 3) << "clamped to trilinear";
  // Leaves the device without player settings, as at the start of the test.
  dev_->SetVideoSettings(nullptr);
}

// After the first of many draws of one state, each draw reaches GL only for its vertex upload
// and its draw call: the caches' issued counts stay flat.
TEST_F(GlDrawExecutorTest, RepeatedStateIsTheHotPath) {
  const SurfaceId t = Make(16, 16, kSurfaceRgba8, false);
  std::vector<uint8_t> px(16 * 16 * 4, 77);
  dev_->Upload(t, Rect{0, 0, 16, 16}, px.data(), 0);
  TextureSource tex;
  tex.kind = kTexTexture, tex.surface = t, tex.valid = 1, tex.width = tex.height = 16;
  tex.st_width = tex.st_height = 16, tex.mag_linear = 1;
  DrawIr ir = Quad(0, 0, 32, 32, kGrey);
  // Blending, alpha test and a linear texture are all in use, so the flat counts cover more than a
  // bare draw.
  ir.abe = 1, ir.blend_a = 0, ir.blend_b = 1, ir.blend_c = 0, ir.blend_d = 1;
  ir.ate = 1, ir.atst = 5, ir.aref = 10, ir.tfx = 0, ir.tcc = 1;
  const DrawParams p = Params();
  dev_->BeginFrame();
  // This draw sets up the state and may issue any number of calls. The counts are taken after it,
  // so they measure repetition alone.
  ASSERT_EQ(dev_->Draw(ir, tex, p).drawn, 1);
  const uint64_t issued = dev_->cache().calls_issued();
  const uint64_t sends = dev_->uniforms().sends();
  // The census is global and may already hold draws from elsewhere, so only the difference is
  // checked.
  const uint64_t draws = g_gl_census.draw_calls.load();
  // Starts at 1, which makes 999 further draws and matches the 999 added below.
  for (int i = 1; i < 1000; ++i) ASSERT_EQ(dev_->Draw(ir, tex, p).drawn, 1);
  EXPECT_EQ(dev_->cache().calls_issued(), issued);
  EXPECT_EQ(dev_->uniforms().sends(), sends);
  EXPECT_EQ(g_gl_census.draw_calls.load(), draws + 999);
  dev_->EndFrame();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
