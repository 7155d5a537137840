// Texts of the GPU-mesh path (lean, skinned, instanced, copy, stencil clear). The program keeps
// that path off and nothing builds these; the GL tests compile them so they stay valid.
#include "engine/gl/gl_shader_sources.h"

namespace orvo::render {

// Writes the interpolated vertex colour, with no texture, fog or tests. For a 16-bit target it
// first reduces alpha to the single bit such a target keeps: 127 becomes 0.0 and 128 becomes 1.0.
// It declares the same three inputs as the GS fragment text, though only v_color is read, so it
// fits the vertex texts that write them.
const char* GlShaderSources::StencilClearFragment() {
  // Alpha is rounded to its 8-bit value before the comparison, so 0.5 (127.5) counts as 128 and
  // sets the bit; comparing the unrounded value would drop it.
  return R"(#version 410 core
noperspective in vec3 v_texcoord;
in vec4 v_color;
in float v_fog;
out vec4 frag_color;
uniform int u_fb16;
void main() {
  vec4 c = clamp(v_color, 0.0, 1.0);
  if (u_fb16 != 0) c.a = floor(c.a * 255.0 + 0.5) >= 128.0 ? 1.0 : 0.0;
  frag_color = c;
}
)";
}

// Places a quad given in normalised device coordinates and derives its texture coordinates from
// the position, so the vertices need no second attribute. u_src holds the source rectangle as
// origin and extent in 0..1 units: with u_src.x 0.25 and u_src.z 0.5, the left edge at -1 samples
// 0.25 and the right edge at 1 samples 0.75.
const char* GlShaderSources::CopyVertex() {
  // The extent is signed: u_src.y 1 with u_src.w -1 samples 1 at the bottom edge and 0 at the top,
  // which turns the picture over without touching the vertices.
  return R"(#version 410 core
layout(location = 0) in vec2 a_position;
uniform vec4 u_src;
out vec2 v_texcoord;
void main() {
  gl_Position = vec4(a_position, 0.0, 1.0);
  v_texcoord = u_src.xy + (a_position * 0.5 + 0.5) * u_src.zw;
}
)";
}

// Passes all four channels on as sampled. Unlike the scanout fragment it keeps the stored alpha,
// which later destination alpha tests or palette reads of a copy depend on.
const char* GlShaderSources::CopyFragment() {
  // Sampling goes through texture(), so the filter set on the source decides whether a copy is
  // exact: texels arrive unchanged only with nearest filtering or when pixel centres fall on texel
  // centres at equal scale.
  return R"(#version 410 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_texture;
void main() { frag_color = texture(u_texture, v_texcoord); }
)";
}

// LEAN_VS_PATH: 1 native mesh, 2 native mesh lit, 3 plain, 4 raw.
const char* GlShaderSources::LeanPs2Vertex() {
  // The path is fixed when the text is compiled, and a build without the define gets path 3, the
  // only one that leaves u_uv_scale out. Paths 1 and 2 multiply the matrix columns in
  // u_mesh[0..3], divide by w and floor x and y to sixteenths of a pixel: 1234.7 becomes 1234,
  // then 77.125, before the offset in u_mesh[4].xy comes off. c.w must not be zero. Texture
  // coordinates and q are both scaled by rq, so the later divide by q cancels it. A q of zero
  // marks a vertex without texture and is replaced by 1.
  return R"(#version 410 core
#ifndef LEAN_VS_PATH
#define LEAN_VS_PATH 3
#endif
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_texcoord;
layout(location = 2) in vec4 a_color;
layout(location = 4) in vec3 a_normal;
layout(location = 5) in vec4 a_litcolor;
layout(location = 6) in float a_q;
uniform vec2 u_screen_size;
uniform vec2 u_uv_scale;
uniform vec4 u_mesh[5];
uniform vec4 u_mesh_light[7];
noperspective out vec3 v_texcoord;
out vec4 v_color;
out float v_fog;
void main() {
  vec3 pos = a_position;
  vec3 tc = a_texcoord;
  vec4 col = a_color;
#if LEAN_VS_PATH == 1 || LEAN_VS_PATH == 2
  vec4 c = u_mesh[3] + u_mesh[0] * pos.x + u_mesh[1] * pos.y + u_mesh[2] * pos.z;
  float rq = 1.0 / c.w;
  pos = vec3(floor(c.xy * rq) / 16.0 - u_mesh[4].xy, floor(c.z * rq));
  tc = (a_texcoord.z == 0.0) ? vec3(0.0, 0.0, 1.0)
                             : vec3((a_texcoord.xy + u_mesh[4].zw) * rq, a_texcoord.z * rq);
#endif
#if LEAN_VS_PATH == 2
  vec3 light = u_mesh_light[6].xyz;
  for (int i = 0; i < 3; ++i)
    light += u_mesh_light[3 + i].xyz * max(0.0, dot(a_normal, u_mesh_light[i].xyz));
  col = vec4(min(a_litcolor.rgb * light, vec3(1.0)), a_litcolor.a);
#endif
#if LEAN_VS_PATH == 4
  tc = vec3(a_texcoord.xy, a_q == 0.0 ? 1.0 : a_q);
#endif
#ifdef GS_Z24_DEPTH
  float z = min(pos.z, 16777215.0) / 8388608.0 - 1.0;
#else
  float z = pos.z / 2147483648.0 - 1.0;
#endif
  gl_Position = vec4(pos.x / u_screen_size.x * 2.0 - 1.0, pos.y / u_screen_size.y * 2.0 - 1.0,
                     z, 1.0);
#if LEAN_VS_PATH != 3
  tc = vec3(tc.x * u_uv_scale.x, tc.y * u_uv_scale.y, tc.z);
#endif
  v_texcoord = tc;
  v_color = col;
  v_fog = 0.0;
}
)";
}

// The GS program's textured path reduced by defines: LEAN_NOCOLOR, LEAN_TEX, LEAN_MIP, LEAN_TFX
// (0..3), LEAN_TCC, LEAN_ATEST (0 none, 1 discard, 2 scale).
const char* GlShaderSources::LeanPs2Fragment() {
  // The alpha test is an inclusive range with an optional inversion: "at least 64" is 64 to 255,
  // and "not equal to 128" is 128 to 128 with u_lean_at.z at 1. In mode 2 a failing pixel is
  // multiplied by u_lean_fail, so (1, 1, 1, 0) clears alpha alone and zeros clear everything. The
  // factor 0.5019685 halves alpha without a branch and still takes 255 to 128, while 254 gives 127
  // and 200 gives 100. The last clamp restores the doubled storage form, and its lower bound
  // u_lean_fba forces full alpha when it is 1.0.
  return R"(#version 410 core
#ifndef LEAN_TFX
#define LEAN_TFX 0
#endif
#ifndef LEAN_TCC
#define LEAN_TCC 1
#endif
#ifndef LEAN_ATEST
#define LEAN_ATEST 0
#endif
noperspective in vec3 v_texcoord;
in vec4 v_color;
in float v_fog;
out vec4 frag_color;
uniform sampler2D u_texture;
uniform vec2 u_tex_size;
uniform ivec2 u_mip_ctl;
uniform vec2 u_mip_lodp;
uniform ivec3 u_lean_at;
uniform vec4 u_lean_fail;
uniform float u_lean_fba;
void main() {
#ifdef LEAN_NOCOLOR
  frag_color = vec4(0.0);
#else
  vec4 res;
#ifdef LEAN_TEX
  float q = v_texcoord.z != 0.0 ? v_texcoord.z : 1.0;
  vec2 st = v_texcoord.xy / q;
  vec2 uv = st / u_tex_size;
#ifdef LEAN_MIP
  vec2 dx = dFdx(st), dy = dFdy(st);
  float lod = log2(1.0 / max(abs(q), 1e-30)) * u_mip_lodp.y + u_mip_lodp.x;
  float lambda = 0.5 * log2(max(max(dot(dx, dx), dot(dy, dy)), 1e-30));
  lod = max(min(lod, float(u_mip_ctl.x)), lambda);
  vec4 tex = floor(textureLod(u_texture, uv, lod) * 255.0 + 0.5);
#else
  vec4 tex = floor(texture(u_texture, uv) * 255.0 + 0.5);
#endif
  tex.a = floor(tex.a * 0.5019685);
  vec4 vc = floor(v_color * 255.0 + 0.5);
  vec4 fxt = floor(vc * tex / 128.0);
#if LEAN_TFX == 0
  res = vec4(fxt.rgb, LEAN_TCC == 1 ? fxt.a : vc.a);
#elif LEAN_TFX == 1
  res = vec4(tex.rgb, LEAN_TCC == 1 ? tex.a : vc.a);
#elif LEAN_TFX == 2
  res = vec4(fxt.rgb + vc.a, LEAN_TCC == 1 ? tex.a + vc.a : vc.a);
#else
  res = vec4(fxt.rgb + vc.a, LEAN_TCC == 1 ? tex.a : vc.a);
#endif
  res = min(res, vec4(255.0)) / 255.0;
#else
  res = clamp(v_color, 0.0, 1.0);
#endif
#if LEAN_ATEST != 0
  float A = floor(res.a * 255.0 + 0.5);
  bool pass = float(u_lean_at.x) <= A && A <= float(u_lean_at.y);
  if (u_lean_at.z == 1) pass = !pass;
#if LEAN_ATEST == 1
  if (!pass) discard;
#else
  if (!pass) res *= u_lean_fail;
#endif
#endif
  res.a = clamp(res.a * 255.0 / 128.0, u_lean_fba, 1.0);
  frag_color = res;
#endif
}
)";
}

// Skins and lights one vertex in a single pass: it adds the displacement picked by a_index, blends
// the position over three joints, then projects the result as the native mesh path does. The
// normal is turned by the first joint only, so that joint should carry the main weight. The
// weights are used as given, so a sum other than 1 scales the position.
const char* GlShaderSources::Ps2SkinVertex() {
  // Each bone takes three rows of u_bones, with the translation in w. The masks with 63 keep the
  // lookups inside the arrays: joint 63 reads rows 189 to 191, and a_index 64 wraps to entry 0.
  // a_color is in 0..255 here, not 0..1; light 0.5 on 255 gives 127.5, truncated to 127 before the
  // division by 255. There is no test for a zero q, so untextured draws need u_uv_mode 3. The
  // depth block has to stay equal to the one in Ps2Vertex, or skinned pixels compare wrongly with
  // GS draws in the same depth buffer.
  return R"(#version 410 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_texcoord;
layout(location = 2) in vec4 a_color;
layout(location = 4) in vec3 a_normal;
layout(location = 7) in vec3 a_weights;
layout(location = 8) in vec4 a_joints;
layout(location = 9) in float a_index;
uniform vec4 u_bones[192];
uniform vec4 u_disp[64];
uniform vec4 u_mesh[5];
uniform vec4 u_mesh_light[7];
uniform vec2 u_screen_size;
uniform vec2 u_uv_scale;
uniform int u_uv_mode;
noperspective out vec3 v_texcoord;
out vec4 v_color;
out float v_fog;
vec3 Bone(int b, vec3 p) {
  return vec3(dot(u_bones[3 * b].xyz, p) + u_bones[3 * b].w,
              dot(u_bones[3 * b + 1].xyz, p) + u_bones[3 * b + 1].w,
              dot(u_bones[3 * b + 2].xyz, p) + u_bones[3 * b + 2].w);
}
void main() {
  vec3 p = a_position + u_disp[int(a_index) & 63].xyz;
  ivec3 j = ivec3(a_joints.xyz) & 63;
  vec3 world = Bone(j.x, p) * a_weights.x + Bone(j.y, p) * a_weights.y +
               Bone(j.z, p) * a_weights.z;
  int b = j.x;
  vec3 n = vec3(dot(u_bones[3 * b].xyz, a_normal), dot(u_bones[3 * b + 1].xyz, a_normal),
                dot(u_bones[3 * b + 2].xyz, a_normal));
  vec4 c = u_mesh[3] + u_mesh[0] * world.x + u_mesh[1] * world.y + u_mesh[2] * world.z;
  float rq = 1.0 / c.w;
  vec3 pos = vec3(floor(c.xy * rq) / 16.0 - u_mesh[4].xy, floor(c.z * rq));
  vec3 light = u_mesh_light[6].xyz;
  for (int i = 0; i < 3; ++i)
    light += u_mesh_light[3 + i].xyz * max(0.0, dot(n, u_mesh_light[i].xyz));
  ivec3 lit = ivec3(trunc(min(light * a_color.rgb, vec3(255.0)))) & 255;
  v_color = vec4(vec3(lit) / 255.0, a_color.a / 255.0);
  vec3 tc = vec3((a_texcoord.xy + u_mesh[4].zw) * rq, a_texcoord.z * rq);
  tc = u_uv_mode == 3 ? vec3(0.0, 0.0, 1.0)
                      : vec3(tc.x * u_uv_scale.x, tc.y * u_uv_scale.y, tc.z);
#if defined(GS_Z24_DEPTH) && defined(ZERO_TO_ONE_DEPTH)
  float z = min(pos.z, 16777215.0) / 16777216.0;
#elif defined(GS_Z24_DEPTH)
  float z = min(pos.z, 16777215.0) / 8388608.0 - 1.0;
#elif defined(ZERO_TO_ONE_DEPTH)
  float z = pos.z / 4294967296.0;
#else
  float z = pos.z / 2147483648.0 - 1.0;
#endif
  gl_Position = vec4(pos.x / u_screen_size.x * 2.0 - 1.0, pos.y / u_screen_size.y * 2.0 - 1.0,
                     z, 1.0);
  v_texcoord = tc;
  v_fog = 0.0;
}
)";
}

// Draws many copies of a mesh in one call by taking the matrix columns from attributes 10 to 13
// instead of u_mesh. Those attributes must advance once per instance, or the vertices of one copy
// would use different matrices. The pixel and texture offsets stay in u_mesh_shift, shared by the
// whole draw, and the vertex colour goes through unlit.
const char* GlShaderSources::LeanPs2InstancedVertex() {
  // Floor rounds towards minus infinity on both sides of the origin, so -3.2 sixteenths becomes
  // -4, or -0.25 pixels, and the grid has no wider cell at zero. u_uv_scale is applied to x and y
  // but not to q, so the scale survives the divide in the fragment stage.
  return R"(#version 410 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_texcoord;
layout(location = 2) in vec4 a_color;
layout(location = 10) in vec4 a_mesh0;
layout(location = 11) in vec4 a_mesh1;
layout(location = 12) in vec4 a_mesh2;
layout(location = 13) in vec4 a_mesh3;
uniform vec4 u_mesh_shift;
uniform vec2 u_screen_size;
uniform vec2 u_uv_scale;
noperspective out vec3 v_texcoord;
out vec4 v_color;
out float v_fog;
void main() {
  vec3 p = a_position;
  vec4 c = a_mesh3 + a_mesh0 * p.x + a_mesh1 * p.y + a_mesh2 * p.z;
  float rq = 1.0 / c.w;
  vec3 pos = vec3(floor(c.xy * rq) / 16.0 - u_mesh_shift.xy, floor(c.z * rq));
  vec3 tc = (a_texcoord.z == 0.0) ? vec3(0.0, 0.0, 1.0)
                                  : vec3((a_texcoord.xy + u_mesh_shift.zw) * rq,
                                         a_texcoord.z * rq);
#ifdef GS_Z24_DEPTH
  float z = min(pos.z, 16777215.0) / 8388608.0 - 1.0;
#else
  float z = pos.z / 2147483648.0 - 1.0;
#endif
  gl_Position = vec4(pos.x / u_screen_size.x * 2.0 - 1.0, pos.y / u_screen_size.y * 2.0 - 1.0,
                     z, 1.0);
  v_texcoord = vec3(tc.x * u_uv_scale.x, tc.y * u_uv_scale.y, tc.z);
  v_color = a_color;
  v_fog = 0.0;
}
)";
}

}  // namespace orvo::render
