// The GL device's stencil passes, copies and readbacks.
#include <algorithm>
#include <cstring>

#include "engine/base/notice.h"
#include "engine/gl/gl_api.h"
#include "engine/gl/gl_device.h"

namespace orvo::render {
namespace {

// An unknown code falls back to GL_KEEP, which leaves the stencil value as it is.
GLenum StencilOpOf(uint8_t code) {
  switch (code) {
    case kStencilInvert: return GL_INVERT;
    case kStencilIncrWrap: return GL_INCR_WRAP;
    case kStencilDecrWrap: return GL_DECR_WRAP;
    case kStencilReplace: return GL_REPLACE;
    default: return GL_KEEP;
  }
}

bool Empty(const Rect& r) { return r.width < 1 || r.height < 1; }

}  // namespace

// Two framebuffers are shared by all stencil work: one with colour and one without. Each remembers
// the GL names last attached, so repeated passes on the same surfaces skip attaching and checking.
// The comparison sees names only, so code that deletes an attached object must also clear the
// remembered name, because GL may give that name out again.
uint32_t GlDevice::BindStencilTarget(SurfaceId colour, SurfaceId depth_stencil) {
  const GlSurface* ds = Surface(depth_stencil);
  if (ds == nullptr || ds->renderbuffer == 0) return 0;
  if (colour != 0) {
    const GlSurface* c = Surface(colour);
    if (c == nullptr || c->texture == 0) return 0;
    if (cws_fb_ == 0) glGenFramebuffers(1, &cws_fb_);
    cache_.BindFb(GL_FRAMEBUFFER, cws_fb_);
    if (cws_fb_tex_ != c->texture || cws_fb_rb_ != ds->renderbuffer) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c->texture, 0);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                ds->renderbuffer);
      const GLenum buffer = GL_COLOR_ATTACHMENT0;
      glDrawBuffers(1, &buffer);
      // The names are cleared before the check and stored only on success, so a failed pair is
      // attached and checked again next time rather than taken as ready.
      cws_fb_tex_ = cws_fb_rb_ = 0;
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return 0;
      cws_fb_tex_ = c->texture;
      cws_fb_rb_ = ds->renderbuffer;
    }
    return cws_fb_;
  }
  if (stencil_fb_ == 0) glGenFramebuffers(1, &stencil_fb_);
  cache_.BindFb(GL_FRAMEBUFFER, stencil_fb_);
  if (stencil_fb_rb_ != ds->renderbuffer) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              ds->renderbuffer);
    // No colour is attached here, and GL 4.1 counts a draw or read buffer that names a missing
    // attachment as incomplete. The setting belongs to the framebuffer object, so it need not be
    // repeated for each pass.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    stencil_fb_rb_ = 0;
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      notice::Once(
          "[gl] the stencil-only framebuffer is incomplete (status 0x%x): nothing is drawn into "
          "it\n",
          unsigned(status));
      return 0;
    }
    stencil_fb_rb_ = ds->renderbuffer;
  }
  return stencil_fb_;
}

// Sets the stencil state directly in GL, not through the state cache, so each pass must undo it
// with ResetStencil.
void GlDevice::ApplyStencil(const StencilState& s) {
  if (!s.enabled) {
    glDisable(GL_STENCIL_TEST);
    return;
  }
  glEnable(GL_STENCIL_TEST);
  // Both sides are masked before they are compared. With ref 1 and read_mask 1, a stored 3 passes
  // GL_EQUAL because its lowest bit is 1, and a stored 2 fails.
  glStencilFunc(s.func == 1 ? GL_EQUAL : GL_ALWAYS, s.ref, s.read_mask);
  glStencilMask(s.write_mask);
  glStencilOp(GL_KEEP, StencilOpOf(s.depth_fail_op), StencilOpOf(s.pass_op));
}

void GlDevice::ResetStencil() {
  glDisable(GL_STENCIL_TEST);
  // The write mask also limits glClear, so a narrow mask left here would make a later stencil
  // clear miss bits.
  glStencilMask(0xFF);
}

void GlDevice::ClearStencil(SurfaceId depth_stencil, uint8_t value) {
  if (BindStencilTarget(0, depth_stencil) == 0) return;
  cache_.Disable(GL_SCISSOR_TEST);
  glStencilMask(0xFF);
  glClearStencil(value);
  glClear(GL_STENCIL_BUFFER_BIT);
  CountWork();
}

void GlDevice::ClearStencilIn(SurfaceId depth_stencil, uint8_t value, const Rect* rects,
                              int32_t count) {
  // Null or empty lists clear nothing; they do not mean the whole surface.
  if (rects == nullptr || count < 1 || BindStencilTarget(0, depth_stencil) == 0) return;
  cache_.Enable(GL_SCISSOR_TEST);
  glStencilMask(0xFF);
  glClearStencil(value);
  for (int32_t i = 0; i < count; ++i) {
    if (Empty(rects[i])) continue;
    // The scissor box is what confines glClear to one rectangle; the viewport has no effect on
    // clears.
    cache_.Scissor(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    glClear(GL_STENCIL_BUFFER_BIT);
    CountWork();
  }
  cache_.Disable(GL_SCISSOR_TEST);
}

// Fills a rectangle with one colour, or with colour 0 changes only the stencil. The triangle is
// drawn with a viewport of the whole surface, and the scissor box cuts it down to the rectangle.
void GlDevice::DrawConstQuad(SurfaceId colour, SurfaceId depth_stencil, const Rect& rect,
                             uint32_t rgba, bool write_alpha, const StencilState& stencil) {
  const GlSurface* ds = Surface(depth_stencil);
  if (ds == nullptr || Empty(rect) || BindStencilTarget(colour, depth_stencil) == 0) return;
  EndDrawRun();
  cache_.Viewport(0, 0, int32_t(ds->desc.width), int32_t(ds->desc.height));
  cache_.Enable(GL_SCISSOR_TEST);
  cache_.Scissor(rect.x, rect.y, rect.width, rect.height);
  cache_.Disable(GL_BLEND);
  cache_.Enable(GL_DEPTH_TEST);
  // The depth test is on but always passes, so depth_fail_op never runs and only pass_op can
  // change the stencil. Depth writes are off, which keeps the stored depth.
  cache_.DepthFunc(GL_ALWAYS);
  cache_.DepthMask(false);
  const bool c = colour != 0;
  cache_.ColorMask(c, c, c, c && write_alpha);
  cache_.UseProgram(lib_.const_program);
  // Red is the lowest byte and alpha the highest: 0x80FF0000 gives red 0, green 0, blue 1.0 and
  // alpha 128/255, about 0.5.
  glUniform4f(lib_.const_loc_color, float(rgba & 255) / 255.0f, float((rgba >> 8) & 255) / 255.0f,
              float((rgba >> 16) & 255) / 255.0f, float(rgba >> 24) / 255.0f);
  cache_.BindVertexArray(tri_vao_);
  ApplyStencil(stencil);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  CountWork();
  EndStencilPass();
  cache_.Disable(GL_SCISSOR_TEST);
}

// Leaves what a stencil pass changed: stencil off with full writes, no array or program, every
// colour channel and depth writable.
void GlDevice::EndStencilPass() {
  ResetStencil();
  cache_.BindVertexArray(0);
  cache_.UseProgram(0);
  cache_.ColorMask(true, true, true, true);
  cache_.DepthMask(true);
}

bool GlDevice::MarkStencilWhereOpaque(SurfaceId colour, SurfaceId depth_stencil, uint8_t bits) {
  return MarkOpaque(colour, depth_stencil, bits, nullptr, 0);
}

bool GlDevice::MarkStencilWhereOpaqueIn(SurfaceId colour, SurfaceId depth_stencil, uint8_t bits,
                                        const Rect* rects, int32_t count) {
  // MarkOpaque reads null rects as the whole surface, so an empty request must end here. It counts
  // as success, since there was nothing to mark.
  if (rects == nullptr || count < 1) return true;
  return MarkOpaque(colour, depth_stencil, bits, rects, count);
}

// Sets the given bits wherever the mask program lets a fragment through, and writes no colour or
// depth. Pixels without a fragment keep their stencil, so bits from an earlier pass stay until
// they are cleared.
bool GlDevice::MarkOpaque(SurfaceId colour, SurfaceId depth_stencil, uint8_t bits,
                          const Rect* rects, int32_t count) {
  const GlSurface* c = Surface(colour);
  const GlSurface* ds = Surface(depth_stencil);
  if (c == nullptr || c->texture == 0 || ds == nullptr) return false;
  if (BindStencilTarget(0, depth_stencil) == 0) return false;
  EndDrawRun();
  cache_.Viewport(0, 0, int32_t(ds->desc.width), int32_t(ds->desc.height));
  if (rects) {
    cache_.Enable(GL_SCISSOR_TEST);
  } else {
    cache_.Disable(GL_SCISSOR_TEST);
  }
  cache_.Disable(GL_BLEND);
  cache_.Enable(GL_DEPTH_TEST);
  cache_.DepthFunc(GL_ALWAYS);
  cache_.DepthMask(false);
  cache_.ColorMask(false, false, false, false);
  cache_.UseProgram(lib_.opaque_mask_program);
  cache_.BindTex2DUnit(GL_TEXTURE0, c->texture);
  cache_.BindVertexArray(tri_vao_);
  glEnable(GL_STENCIL_TEST);
  // The reference and the write mask are both `bits`, so the replace sets those bits and leaves
  // the others: bits 0x02 on a stored 0x05 gives 0x07.
  glStencilFunc(GL_ALWAYS, bits, 0xFF);
  glStencilMask(bits);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  if (rects) {
    for (int32_t i = 0; i < count; ++i) {
      if (Empty(rects[i])) continue;
      cache_.Scissor(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      CountWork();
    }
    cache_.Disable(GL_SCISSOR_TEST);
  } else {
    glDrawArrays(GL_TRIANGLES, 0, 3);
    CountWork();
  }
  EndStencilPass();
  return true;
}

// Writes one byte per pixel with no gaps between rows, so `out` needs width * height bytes.
bool GlDevice::ReadbackStencil(SurfaceId depth_stencil, const Rect& rect, uint8_t* out) {
  if (out == nullptr || Empty(rect) || BindStencilTarget(0, depth_stencil) == 0) return false;
  // Errors left by earlier calls are drained first, so the check at the end speaks only for this
  // read.
  while (glGetError() != GL_NO_ERROR) {
  }
  // With GL's default alignment of 4, a row of 5 stencil bytes would be padded to 8 and overrun a
  // tight buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, out);
  return glGetError() == GL_NO_ERROR;
}

// The size comes from source_rect and only the position from destination_rect, so nothing is
// scaled. The flags are ignored.
void GlDevice::CopyRect(SurfaceId source, const Rect& source_rect, SurfaceId destination,
                        const Rect& destination_rect, uint32_t) {
  const GlSurface* src = Surface(source);
  const GlSurface* dst = Surface(destination);
  if (src == nullptr || dst == nullptr || src->framebuffer == 0 || dst->texture == 0 ||
      Empty(source_rect))
    return;
  cache_.BindFb(GL_READ_FRAMEBUFFER, src->framebuffer);
  cache_.BindTex2DUnit(GL_TEXTURE0, dst->texture);
  // The breaks before and after put the copy in a timer span of its own.
  timers_.Break(TimerWork());
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, destination_rect.x, destination_rect.y, source_rect.x,
                      source_rect.y, source_rect.width, source_rect.height);
  CountWork();
  timers_.Break(TimerWork());
  cache_.BindTex2D(0);
}

// Copies depth, not stencil, between surfaces that may differ in size.
bool GlDevice::DepthDown(SurfaceId source_colour, SurfaceId source_depth,
                         SurfaceId destination_colour, SurfaceId destination_depth) {
  const GlSurface* sc = Surface(source_colour);
  const GlSurface* sd = Surface(source_depth);
  const GlSurface* dc = Surface(destination_colour);
  const GlSurface* dd = Surface(destination_depth);
  if (!sc || !sd || !dc || !dd || sd->renderbuffer == 0 || dd->renderbuffer == 0) return false;
  EndDrawRun();
  const uint32_t src_fb = BindTarget(source_colour, source_depth);
  // The destination is bound second so that it stays the draw framebuffer; only the read binding
  // is then moved back to the source.
  const uint32_t dst_fb = BindTarget(destination_colour, destination_depth);
  if (src_fb == 0 || dst_fb == 0) return false;
  cache_.BindFb(GL_READ_FRAMEBUFFER, src_fb);
  cache_.Disable(GL_SCISSOR_TEST);
  cache_.DepthMask(true);
  // GL allows only GL_NEAREST for depth blits, even when the sizes differ.
  glBlitFramebuffer(0, 0, GLint(sc->desc.width), GLint(sc->desc.height), 0, 0,
                    GLint(dc->desc.width), GLint(dc->desc.height), GL_DEPTH_BUFFER_BIT,
                    GL_NEAREST);
  CountWork();
  // Puts the read binding back on the destination, so reading and drawing name the same
  // framebuffer again.
  cache_.BindFb(GL_READ_FRAMEBUFFER, dst_fb);
  return true;
}

// Stretches the source over the whole destination and adds its colour to what is there. In an
// 8-bit channel 200 + 100 stops at 255.
bool GlDevice::AddTarget(SurfaceId source, SurfaceId destination_colour,
                         SurfaceId destination_depth) {
  const GlSurface* src = Surface(source);
  const GlSurface* dst = Surface(destination_colour);
  if (src == nullptr || src->texture == 0 || dst == nullptr) return false;
  EndDrawRun();
  if (BindTarget(destination_colour, destination_depth) == 0) return false;
  cache_.Viewport(0, 0, int32_t(dst->desc.width), int32_t(dst->desc.height));
  cache_.Disable(GL_SCISSOR_TEST);
  cache_.Disable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  cache_.Enable(GL_BLEND);
  cache_.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  // Colour is source plus destination. The alpha factors keep the destination's alpha, and the
  // colour mask below blocks alpha writes as well.
  cache_.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
  cache_.ColorMask(true, true, true, false);
  cache_.UseProgram(lib_.scanout_program);
  cache_.BindTex2DUnit(GL_TEXTURE0, src->texture);
  glBindSampler(0, bilinear_sampler_);
  glUniform1i(lib_.scanout_loc_texture, 0);
  const float quad[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1},
                            {1, -1, 1, 0},  {1, 1, 1, 1},  {-1, 1, 0, 1}};
  WriteQuad(quad);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  CountWork();
  glBindSampler(0, 0);
  cache_.BindVertexArray(0);
  cache_.UseProgram(0);
  cache_.ColorMask(true, true, true, true);
  cache_.Enable(GL_DEPTH_TEST);
  return true;
}

// Replaces the shared quad's six vertices of x, y, u, v and leaves its vertex array bound for the
// caller's draw. The buffer must already hold 96 bytes, as glBufferSubData cannot enlarge it.
void GlDevice::WriteQuad(const float vertices[6][4]) {
  cache_.BindVertexArray(quad_vao_);
  cache_.BindArrayBuffer(quad_vbo_);
  // The size is spelled out because the array parameter is really a pointer, and sizeof would give
  // the pointer's size.
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(float) * 24, vertices);
}

bool GlDevice::Readback(SurfaceId id, const Rect& rect, void* out, size_t row_bytes) {
  const GlSurface* s = Surface(id);
  if (out == nullptr || s == nullptr || Empty(rect) || s->texture == 0) return false;
  uint32_t temp = 0;
  if (s->framebuffer) {
    cache_.BindFb(GL_READ_FRAMEBUFFER, s->framebuffer);
  } else {
    glGenFramebuffers(1, &temp);
    cache_.BindFb(GL_READ_FRAMEBUFFER, temp);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER,
                           s->desc.format == kSurfaceDepth32f ? GL_DEPTH_ATTACHMENT
                                                              : GL_COLOR_ATTACHMENT0,
                           GL_TEXTURE_2D, s->texture, 0);
  }
  const size_t tight = size_t(rect.width) * 4;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts the row length in pixels, and both formats read here take 4 bytes each. For a width
  // of 100, a row_bytes of 512 gives 128 pixels, while 400 or 0 means tight rows.
  glPixelStorei(GL_PACK_ROW_LENGTH, row_bytes == 0 || row_bytes == tight ? 0 : GLint(row_bytes / 4));
  if (s->desc.format == kSurfaceDepth32f) {
    glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_DEPTH_COMPONENT, GL_FLOAT, out);
  } else {
    glReadPixels(rect.x, rect.y, rect.width, rect.height, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }
  // The stencil and capture reads never set a row length and rely on it being 0.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  cache_.BindFb(GL_READ_FRAMEBUFFER, 0);
  if (temp) cache_.DeleteFramebuffers(1, &temp);
  return true;
}

// The pixels are read at once, before this returns, and wait in readbacks_ until they are polled.
// Ticket 0 means failure; real tickets count up from 1.
FenceId GlDevice::BeginReadback(SurfaceId id, const Rect& rect) {
  if (Surface(id) == nullptr || Empty(rect)) return 0;
  PendingReadback p;
  p.row_bytes = size_t(rect.width) * 4;
  p.rows = rect.height;
  p.pixels.assign(p.row_bytes * size_t(rect.height), 0);
  if (!Readback(id, rect, p.pixels.data(), p.row_bytes)) return 0;
  const FenceId ticket = next_fence_++;
  readbacks_.emplace(ticket, std::move(p));
  return ticket;
}

// Hands the pixels over once: a successful poll drops the ticket, so a second poll returns false.
// A null `out` leaves the ticket in place.
bool GlDevice::PollReadback(FenceId ticket, void* out, size_t row_bytes) {
  auto it = readbacks_.find(ticket);
  if (it == readbacks_.end() || out == nullptr) return false;
  const PendingReadback& p = it->second;
  const size_t pitch = row_bytes ? row_bytes : p.row_bytes;
  // A short pitch cuts each row and a long one leaves the gap untouched. With 400 stored bytes and
  // a pitch of 512, each row copies 400 and skips 112.
  const size_t copy = std::min(pitch, p.row_bytes);
  auto* dst = static_cast<uint8_t*>(out);
  for (int32_t r = 0; r < p.rows; ++r)
    std::memcpy(dst + size_t(r) * pitch, p.pixels.data() + size_t(r) * p.row_bytes, copy);
  readbacks_.erase(it);
  return true;
}

}  // namespace orvo::render
