// The scanout, dithered scanout, stencil invert and opaque-mask programs' pixels.
#include <gtest/gtest.h>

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

class UtilityProgramsTest : public qr::fixtures::GlTest {
 protected:
  // The build log is captured and shown only if the build fails. A failed assertion here skips the
  // test body but not TearDown, where vao_ and vbo_ may then still be 0, a name the GL delete
  // calls ignore.
  void SetUp() override {
    GlTest::SetUp();
    testing::internal::CaptureStderr();
    const bool built = lib_.Build(uniforms_);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(built) << log;
    ASSERT_TRUE(h_.Init(W, H));
    // A covering quad of (x, y, u, v) for the scanout and constant vertex texts.
    const float quad[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1},
                              {1, -1, 1, 0},  {1, 1, 1, 1},  {-1, 1, 0, 1}};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Each vertex is four floats, 16 bytes: the position at offset 0 and the texture coordinates
    // at offset 8.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    glBindVertexArray(0);
  }
  void TearDown() override {
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &vbo_);
    h_.Release();
    lib_.Destroy();
    GlTest::TearDown();
  }
  // Draws the covering quad with `program` into the harness target.
  void DrawQuad(uint32_t program) {
    glBindFramebuffer(GL_FRAMEBUFFER, h_.framebuffer());
    glViewport(0, 0, W, H);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(program);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
    // The GL calls above went past the harness's state cache, which would otherwise skip calls it
    // still believes to be in effect.
    h_.cache().InvalidateAll();
  }

  GlShaderLibrary lib_;
  GlUniformCache uniforms_;
  GsDrawHarness h_;
  uint32_t vao_ = 0, vbo_ = 0;
};

// Pixels are compared as text so that a failed check prints the four channels as numbers.
std::string Text(const Rgba& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
         std::to_string(c[3]);
}

TEST_F(UtilityProgramsTest, ScanoutWritesOpaqueAlpha) {
  h_.ClearTarget({0, 0, 0, 0});
  // The texel's alpha is 0, so the 255 read back can only come from the program.
  h_.FillTexture(1, 1, {10, 20, 30, 0});
  glUseProgram(lib_.scanout_program);
  glUniform1i(lib_.scanout_loc_texture, 0);
  DrawQuad(lib_.scanout_program);
  EXPECT_EQ(Text(h_.Read(4, 4)), "10,20,30,255");
}

TEST_F(UtilityProgramsTest, DitheredScanoutWithAZeroMatrix) {
  h_.ClearTarget({0, 0, 0, 0});
  h_.FillTexture(1, 1, {255, 7, 128, 9});
  glUseProgram(lib_.dither_program);
  glUniform1i(lib_.dither_loc_texture, 0);
  glUniform2f(lib_.dither_loc_source_size, 1.0f, 1.0f);
  const GLint zeros[16] = {};
  glUniform1iv(lib_.dither_loc_dimx, 16, zeros);
  DrawQuad(lib_.dither_program);
  // 255 -> 31/31, 7 -> 0, 128 -> 16/31 (131.6 stored as 132).
  EXPECT_EQ(Text(h_.Read(1, 6)), "255,0,132,255");
}

TEST_F(UtilityProgramsTest, DitheredScanoutAddsTheMatrixEntry) {
  h_.ClearTarget({0, 0, 0, 0});
  h_.FillTexture(4, 4, {8, 8, 8, 255});
  glUseProgram(lib_.dither_program);
  glUniform1i(lib_.dither_loc_texture, 0);
  glUniform2f(lib_.dither_loc_source_size, 4.0f, 4.0f);
  GLint matrix[16] = {};
  // The matrix is indexed by source pixel, not output pixel. Output pixel (4, 2) comes from source
  // pixel (2, 1) and so meets this entry; indexed by its own position it would meet row 2, column
  // 0, which is 0.
  matrix[1 * 4 + 2] = -1;  // row 1, column 2
  glUniform1iv(lib_.dither_loc_dimx, 16, matrix);
  DrawQuad(lib_.dither_program);
  // Source pixel (2, 1) covers output pixels (4..5, 2..3) of the 8x8 target.
  EXPECT_EQ(Text(h_.Read(4, 2)), "0,0,0,255") << "8 - 1 = 7 -> 0";
  // With a zero entry 8 keeps level 1 of 31, and 255 / 31 is 8.2, stored as 8.
  EXPECT_EQ(Text(h_.Read(0, 0)), "8,8,8,255") << "8 -> 1/31";
}

TEST_F(UtilityProgramsTest, InvertOfFullAlpha) {
  h_.ClearTarget({0, 0, 0, 0});
  h_.FillCopy({0, 0, 0, 255});
  h_.cache().UseProgram(lib_.invert_program);
  glUniform2f(lib_.invert_loc_screen_size, float(W), float(H));
  glUniform1f(lib_.invert_loc_fix_alpha, 1.0f);
  h_.Draw(GsDrawHarness::Quad(W, H, {0, 0, 0, 128}, 2.0f, 2.0f));
  // The colour is 255 minus the copy's. Alpha 255 halves to index 128, and 255 - 128 is 127.
  EXPECT_EQ(Text(h_.Read(3, 3)), "255,255,255,127") << "index 128, unmoved";

  // Stored alpha 20 is index 10, which the palette order moves to 18.
  h_.FillCopy({100, 100, 100, 20});
  h_.cache().UseProgram(lib_.invert_program);
  h_.Draw(GsDrawHarness::Quad(W, H, {0, 0, 0, 128}, 2.0f, 2.0f));
  EXPECT_EQ(Text(h_.Read(3, 3)), "155,155,155,237");
}

TEST_F(UtilityProgramsTest, OpaqueMaskKeepsOnlyFullAlpha) {
  // 254 is one step below full alpha and is already rejected, which leaves the clear colour in
  // place. At 255 the program writes zeros in all four channels, not the texel's own alpha.
  for (const auto& [alpha, kept] : {std::pair<uint8_t, bool>{255, true}, {254, false}}) {
    h_.ClearTarget({9, 9, 9, 9});
    h_.FillTexture(W, H, {0, 0, 0, alpha});
    DrawQuad(lib_.opaque_mask_program);
    EXPECT_EQ(Text(h_.Read(5, 1)), kept ? "0,0,0,0" : "9,9,9,9") << "stored alpha " << int(alpha);
  }
}

}  // namespace
