/*
 * Builds the GL programs from their carried texts and checks the handles, uniform locations, text
 * rewrites and error messages, and that the fast program and its variants draw what the full one
 * draws. The fixture's Build hands the library the uniform cache, which it primes and sets up to
 * mirror values into the fast program. ChooseProgram later reads the same cache to pick a program
 * for a draw. Settings such as gs_z24_depth and QR_GFX_PS2_FAST therefore have to be in place
 * before Build runs.
 */
#include "engine/gl/gl_shader_library.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/base/env.h"
#include "engine/gl/gl_api.h"
#include "engine/gl/gl_shader_sources.h"
#include "engine/render/gl_census.h"
#include "tests/fixtures/gl/gl_test.h"
#include "tests/fixtures/gl/gs_draw_harness.h"

namespace {

using namespace orvo::render;
using qr::fixtures::GsDrawHarness;
using qr::fixtures::Rgba;

class GlShaderLibraryTest : public qr::fixtures::GlTest {
 protected:
  // The environment is read through a cache, so removing the variable is not enough: without the
  // reset a later test would still see the "0" set by FastProgramOffBuildsNoneAndNoMirror. A test
  // that has already called Destroy gets a second call here, so Destroy must accept an empty
  // library.
  void TearDown() override {
    lib_.Destroy();
    unsetenv("QR_GFX_PS2_FAST");
    orvo::env::ResetCacheForTesting();
    GlTest::TearDown();
  }
  // Standard error is captured around the build because the library reports there. The text serves
  // both as the message of a failed assertion and as something the tests search.
  bool Build(std::string* log) {
    testing::internal::CaptureStderr();
    const bool ok = lib_.Build(uniforms_);
    *log = testing::internal::GetCapturedStderr();
    return ok;
  }
  // The source GL holds for the program's shader of `stage`.
  static std::string AttachedSource(uint32_t program, GLenum stage) {
    GLuint shaders[4] = {};
    GLsizei n = 0;
    // For program 0 this call fails and leaves n at 0, so the function returns an empty string.
    glGetAttachedShaders(program, 4, &n, shaders);
    for (GLsizei i = 0; i < n; ++i) {
      GLint type = 0, length = 0;
      glGetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
      if (GLenum(type) != stage) continue;
      glGetShaderiv(shaders[i], GL_SHADER_SOURCE_LENGTH, &length);
      std::string text(size_t(length), '\0');
      glGetShaderSource(shaders[i], length, nullptr, text.data());
      // The length GL reports includes the terminating zero. The text is cut at the first zero so
      // that it compares equal to a plain string.
      text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
      return text;
    }
    return std::string();
  }

  GlShaderLibrary lib_;
  GlUniformCache uniforms_;
};

TEST_F(GlShaderLibraryTest, BuildsEveryProgramAndMirrorsTheFastOne) {
  std::string log;
  ASSERT_TRUE(Build(&log)) << log;
  for (uint32_t p : {lib_.gs_program, lib_.scanout_program, lib_.dither_program,
                     lib_.strip_program, lib_.invert_program, lib_.const_program,
                     lib_.opaque_mask_program, lib_.fast_program})
    EXPECT_NE(p, 0u);
  EXPECT_NE(log.find("[gl] the PS2 fast program: "), std::string::npos) << log;
  EXPECT_NE(log.find(" uniforms mirrored; used by a draw while 12 uniforms hold their constants "
                     "(QR_GFX_PS2_FAST=0: off)\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(uniforms_.mirroring());
  int count = 0;
  const FastConstant* fast = GlShaderLibrary::FastConstants(&count);
  ASSERT_EQ(count, 12);
  // Each of the twelve has a location in the full program and none in the fast one, where a define
  // replaces the uniform. A real location there would mean that the declaration survived the
  // rewrite.
  for (int i = 0; i < count; ++i) {
    EXPECT_NE(lib_.locations[fast[i].slot], -1) << fast[i].name;
    EXPECT_EQ(lib_.fast_locations[fast[i].slot], -1) << fast[i].name << " is a constant there";
  }
  // A value set at a full program's location is passed on to the location of the same slot in the
  // fast program.
  EXPECT_EQ(uniforms_.MirrorOf(lib_.locations[kUTfx]), lib_.fast_locations[kUTfx]);
  for (int32_t l : {lib_.scanout_loc_texture, lib_.dither_loc_texture, lib_.dither_loc_source_size,
                    lib_.dither_loc_dimx, lib_.const_loc_color, lib_.invert_loc_fix_alpha,
                    lib_.strip_loc_datm})
    EXPECT_NE(l, -1);
  // Primed: the samplers' units are held.
  EXPECT_TRUE(uniforms_.Holds1i(lib_.locations[kURtTexture], 1));
  EXPECT_TRUE(uniforms_.Holds1i(lib_.locations[kUZsrcTex], 4));

  // Destroy has to reset the handles and also the locations, to -1, so that a set after it goes
  // nowhere.
  lib_.Destroy();
  EXPECT_EQ(lib_.gs_program, 0u);
  EXPECT_EQ(lib_.fast_program, 0u);
  EXPECT_EQ(lib_.locations[kUTfx], -1);
}

TEST_F(GlShaderLibraryTest, Z24DefineGoesIntoTheVertexTextOnly) {
  // Must be set before Build, because it ends up as a define in the shader text.
  lib_.gs_z24_depth = true;
  std::string log;
  ASSERT_TRUE(Build(&log)) << log;
  const std::string vertex = AttachedSource(lib_.gs_program, GL_VERTEX_SHADER);
  const std::string fragment = AttachedSource(lib_.gs_program, GL_FRAGMENT_SHADER);
  // A search backwards from position 0 can match only at the start, so this is a prefix test. The
  // define has to follow the #version line directly, since GLSL allows nothing but comments and
  // white space before that line.
  EXPECT_EQ(vertex.rfind("#version 410 core\n#define GS_Z24_DEPTH 1\n", 0), 0u)
      << vertex.substr(0, 80);
  EXPECT_EQ(fragment.find("GS_Z24_DEPTH"), std::string::npos);
  EXPECT_EQ(fragment.find("ZERO_TO_ONE_DEPTH"), std::string::npos);
  // The fast program differs from the full one in its fragment text only; both share the vertex
  // text, define included.
  EXPECT_EQ(AttachedSource(lib_.fast_program, GL_VERTEX_SHADER), vertex);
  EXPECT_EQ(lib_.DepthDefines(), "#define GS_Z24_DEPTH 1\n");
}

TEST_F(GlShaderLibraryTest, FastProgramOffBuildsNoneAndNoMirror) {
  setenv("QR_GFX_PS2_FAST", "0", 1);
  // Without this reset Build could still read the value cached before setenv.
  orvo::env::ResetCacheForTesting();
  std::string log;
  ASSERT_TRUE(Build(&log)) << log;
  EXPECT_EQ(lib_.fast_program, 0u);
  EXPECT_FALSE(uniforms_.mirroring());
  EXPECT_EQ(log.find("mirrored"), std::string::npos) << log;
  GlStateCache cache;
  // The census counters are global and keep what earlier tests added, so the checks compare
  // differences and not totals.
  const uint64_t full = g_gl_census.full_draws.load();
  const uint64_t fast = g_gl_census.fast_draws.load();
  lib_.ChooseProgram(cache, uniforms_);
  EXPECT_EQ(g_gl_census.full_draws.load(), full + 1);
  EXPECT_EQ(g_gl_census.fast_draws.load(), fast);
}

TEST_F(GlShaderLibraryTest, TextRewrites) {
  EXPECT_EQ(GlShaderLibrary::InsertAfterVersion("#version 410 core\nvoid main(){}\n", "#define A\n"),
            "#version 410 core\n#define A\nvoid main(){}\n");
  // Text without a #version line, or whose version line has no line end, comes back unchanged and
  // no define is added.
  EXPECT_EQ(GlShaderLibrary::InsertAfterVersion("void main(){}\n", "#define A\n"),
            "void main(){}\n");
  EXPECT_EQ(GlShaderLibrary::InsertAfterVersion("#version 410 core", "#define A\n"),
            "#version 410 core")
      << "no line end after the version line";

  std::string why;
  const std::string fast = GlShaderLibrary::FastFragmentText(GlShaderSources::Ps2Fragment(), &why);
  ASSERT_FALSE(fast.empty()) << why;
  EXPECT_EQ(fast.find("uniform int u_sw_blend"), std::string::npos);
  EXPECT_NE(fast.find("#define u_colclamp 1\n"), std::string::npos);
  EXPECT_NE(fast.find("uniform int u_tfx;"), std::string::npos) << "other uniforms stay";
  const std::string lacking = "#version 410 core\nuniform int u_sw_blend;\nvoid main(){}\n";
  // The rewrite is all or nothing: when a uniform's declaration is not found, the result is empty
  // and `why` names that uniform. This text has u_sw_blend but no u_depth_fmt.
  EXPECT_TRUE(GlShaderLibrary::FastFragmentText(lacking, &why).empty());
  EXPECT_EQ(why, "u_depth_fmt");
}

TEST_F(GlShaderLibraryTest, GlslErrorsPrintTheLog) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(GlShaderLibrary::CompileShader(GL_FRAGMENT_SHADER, "#version 410 core\nnot glsl;\n"),
            0u);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[gl] shader compile error: ", 0), 0u) << err;
  // The GL log is cut to about 1024 bytes. The extra 40 leave room for the prefix, which is 27
  // characters long, and the line end.
  EXPECT_LE(err.size(), 1024u + 40);

  const uint32_t vs = GlShaderLibrary::CompileShader(GL_VERTEX_SHADER, GlShaderSources::ConstVertex());
  // A shader without main compiles, because GLSL looks for main only when the program is linked.
  // That gives LinkProgram two valid shaders and still makes it fail.
  const uint32_t fs = GlShaderLibrary::CompileShader(
      GL_FRAGMENT_SHADER,
      "#version 410 core\nout vec4 o;\nvoid helper() { o = vec4(1.0); }\n");  // no main
  ASSERT_NE(vs, 0u);
  ASSERT_NE(fs, 0u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(GlShaderLibrary::LinkProgram(vs, fs), 0u);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[gl] program link error: ", 0), 0u) << err;
  glDeleteShader(vs);
  glDeleteShader(fs);
}

// Only compiles the texts, each with the defines that select its branches, so a syntax error in a
// branch the other tests never build shows up here. Nothing is linked, so a mismatch between a
// vertex and a fragment text would pass.
TEST_F(GlShaderLibraryTest, CarriedTextsCompile) {
  struct Text {
    const char* label;
    GLenum stage;
    // Held by value, because InsertAfterVersion returns a temporary string that would not outlive
    // the list's construction.
    std::string text;
  };
  const std::string lean_vs = GlShaderSources::LeanPs2Vertex();
  const std::string lean_fs = GlShaderSources::LeanPs2Fragment();
  std::vector<Text> texts = {
      {"stencil clear", GL_FRAGMENT_SHADER, GlShaderSources::StencilClearFragment()},
      {"copy vertex", GL_VERTEX_SHADER, GlShaderSources::CopyVertex()},
      {"copy fragment", GL_FRAGMENT_SHADER, GlShaderSources::CopyFragment()},
      {"skin", GL_VERTEX_SHADER, GlShaderSources::Ps2SkinVertex()},
      {"instanced", GL_VERTEX_SHADER, GlShaderSources::LeanPs2InstancedVertex()},
      {"GS vertex, mesh variant", GL_VERTEX_SHADER,
       GlShaderLibrary::InsertAfterVersion(GlShaderSources::Ps2Vertex(), "#define NATIVE_MESH 1\n")},
      {"GS fragment, divide in float", GL_FRAGMENT_SHADER,
       GlShaderLibrary::InsertAfterVersion(GlShaderSources::Ps2Fragment(),
                                           "#define QR_INT_DIVIDE_IN_FLOAT 1\n")},
  };
  // The vertex text has four paths chosen by a define, so it takes four compiles to cover it.
  for (int path = 1; path <= 4; ++path)
    texts.push_back({"lean vertex", GL_VERTEX_SHADER,
                     GlShaderLibrary::InsertAfterVersion(
                         lean_vs, "#define LEAN_VS_PATH " + std::to_string(path) + "\n")});
  // The empty entry compiles the fragment text with its own defaults; the others add colour,
  // texture, function and alpha test settings.
  for (const char* defines :
       {"", "#define LEAN_NOCOLOR 1\n", "#define LEAN_TEX 1\n#define LEAN_MIP 1\n",
        "#define LEAN_TEX 1\n#define LEAN_TFX 2\n#define LEAN_ATEST 2\n",
        "#define LEAN_TEX 1\n#define LEAN_TFX 3\n#define LEAN_TCC 0\n#define LEAN_ATEST 1\n"})
    texts.push_back({"lean fragment", GL_FRAGMENT_SHADER,
                     GlShaderLibrary::InsertAfterVersion(lean_fs, defines)});
  for (const Text& t : texts) {
    testing::internal::CaptureStderr();
    const uint32_t shader = GlShaderLibrary::CompileShader(t.stage, t.text);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(shader, 0u) << t.label << ": " << err;
    // A failed compile gives 0, which glDeleteShader ignores.
    glDeleteShader(shader);
  }
}

// The fast program and its variant give the full program's pixels for draws whose twelve uniforms
// hold their constants; a draw with u_colclamp 0 falls back to the full program.
TEST_F(GlShaderLibraryTest, FastAndFullProgramsDrawTheSamePixels) {
  std::string log;
  ASSERT_TRUE(Build(&log)) << log;
  ASSERT_NE(lib_.fast_program, 0u);
  GsDrawHarness h;
  ASSERT_TRUE(h.Init(8, 8));
  const GlUniformLocations& l = lib_.locations;
  // One row is a draw: its vertex colour, its single texel and the uniforms that differ from the
  // neutral set. None of the rows touches the twelve constants, or the fast program could not be
  // chosen.
  struct State {
    const char* label;
    Rgba vertex, texel;
    void (*set)(GlUniformCache&, const GlUniformLocations&);
  } states[] = {
      {"untextured", {10, 20, 30, 77}, {}, [](GlUniformCache&, const GlUniformLocations&) {}},
      {"modulate", {127, 64, 200, 128}, {255, 100, 30, 200},
       [](GlUniformCache& u, const GlUniformLocations& l) { u.Set1i(l[kUUseTexture], 1); }},
      {"highlight2 RGB", {100, 50, 25, 90}, {255, 128, 3, 254},
       [](GlUniformCache& u, const GlUniformLocations& l) {
         u.Set1i(l[kUUseTexture], 1), u.Set1i(l[kUTfx], 3), u.Set1i(l[kUTcc], 0);
       }},
      {"alpha test RGB only", {40, 50, 60, 100}, {},
       [](GlUniformCache& u, const GlUniformLocations& l) {
         u.Set1i(l[kUAte], 1), u.Set1i(l[kUAtst], 2), u.Set1i(l[kUAref], 90);
         u.Set1i(l[kUAfail], 3);
       }},
      // The same variant as the last, with other values: what it was sent last is not kept.
      {"alpha test discards", {40, 50, 60, 100}, {},
       [](GlUniformCache& u, const GlUniformLocations& l) {
         u.Set1i(l[kUAte], 1), u.Set1i(l[kUAtst], 0), u.Set1i(l[kUAfail], 0);
       }},
      {"fog and FBA", {200, 100, 0, 20}, {},
       [](GlUniformCache& u, const GlUniformLocations& l) {
         u.Set1i(l[kUFogEnabled], 1), u.Set3f(l[kUFogcol], 0.25f, 0.5f, 1.0f);
         u.Set1i(l[kUFba], 1);
       }},
  };
  for (const State& s : states) {
    // The full program, the fast program without variants, the fast program's variant.
    Rgba pixels[3];
    // Every pass starts again from the same target, texture and uniforms, so the program is the
    // only thing that differs between the three pixels.
    for (int pass = 0; pass < 3; ++pass) {
      lib_.fast_switch = pass >= 1;
      lib_.variants_on = pass == 2;
      // The clear colour has four different small values, so a draw that discards its pixels
      // leaves 1,2,3,4 and cannot be mistaken for black output.
      h.ClearTarget({1, 2, 3, 4});
      h.FillTexture(1, 1, s.texel);
      // The pass before may have left the fast program or a variant bound. The locations used
      // below belong to the full program, so that one is bound again before any value is set.
      h.cache().UseProgram(lib_.gs_program);
      h.NeutralUniforms(lib_, uniforms_);
      s.set(uniforms_, l);
      const uint64_t fast = g_gl_census.fast_draws.load();
      const uint64_t variant = g_gl_census.variant_draws.load();
      lib_.ChooseProgram(h.cache(), uniforms_);
      // A variant draw counts as a fast draw too: pass 1 raises only the fast counter, pass 2
      // raises both.
      EXPECT_EQ(g_gl_census.fast_draws.load(), fast + (pass >= 1 ? 1u : 0u)) << s.label;
      EXPECT_EQ(g_gl_census.variant_draws.load(), variant + (pass == 2 ? 1u : 0u)) << s.label;
      // The key comes from the uniform values alone, so it is valid in all three passes. Whether a
      // variant was really built for it is checked in pass 2 only.
      const int key = lib_.VariantKey(uniforms_);
      ASSERT_GE(key, 0) << s.label;
      const uint32_t expected[3] = {lib_.gs_program, lib_.fast_program, lib_.variants[key].program};
      if (pass == 2) EXPECT_NE(expected[2], 0u) << s.label;
      EXPECT_EQ(h.cache().program(), expected[pass]) << s.label;
      h.Draw(GsDrawHarness::Quad(8, 8, s.vertex, 0.5f, 0.5f, 1.0f, 0.0f, 100));
      pixels[pass] = h.Read(2, 5);
    }
    EXPECT_EQ(pixels[0], pixels[1]) << s.label;
    EXPECT_EQ(pixels[0], pixels[2]) << s.label << ", variant " << lib_.VariantKey(uniforms_);
  }
  lib_.fast_switch = true;
  // A single uniform away from its constant is enough to rule out the fast program, even with the
  // switch on and variants still enabled from the last pass.
  uniforms_.Set1i(l[kUColclamp], 0);
  const uint64_t full = g_gl_census.full_draws.load();
  lib_.ChooseProgram(h.cache(), uniforms_);
  EXPECT_EQ(h.cache().program(), lib_.gs_program);
  EXPECT_EQ(g_gl_census.full_draws.load(), full + 1);
  h.Release();
}

}  // namespace
