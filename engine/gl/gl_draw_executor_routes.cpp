// The draw executor's routes: blend in fixed function or in the program over the Cd copy, the
// copy itself, the depth state, and the stencil strip-count and invert passes.
#include <algorithm>

#include "engine/gl/gl_api.h"
#include "engine/gl/gl_device.h"
#include "engine/gl/gl_draw_executor.h"
#include "engine/render/blend_ff_map.h"
#include "engine/render/cd_copy_policy.h"

namespace orvo::render {

// Each shift drops a channel's low three bits and packs the rest: 0x00FF00F8 becomes 0x7C1F, with
// red and blue fully masked, while 0x00000007 becomes 0.
uint32_t GlDrawExecutor::Fbmsk16From32(uint32_t m) {
  return ((m >> 3) & 0x1F) | ((m >> 6) & 0x3E0) | ((m >> 9) & 0x7C00) | ((m >> 16) & 0x8000);
}

// Checks the three five-bit fields and leaves out bit 15, since a single bit is either masked or
// not. 0x7C1F is not partial; 0x0003 is, as it masks two of five red bits.
bool GlDrawExecutor::Fbmsk16Partial(uint32_t m) {
  if (m == 0) return false;
  for (int shift : {0, 5, 10}) {
    const uint32_t field = (m >> shift) & 0x1F;
    if (field != 0 && field != 0x1F) return true;
  }
  return false;
}

bool GlDrawExecutor::RouteRtBlend(const gs::DrawIr& ir, bool rt_read, bool fbmsk16_partial) {
  if (!ir.abe || !rt_read) return false;
  // Any one of these features rules out the fixed-function route, whatever the selectors are.
  if (ir.fba || fbmsk16_partial || ir.date || ir.pabe || ir.colclamp == 0) return false;
  const uint8_t a = ir.blend_a, b = ir.blend_b, c = ir.blend_c, d = ir.blend_d;
  // Only the combinations listed here stay in GL, and none has c equal to 1. Selectors 0, 1, 0, 1
  // pass, while 0, 1, 1, 1 fail and go to the program with a copy.
  if (a == 0 && b == 2 && (c == 0 || c == 2) && (d == 1 || d == 2)) return true;
  if (a == 0 && b == 1 && (c == 0 || c == 2) && d == 1) return true;
  if (a == 1 && b == 0 && c == 0 && d == 0) return true;
  return a == 2 && b == 1 && c == 0 && d == 1;
}

void GlDrawExecutor::ClassifyRoutes(const gs::DrawIr& ir, const gs::TextureSource& tex,
                                    const DrawParams& p, Step& s) {
  s.abe = ir.abe != 0;
  // Other formats keep fbmsk16 at 0 and never count as partial; ColorMaskState works from the
  // 32-bit mask for them.
  if ((ir.psm == 2 || ir.psm == 10) && ir.fbmsk != 0) {
    s.fbmsk16 = Fbmsk16From32(ir.fbmsk);
    s.fbmsk16_partial = Fbmsk16Partial(s.fbmsk16);
  }
  s.rt_blend_route = RouteRtBlend(ir, s.rt_read, s.fbmsk16_partial);
  if (s.textured && s.rt_read && tex.idx_fmt == 4) {
    s.self_read = tex.idx_param != 0;
    // Such a draw samples the copy as its source, so it may not take the route that avoids making
    // one.
    if (s.self_read) s.rt_blend_route = false;
  }
  DrawRect(ir, p, s.converted.all_box, true, s.draw_rect);
  // A zero size is how CdCopy is told to widen the area to the whole clip size, because texture
  // reads can land outside the pixels being drawn.
  if (s.self_read) s.draw_rect[2] = s.draw_rect[3] = 0;  // the whole target
  // Not final: BlendState also raises it when the program has to blend.
  s.copy_needed = ir.date != 0 || s.self_read || s.fbmsk16_partial;
  s.wrap_blend_route = BlendFfMap::RouteWrapBlend(s.abe, ir.colclamp != 0);
}

void GlDrawExecutor::BlendAbcdUniforms(const gs::DrawIr& ir, const DrawParams& p) {
  // The caller's keep bit leaves the selectors and the fixed alpha as they were last set.
  if (p.keep & kKeepBlendSelectors) return;
  GlUniformCache& u = device_.uniforms();
  const GlUniformLocations& l = device_.library().locations;
  u.Set1i(l[kUBlendA], ir.blend_a);
  u.Set1i(l[kUBlendB], ir.blend_b);
  u.Set1i(l[kUBlendC], ir.blend_c);
  u.Set1i(l[kUBlendD], ir.blend_d);
  // 128 stands for 1.0, so 64 gives 0.5 and 255 about 1.99.
  u.Set1f(l[kUFixAlpha], float(ir.fix) / 128.0f);
}

void GlDrawExecutor::BlendState(const gs::DrawIr& ir, const DrawParams& p, Step& s) {
  GlStateCache& c = device_.cache();
  GlUniformCache& u = device_.uniforms();
  const GlUniformLocations& l = device_.library().locations;
  s.copy_bound = false;
  // Any one reason in the middle group sends a blended draw to the program, unless RouteRtBlend
  // found a combination that GL can do without reading the target.
  const bool program_blend = s.abe &&
                             (s.rt_read || ir.fba || s.fbmsk16_partial || s.wrap_blend_route) &&
                             !s.rt_blend_route;
  if (program_blend || s.copy_needed) {
    // The program blends (or tests the destination) over the copy; GL blending is off. A
    // blended draw that only needs the copy for its destination test blends in the program too.
    if (program_blend) s.copy_needed = true;
    // May return without binding anything, so the code after it tests copy_bound rather than
    // copy_needed.
    CdCopy(p, s);
    if (s.copy_bound) u.Set1i(l[kURtTexture], 1);
    if (s.abe) BlendAbcdUniforms(ir, p);
    c.Disable(GL_BLEND);
  } else if (s.abe) {
    const FfBlendMap m = BlendFfMap::Map(ir.blend_a, ir.blend_b, ir.blend_c, ir.blend_d);
    if (m.uses_constant) c.BlendColor(0, 0, 0, float(ir.fix) / 128.0f);
    c.Enable(GL_BLEND);
    c.BlendEquationSeparate(m.equation, GL_FUNC_ADD);
    // Factors ONE and ZERO with an add store the source alpha unchanged; only colour is blended.
    c.BlendFuncSeparate(m.src_factor, m.dst_factor, GL_ONE, GL_ZERO);
    BlendAbcdUniforms(ir, p);
  } else {
    c.Disable(GL_BLEND);
  }
  // Follows the bound copy, not the wish for one, so the program is not told to read a copy that
  // could not be provided.
  u.Set1i(l[kUSwBlend], s.copy_bound ? 1 : 0);
}

void GlDrawExecutor::CdCopy(const DrawParams& p, Step& s) {
  const GlSurface* copy = device_.Surface(p.copy_source);
  // Leaves copy_bound false. BlendState then switches program blending off, and DrawInvert gives
  // up its pass.
  if (!p.copy_allowed || copy == nullptr || copy->texture == 0) return;
  Rect area{int32_t(s.draw_rect[0]), int32_t(s.draw_rect[1]), int32_t(s.draw_rect[2]),
            int32_t(s.draw_rect[3])};
  bool take = true;
  if (p.copy_state != nullptr) {
    CdCopyState& state = *p.copy_state;
    // The copy state describes one of the two targets. After a switch between main and alternate
    // it is invalidated first, so pixels copied from the other one are not taken as current.
    if (state.alt_flag != p.use_alt) {
      CdCopyPolicy::Invalidate(state);
      state.alt_flag = p.use_alt;
    }
    Rect out = area;
    // A false answer skips the copy and the draw reads what the texture already holds; a true one
    // may also change the area through out.
    take = CdCopyPolicy::Decide(state, area.x, area.y, area.width, area.height, s.self_read,
                                int32_t(p.clip_width), int32_t(p.clip_height), &out);
    if (take) area = out;
  }
  GlStateCache& c = device_.cache();
  // glCopyTexSubImage2D reads the framebuffer bound for reading and writes the texture on the
  // active unit, so these bindings must come before it.
  c.BindFb(GL_READ_FRAMEBUFFER, s.fbo);
  c.ActiveTexture(GL_TEXTURE1);
  c.BindTex2D(copy->texture);
  if (take) {
    // Covers self reads, the invert pass and draws whose box misses the clip area: all arrive with
    // zero sizes.
    if (area.width < 1 || area.height < 1)
      area = Rect{0, 0, int32_t(p.clip_width), int32_t(p.clip_height)};
    const int32_t k = int32_t(s.scale);
    device_.timers().Break(device_.TimerWork());
    // Source and destination offsets are equal, so a target pixel keeps its position in the copy.
    // An area of 10, 20, 30, 40 at scale 2 copies 60 by 80 pixels at 20, 40. copy_rect below stays
    // unscaled.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, area.x * k, area.y * k, area.x * k, area.y * k,
                        area.width * k, area.height * k);
    device_.CountWork();
    device_.timers().Break(device_.TimerWork());
    s.copy_taken = true;
    s.copy_rect[0] = area.x, s.copy_rect[1] = area.y;
    s.copy_rect[2] = area.width, s.copy_rect[3] = area.height;
  }
  c.ActiveTexture(GL_TEXTURE0);
  s.copy_bound = true;
}

void GlDrawExecutor::DepthState(const gs::DrawIr& ir, const DrawParams& p) {
  GlStateCache& c = device_.cache();
  GlUniformCache& u = device_.uniforms();
  const GlUniformLocations& l = device_.library().locations;
  const GlSurface* zsrc = device_.Surface(p.zsrc_surface);
  // With a depth source bound, the program gets the test mode in uZsrcEn and GL's own test is set
  // to pass everything.
  const bool source = p.zsrc_on && zsrc && zsrc->texture;
  BindUnit(GL_TEXTURE4, source ? zsrc->texture : device_.white_texture());
  c.ActiveTexture(GL_TEXTURE0);
  u.Set1i(l[kUZsrcEn], source ? ir.ztst : 0);
  if (!(p.keep & kKeepZsrcScale)) {
    // The two scales are passed as a ratio, and each is raised to at least 1 so the denominator
    // cannot be 0.
    u.Set1i(l[kUZsrcNum], source ? std::max<int32_t>(1, p.zsrc_scale) : 1);
    u.Set1i(l[kUZsrcDen], source ? std::max<int32_t>(1, p.scale) : 1);
  }
  // Stays enabled even where everything passes, because GL writes no depth while the test is
  // disabled.
  c.Enable(GL_DEPTH_TEST);
  if (source || ir.zte == 0) {
    c.DepthFunc(GL_ALWAYS);
    c.DepthMask(false);
    return;
  }
  static constexpr GLenum kFuncs[4] = {GL_NEVER, GL_ALWAYS, GL_GEQUAL, GL_GREATER};
  // Indexed by ztst; values of 4 and above fall back to GL_GEQUAL instead of reading past the
  // table.
  c.DepthFunc(ir.ztst < 4 ? kFuncs[ir.ztst] : GL_GEQUAL);
  c.DepthMask(ir.zmsk == 0);
}

DrawOutcome GlDrawExecutor::DrawStripCount(const gs::DrawIr& ir, const gs::TextureSource& tex,
                                           const DrawParams& p) {
  if (ir.vertices.size() < 3) return DrawOutcome{};
  Step s;
  // The clear belongs to the draw's normal target, so that is bound and cleared before the stencil
  // target replaces it.
  if (p.clear_depth) {
    if (!BindTarget(p, s)) return DrawOutcome{};
    FrameClear(p);
  }
  GlStateCache& c = device_.cache();
  c.Disable(GL_SCISSOR_TEST);
  if (device_.BindStencilTarget(0, p.stencil_target) == 0) return DrawOutcome{};
  // The stencil target is drawn unscaled. Scale 1 must be set before ScissorState, which
  // multiplies by it.
  s.width = p.width, s.height = p.height, s.scale = 1;
  c.Viewport(0, 0, int32_t(p.width), int32_t(p.height));
  const GlShaderLibrary& lib = device_.library();
  c.UseProgram(lib.strip_program);
  // Plain glUniform calls act on the current program, so they have to follow UseProgram.
  glUniform2f(lib.strip_loc_screen_size, float(p.width), float(p.height));
  glUniform1i(lib.strip_loc_zsrc_en, ir.ztst);
  glUniform1i(lib.strip_loc_zsrc_num, std::max<int32_t>(1, p.zsrc_scale));
  glUniform1i(lib.strip_loc_zsrc_den, std::max<int32_t>(1, p.scale));
  glUniform1i(lib.strip_loc_datm, ir.datm);
  c.Disable(GL_BLEND);
  const SurfaceId target = (p.alt_target != 0 && p.use_alt) ? p.alt_target : p.target;
  const GlSurface* colour = device_.Surface(target);
  const GlSurface* zsrc = device_.Surface(p.zsrc_surface);
  BindUnit(GL_TEXTURE1, colour && colour->texture ? colour->texture : device_.white_texture());
  BindUnit(GL_TEXTURE4, zsrc && zsrc->texture ? zsrc->texture : device_.white_texture());
  c.ActiveTexture(GL_TEXTURE0);
  c.Enable(GL_DEPTH_TEST);
  c.DepthFunc(GL_ALWAYS);
  c.DepthMask(false);
  ScissorState(ir, s);
  if (!ConvertVertices(ir, tex, s)) return DrawOutcome{};
  // Colour is masked off in this pass, so these fields only feed the returned outcome.
  if ((ir.psm == 2 || ir.psm == 10) && ir.fbmsk != 0) {
    s.fbmsk16 = Fbmsk16From32(ir.fbmsk);
    s.fbmsk16_partial = Fbmsk16Partial(s.fbmsk16);
  }
  Upload(s);
  // With colour and depth writes both closed, the triangles can change nothing but the stencil
  // buffer.
  c.ColorMask(false, false, false, false);
  device_.ApplyStencil(p.stencil);
  DrawTriangles(s);
  device_.ResetStencil();
  c.ColorMask(true, true, true, true);
  c.DepthMask(true);
  return MakeResult(ir, p, s);
}

DrawOutcome GlDrawExecutor::DrawInvert(const gs::DrawIr& ir, const gs::TextureSource& tex,
                                       const DrawParams& p) {
  if (ir.vertices.size() < 3) return DrawOutcome{};
  Step s;
  if (!BindTarget(p, s)) return DrawOutcome{};
  FrameClear(p);
  GlStateCache& c = device_.cache();
  const GlShaderLibrary& lib = device_.library();
  c.UseProgram(lib.invert_program);
  glUniform2f(lib.invert_loc_screen_size, float(p.width), float(p.height));
  glUniform1f(lib.invert_loc_fix_alpha, float(ir.fix) / 128.0f);
  if (!ConvertVertices(ir, tex, s)) return DrawOutcome{};
  s.copy_needed = true;
  // draw_rect is still all zeros here, which CdCopy widens to the clip area; the flag also tells
  // the copy policy that this is a self read.
  s.self_read = true;  // a whole-target copy
  CdCopy(p, s);
  // The pass depends on the copy, so without it no triangles are drawn, though a requested clear
  // has already taken effect.
  if (!s.copy_bound) return DrawOutcome{};
  c.Disable(GL_BLEND);
  BindUnit(GL_TEXTURE4, device_.white_texture());
  c.ActiveTexture(GL_TEXTURE0);
  c.Enable(GL_DEPTH_TEST);
  c.DepthFunc(GL_ALWAYS);
  c.DepthMask(false);
  ScissorState(ir, s);
  Upload(s);
  // Opens all four channels, so the draw's frame mask has no effect on this pass.
  c.ColorMask(true, true, true, true);
  DrawTriangles(s);
  c.DepthMask(true);
  return MakeResult(ir, p, s);
}

}  // namespace orvo::render
