/*
 * Shadows GL bindings and fixed-function state in plain fields: a setter compares its arguments
 * with the field, returns on a match, and otherwise stores the new value and calls GL. Nothing is
 * read back from GL, so the fields record what was requested. Texture state is layered: the active
 * unit selects an entry of unit_tex_, and that texture name selects a parameter list in params_.
 * The delete methods reset fields to match what GL does when a bound name is deleted.
 */
#include "engine/gl/gl_state_cache.h"

#include <cstring>

#include "engine/gl/gl_api.h"

namespace orvo::render {
namespace {

// Copies the bytes because reading a float through an integer pointer breaks the C++ aliasing
// rules. Float parameters are thus compared by bit pattern: 1.0f is stored as 0x3F800000.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

}  // namespace

// Puts the tracked state where no ordinary request matches it: all ones for names and enums, 0xFF
// or -1 for on/off values, and a cleared flag for viewport, scissor and blend colour, where any
// value could be a real request.
void GlStateCache::InvalidateAll() {
  draw_fb_ = read_fb_ = kUnknown;
  active_unit_ = -1;
  for (uint32_t& t : unit_tex_) t = kUnknown;
  params_.clear();
  memo_texture_ = kUnknown;
  // The memo points into params_, so it must not outlive the clear above.
  memo_list_ = nullptr;
  program_ = array_buffer_ = vertex_array_ = kUnknown;
  viewport_valid_ = blend_colour_valid_ = scissor_valid_ = false;
  blend_on_ = depth_on_ = scissor_on_ = 0xFF;
  for (uint32_t& e : blend_eq_) e = kUnknown;
  for (uint32_t& f : blend_func_) f = kUnknown;
  depth_func_ = kUnknown;
  depth_mask_ = -1;
  for (uint8_t& m : colour_mask_) m = 0xFF;
}

void GlStateCache::BindFb(uint32_t target, uint32_t framebuffer) {
  if (target == GL_READ_FRAMEBUFFER) {
    if (read_fb_ == framebuffer) return;
    read_fb_ = framebuffer;
  } else if (target == GL_DRAW_FRAMEBUFFER) {
    if (draw_fb_ == framebuffer) return;
    // Runs while draw_fb_ still holds the old name and before GL switches, so the callback acts on
    // the outgoing framebuffer.
    FramebufferChanging();
    draw_fb_ = framebuffer;
  } else if (target == GL_FRAMEBUFFER) {
    if (draw_fb_ == framebuffer && read_fb_ == framebuffer) return;
    // A request that moves only the read binding skips the callback: with draw 5 and read 3,
    // binding 5 to GL_FRAMEBUFFER reaches GL but leaves the draw side as it was.
    if (draw_fb_ != framebuffer) FramebufferChanging();
    draw_fb_ = read_fb_ = framebuffer;
  }
  Issue();
  glBindFramebuffer(target, framebuffer);
}

void GlStateCache::DeleteFramebuffers(int32_t count, const uint32_t* names) {
  if (count < 1 || names == nullptr) return;
  // GL rebinds 0 in place of a bound framebuffer that is deleted, so the new state is known to be
  // 0.
  for (int32_t i = 0; i < count; ++i) {
    if (draw_fb_ == names[i]) draw_fb_ = 0;
    if (read_fb_ == names[i]) read_fb_ = 0;
  }
  Issue();
  glDeleteFramebuffers(count, names);
}

void GlStateCache::ActiveTexture(uint32_t unit_enum) {
  // The subtraction is unsigned, so an enum below GL_TEXTURE0 wraps to a huge index and fails the
  // same range test as one too high. GL_TEXTURE3 gives 3 and is tracked; GL_TEXTURE8 goes to GL
  // but leaves the active unit at -1.
  const uint32_t index = unit_enum - GL_TEXTURE0;
  if (index >= uint32_t(kUnits)) {
    active_unit_ = -1;
  } else {
    if (active_unit_ == int32_t(index)) return;
    active_unit_ = int32_t(index);
  }
  Issue();
  glActiveTexture(unit_enum);
}

void GlStateCache::BindTex2D(uint32_t texture) {
  // With the active unit at -1 the bind cannot be credited to an entry of unit_tex_, so it goes to
  // GL unrecorded.
  if (active_unit_ >= 0) {
    if (unit_tex_[active_unit_] == texture) return;
    unit_tex_[active_unit_] = texture;
  }
  Issue();
  glBindTexture(GL_TEXTURE_2D, texture);
}

void GlStateCache::BindTex2DUnit(uint32_t unit_enum, uint32_t texture) {
  const uint32_t index = unit_enum - GL_TEXTURE0;
  if (index >= uint32_t(kUnits)) {
    active_unit_ = -1;
    Issue();
    glActiveTexture(unit_enum);
    Issue();
    glBindTexture(GL_TEXTURE_2D, texture);
    return;
  }
  // Tests the requested unit's entry, not the active one. On a miss the unit switch must come
  // first, because BindTex2D writes to whichever unit is active.
  if (unit_tex_[index] == texture) {
    Save();
    return;
  }
  ActiveTexture(unit_enum);
  BindTex2D(texture);
}

uint32_t GlStateCache::BoundTexture() const {
  return active_unit_ >= 0 ? unit_tex_[active_unit_] : kUnknown;
}

bool GlStateCache::TexParamCheckSet(uint32_t texture, uint32_t parameter, uint32_t bits) {
  // The memo skips the map lookup while calls stay on one texture. Keeping a raw pointer works
  // because unordered_map does not move its values on a rehash; the two places that remove lists
  // also reset the memo.
  if (memo_texture_ != texture || memo_list_ == nullptr) {
    memo_list_ = &params_[texture];
    memo_texture_ = texture;
  }
  for (auto& entry : *memo_list_) {
    if (entry.first != parameter) continue;
    if (entry.second == bits) return false;
    entry.second = bits;
    return true;
  }
  // GL's default value is not assumed, so the first request for a parameter is sent even if it
  // equals that default.
  memo_list_->emplace_back(parameter, bits);
  return true;
}

void GlStateCache::TexParami(uint32_t parameter, int32_t value) {
  const uint32_t texture = BoundTexture();
  // Texture 0 and an unknown binding get no list, so their parameters reach GL on each call. The
  // order of the tests matters, since TexParamCheckSet creates a list for whatever name it is
  // given.
  if (texture != 0 && texture != kUnknown &&
      !TexParamCheckSet(texture, parameter, uint32_t(value))) {
    Save();
    return;
  }
  Issue();
  glTexParameteri(GL_TEXTURE_2D, parameter, value);
}

void GlStateCache::TexParamf(uint32_t parameter, float value) {
  const uint32_t texture = BoundTexture();
  if (texture != 0 && texture != kUnknown && !TexParamCheckSet(texture, parameter, Bits(value))) {
    Save();
    return;
  }
  Issue();
  glTexParameterf(GL_TEXTURE_2D, parameter, value);
}

void GlStateCache::DeleteTextures(int32_t count, const uint32_t* names) {
  if (count < 1 || names == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    for (uint32_t& t : unit_tex_)
      if (t == names[i]) t = 0;
    if (memo_texture_ == names[i]) {
      memo_texture_ = kUnknown;
      memo_list_ = nullptr;
    }
    // GL may hand the name out again for a new texture with default parameters; a list left behind
    // would make a needed parameter look already set.
    params_.erase(names[i]);
  }
  Issue();
  glDeleteTextures(count, names);
}

void GlStateCache::UseProgram(uint32_t program) {
  if (program_ == program) {
    Save();
    return;
  }
  program_ = program;
  Issue();
  glUseProgram(program);
}

void GlStateCache::DeleteProgram(uint32_t program) {
  // A program deleted while in use stays current in GL until another replaces it, so the field
  // becomes unknown, not 0, and a following UseProgram(0) still reaches GL.
  if (program_ == program) program_ = kUnknown;
  Issue();
  glDeleteProgram(program);
}

void GlStateCache::BindArrayBuffer(uint32_t buffer) {
  if (array_buffer_ == buffer) {
    Save();
    return;
  }
  array_buffer_ = buffer;
  Issue();
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GlStateCache::DeleteBuffers(int32_t count, const uint32_t* names) {
  if (count < 1 || names == nullptr) return;
  for (int32_t i = 0; i < count; ++i)
    if (array_buffer_ == names[i]) array_buffer_ = 0;
  Issue();
  glDeleteBuffers(count, names);
}

void GlStateCache::BindVertexArray(uint32_t array) {
  if (vertex_array_ == array) {
    Save();
    return;
  }
  vertex_array_ = array;
  array_buffer_ = kUnknown;  // the array buffer binding is not part of a vertex array
  Issue();
  glBindVertexArray(array);
}

void GlStateCache::DeleteVertexArrays(int32_t count, const uint32_t* names) {
  if (count < 1 || names == nullptr) return;
  for (int32_t i = 0; i < count; ++i)
    if (vertex_array_ == names[i]) vertex_array_ = 0;
  Issue();
  glDeleteVertexArrays(count, names);
}

void GlStateCache::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (viewport_valid_ && viewport_[0] == x && viewport_[1] == y && viewport_[2] == width &&
      viewport_[3] == height) {
    Save();
    return;
  }
  viewport_valid_ = true;
  viewport_[0] = x, viewport_[1] = y, viewport_[2] = width, viewport_[3] = height;
  Issue();
  glViewport(x, y, width, height);
}

void GlStateCache::Scissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (scissor_valid_ && scissor_[0] == x && scissor_[1] == y && scissor_[2] == width &&
      scissor_[3] == height) {
    Save();
    return;
  }
  scissor_valid_ = true;
  scissor_[0] = x, scissor_[1] = y, scissor_[2] = width, scissor_[3] = height;
  Issue();
  glScissor(x, y, width, height);
}

void GlStateCache::SetCap(uint32_t capability, bool on) {
  // A null pointer means untracked, so GL_CULL_FACE, for example, reaches GL on each call. A
  // tracked field holds 0 or 1 once set; its initial 0xFF matches neither.
  uint8_t* cached = capability == GL_BLEND          ? &blend_on_
                    : capability == GL_DEPTH_TEST   ? &depth_on_
                    : capability == GL_SCISSOR_TEST ? &scissor_on_
                                                    : nullptr;
  if (cached != nullptr) {
    if (*cached == uint8_t(on)) {
      Save();
      return;
    }
    *cached = uint8_t(on);
  }
  Issue();
  if (on) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

void GlStateCache::BlendEquationSeparate(uint32_t colour, uint32_t alpha) {
  if (blend_eq_[0] == colour && blend_eq_[1] == alpha) {
    Save();
    return;
  }
  blend_eq_[0] = colour, blend_eq_[1] = alpha;
  Issue();
  glBlendEquationSeparate(colour, alpha);
}

void GlStateCache::BlendFuncSeparate(uint32_t src_colour, uint32_t dst_colour, uint32_t src_alpha,
                                     uint32_t dst_alpha) {
  if (blend_func_[0] == src_colour && blend_func_[1] == dst_colour &&
      blend_func_[2] == src_alpha && blend_func_[3] == dst_alpha) {
    Save();
    return;
  }
  blend_func_[0] = src_colour, blend_func_[1] = dst_colour;
  blend_func_[2] = src_alpha, blend_func_[3] = dst_alpha;
  Issue();
  glBlendFuncSeparate(src_colour, dst_colour, src_alpha, dst_alpha);
}

void GlStateCache::BlendColor(float r, float g, float b, float a) {
  // Compares as floats, unlike the texture parameters: -0.0f matches 0.0f, and a NaN component
  // matches nothing, so such a call reaches GL each time.
  if (blend_colour_valid_ && blend_colour_[0] == r && blend_colour_[1] == g &&
      blend_colour_[2] == b && blend_colour_[3] == a) {
    Save();
    return;
  }
  blend_colour_valid_ = true;
  blend_colour_[0] = r, blend_colour_[1] = g, blend_colour_[2] = b, blend_colour_[3] = a;
  Issue();
  glBlendColor(r, g, b, a);
}

void GlStateCache::DepthFunc(uint32_t function) {
  if (depth_func_ == function) {
    Save();
    return;
  }
  depth_func_ = function;
  Issue();
  glDepthFunc(function);
}

void GlStateCache::DepthMask(bool on) {
  // The unknown value -1 equals neither 0 nor 1, so the first request passes.
  if (depth_mask_ == int8_t(on)) {
    Save();
    return;
  }
  depth_mask_ = int8_t(on);
  Issue();
  glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GlStateCache::ColorMask(bool r, bool g, bool b, bool a) {
  if (colour_mask_[0] == uint8_t(r) && colour_mask_[1] == uint8_t(g) &&
      colour_mask_[2] == uint8_t(b) && colour_mask_[3] == uint8_t(a)) {
    Save();
    return;
  }
  colour_mask_[0] = r, colour_mask_[1] = g, colour_mask_[2] = b, colour_mask_[3] = a;
  Issue();
  glColorMask(r, g, b, a);
}

}  // namespace orvo::render
