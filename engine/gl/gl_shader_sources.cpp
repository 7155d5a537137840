// The scanout, stencil and utility programs' texts.
#include "engine/gl/gl_shader_sources.h"

namespace orvo::render {

const char* GlShaderSources::ScanoutVertex() {
  return R"(#version 410 core
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_texcoord;
out vec2 v_texcoord;
void main() {
  gl_Position = vec4(a_position, 0.0, 1.0);
  v_texcoord = a_texcoord;
}
)";
}

// The display signal has no alpha: a window must never look transparent to the compositor.
const char* GlShaderSources::ScanoutFragment() {
  return R"(#version 410 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_texture;
void main() {
  frag_color = vec4(texture(u_texture, v_texcoord).rgb, 1.0);
}
)";
}

// A 5-bit-per-channel picture as a 16-bit display shows it.
const char* GlShaderSources::ScanoutDitherFragment() {
  return R"(#version 410 core
in vec2 v_texcoord;
out vec4 frag_color;
uniform sampler2D u_texture;
uniform vec2 u_source_size;
uniform int u_dimx[16];
void main() {
  ivec2 p = ivec2(floor(v_texcoord * u_source_size));
  int d = u_dimx[(p.y & 3) * 4 + (p.x & 3)];
  vec3 c = texture(u_texture, v_texcoord).rgb;
  vec3 v = clamp(floor(c * 255.0 + 0.5) + float(d), 0.0, 255.0);
  frag_color = vec4(floor(v / 8.0) / 31.0, 1.0);
}
)";
}

// Counts the surviving fragments of a shadow-volume strip into the stencil; writes no colour.
const char* GlShaderSources::StencilStripFragment() {
  return R"(#version 410 core
noperspective in vec3 v_texcoord;
in vec4 v_color;
in float v_fog;
out vec4 frag_color;
uniform sampler2D u_rt_texture;
uniform sampler2D u_zsrc_tex;
uniform int u_zsrc_en;
uniform int u_datm;
uniform int u_zsrc_num;
uniform int u_zsrc_den;
uniform vec2 u_screen_size;
void main() {
  vec4 copy = texelFetch(u_rt_texture, ivec2(gl_FragCoord.xy), 0);
  bool bit7 = (int(floor(copy.a * 255.0 + 0.5)) & 0x80) != 0;
  if (u_datm == 0 && bit7) discard;
  if (u_datm == 1 && !bit7) discard;
  if (u_zsrc_en == 2 || u_zsrc_en == 3) {
    ivec2 size = textureSize(u_zsrc_tex, 0);
    ivec2 pos = ivec2(gl_FragCoord.xy) * max(u_zsrc_num, 1) / max(u_zsrc_den, 1);
    vec4 b = floor(texelFetch(u_zsrc_tex, clamp(pos, ivec2(0), size - 1), 0) * 255.0 + 0.5);
    float dz = (b.a * 16777216.0 + b.b * 65536.0 + b.g * 256.0 + b.r) / 4294967296.0;
    if (u_zsrc_en == 3 && gl_FragCoord.z <= dz) discard;
    if (u_zsrc_en == 2 && gl_FragCoord.z < dz) discard;
  }
  frag_color = vec4(0.0);
}
)";
}

// Reads the copy as an 8-bit palette index through its alpha and writes the inverted index.
const char* GlShaderSources::StencilInvertFragment() {
  return R"(#version 410 core
noperspective in vec3 v_texcoord;
in vec4 v_color;
in float v_fog;
out vec4 frag_color;
uniform sampler2D u_rt_texture;
uniform float u_fix_alpha;
uniform vec2 u_screen_size;
void main() {
  ivec2 size = textureSize(u_rt_texture, 0);
  float q = v_texcoord.z != 0.0 ? v_texcoord.z : 1.0;
  ivec2 st = clamp(ivec2(floor(v_texcoord.xy / q)), ivec2(0), size - 1);
  int a = int(floor(texelFetch(u_rt_texture, st, 0).a * 255.0 + 0.5));
  int index = a >= 255 ? 128 : (a >> 1);
  int w = index & 31;
  if (w >= 8 && w < 16) index += 8;
  else if (w >= 16 && w < 24) index -= 8;
  float alpha = float(255 - index) / 255.0;
  vec3 cd = texelFetch(u_rt_texture, ivec2(gl_FragCoord.xy), 0).rgb * 255.0;
  vec3 rgb = clamp((vec3(255.0) - cd) * u_fix_alpha, 0.0, 255.0) / 255.0;
  frag_color = vec4(rgb, clamp(alpha, 0.0, 1.0));
}
)";
}

const char* GlShaderSources::ConstVertex() {
  return R"(#version 410 core
layout(location = 0) in vec2 a_position;
void main() { gl_Position = vec4(a_position, 0.0, 1.0); }
)";
}

const char* GlShaderSources::ConstFragment() {
  return R"(#version 410 core
out vec4 frag_color;
uniform vec4 u_color;
void main() { frag_color = u_color; }
)";
}

// Discards shadow receivers (stored alpha below 255, GS alpha below 0x80): the caller's stencil
// operation marks the opaque pixels.
const char* GlShaderSources::OpaqueMaskFragment() {
  return R"(#version 410 core
out vec4 frag_color;
uniform sampler2D u_frame;
void main() {
  float a = floor(texelFetch(u_frame, ivec2(gl_FragCoord.xy), 0).a * 255.0 + 0.5);
  if (a < 255.0) discard;
  frag_color = vec4(0.0);
}
)";
}

}  // namespace orvo::render
