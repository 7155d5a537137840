// A filter in front of GL for every binding and the fixed-function state the device changes
// often: each setter compares the request with what it last sent and makes no GL call when
// nothing changes, so the draw executor can set the whole state of every draw cheaply. Deleting a
// name through it forgets the name wherever it is cached as bound. All tracked GL state must
// change through the one cache of the device; "unknown" (all ones) makes the next request reach
// GL. A framebuffer callback runs before every change of the bound draw framebuffer (the GPU
// timers cut their segments there). Render thread only; not thread-safe.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvo::render {

class GlStateCache {
 public:
  using FramebufferCallback = void (*)(void* user);
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  static constexpr int kUnits = 8;

  GlStateCache() { InvalidateAll(); }

  // Everything unknown, the parameter memo emptied; the callback and the counters stay.
  void InvalidateAll();
  void SetFramebufferCallback(FramebufferCallback callback, void* user) {
    fb_callback_ = callback;
    fb_user_ = user;
  }

  void BindFb(uint32_t target, uint32_t framebuffer);
  void DeleteFramebuffers(int32_t count, const uint32_t* names);

  void ActiveTexture(uint32_t unit_enum);
  void BindTex2D(uint32_t texture);
  // Binds on the unit; leaves the active unit alone when the unit already holds the texture.
  // Callers must not assume which unit is active afterwards.
  void BindTex2DUnit(uint32_t unit_enum, uint32_t texture);
  // On the texture bound to the active unit; remembered per texture.
  void TexParami(uint32_t parameter, int32_t value);
  void TexParamf(uint32_t parameter, float value);
  void DeleteTextures(int32_t count, const uint32_t* names);

  void UseProgram(uint32_t program);
  void DeleteProgram(uint32_t program);
  void BindArrayBuffer(uint32_t buffer);
  void DeleteBuffers(int32_t count, const uint32_t* names);
  void BindVertexArray(uint32_t array);
  void DeleteVertexArrays(int32_t count, const uint32_t* names);

  void Viewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void Scissor(int32_t x, int32_t y, int32_t width, int32_t height);
  // Depth test, scissor test and blending are tracked; other capabilities always reach GL.
  void SetCap(uint32_t capability, bool on);
  void Enable(uint32_t capability) { SetCap(capability, true); }
  void Disable(uint32_t capability) { SetCap(capability, false); }
  void BlendEquationSeparate(uint32_t colour, uint32_t alpha);
  void BlendFuncSeparate(uint32_t src_colour, uint32_t dst_colour, uint32_t src_alpha,
                         uint32_t dst_alpha);
  void BlendFunc(uint32_t src, uint32_t dst) { BlendFuncSeparate(src, dst, src, dst); }
  void BlendColor(float r, float g, float b, float a);
  void DepthFunc(uint32_t function);
  void DepthMask(bool on);
  void ColorMask(bool r, bool g, bool b, bool a);

  uint32_t draw_framebuffer() const { return draw_fb_; }
  uint32_t read_framebuffer() const { return read_fb_; }
  int32_t active_unit() const { return active_unit_; }
  uint32_t unit_texture(int unit) const { return unit_tex_[unit]; }
  uint32_t program() const { return program_; }
  uint64_t calls_saved() const { return saved_; }
  uint64_t calls_issued() const { return issued_; }

 private:
  using ParamList = std::vector<std::pair<uint32_t, uint32_t>>;
  // Whether the parameter must be sent to the texture; records the value when it must.
  bool TexParamCheckSet(uint32_t texture, uint32_t parameter, uint32_t bits);
  uint32_t BoundTexture() const;
  void Issue() { ++issued_; }
  void Save() { ++saved_; }
  void FramebufferChanging() {
    if (fb_callback_ != nullptr) fb_callback_(fb_user_);
  }

  uint32_t draw_fb_ = kUnknown;
  uint32_t read_fb_ = kUnknown;
  FramebufferCallback fb_callback_ = nullptr;
  void* fb_user_ = nullptr;
  int32_t active_unit_ = -1;
  uint32_t unit_tex_[kUnits] = {};
  std::unordered_map<uint32_t, ParamList> params_;
  uint32_t memo_texture_ = kUnknown;
  ParamList* memo_list_ = nullptr;
  uint32_t program_ = kUnknown;
  uint32_t array_buffer_ = kUnknown;
  bool viewport_valid_ = false;
  int32_t viewport_[4] = {};
  uint8_t blend_on_ = 0xFF, depth_on_ = 0xFF, scissor_on_ = 0xFF;
  uint32_t blend_eq_[2] = {};
  uint32_t blend_func_[4] = {};
  bool blend_colour_valid_ = false;
  float blend_colour_[4] = {};
  uint32_t depth_func_ = kUnknown;
  int8_t depth_mask_ = -1;
  uint8_t colour_mask_[4] = {};
  bool scissor_valid_ = false;
  int32_t scissor_[4] = {};
  uint32_t vertex_array_ = kUnknown;
  uint64_t saved_ = 0;
  uint64_t issued_ = 0;
};

}  // namespace orvo::render
