/*
 * Carries a draw through a fixed sequence in which each step leaves its findings in a Step record
 * for later ones: the target's size and scale, how the texture is read, the vertex boxes, and then
 * whether a copy of the target is bound. Blending, colour masking and the returned outcome depend
 * on those earlier fields, so the steps cannot be freely reordered. State changes go mostly
 * through the device's caches, and two memos skip the texture and register uniforms when their
 * values repeat. A draw with fewer than three vertices, or whose target cannot be bound, returns a
 * default DrawOutcome.
 */
#include "engine/gl/gl_draw_executor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gl/gl_api.h"
#include "engine/gl/gl_device.h"
#include "engine/render/gl_census.h"

namespace orvo::render {
namespace {

// Rounds half to even whatever the thread's rounding mode.
float RoundHalfEven(float x) {
  // Adding a half and flooring rounds ties upward, so the next line repairs the ties that landed
  // on an odd number. For 2.5 this gives 3, which is odd and drops to 2; for 3.5 it gives 4, which
  // stays.
  float r = std::floor(x + 0.5f);
  if (r - x == 0.5f && std::fmod(r, 2.0f) != 0.0f) r -= 1.0f;
  return r;
}

// Without mip levels the modes collapse to their filter inside a level, so mode 4 is trilinear
// with mips and plain GL_LINEAR without. A mipmap filter on a texture that lacks its levels could
// leave it incomplete for sampling.
GLint MinFilterOf(uint8_t mode, bool mips) {
  if (!mips) return (mode == 1 || mode == 4 || mode == 5) ? GL_LINEAR : GL_NEAREST;
  switch (mode) {
    case 1: return GL_LINEAR;
    case 2:
    case 3: return GL_NEAREST_MIPMAP_LINEAR;
    case 4:
    case 5: return GL_LINEAR_MIPMAP_LINEAR;
    default: return GL_NEAREST;
  }
}

// Takes the largest step not above the request, then caps it by the device limit: a request of 6
// gives 4, and a limit of 2 lowers that to 2. Requests below 2 and a limit of 0 both end at 1.
int32_t AnisotropyOf(int32_t request, int32_t most) {
  int32_t w = 1;
  for (int32_t step : {16, 8, 4, 2})
    if (request >= step) {
      w = step;
      break;
    }
  return std::max(std::min(w, most), 1);
}

}  // namespace

void GlDrawExecutor::SetLegacy(bool on) {
  legacy_ = on;
  texture_memo_valid_ = register_memo_valid_ = false;
}

DrawOutcome GlDrawExecutor::Draw(const gs::DrawIr& ir, const gs::TextureSource& tex,
                                 const DrawParams& p) {
  if (p.route == kRouteInvert) return DrawInvert(ir, tex, p);
  if (p.route == kRouteStencilStrip) return DrawStripCount(ir, tex, p);
  // Leaves before any GL state is touched, so a clear asked for by such a draw does not happen
  // either.
  if (ir.vertices.size() < 3) return DrawOutcome{};
  Step s;
  if (!BindTarget(p, s)) return DrawOutcome{};
  FrameClear(p);
  BindTextures(tex, p, s);
  if (!ConvertVertices(ir, tex, s)) return DrawOutcome{};
  // Counts draws on this path only; the strip-count and invert passes returned earlier and do not
  // add to it.
  ++draws_;
  GlShaderLibrary& lib = device_.library();
  GlUniformCache& u = device_.uniforms();
  if (lib.fast_program == 0) device_.cache().UseProgram(lib.gs_program);
  u.Set1i(lib.locations[kUNative], 0);
  u.Set1i(lib.locations[kUUvMode], 0);
  u.Set2f(lib.locations[kUScreenSize], float(s.width), float(s.height));
  TextureUniforms(ir, tex, p, s);
  RegisterUniforms(ir, p, s);
  // Needs rt_read from BindTextures and the boxes from ConvertVertices. BlendState then uses its
  // verdicts and settles copy_bound, which the uDate value below and ColorMaskState both read.
  ClassifyRoutes(ir, tex, p, s);
  BlendState(ir, p, s);
  // A destination alpha test reads the copy; without one bound it is not applied.
  u.Set1i(lib.locations[kUDate], ir.date != 0 && s.copy_bound ? 1 : 0);
  DepthState(ir, p);
  ScissorState(ir, s);
  Upload(s);
  ColorMaskState(ir, s);
  const bool stencil = p.stencil.enabled != 0;
  if (stencil) device_.ApplyStencil(p.stencil);
  // Receives the uniform cache, so it comes after every step that sets a uniform for this draw.
  lib.ChooseProgram(device_.cache(), u);
  DrawTriangles(s);
  if (stencil) device_.ResetStencil();
  // Both masks persist in GL and also restrict glClear, so they are reopened here rather than
  // leaking this draw's frame mask into later work.
  device_.cache().ColorMask(true, true, true, true);
  device_.cache().DepthMask(true);
  return MakeResult(ir, p, s);
}

bool GlDrawExecutor::BindTarget(const DrawParams& p, Step& s) {
  GlStateCache& c = device_.cache();
  // The scissor test limits glClear too. A rectangle left from an earlier draw would make
  // FrameClear wipe only part of the target.
  c.Disable(GL_SCISSOR_TEST);
  const SurfaceId target = (p.alt_target != 0 && p.use_alt) ? p.alt_target : p.target;
  s.fbo = device_.BindTarget(target, p.depth);
  if (s.fbo == 0) return false;
  s.width = p.width;
  s.height = p.height;
  // A scale of 0 counts as 1. Sizes in Step stay in unscaled pixels and are multiplied where GL
  // needs them: 640 by 448 at scale 2 gives a 1280 by 896 viewport.
  s.scale = std::max<uint32_t>(1, p.scale);
  c.Viewport(0, 0, int32_t(s.width * s.scale), int32_t(s.height * s.scale));
  return true;
}

void GlDrawExecutor::FrameClear(const DrawParams& p) {
  // Depth leads the decision: clear_colour without clear_depth clears nothing.
  if (!p.clear_depth) return;
  GlStateCache& c = device_.cache();
  // glClear skips depth while depth writes are masked, so the mask is opened first; the colour
  // mask below is opened for the same reason.
  c.DepthMask(true);
  // Depth grows toward the viewer under the GEQUAL and GREATER tests set in DepthState, so 0.0 is
  // the farthest value.
  glClearDepth(0.0);
  GLbitfield mask = GL_DEPTH_BUFFER_BIT;
  if (p.clear_colour) {
    c.ColorMask(true, true, true, true);
    glClearColor(0, 0, 0, 0);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  glClear(mask);
  device_.CountWork();
}

void GlDrawExecutor::BindUnit(uint32_t unit, uint32_t texture) {
  GlStateCache& c = device_.cache();
  // This branch leaves the given unit active. Callers therefore select GL_TEXTURE0 again after
  // their BindUnit calls, since TexParami and BindTex2D act on the active unit.
  if (legacy_) {
    c.ActiveTexture(unit);
    c.BindTex2D(texture);
  } else {
    c.BindTex2DUnit(unit, texture);
  }
}

void GlDrawExecutor::BindTextures(const gs::TextureSource& tex, const DrawParams& p, Step& s) {
  GlStateCache& c = device_.cache();
  const GlSurface* src = device_.Surface(tex.surface);
  const bool has_texture = src != nullptr && src->texture != 0;
  // A render surface without a GL texture counts as neither textured nor rt_read, so later steps
  // may rely on rt_read implying a bound texture.
  s.rt_read = tex.valid && tex.kind == gs::kTexRenderTarget && has_texture;
  s.textured = tex.valid && has_texture &&
               (tex.kind == gs::kTexRenderTarget || tex.kind == gs::kTexTexture);
  c.ActiveTexture(GL_TEXTURE0);
  if (s.textured) {
    c.BindTex2D(src->texture);
    // Render surfaces clamp whatever the wrap mode says. For other textures modes 1 and 2 clamp
    // and the rest repeat, separately for each axis.
    const bool clamp_s = s.rt_read || tex.wrap_s == 1 || tex.wrap_s == 2;
    const bool clamp_t = s.rt_read || tex.wrap_t == 1 || tex.wrap_t == 2;
    c.TexParami(GL_TEXTURE_WRAP_S, clamp_s ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    c.TexParami(GL_TEXTURE_WRAP_T, clamp_t ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    Filters(tex, *src, s);
  }
  // Only an indexed read of a render surface uses the palette on unit 2. In other cases the white
  // texture takes its place, so nothing from an earlier draw stays bound there.
  const bool indexed = s.textured && s.rt_read && tex.idx_fmt != 0;
  const GlSurface* clut = device_.Surface(p.clut_surface);
  BindUnit(GL_TEXTURE2, indexed && clut && clut->texture ? clut->texture
                                                         : device_.white_texture());
  const GlSurface* partner = device_.Surface(p.partner_surface);
  if (indexed && tex.idx_fmt == 5 && partner && partner->texture) {
    // The partner needs its own parameters, and TexParami works on the active unit, so unit 3 is
    // activated even when legacy binding is off. Nearest filtering keeps its texels from being
    // mixed.
    c.ActiveTexture(GL_TEXTURE3);
    c.BindTex2D(partner->texture);
    c.TexParami(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    c.TexParami(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    c.TexParami(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    c.TexParami(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    BindUnit(GL_TEXTURE3, device_.white_texture());
  }
  c.ActiveTexture(GL_TEXTURE0);
}

// Magnify and minify filters of the texture on unit 0, with the player's enhancement.
void GlDrawExecutor::Filters(const gs::TextureSource& tex, const GlSurface& surface, Step& s) {
  GlStateCache& c = device_.cache();
  // A render surface is sampled from its base level only, so its levels are ignored even if
  // top_level is set.
  s.has_mips = !s.rt_read && surface.top_level != 0;
  GLint mag = tex.mag_linear ? GL_LINEAR : GL_NEAREST;
  GLint min = MinFilterOf(tex.min_mode, s.has_mips);
  if (tex.enhance && !s.rt_read) {
    GlFilterCounters& counters = device_.filter_counters();
    ++counters.considered;
    const int32_t most = device_.max_anisotropy();
    const int32_t w = device_.has_video_settings() ? AnisotropyOf(device_.anisotropy(), most) : 1;
    const uint8_t filter = device_.has_video_settings() ? device_.texture_filter() : 0;
    // Hardware level selection needs mips plus either filter 3 or anisotropy above 1.
    // TextureUniforms passes the flag on to the program.
    s.hw_lod = s.has_mips && (filter == 3 || w > 1);
    const GLint old_mag = mag, old_min = min;
    // Filters 1 and 2 use a mipmap filter only if the draw has further levels to choose or the
    // hardware selects them. With mip_max 0 and anisotropy 1, filter 2 becomes plain GL_LINEAR
    // although the surface has mips.
    const bool level_choice = s.has_mips && (tex.mip_max != 0 || s.hw_lod);
    if (filter == 3) {
      mag = GL_LINEAR;
      min = s.has_mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    } else if (filter == 2) {
      mag = GL_LINEAR;
      min = level_choice ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    } else if (filter == 1) {
      mag = GL_NEAREST;
      min = level_choice ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    }
    // Anisotropy is stored on the texture object, so it is set even when w is 1; otherwise a
    // texture once sampled at 8 would keep that after the player turns it down.
    if (most > 1) c.TexParamf(GL_TEXTURE_MAX_ANISOTROPY, float(w));
    if (mag != old_mag || min != old_min || w > 1) ++counters.changed;
    if (s.hw_lod) ++counters.hw_lod;
  }
  // Must come after the other choices. Depth and index texels are encoded values, and averaging
  // them is meaningless: halfway between indices 2 and 10 lies 6, an unrelated entry.
  if (s.rt_read && (tex.depth_fmt != 0 || tex.idx_fmt != 0)) mag = min = GL_NEAREST;
  c.TexParami(GL_TEXTURE_MAG_FILTER, mag);
  c.TexParami(GL_TEXTURE_MIN_FILTER, min);
}

bool GlDrawExecutor::ConvertVertices(const gs::DrawIr& ir, const gs::TextureSource& tex,
                                     Step& s) {
  const size_t n = ir.vertices.size();
  vertices_.resize(n);
  int32_t mode = VertexConvert::kUntextured;
  // Without a valid texture of nonzero size the vertices are converted as untextured; otherwise
  // fst chooses fixed UV over STQ.
  if (tex.valid && tex.width > 0 && tex.height > 0)
    mode = ir.fst ? VertexConvert::kFixedUv : VertexConvert::kStq;
  s.converted = VertexConvert::Convert(ir.vertices.data(), n, vertices_.data(), mode,
                                       tex.st_width, tex.st_height);
  // Coordinates are still multiplied by q, so the region's origin is too. With s 50, q 0.5 and
  // region_x 64, s becomes 18; dividing by q gives 36, which is the original 100 less 64.
  if (tex.has_region) {
    for (GpuVertex& v : vertices_) {
      v.s -= float(tex.region_x) * v.q;
      v.t -= float(tex.region_y) * v.q;
    }
  }
  if (tex.s_scale != 1.0f && !ir.fst)
    for (GpuVertex& v : vertices_) v.s *= tex.s_scale;
  // Runs last, on the shifted and scaled values. s snaps to multiples of 8 and t to whole numbers,
  // ties going to even: s 20 is 2.5 steps and becomes 16, while 28 is 3.5 steps and becomes 32.
  if (tex.snap) {
    for (GpuVertex& v : vertices_) {
      v.s = RoundHalfEven(v.s / 8.0f) * 8.0f;
      v.t = RoundHalfEven(v.t);
    }
  }
  // Drops one or two leftover vertices, so 8 become 6. Convert was still given all of them.
  s.vertex_count = uint32_t(n - n % 3);
  return s.vertex_count > 2;
}

void GlDrawExecutor::TextureUniforms(const gs::DrawIr& ir, const gs::TextureSource& tex,
                                     const DrawParams& p, const Step& s) {
  const bool special = s.textured && s.rt_read;
  const int32_t idx = special ? tex.idx_fmt : 0;
  TextureMemo m;
  // The memo is compared with memcmp, so the whole record starts from known bytes.
  std::memset(&m, 0, sizeof m);
  m.use_texture = s.textured;
  // Fields that matter only for render surface reads are forced to 0 otherwise, so leftover values
  // in tex neither reach the program nor spoil a memo match.
  m.depth_fmt = special ? tex.depth_fmt : 0;
  m.depth_zoff = special ? int32_t(tex.depth_zoff) : 0;
  m.idx_fmt = idx;
  m.uv_native = s.textured && tex.uv_native && idx == 0;
  m.draw_scale = int32_t(s.scale);
  // The 4096 flag shares the integer with idx_param: fixed UV with format 6 and parameter 3 sends
  // 4099.
  m.idx_self = (idx ? int32_t(tex.idx_param) : 0) + (ir.fst && idx == 6 ? 4096 : 0);
  m.clut_raw = idx == 4 && tex.idx_param != 0 && tex.valid && ir.tfx == 3 && ir.tcc == 1;
  m.tfx = tex.valid ? int32_t(ir.tfx) : 0;
  m.tcc = tex.valid ? int32_t(ir.tcc) : 0;
  m.mip_x = special ? 0 : tex.mip_max;
  m.mip_y = tex.mip_lcm;
  m.lod_hw = s.hw_lod;
  // The keep bits belong to the key because a kept uniform is not sent below. Without them, a
  // following draw with equal values but no keep bit would match and leave the uniform unset.
  m.keep = int32_t(p.keep & (kKeepUvNative | kKeepDrawScale));
  m.tex_w = float(tex.has_region ? tex.region_w : tex.width);
  m.tex_h = float(tex.has_region ? tex.region_h : tex.height);
  // lod_k is in sixteenths, so 24 becomes 1.5; lod_l uses its low two bits as a power of two,
  // giving 1, 2, 4 or 8.
  m.lod_k = float(tex.lod_k) / 16.0f;
  m.lod_l = float(1 << (tex.lod_l & 3));
  GlUniformCache& u = device_.uniforms();
  // A new clear generation in the uniform cache breaks the match, so the whole group is sent
  // again.
  m.generation = u.clear_generation();
  if (texture_memo_valid_ && std::memcmp(&m, &texture_memo_, sizeof m) == 0) return;
  texture_memo_ = m;
  texture_memo_valid_ = true;
  const GlUniformLocations& l = device_.library().locations;
  u.Set1i(l[kUUseTexture], m.use_texture);
  u.Set1i(l[kUTexture], 0);
  u.Set1i(l[kUDepthFmt], m.depth_fmt);
  u.Set1i(l[kUDepthZoff], m.depth_zoff);
  u.Set1i(l[kUIdxFmt], m.idx_fmt);
  if (!(p.keep & kKeepUvNative)) u.Set1i(l[kUUvNative], m.uv_native);
  if (!(p.keep & kKeepDrawScale)) u.Set1i(l[kUDrawScale], m.draw_scale);
  u.Set1i(l[kUIdxSelf], m.idx_self);
  u.Set1i(l[kUClutRaw], m.clut_raw);
  u.Set1i(l[kUFlipV], 0);
  u.Set2f(l[kUTexSize], m.tex_w, m.tex_h);
  u.Set1i(l[kUTfx], m.tfx);
  u.Set1i(l[kUTcc], m.tcc);
  u.Set2i(l[kUMipCtl], m.mip_x, m.mip_y);
  u.Set1i(l[kUTexLodHw], m.lod_hw);
  u.Set2f(l[kUMipLodp], m.lod_k, m.lod_l);
}

void GlDrawExecutor::RegisterUniforms(const gs::DrawIr& ir, const DrawParams& p, const Step& s) {
  RegisterMemo m;
  std::memset(&m, 0, sizeof m);
  m.abe = ir.abe, m.fba = ir.fba, m.colclamp = ir.colclamp, m.fb16 = ir.psm == 10;
  // Carries the draw scale for the two 16-bit formats and 0 for others, so one uniform serves as
  // both switch and scale.
  m.ct16q = (ir.psm == 2 || ir.psm == 10) ? int32_t(s.scale) : 0;
  m.dthe = ir.dthe != 0, m.dimx_lo = int32_t(ir.dimx_lo), m.dimx_hi = int32_t(ir.dimx_hi);
  m.scanmsk = ir.scanmsk, m.ate = ir.ate, m.atst = ir.atst, m.aref = ir.aref;
  m.afail = ir.afail, m.datm = ir.datm, m.fge = ir.fge;
  // Part of the key for the same reason as in TextureUniforms: a draw that kept these uniforms
  // must not satisfy one that needs them sent.
  m.keep = int32_t(p.keep & (kKeepCt16q | kKeepDither));
  m.fog[0] = float(ir.fog_r) / 255.0f;
  m.fog[1] = float(ir.fog_g) / 255.0f;
  m.fog[2] = float(ir.fog_b) / 255.0f;
  GlUniformCache& u = device_.uniforms();
  m.generation = u.clear_generation();
  if (register_memo_valid_ && std::memcmp(&m, &register_memo_, sizeof m) == 0) return;
  register_memo_ = m;
  register_memo_valid_ = true;
  const GlUniformLocations& l = device_.library().locations;
  u.Set1i(l[kUBlendEnabled], m.abe);
  u.Set1i(l[kUFba], m.fba);
  u.Set1i(l[kUColclamp], m.colclamp);
  u.Set1i(l[kUFb16], m.fb16);
  if (!(p.keep & kKeepCt16q)) u.Set1i(l[kUCt16q], m.ct16q);
  if (!(p.keep & kKeepDither)) {
    u.Set1i(l[kUDthe], m.dthe);
    u.Set1i(l[kUDimxLo], m.dimx_lo);
    u.Set1i(l[kUDimxHi], m.dimx_hi);
  }
  u.Set1i(l[kUScanmsk], m.scanmsk);
  u.Set1i(l[kUAte], m.ate);
  u.Set1i(l[kUAtst], m.atst);
  u.Set1i(l[kUAref], m.aref);
  u.Set1i(l[kUAfail], m.afail);
  u.Set1i(l[kUDatm], m.datm);
  u.Set1i(l[kUFogEnabled], m.fge);
  u.Set3f(l[kUFogcol], m.fog[0], m.fog[1], m.fog[2]);
}

void GlDrawExecutor::ScissorState(const gs::DrawIr& ir, const Step& s) {
  GlStateCache& c = device_.cache();
  const int32_t w = int32_t(s.width), h = int32_t(s.height), k = int32_t(s.scale);
  // Scissor corners are inclusive, so the last valid column is w - 1.
  const int32_t x1 = std::min(w - 1, int32_t(ir.sc_x1));
  const int32_t y1 = std::min(h - 1, int32_t(ir.sc_y1));
  const bool empty = x1 < ir.sc_x0 || y1 < ir.sc_y0;
  const bool whole = ir.sc_x0 == 0 && ir.sc_y0 == 0 && x1 >= w - 1 && y1 >= h - 1;
  if (empty || whole) {
    c.Disable(GL_SCISSOR_TEST);
    return;
  }
  c.Enable(GL_SCISSOR_TEST);
  // The 1 turns inclusive corners into a size before scaling: columns 10 to 19 at scale 2 give x
  // 20 and width 20.
  c.Scissor(ir.sc_x0 * k, ir.sc_y0 * k, (x1 - ir.sc_x0 + 1) * k, (y1 - ir.sc_y0 + 1) * k);
}

void GlDrawExecutor::ColorMaskState(const gs::DrawIr& ir, const Step& s) {
  // When the mask is partial and the copy is bound, the program merges the masked bits itself, so
  // GL must leave the colour channels open.
  const bool merge = s.fbmsk16_partial && s.copy_bound;
  bool r = true, g = true, b = true, a = true;
  const bool frame16 = ir.psm == 2 || ir.psm == 10;
  if (!merge && frame16) {
    // GL masks whole channels, so a channel closes only when all its bits are masked. In the
    // 32-bit case 0x0000FFFF closes red and green, while 0x000000F0 leaves red open.
    r = (s.fbmsk16 & 0x1F) != 0x1F;
    g = (s.fbmsk16 & 0x3E0) != 0x3E0;
    b = (s.fbmsk16 & 0x7C00) != 0x7C00;
    a = (s.fbmsk16 & 0x8000) == 0;
  } else if (!merge) {
    r = (ir.fbmsk & 0xFFu) != 0xFFu;
    g = (ir.fbmsk & 0xFF00u) != 0xFF00u;
    b = (ir.fbmsk & 0xFF0000u) != 0xFF0000u;
    // Below 0xFF000000 at least one of the top eight bits is clear, so alpha is still written.
    a = ir.fbmsk < 0xFF000000u;
  }
  if (ir.psm == 1) a = false;  // 24-bit frames never write alpha
  device_.cache().ColorMask(r, g, b, a);
  GlUniformCache& u = device_.uniforms();
  const GlUniformLocations& l = device_.library().locations;
  u.Set1i(l[kUFbmsk16En], merge ? 1 : 0);
  u.Set1i(l[kUFbmsk16], int32_t(s.fbmsk16));
}

void GlDrawExecutor::Upload(Step& s) {
  device_.stream().BindForDraw(device_.cache());
  s.first_vertex = device_.stream().Upload(vertices_.data(), s.vertex_count);
}

void GlDrawExecutor::DrawTriangles(const Step& s) {
  glDrawArrays(GL_TRIANGLES, GLint(s.first_vertex), GLsizei(s.vertex_count));
  CensusAdd(g_gl_census.draw_calls, 1);
}

void GlDrawExecutor::DrawRect(const gs::DrawIr& ir, const DrawParams& p,
                              const VertexConvert::Bbox& box, bool limit, uint32_t out[4]) {
  const double cw = p.clip_width, ch = p.clip_height;
  double minx = box.x0, miny = box.y0, maxx = box.x1, maxy = box.y1;
  if (limit) {
    minx = std::min(minx, 1e9), miny = std::min(miny, 1e9);
    maxx = std::max(maxx, -1e9), maxy = std::max(maxy, -1e9);
  }
  // Lows round down and highs round up so partly covered pixels count, and the inclusive scissor
  // end gets 1 added. A box from 10.3 to 20.2 inside a wide scissor gives x 10 and width 11. The
  // clamp to 0 keeps negative values out of the unsigned casts.
  const double lox = std::max(std::min(std::max(std::floor(minx), double(ir.sc_x0)), cw), 0.0);
  const double loy = std::max(std::min(std::max(std::floor(miny), double(ir.sc_y0)), ch), 0.0);
  const double hix = std::max(std::min(cw, std::min(double(ir.sc_x1) + 1, std::ceil(maxx))), 0.0);
  const double hiy = std::max(std::min(ch, std::min(double(ir.sc_y1) + 1, std::ceil(maxy))), 0.0);
  if (lox < hix && loy < hiy) {
    out[0] = uint32_t(lox), out[1] = uint32_t(loy);
    out[2] = uint32_t(hix - lox), out[3] = uint32_t(hiy - loy);
  } else {
    // No overlap gives four zeros, which CdCopy takes as a request for the whole clip area.
    out[0] = out[1] = out[2] = out[3] = 0;
  }
}

DrawOutcome GlDrawExecutor::MakeResult(const gs::DrawIr& ir, const DrawParams& p,
                                       const Step& s) const {
  DrawOutcome o;
  o.drawn = 1;
  o.converted = s.converted.converted;
  const VertexConvert::Bbox& t = s.converted.tri_box;
  const VertexConvert::Bbox& a = s.converted.all_box;
  o.tri_box[0] = t.x0, o.tri_box[1] = t.y0, o.tri_box[2] = t.x1, o.tri_box[3] = t.y1;
  o.all_box[0] = a.x0, o.all_box[1] = a.y0, o.all_box[2] = a.x1, o.all_box[3] = a.y1;
  o.used_alt = p.use_alt;
  o.copy_bound = s.copy_bound;
  o.copy_needed = s.copy_needed;
  o.rt_blend_route = s.rt_blend_route;
  o.wrap_blend_route = s.wrap_blend_route;
  o.fbmsk16_partial = s.fbmsk16_partial;
  o.fbmsk16_merged = s.fbmsk16_partial && s.copy_bound;
  o.fbmsk16 = s.fbmsk16;
  o.copy_taken = s.copy_taken;
  std::copy(s.copy_rect, s.copy_rect + 4, o.copy_rect);
  // Computed afresh instead of taken from Step, where ClassifyRoutes may have zeroed the size to
  // ask for a whole-target copy.
  DrawRect(ir, p, s.converted.all_box, false, o.draw_rect);
  return o;
}

}  // namespace orvo::render
