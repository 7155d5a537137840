/*
 * Checks that the state cache passes a GL call on only when it would change something, and that it
 * forgets what it knows when objects are deleted or InvalidateAll is called. The tests set state
 * through the cache and count with Reached how many calls got through. Calling Reached without
 * using its result starts a new count. Objects are generated with direct GL calls, which the cache
 * does not count.
 */
#include "engine/gl/gl_state_cache.h"

#include <gtest/gtest.h>

#include "engine/gl/gl_api.h"
#include "tests/fixtures/gl/gl_test.h"

namespace {

using orvo::render::GlStateCache;

class GlStateCacheTest : public qr::fixtures::GlTest {
 protected:
  // GL calls the cache made since the last Reached().
  uint64_t Reached() {
    const uint64_t issued = cache_.calls_issued() - last_;
    last_ = cache_.calls_issued();
    return issued;
  }
  uint32_t NewTexture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    return t;
  }

  GlStateCache cache_;
  uint64_t last_ = 0;
};

TEST_F(GlStateCacheTest, RepeatedStateMakesNoCall) {
  cache_.Viewport(0, 0, 64, 32);
  EXPECT_EQ(Reached(), 1u);
  const uint64_t saved = cache_.calls_saved();
  cache_.Viewport(0, 0, 64, 32);
  EXPECT_EQ(Reached(), 0u);
  EXPECT_EQ(cache_.calls_saved(), saved + 1);
  cache_.Viewport(0, 0, 64, 33);
  EXPECT_EQ(Reached(), 1u);

  cache_.Enable(GL_BLEND);
  cache_.Enable(GL_BLEND);
  cache_.BlendFunc(GL_ONE, GL_ZERO);
  cache_.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
  cache_.ColorMask(true, false, true, true);
  cache_.ColorMask(true, false, true, true);
  cache_.DepthMask(false);
  cache_.DepthMask(false);
  cache_.BlendColor(0, 0, 0, 0.5f);
  cache_.BlendColor(0, 0, 0, 0.5f);
  // One call each for the enable, blend function, colour mask, depth mask and blend colour.
  // BlendFunc and the separate form share one record, so the separate call with equal factors adds
  // nothing.
  EXPECT_EQ(Reached(), 5u);

  // The cache now knows nothing, so the viewport is sent again although its values are the ones GL
  // already has.
  cache_.InvalidateAll();
  cache_.Viewport(0, 0, 64, 33);
  cache_.Enable(GL_BLEND);
  cache_.Enable(GL_BLEND);
  EXPECT_EQ(Reached(), 2u) << "the first request after InvalidateAll reaches GL";

  // Untracked capabilities always reach GL.
  cache_.Enable(GL_CULL_FACE);
  cache_.Enable(GL_CULL_FACE);
  cache_.Disable(GL_CULL_FACE);
  EXPECT_EQ(Reached(), 3u);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlStateCacheTest, TextureUnits) {
  const uint32_t t = NewTexture(), other = NewTexture();
  cache_.BindTex2DUnit(GL_TEXTURE3, t);
  cache_.ActiveTexture(GL_TEXTURE1);
  Reached();
  // Nothing is sent, not even the switch to unit 3, so unit 1 stays active. Code that goes on to
  // use the active unit cannot rely on this call having selected it.
  cache_.BindTex2DUnit(GL_TEXTURE3, t);
  EXPECT_EQ(Reached(), 0u);
  EXPECT_EQ(cache_.active_unit(), 1) << "a unit already holding the texture keeps the active unit";
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE1);

  cache_.BindTex2DUnit(GL_TEXTURE1, t);
  cache_.BindTex2DUnit(GL_TEXTURE4, t);
  cache_.BindTex2DUnit(GL_TEXTURE2, other);
  Reached();
  // GL itself resets the bindings of a deleted texture to 0, and the cache follows on every unit
  // that held it. If unit 1 kept the old name, a new texture given the same name would look bound
  // already and its bind would be skipped.
  cache_.DeleteTextures(1, &t);
  EXPECT_EQ(Reached(), 1u);
  EXPECT_EQ(cache_.unit_texture(1), 0u);
  EXPECT_EQ(cache_.unit_texture(4), 0u);
  EXPECT_EQ(cache_.unit_texture(2), other);
  // A new texture (the driver may hand out the freed name again) reaches GL on both units.
  const uint32_t again = NewTexture();
  cache_.BindTex2DUnit(GL_TEXTURE1, again);
  // Two calls, one to select the unit and one to bind, since unit 2 was active before.
  EXPECT_EQ(Reached(), 2u);
  cache_.BindTex2DUnit(GL_TEXTURE4, again);
  EXPECT_EQ(Reached(), 2u);

  // A unit index past 7 is never cached.
  cache_.BindTex2DUnit(GL_TEXTURE9, other);
  cache_.BindTex2DUnit(GL_TEXTURE9, other);
  EXPECT_EQ(Reached(), 4u);
  // After a unit outside the tracked range the active unit counts as unknown, so the next request
  // for any tracked unit selects it again.
  EXPECT_EQ(cache_.active_unit(), -1);
}

TEST_F(GlStateCacheTest, TextureParameterMemo) {
  const uint32_t a = NewTexture(), b = NewTexture();
  cache_.BindTex2DUnit(GL_TEXTURE0, a);
  Reached();
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  cache_.TexParamf(GL_TEXTURE_MIN_LOD, -2.5f);
  cache_.TexParamf(GL_TEXTURE_MIN_LOD, -2.5f);
  EXPECT_EQ(Reached(), 2u);
  cache_.BindTex2DUnit(GL_TEXTURE0, b);
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  // One call binds b and one sets its filter. What a holds does not count for b.
  EXPECT_EQ(Reached(), 2u) << "per texture";
  cache_.BindTex2DUnit(GL_TEXTURE0, a);
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  EXPECT_EQ(Reached(), 2u) << "a's filter is remembered; a new value is sent";

  cache_.BindTex2DUnit(GL_TEXTURE0, 0);
  Reached();
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  EXPECT_EQ(Reached(), 2u) << "texture 0 always reaches GL";
  cache_.BindTex2DUnit(GL_TEXTURE0, a);
  Reached();
  // Texture a was last set to GL_LINEAR. Had the GL_NEAREST calls above been filed under a, this
  // one would reach GL.
  cache_.TexParami(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  EXPECT_EQ(Reached(), 0u) << "texture 0's parameters did not enter a's memo";
}

// The callback is a plain function pointer, so it counts in a global, which the test sets to zero
// before use.
int callback_calls = 0;
void CountCallback(void*) { ++callback_calls; }

TEST_F(GlStateCacheTest, FramebufferBindingsAndTheCallback) {
  GLuint fbs[2] = {};
  glGenFramebuffers(2, fbs);
  callback_calls = 0;
  cache_.SetFramebufferCallback(CountCallback, nullptr);
  cache_.BindFb(GL_FRAMEBUFFER, fbs[0]);
  EXPECT_EQ(callback_calls, 1);
  Reached();
  cache_.BindFb(GL_FRAMEBUFFER, fbs[0]);
  EXPECT_EQ(Reached(), 0u);
  EXPECT_EQ(callback_calls, 1) << "both targets equal: no call, no callback";
  cache_.BindFb(GL_READ_FRAMEBUFFER, fbs[1]);
  EXPECT_EQ(callback_calls, 1) << "read binds do not cut";
  // Only the read side differs by now, yet the bind has to be sent. The callback follows the draw
  // framebuffer alone, so it stays silent. The two calls counted below are this one and the read
  // bind above.
  cache_.BindFb(GL_FRAMEBUFFER, fbs[0]);
  EXPECT_EQ(Reached(), 2u);
  EXPECT_EQ(callback_calls, 1) << "only the read side changed";
  cache_.BindFb(GL_DRAW_FRAMEBUFFER, fbs[1]);
  EXPECT_EQ(callback_calls, 2);
  // GL falls back to framebuffer 0 when a bound one is deleted. The cache records the same for
  // both targets, so the bind of 0 that follows is no change.
  cache_.DeleteFramebuffers(2, fbs);
  EXPECT_EQ(cache_.draw_framebuffer(), 0u);
  EXPECT_EQ(cache_.read_framebuffer(), 0u);
  cache_.BindFb(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(callback_calls, 2) << "a deleted framebuffer reads as 0 bound";
}

TEST_F(GlStateCacheTest, DeletedNamesAreForgotten) {
  GLuint vao = 0, buffer = 0;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &buffer);
  cache_.BindVertexArray(vao);
  cache_.BindArrayBuffer(buffer);
  Reached();
  cache_.BindArrayBuffer(buffer);
  EXPECT_EQ(Reached(), 0u);
  cache_.BindVertexArray(0);
  cache_.BindArrayBuffer(buffer);
  // One call for the vertex array and one for the buffer, which is sent again although its name is
  // the same.
  EXPECT_EQ(Reached(), 2u) << "a vertex array change forgets the array buffer";
  cache_.DeleteBuffers(1, &buffer);
  cache_.DeleteVertexArrays(1, &vao);
  Reached();
  cache_.BindArrayBuffer(0);
  cache_.BindVertexArray(0);
  EXPECT_EQ(Reached(), 0u);

  const GLuint program = glCreateProgram();
  cache_.UseProgram(0);
  // A deleted buffer becomes 0 in the cache, but a program becomes unknown, because GL keeps a
  // deleted program in use until another replaces it. The next UseProgram therefore always goes
  // out, even for 0.
  cache_.DeleteProgram(0);
  Reached();
  cache_.UseProgram(0);
  EXPECT_EQ(Reached(), 1u) << "a deleted program is unknown";
  glDeleteProgram(program);
}

}  // namespace
