// The GS program's pixels: small draws into an RGBA8 target, uniforms set through the library's
// locations, one pixel read back and compared byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gl/gl_api.h"
#include "engine/gl/gl_shader_library.h"
#include "tests/fixtures/gl/gl_test.h"
#include "tests/fixtures/gl/gs_draw_harness.h"

namespace {

using namespace orvo::render;
using qr::fixtures::GsDrawHarness;
using qr::fixtures::Rgba;

constexpr int32_t W = 8, H = 8;

// The members are public because the case lambdas reach them through a GsProgramTest reference,
// which protected access would not allow from a test's derived class.
class GsProgramTest : public qr::fixtures::GlTest {
 public:
  void Set(GsUniform u, int32_t v) { uniforms_.Set1i(lib_.locations[u], v); }
  void SetF(GsUniform u, float v) { uniforms_.Set1f(lib_.locations[u], v); }

 public:
  void SetUp() override {
    GlTest::SetUp();
    // Captures the build's messages so that a failed build can show them in the assertion.
    testing::internal::CaptureStderr();
    const bool built = lib_.Build(uniforms_);
    build_log_ = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(built) << build_log_;
    ASSERT_TRUE(h_.Init(W, H));
  }
  void TearDown() override {
    // The harness and the library let go of their GL objects before the base fixture is torn down.
    h_.Release();
    lib_.Destroy();
    GlTest::TearDown();
  }
  // Binds the full program and sets the neutral uniforms.
  void Begin() {
    // glUniform calls act on the program in use, so it has to be bound before a uniform is set.
    h_.cache().UseProgram(lib_.gs_program);
    // Resets what the previous case set, so a case lists only the uniforms that differ from
    // neutral.
    h_.NeutralUniforms(lib_, uniforms_);
  }
  GlShaderLibrary lib_;
  GlUniformCache uniforms_;
  GsDrawHarness h_;
  std::string build_log_;
};

// Turns the channels into decimal text, so a failed comparison prints four numbers instead of raw
// bytes.
std::string Text(const Rgba& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
         std::to_string(c[3]);
}

struct PixelCase {
  const char* label;
  Rgba vertex;                         // vertex colour (alpha 128 opaque)
  Rgba texel;                          // unit 0 (1x1), used when `textured`
  bool textured;
  Rgba copy;                           // the Cd copy on unit 1
  std::function<void(GsProgramTest&)> uniforms;
  Rgba want;
  uint8_t fog = 255;                   // 255 no fog, 0 all fog colour
};

constexpr Rgba kTarget{1, 2, 3, 4};

TEST_F(GsProgramTest, PixelPipeline) {
  // In the cases below tfx 0 modulates, 1 is decal and 2 is highlight; tcc 1 takes the alpha from
  // the texture and 0 keeps the vertex's. Modulation divides by 128, so 127 x 255 gives 253, and a
  // vertex alpha of 32 is stored as 64.
  auto tex = [](int tfx, int tcc) {
    return [=](GsProgramTest& t) {
      t.Set(kUUseTexture, 1);
      t.Set(kUTfx, tfx);
      t.Set(kUTcc, tcc);
    };
  };
  // Applies a and then b, so b wins where both set the same uniform.
  auto both = [](auto a, auto b) {
    return [=](GsProgramTest& t) {
      a(t);
      b(t);
    };
  };
  // Computes (A - B) * C + D. For A and B, 0 is the source, 1 the destination and 2 zero; C 2 is
  // the fixed factor; D uses the same codes as A. With colclamp 0 the sum wraps: 250 + 200 = 450,
  // less 256 is 194. The alpha is stored unscaled on this path, so 128 stays 128 instead of
  // becoming 255.
  auto program_blend = [](int a, int b, int c, int d, float fix, int colclamp) {
    return [=](GsProgramTest& t) {
      t.Set(kUBlendEnabled, 1);
      t.Set(kUSwBlend, 1);
      t.Set(kUBlendA, a), t.Set(kUBlendB, b), t.Set(kUBlendC, c), t.Set(kUBlendD, d);
      t.SetF(kUFixAlpha, fix);
      t.Set(kUColclamp, colclamp);
    };
  };
  // atst 5 passes when the alpha is at least aref, and atst 0 fails every pixel, which isolates
  // afail. The comparison uses GS alpha: a stored 255 counts as 128 and passes, 254 counts as 127
  // and fails. With afail 0 a failed pixel leaves the target as it was.
  auto alpha_test = [](int atst, int aref, int afail) {
    return [=](GsProgramTest& t) {
      t.Set(kUAte, 1), t.Set(kUAtst, atst), t.Set(kUAref, aref), t.Set(kUAfail, afail);
    };
  };
  auto none = [](GsProgramTest&) {};
  // Some results worked out: highlight adds the vertex alpha, 200 + 128, and saturates. FBA sets
  // bit 7, so 0x4C (76) becomes 204, which the program blend stores as it is and the plain path
  // doubles to 255. Quantising to 16 bits drops the low three bits, so 7 becomes 0 and 8 stays.
  // The write mask 0x00FF turns white over black into 0xFF00, whose 5-bit green of 24 expands to
  // 192 + 6 = 198.
  const PixelCase cases[] = {
      {"untextured, GS alpha 128 stored as 255", {10, 20, 30, 128}, {}, false, {}, none,
       {10, 20, 30, 255}},
      {"modulate 128 x 255", {128, 128, 128, 128}, {255, 255, 255, 255}, true, {}, tex(0, 1),
       {255, 255, 255, 255}},
      {"modulate 127 x 255", {127, 127, 127, 128}, {255, 255, 255, 255}, true, {}, tex(0, 1),
       {253, 253, 253, 255}},
      {"modulate RGB keeps the vertex alpha", {128, 128, 128, 32}, {200, 100, 50, 255}, true, {},
       tex(0, 0), {200, 100, 50, 64}},
      {"highlight saturates", {128, 128, 128, 128}, {200, 255, 255, 255}, true, {}, tex(2, 1),
       {255, 255, 255, 255}},
      {"decal, GEQUAL 128 passes stored alpha 255", {0, 0, 0, 0}, {10, 20, 30, 255}, true, {},
       both(tex(1, 1), alpha_test(5, 128, 0)), {10, 20, 30, 255}},
      {"decal, GEQUAL 128 fails stored alpha 254", {0, 0, 0, 0}, {10, 20, 30, 254}, true, {},
       both(tex(1, 1), alpha_test(5, 128, 0)), kTarget},
      {"AFAIL 2 writes zeros", {50, 60, 70, 128}, {}, false, {}, alpha_test(0, 0, 2),
       {0, 0, 0, 0}},
      {"AFAIL 3 zeroes the alpha", {50, 60, 70, 128}, {}, false, {}, alpha_test(0, 0, 3),
       {50, 60, 70, 0}},
      {"program blend (Cs - Cd) FIX + Cd, no clamp", {200, 200, 200, 128}, {}, false,
       {100, 100, 100, 128}, program_blend(0, 1, 2, 1, 1.0f, 0), {200, 200, 200, 128}},
      {"program blend Cs FIX + Cd wraps 450 to 194", {250, 250, 250, 128}, {}, false,
       {200, 200, 200, 128}, program_blend(0, 2, 2, 1, 1.0f, 0), {194, 194, 194, 128}},
      {"program blend Cs FIX + Cd clamps", {250, 250, 250, 128}, {}, false, {200, 200, 200, 128},
       program_blend(0, 2, 2, 1, 1.0f, 1), {255, 255, 255, 128}},
      {"FBA on GS alpha 0x4C stored doubled", {9, 9, 9, 0x4C}, {}, false, {},
       [](GsProgramTest& t) { t.Set(kUFba, 1); }, {9, 9, 9, 255}},
      {"FBA on GS alpha 0x4C with the program blend", {9, 9, 9, 0x4C}, {}, false, {},
       both(program_blend(0, 2, 2, 2, 1.0f, 1), [](GsProgramTest& t) { t.Set(kUFba, 1); }),
       {9, 9, 9, 204}},
      {"texture alpha 255 is GS 128", {0, 0, 0, 0}, {5, 5, 5, 255}, true, {},
       both(tex(1, 1), program_blend(0, 2, 2, 2, 1.0f, 1)), {5, 5, 5, 128}},
      {"texture alpha 254 is GS 127", {0, 0, 0, 0}, {5, 5, 5, 254}, true, {},
       both(tex(1, 1), program_blend(0, 2, 2, 2, 1.0f, 1)), {5, 5, 5, 127}},
      {"16-bit quantisation", {255, 7, 8, 128}, {}, false, {},
       [](GsProgramTest& t) { t.Set(kUCt16q, 1); }, {248, 0, 8, 255}},
      {"16-bit quantisation with a dither of -4", {255, 7, 3, 128}, {}, false, {},
       [](GsProgramTest& t) {
         t.Set(kUCt16q, 1), t.Set(kUDthe, 1);
         // Each nibble is 4, which is -4 as a three-bit signed number, so every pixel gets the
         // same offset whatever its position. 255 becomes 251 and then 248, 7 becomes 3 and then
         // 0, and 3 becomes -1, which must clamp to 0 rather than wrap.
         t.Set(kUDimxLo, 0x44444444), t.Set(kUDimxHi, 0x44444444);
       },
       {248, 0, 0, 255}},
      {"16-bit write mask 0x00FF keeps the destination's low bits", {255, 255, 255, 128}, {},
       false, {0, 0, 0, 0},
       [](GsProgramTest& t) { t.Set(kUFbmsk16En, 1), t.Set(kUFbmsk16, 0x00FF); },
       {0, 198, 255, 255}},
      {"16-bit S frame stores the alpha bit", {9, 9, 9, 127}, {}, false, {},
       [](GsProgramTest& t) { t.Set(kUFb16, 1); }, {9, 9, 9, 0}},
      {"destination alpha test DATM 0 passes a clear bit 7", {9, 9, 9, 128}, {}, false,
       {0, 0, 0, 127}, [](GsProgramTest& t) { t.Set(kUDate, 1), t.Set(kUDatm, 0); },
       {9, 9, 9, 255}},
      {"destination alpha test DATM 0 discards a set bit 7", {9, 9, 9, 128}, {}, false,
       {0, 0, 0, 128}, [](GsProgramTest& t) { t.Set(kUDate, 1), t.Set(kUDatm, 0); }, kTarget},
      {"fog all fog colour", {200, 200, 200, 128}, {}, false, {},
       [](GsProgramTest& t) {
         t.Set(kUFogEnabled, 1);
         // Set through the cache directly, since the fixture's helpers take only a single int or
         // float.
         t.uniforms_.Set3f(t.lib_.locations[kUFogcol], 1.0f, 0.0f, 0.0f);
       },
       {255, 0, 0, 255}, 0},
  };
  for (const PixelCase& c : cases) {
    // Gives each case a known target, so a discarded pixel shows up as exactly kTarget.
    h_.ClearTarget(kTarget);
    h_.FillCopy(c.copy);
    h_.FillTexture(1, 1, c.texel);
    Begin();
    // Has to follow Begin, whose neutral values would otherwise overwrite the case's own.
    c.uniforms(*this);
    h_.Draw(GsDrawHarness::Quad(W, H, c.vertex, 0.5f, 0.5f, 1.0f, 0.0f, c.fog));
    EXPECT_EQ(Text(h_.Read(3, 3)), Text(c.want)) << c.label;
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GsProgramTest, DepthAndPaletteViews) {
  // A depth of 1.0 reads as Z 0xFFFFFFFF, 0.5 as 0x80000000 (32-bit Z view, decal RGBA).
  for (const auto& [depth, want] : {std::pair<float, Rgba>{1.0f, {255, 255, 255, 255}},
                                    std::pair<float, Rgba>{0.5f, {0, 0, 0, 255}}}) {
    h_.ClearTarget(kTarget);
    h_.FillDepthTexture(1, 1, depth);
    Begin();
    Set(kUUseTexture, 1), Set(kUTfx, 1), Set(kUTcc, 1), Set(kUDepthFmt, 1);
    h_.Draw(GsDrawHarness::Quad(W, H, {0, 0, 0, 0}));
    // The Z bytes land in RGBA from the lowest up. 0x80000000 gives 0, 0, 0 and a GS alpha of
    // 0x80, which is stored as 255.
    EXPECT_EQ(Text(h_.Read(2, 2)), Text(want)) << "depth " << depth;
  }
  // Palette view mode 4: the source alpha picks the entry (255 -> 128, 200 -> 100).
  std::vector<Rgba> palette(512);
  // Red and green both encode the index, so a lookup of the wrong entry changes the pixel.
  for (int i = 0; i < 256; ++i) palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), 7, 255};
  h_.SetPalette(palette);
  // The index is alpha * 128 / 255: 200 gives 100.4, hence entry 100.
  for (const auto& [alpha, index] : {std::pair<uint8_t, int>{255, 128}, {200, 100}}) {
    h_.ClearTarget(kTarget);
    // The colour channels are 0, so a lookup that used one of them would land on entry 0. The
    // texels are all alike, so the sampled position does not affect the result.
    h_.FillTexture(4, 4, {0, 0, 0, alpha});
    Begin();
    Set(kUUseTexture, 1), Set(kUTfx, 1), Set(kUTcc, 1), Set(kUIdxFmt, 4);
    uniforms_.Set2f(lib_.locations[kUTexSize], 4, 4);
    h_.Draw(GsDrawHarness::Quad(W, H, {0, 0, 0, 0}, 1.5f, 2.5f));
    const Rgba want{uint8_t(index), uint8_t(255 - index), 7, 255};
    EXPECT_EQ(Text(h_.Read(5, 5)), Text(want)) << "alpha " << int(alpha);
  }
}

TEST_F(GsProgramTest, ScanMasks) {
  for (int mask : {2, 3}) {
    h_.ClearTarget(kTarget);
    Begin();
    Set(kUScanmsk, mask);
    h_.Draw(GsDrawHarness::Quad(W, H, {9, 9, 9, 128}));
    const Rgba drawn{9, 9, 9, 255};
    for (int row = 0; row < 4; ++row) {
      // Mask 2 skips the even rows and mask 3 the odd ones. Row 0 under mask 3 compares false with
      // true, so it is drawn.
      const bool skipped = (mask == 2) == (row % 2 == 0);
      EXPECT_EQ(Text(h_.Read(1, row)), Text(skipped ? kTarget : drawn))
          << "mask " << mask << " row " << row;
    }
  }
}

TEST_F(GsProgramTest, WindowDepthOfGsZ) {
  // The window depth is Z / 2^32. 4294967040 is 2^32 - 256, the largest float below 2^32, and
  // gives 1 - 2^-24.
  struct Case {
    double z;
    double want;
  } cases[] = {{0, 0.0}, {4294967040.0, 1.0 - 1.0 / 16777216}, {2147483648.0, 0.5}};
  for (const Case& c : cases) {
    h_.ClearTarget(kTarget);
    Begin();
    h_.Draw(GsDrawHarness::Quad(W, H, {9, 9, 9, 128}, 0.5f, 0.5f, 1.0f, float(c.z)));
    EXPECT_NEAR(h_.ReadDepth(4, 4), c.want, 1e-7) << "Z " << c.z;
  }

  // With 24-bit GS depth every Z from 2^24 up lands where 2^24 - 1 does.
  lib_.Destroy();
  // The flag takes effect when the programs are built, so the old ones are destroyed first and
  // Build runs again.
  lib_.gs_z24_depth = true;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(lib_.Build(uniforms_));
  // Ends the capture and drops its text; a capture left open would clash with the next one.
  testing::internal::GetCapturedStderr();
  // GL may hand a deleted program's name to the new one. A cache that still held the old name
  // could then skip the bind.
  h_.cache().InvalidateAll();
  std::vector<float> depths;
  // The order matters, because the checks below pick the depths by index. The first four must all
  // give (2^24 - 1) / 2^24.
  for (double z : {16777215.0, 16777216.0, 20000000.0, 4294967295.0, 1.0, 0.0}) {
    h_.ClearTarget(kTarget);
    Begin();
    h_.Draw(GsDrawHarness::Quad(W, H, {9, 9, 9, 128}, 0.5f, 0.5f, 1.0f, float(z)));
    depths.push_back(h_.ReadDepth(4, 4));
  }
  EXPECT_FLOAT_EQ(depths[0], float(16777215.0 / 16777216.0));
  EXPECT_EQ(depths[1], depths[0]);
  EXPECT_EQ(depths[2], depths[0]);
  EXPECT_EQ(depths[3], depths[0]);
  EXPECT_FLOAT_EQ(depths[4], float(1.0 / 16777216.0)) << "Z 1 is exact";
  EXPECT_EQ(depths[5], 0.0f);
}

}  // namespace
