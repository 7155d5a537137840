// The GS program's texts: the vertex stage and the fragment stage (texture fetch, then the pixel
// pipeline in the GS's order). Integer arithmetic the GS does on 0..255 values is done on
// integer-valued floats or ints so results match bit for bit.
#include "engine/gl/gl_shader_sources.h"

namespace orvo::render {

// Turns a position in target pixels into clip space with w fixed at 1.0, so the rasteriser never
// divides by depth. With u_screen_size.x at 640, x 0, 320 and 640 become -1, 0 and 1, and y runs
// the same way with no flip. The perspective divide of the texture is left to the fragment stage:
// tc.z carries q through interpolation that is linear on screen, and Fetch divides by it per
// pixel. The stencil strip and invert fragments are linked with this text too, so a change to the
// names or types of v_texcoord, v_color or v_fog has to be made there as well.
const char* GlShaderSources::Ps2Vertex() {
  // Defines are inserted right after the #version line, since GLSL wants that directive ahead of
  // any code. They pick the depth range: by default Z is divided by 2^31 and lowered by 1, so Z
  // 0x80000000 gives 0.0, which the default depth range stores as 0.5 and ZOf in the fragment text
  // reads back as 0x80000000. The 24-bit forms cap Z at 16777215 first, so the result stays just
  // below the far end. u_uv_mode 1 takes coordinates in sixteenths of a texel (40 becomes 2.5) and
  // sets q to 1; mode 3 sends a constant for draws without coordinates; an unlisted mode passes
  // them through.
  return R"(#version 410 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_texcoord;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_fog;
#ifdef NATIVE_MESH
layout(location = 4) in vec3 a_normal;
layout(location = 5) in vec4 a_litcolor;
layout(location = 6) in float a_q;
uniform int u_native;
uniform int u_mesh_lit;
uniform vec4 u_mesh[5];
uniform vec4 u_mesh_light[7];
#endif
uniform vec2 u_screen_size;
uniform vec2 u_uv_scale;
uniform int u_uv_mode;
noperspective out vec3 v_texcoord;
out vec4 v_color;
out float v_fog;

void main() {
  vec3 pos = a_position;
  vec3 tc = a_texcoord;
  vec4 col = a_color;
#ifdef NATIVE_MESH
  if (u_native == 1) {
    vec4 c = u_mesh[3] + u_mesh[0] * pos.x + u_mesh[1] * pos.y + u_mesh[2] * pos.z;
    float rq = 1.0 / c.w;
    pos = vec3(floor(c.xy * rq) / 16.0 - u_mesh[4].xy, floor(c.z * rq));
    tc = (a_texcoord.z == 0.0) ? vec3(0.0, 0.0, 1.0)
                               : vec3((a_texcoord.xy + u_mesh[4].zw) * rq, a_texcoord.z * rq);
    if (u_mesh_lit == 1) {
      vec3 light = u_mesh_light[6].xyz;
      for (int i = 0; i < 3; ++i)
        light += u_mesh_light[3 + i].xyz * max(0.0, dot(a_normal, u_mesh_light[i].xyz));
      col = vec4(min(a_litcolor.rgb * light, vec3(1.0)), a_litcolor.a);
    }
  } else if (u_native == 2) {
    tc = vec3(a_texcoord.xy, a_q == 0.0 ? 1.0 : a_q);
  }
#endif
  float x = pos.x / u_screen_size.x * 2.0 - 1.0;
  float y = pos.y / u_screen_size.y * 2.0 - 1.0;
#if defined(GS_Z24_DEPTH) && defined(ZERO_TO_ONE_DEPTH)
  float z = min(pos.z, 16777215.0) / 16777216.0;
#elif defined(GS_Z24_DEPTH)
  float z = min(pos.z, 16777215.0) / 8388608.0 - 1.0;
#elif defined(ZERO_TO_ONE_DEPTH)
  float z = pos.z / 4294967296.0;
#else
  float z = pos.z / 2147483648.0 - 1.0;
#endif
  gl_Position = vec4(x, y, z, 1.0);
  if (u_uv_mode == 1) {
    tc = vec3(tc.xy * 0.0625, 1.0);
  } else if (u_uv_mode == 2) {
    tc = vec3(tc.x * u_uv_scale.x, tc.y * u_uv_scale.y, tc.z);
  } else if (u_uv_mode == 3) {
    tc = vec3(0.0, 0.0, 1.0);
  }
  v_texcoord = tc;
  v_color = col;
  v_fog = a_fog;
}
)";
}

// Runs one pixel through fetch, texture function, fog, alpha test, destination alpha test, depth
// source test, blend, clamp or wrap, forced alpha bit, 16-bit rounding and write mask, in that
// order, as each step works on the result of the one before. Fetch returns channels in 0..255 and
// TextureFunction brings them back to 0..1; an untextured pixel skips the latter because Fetch
// already gave the vertex colour. CopyHere reads the target through a copy in u_rt_texture, which
// must be current whenever the destination alpha test, program blend or 16-bit mask is on. The
// fast and variant texts replace uniform declarations found here, and a missing one yields an
// empty text.
const char* GlShaderSources::Ps2Fragment() {
  // Fetch must run before the first discard: it stores the derivatives in g_st_dx and g_st_dy,
  // which NativeCenter and FetchMip read later. Fetched alpha is halved (255 to 128, 200 to 100),
  // except for raw palettes; on output it is doubled again unless u_sw_blend is set or the 16-bit
  // path has cut it to one bit. Without colour clamp a blended 300 wraps to 44. Dither entries are
  // 3-bit signed: 5 means -3, so 100 becomes 97, then 96 after the low three bits go. Rounding is
  // skipped under fixed-function blending, which still has to combine this colour with the target.
  return R"(#version 410 core
#define GSMIP_AAF 1
#define S83_IDXSCALE 1
noperspective in vec3 v_texcoord;
in vec4 v_color;
in float v_fog;
out vec4 frag_color;

uniform vec2 u_screen_size;
uniform int u_use_texture;
uniform sampler2D u_texture;
uniform sampler2D u_rt_texture;
uniform sampler2D u_clut;
uniform sampler2D u_idx_tex2;
uniform sampler2D u_zsrc_tex;
uniform vec2 u_tex_size;
uniform int u_flip_v;
uniform int u_tfx;
uniform int u_tcc;
uniform ivec2 u_mip_ctl;
uniform vec2 u_mip_lodp;
uniform int u_tex_lod_hw;
uniform int u_depth_fmt;
uniform int u_depth_zoff;
uniform int u_idx_fmt;
uniform int u_idx_self;
uniform int u_draw_scale;
uniform int u_uv_native;
uniform int u_clut_raw;
uniform int u_blend_a;
uniform int u_blend_b;
uniform int u_blend_c;
uniform int u_blend_d;
uniform float u_fix_alpha;
uniform int u_blend_enabled;
uniform int u_sw_blend;
uniform int u_fba;
uniform int u_colclamp;
uniform int u_scanmsk;
uniform int u_zte;
uniform int u_ztst;
uniform int u_ate;
uniform int u_atst;
uniform int u_aref;
uniform int u_afail;
uniform int u_date;
uniform int u_datm;
uniform int u_fog_enabled;
uniform vec3 u_fogcol;
uniform int u_fb16;
uniform int u_ct16q;
uniform int u_dthe;
uniform int u_dimx_lo;
uniform int u_dimx_hi;
uniform int u_fbmsk16_en;
uniform int u_fbmsk16;
uniform int u_zsrc_en;
uniform int u_zsrc_num;
uniform int u_zsrc_den;

#ifdef QR_INT_DIVIDE_IN_FLOAT
int qr_idiv(int a, int b) { return int(floor((float(a) + 0.5) / float(b))); }
#else
int qr_idiv(int a, int b) { return a / b; }
#endif
int qr_imod(int a, int b) { return a - b * qr_idiv(a, b); }

float Round255(float v) { return floor(v * 255.0 + 0.5); }
vec3 Round255(vec3 v) { return floor(v * 255.0 + 0.5); }
vec4 Round255(vec4 v) { return floor(v * 255.0 + 0.5); }

// The 32-bit GS Z of a depth value.
uint ZOf(float df) {
  if (df >= 1.0) return 0xFFFFFFFFu;
  return uint(max(df, 0.0) * 4294967296.0);
}

// A 16-bit 5-5-5-1 texel expanded to 0..255 channels.
vec4 Expand16(uint h) {
  uvec3 c = uvec3(h & 31u, (h >> 5) & 31u, (h >> 10) & 31u);
  c = (c << 3) | (c >> 2);
  return vec4(vec3(c), (h & 0x8000u) != 0u ? 255.0 : 0.0);
}

// The derivatives of the divided texel coordinates, taken while every fragment still runs.
vec2 g_st_dx = vec2(0.0);
vec2 g_st_dy = vec2(0.0);

// Every physical fragment of one GS pixel reads what the GS pixel centre reads.
vec2 NativeCenter(vec2 p, vec2 pdx, vec2 pdy) {
#if S83_IDXSCALE
  if (u_draw_scale <= 1) return p;
  float s = float(u_draw_scale);
  vec2 f = gl_FragCoord.xy;
  vec2 d = (floor(f / s) + 0.5) * s - f;
  return p + pdx * d.x + pdy * d.y;
#else
  return p;
#endif
}

ivec2 Flip(ivec2 c, ivec2 size) {
  if (u_flip_v != 0) c.y = size.y - 1 - c.y;
  return c;
}

// Texel coordinates of a logical texture of `size` reach physical texels of a scaled target.
ivec2 ToPhysical(ivec2 c, ivec2 size, ivec2 physical) {
  int f = max(physical.x / max(size.x, 1), 1);
  return c * f;
}

vec4 Palette(int index) {
  return Round255(texelFetch(u_clut, ivec2(index & 255, u_clut_raw), 0));
}

vec4 FetchDepth(vec2 uv, vec2 st) {
  if (u_depth_fmt == 2) {
    uint z = ZOf(texture(u_texture, uv).r);
    return Expand16(min(z, 0xFFFFu));
  }
  if (u_depth_fmt == 1) {
    uint z = ZOf(texture(u_texture, uv).r);
    uint a8 = z >> 24;
    return vec4(float(z & 255u), float((z >> 8) & 255u), float((z >> 16) & 255u),
                a8 >= 128u ? 255.0 : float(2u * a8));
  }
  ivec2 t = ivec2(floor(NativeCenter(st, g_st_dx, g_st_dy)));
  int lx = t.x & 63, ly = t.y & 63;
  int px = (lx & 7) | (ly & 0x38);
  int py = (ly & 7) | ((lx & 0x30) >> 1);
  int hw = (lx >> 3) & 1;
  vec2 src = vec2(float((t.x & ~63) | px), float((t.y >> 6) * 32 + py + u_depth_zoff));
  vec2 suv = (src + 0.5) / u_tex_size;
  if (u_flip_v != 0) suv.y = 1.0 - suv.y;
  uint z = ZOf(texture(u_texture, suv).r);
  return Expand16(hw == 1 ? (z >> 16) : (z & 0xFFFFu));
}

vec4 FetchIndexed(vec2 st) {
  ivec2 size = ivec2(u_tex_size);
  if (u_idx_fmt == 7) {
    ivec2 ts = textureSize(u_texture, 0);
    ivec2 c = clamp(ivec2(gl_FragCoord.xy), ivec2(0), ts - 1);
    uint z = ZOf(texelFetch(u_texture, c, 0).r);
    return Palette(int((z >> uint(u_idx_self & 31)) & 255u));
  }
  ivec2 t = ivec2(floor(NativeCenter(st, g_st_dx, g_st_dy)));
  if (u_idx_fmt == 4) {
    ivec2 c = Flip(clamp(t, ivec2(0), size - 1), size);
    float a;
    if (u_idx_self != 0) {
      a = Round255(texelFetch(u_rt_texture,
                              ToPhysical(c, size, textureSize(u_rt_texture, 0)), 0).a);
    } else {
      a = Round255(texelFetch(u_texture, ToPhysical(c, size, textureSize(u_texture, 0)), 0).a);
    }
    int ia = int(a);
    return Palette(ia >= 255 ? 128 : (ia >> 1));
  }
  if (u_idx_fmt == 5) {
    int ppr = max(size.x >> 6, 1);
    int page = (t.y >> 5) * ppr + (t.x >> 6);
    int lx = t.x & 63, ly = t.y & 31;
    int lX = (lx & 7) | 8 | ((ly & 0x18) << 1);
    int lY = (lx & 0x38) | (ly & 7);
    int X = qr_imod(page, ppr) * 64 + lX;
    int Y = qr_idiv(page, ppr) * 64 + lY;
    int h = size.y;
    vec4 c;
    if (Y < h) {
      ivec2 p = Flip(clamp(ivec2(X, Y), ivec2(0), ivec2(size.x - 1, h - 1)), size);
      c = Round255(texelFetch(u_texture, ToPhysical(p, size, textureSize(u_texture, 0)), 0));
    } else {
      ivec2 p = Flip(clamp(ivec2(X, Y - h), ivec2(0), ivec2(size.x - 1, h - 1)), size);
      c = Round255(texelFetch(u_idx_tex2, ToPhysical(p, size, textureSize(u_idx_tex2, 0)), 0));
    }
    int index = ((int(c.g) >> 6) & 3) | ((int(c.b) >> 3) << 2) | (c.a > 127.0 ? 0x80 : 0);
    return Palette(index);
  }
  // Mode 6: an 8-bit palette view of a 16-bit target.
  int p = u_idx_self;
  int ppr8 = max(p & 15, 1);
  int twl = (p >> 4) & 15, thl = (p >> 8) & 15;
  int page_offset = (p >> 16) & 63;
  vec2 s6 = NativeCenter(st, g_st_dx, g_st_dy);
  if ((p & 0x1000) == 0) s6 *= vec2(float(1 << twl), float(1 << thl)) / u_tex_size;
  ivec2 t6 = ivec2(floor(s6));
  t6.x &= (1 << twl) - 1;
  t6.y &= (1 << thl) - 1;
  int ppr16 = max(size.x >> 6, 1);
  int page = page_offset + (t6.y >> 6) * ppr8 + (t6.x >> 7);
  int br = (t6.x >> 4) & 7, bc = (t6.y >> 4) & 3;
  int lx = t6.x & 15, ly = t6.y & 15;
  int lane = (ly >> 1) & 1;
  int cr = ((ly >> 2) << 1) | (ly & 1);
  int cc = lx ^ ((((ly + 2) >> 2) & 1) << 2);
  int X = qr_imod(page, ppr16) * 64 + bc * 16 + cc;
  int Y = qr_idiv(page, ppr16) * 64 + br * 8 + cr;
  ivec2 q = Flip(clamp(ivec2(X, Y), ivec2(0), size - 1), size);
  vec4 c = Round255(texelFetch(u_texture, ToPhysical(q, size, textureSize(u_texture, 0)), 0));
  int hw = (int(c.r) >> 3) | ((int(c.g) >> 3) << 5) | ((int(c.b) >> 3) << 10) |
           (c.a > 127.0 ? 0x8000 : 0);
  return Palette(lane == 1 ? (hw >> 8) : (hw & 255));
}

vec4 FetchMip(vec2 uv, float q) {
  float lod = u_mip_ctl.y != 0 ? u_mip_lodp.x
                               : log2(1.0 / max(abs(q), 1e-30)) * u_mip_lodp.y + u_mip_lodp.x;
  float lambda = 0.5 * log2(max(max(dot(g_st_dx, g_st_dx), dot(g_st_dy, g_st_dy)), 1e-30));
#if GSMIP_AAF == 2
  lod = lambda;
#else
  lod = max(min(lod, float(u_mip_ctl.x)), lambda);
#endif
  if (u_tex_lod_hw != 0) return Round255(texture(u_texture, uv));
  return Round255(textureLod(u_texture, uv, lod));
}

// The texel in GS space (0..255, alpha 128 opaque), or the vertex colour when untextured.
vec4 Fetch(vec3 tc) {
  float inv_q = tc.z != 0.0 ? 1.0 / tc.z : 1.0;
  vec2 st = tc.xy * inv_q;
  g_st_dx = dFdx(st);
  g_st_dy = dFdy(st);
  if (u_use_texture == 0) return v_color;
  vec2 sst = st;
  if (u_uv_native != 0) sst = NativeCenter(st, g_st_dx, g_st_dy);
  vec2 uv = sst / u_tex_size;
  if (u_flip_v != 0) uv.y = 1.0 - uv.y;
  vec4 tex;
  if (u_depth_fmt != 0) {
    tex = FetchDepth(uv, st);
  } else if (u_idx_fmt != 0) {
    tex = FetchIndexed(st);
  } else if (u_mip_ctl.x > 0) {
    tex = FetchMip(uv, tc.z);
  } else {
    tex = Round255(texture(u_texture, uv));
  }
  if (!(u_idx_fmt != 0 && u_clut_raw == 1)) tex.a = tex.a == 255.0 ? 128.0 : floor(tex.a / 2.0);
  return tex;
}

vec4 TextureFunction(vec4 tex) {
  vec4 vc = Round255(v_color);
  vec4 fxt = floor(vc * tex / 128.0);
  vec4 r;
  if (u_tfx == 0) {
    r = fxt;
    if (u_tcc == 0) r.a = vc.a;
  } else if (u_tfx == 1) {
    r = vec4(tex.rgb, u_tcc == 1 ? tex.a : vc.a);
  } else if (u_tfx == 2) {
    r = vec4(fxt.rgb + vc.a, u_tcc == 1 ? tex.a + vc.a : vc.a);
  } else {
    r = vec4(fxt.rgb + vc.a, u_tcc == 1 ? tex.a : vc.a);
  }
  return min(r, vec4(255.0)) / 255.0;
}

bool AlphaPasses(float a) {
  int A = int(Round255(a));
  if (u_atst == 0) return false;
  if (u_atst == 1) return true;
  if (u_atst == 2) return A < u_aref;
  if (u_atst == 3) return A <= u_aref;
  if (u_atst == 4) return A == u_aref;
  if (u_atst == 5) return A >= u_aref;
  if (u_atst == 6) return A > u_aref;
  return A != u_aref;
}

vec4 CopyHere() { return texelFetch(u_rt_texture, ivec2(gl_FragCoord.xy), 0); }

// The depth-source test: discard where the source image's 32-bit Z decides against the fragment.
void DepthSourceTest() {
  ivec2 size = textureSize(u_zsrc_tex, 0);
  ivec2 pos = ivec2(gl_FragCoord.xy) * max(u_zsrc_num, 1) / max(u_zsrc_den, 1);
  vec4 b = Round255(texelFetch(u_zsrc_tex, clamp(pos, ivec2(0), size - 1), 0));
  float dz = (b.a * 16777216.0 + b.b * 65536.0 + b.g * 256.0 + b.r) / 4294967296.0;
  if (u_zsrc_en == 3 && gl_FragCoord.z <= dz) discard;
  if (u_zsrc_en == 2 && gl_FragCoord.z < dz) discard;
}

vec3 ProgramBlend(vec4 src) {
  vec4 copy = CopyHere();
  vec3 cs = src.rgb * 255.0;
  vec3 cd = copy.rgb * 255.0;
  float as = clamp(src.a * 255.0 / 128.0, 0.0, 1.0);
  float ad = clamp(copy.a * 255.0 / 128.0, 0.0, 1.0);
  vec3 a = u_blend_a == 0 ? cs : u_blend_a == 1 ? cd : vec3(0.0);
  vec3 b = u_blend_b == 0 ? cs : u_blend_b == 1 ? cd : vec3(0.0);
  float c = u_blend_c == 0 ? as : u_blend_c == 1 ? ad : u_fix_alpha;
  vec3 d = u_blend_d == 0 ? cs : u_blend_d == 1 ? cd : vec3(0.0);
  vec3 blended = (a - b) * c + d;
  if (u_colclamp == 1) return clamp(blended, 0.0, 255.0) / 255.0;
  return mod(floor(blended + 0.5), 256.0) / 255.0;
}

int Pack16(vec4 c) {
  ivec4 v = ivec4(Round255(c));
  return (v.r >> 3) | ((v.g >> 3) << 5) | ((v.b >> 3) << 10) | (v.a > 127 ? 0x8000 : 0);
}

void main() {
  int row = int(gl_FragCoord.y);
  vec4 fetched = Fetch(v_texcoord);
  if (u_scanmsk == 2 && (row & 1) == 0) discard;
  if (u_scanmsk == 3 && (row & 1) == 1) discard;
  vec4 res = u_use_texture != 0 ? TextureFunction(fetched) : fetched;
  res = clamp(res, 0.0, 1.0);
  if (u_fog_enabled != 0) res.rgb = v_fog * res.rgb + (1.0 - v_fog) * u_fogcol;
  if (u_ate != 0 && !AlphaPasses(res.a)) {
    if (u_afail == 0) discard;
    if (u_afail == 2) res = vec4(0.0);
    if (u_afail == 3) res.a = 0.0;
  }
  if (u_date != 0) {
    bool bit7 = (int(Round255(CopyHere().a)) & 0x80) != 0;
    if (u_datm == 0 && bit7) discard;
    if (u_datm == 1 && !bit7) discard;
  }
  if (u_zsrc_en == 2 || u_zsrc_en == 3) DepthSourceTest();
  bool program_blend = u_blend_enabled == 1 && u_sw_blend == 1;
  bool ff_blend = u_blend_enabled == 1 && u_sw_blend == 0;
  if (program_blend) res.rgb = ProgramBlend(res);
  if (u_colclamp == 1) {
    res.rgb = clamp(res.rgb, 0.0, 1.0);
  } else if (!program_blend) {
    // Wrap to 8 bits; values already in 0..255 are unchanged.
    res.rgb = mod(Round255(res.rgb), 256.0) / 255.0;
  }
  res.a = clamp(res.a, 0.0, 1.0);
  if (u_fba != 0) res.a = float(min(int(Round255(res.a)) | 0x80, 255)) / 255.0;
  if (u_fb16 == 1 && !ff_blend) {
    res.a = Round255(res.a) >= 128.0 ? 1.0 : 0.0;
  } else if (u_sw_blend == 0) {
    res.a = clamp(res.a * 255.0 / 128.0, 0.0, 1.0);
  }
  if (u_ct16q > 0 && !ff_blend) {
    ivec3 c = ivec3(Round255(res.rgb));
    if (u_dthe != 0) {
      int nx = (int(gl_FragCoord.x) / u_ct16q) & 3;
      int ny = (int(gl_FragCoord.y) / u_ct16q) & 3;
      int word = ny < 2 ? u_dimx_lo : u_dimx_hi;
      int dm = (word >> ((16 * ny + 4 * nx) & 31)) & 7;
      if (dm >= 4) dm -= 8;
      c = clamp(c + dm, 0, 255);
    }
    c = (c >> 3) << 3;
    res.rgb = vec3(c) / 255.0;
  }
  if (u_fbmsk16_en != 0) {
    int merged = (Pack16(res) & ~u_fbmsk16) | (Pack16(CopyHere()) & u_fbmsk16);
    res = Expand16(uint(merged)) / 255.0;
  }
  frag_color = res;
}
)";
}

}  // namespace orvo::render
