/*
 * Builds and owns the GL programs and picks one for each draw. Build compiles the full program, a
 * fast one in which some uniforms are fixed as defines, and the scanout and stencil helpers. The
 * uniform cache ties them together: it is keyed by the full program's locations, and ChooseProgram
 * asks it whether the current values match the fixed ones. If they do, a variant with further
 * switches fixed is tried first, then the fast program; otherwise the full program draws. Variants
 * are compiled on first use and brought up to date just before they draw, while the fast program's
 * uniforms are mirrored.
 */
#include "engine/gl/gl_shader_library.h"

#include <regex>
#include <vector>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/gl_api.h"
#include "engine/gl/gl_shader_sources.h"
#include "engine/render/gl_census.h"

namespace orvo::render {
namespace {

// Indexed by GsUniform, so the order must follow that enum; a name out of place would give its
// slot another uniform's location.
constexpr const char* kNames[kGsUniformCount] = {
    "u_screen_size", "u_use_texture", "u_texture", "u_blend_a", "u_blend_b", "u_blend_c",
    "u_blend_d", "u_fix_alpha", "u_blend_enabled", "u_tfx", "u_tcc", "u_fba", "u_colclamp",
    "u_scanmsk", "u_zte", "u_ztst", "u_ate", "u_atst", "u_aref", "u_afail", "u_date", "u_datm",
    "u_fog_enabled", "u_fogcol", "u_native", "u_mesh_lit", "u_mesh", "u_mesh_light",
    "u_tex_size", "u_uv_scale", "u_uv_mode", "u_sw_blend", "u_rt_texture", "u_flip_v",
    "u_fbmsk16_en", "u_fbmsk16", "u_depth_fmt", "u_depth_zoff", "u_idx_fmt", "u_idx_self",
    "u_draw_scale", "u_uv_native", "u_clut", "u_idx_tex2", "u_fb16", "u_ct16q", "u_dthe",
    "u_dimx_lo", "u_dimx_hi", "u_zsrc_en", "u_zsrc_tex", "u_zsrc_num", "u_zsrc_den",
    "u_clut_raw", "u_mip_ctl", "u_mip_lodp", "u_tex_lod_hw",
};

// The values a draw must hold for the fast program to replace the full one. A new entry needs a
// plain "uniform int" declaration in the fragment source, or Specialised fails, and a live
// location in the full program, or MirrorFast discards the fast program.
constexpr FastConstant kFastConstants[] = {
    {"u_sw_blend", 0, kUSwBlend},     {"u_depth_fmt", 0, kUDepthFmt},
    {"u_idx_fmt", 0, kUIdxFmt},       {"u_uv_native", 0, kUUvNative},
    {"u_flip_v", 0, kUFlipV},         {"u_scanmsk", 0, kUScanmsk},
    {"u_date", 0, kUDate},            {"u_zsrc_en", 0, kUZsrcEn},
    {"u_fbmsk16_en", 0, kUFbmsk16En}, {"u_fb16", 0, kUFb16},
    {"u_ct16q", 0, kUCt16q},          {"u_colclamp", 1, kUColclamp},
};
constexpr int kFastCount = int(sizeof kFastConstants / sizeof kFastConstants[0]);

// Position i here is bit i of a variant key, both when VariantKey builds the key and when
// VariantFragmentText reads it.
constexpr GsUniform kVariantSwitchSlots[kVariantSwitchCount] = {kUUseTexture, kUAte, kUFogEnabled,
                                                                kUFba};

// `text` with each named integer uniform's declaration replaced by a define of its value; empty
// (with `why` the first missing name) when a declaration is missing.
std::string Specialised(std::string text,
                        const std::vector<std::pair<const char*, int32_t>>& consts,
                        std::string* why) {
  std::string defines;
  for (const auto& [name, value] : consts) {
    // The name must follow "int" directly and end at the semicolon, so a longer name that contains
    // it does not match, nor does a declaration with an initializer or a list of names.
    const std::regex declaration(std::string("uniform\\s+int\\s+") + name + "\\s*;");
    if (!std::regex_search(text, declaration)) {
      if (why) *why = name;
      return std::string();
    }
    // The declaration has to go because the define would rewrite it too: with u_fb16 defined as 0,
    // "uniform int u_fb16;" would become "uniform int 0;", which does not compile.
    text = std::regex_replace(text, declaration, "");
    defines += std::string("#define ") + name + " " + std::to_string(value) + "\n";
  }
  const std::string out = GlShaderLibrary::InsertAfterVersion(text, defines);
  // InsertAfterVersion hands back the same text when it finds no complete #version line, so
  // equality means the defines were not inserted.
  if (out == text) {
    if (why) *why = "#version";
    return std::string();
  }
  return out;
}

constexpr GLsizei kLogBytes = 1024;

const char* kFastLacks =
    "[gl] the PS2 fast program: the fragment source lacks a uniform it specializes: not built\n";

// Gives -1 for program 0 as well as for a uniform that the linker removed or the source lacks.
int32_t Loc(uint32_t program, const char* name) {
  return program ? glGetUniformLocation(program, name) : -1;
}

}  // namespace

const char* GlUniformLocations::Name(GsUniform u) {
  return u >= 0 && u < kGsUniformCount ? kNames[u] : "?";
}

const FastConstant* GlShaderLibrary::FastConstants(int* count) {
  if (count) *count = kFastCount;
  return kFastConstants;
}

// Returns a shader the caller must delete, or 0 after printing the log, which is cut to fit
// kLogBytes.
uint32_t GlShaderLibrary::CompileShader(uint32_t stage, const std::string& text) {
  const GLuint shader = glCreateShader(stage);
  if (shader == 0) return 0;
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  char log[kLogBytes] = {};
  glGetShaderInfoLog(shader, kLogBytes, nullptr, log);
  notice::Printf("[gl] shader compile error: %s\n", log);
  glDeleteShader(shader);
  return 0;
}

// The shaders stay attached and remain the caller's to delete; a program that fails to link is
// deleted here and gives 0.
uint32_t GlShaderLibrary::LinkProgram(uint32_t vertex_shader, uint32_t fragment_shader) {
  const GLuint program = glCreateProgram();
  if (program == 0) return 0;
  glAttachShader(program, vertex_shader);
  glAttachShader(program, fragment_shader);
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return program;
  char log[kLogBytes] = {};
  glGetProgramInfoLog(program, kLogBytes, nullptr, log);
  notice::Printf("[gl] program link error: %s\n", log);
  glDeleteProgram(program);
  return 0;
}

// GLSL wants #version ahead of other code, so defines go in at the start of the following line.
// Text without #version, or with no line break after it, comes back unchanged.
std::string GlShaderLibrary::InsertAfterVersion(const std::string& text,
                                                const std::string& defines) {
  const size_t at = text.find("#version");
  if (at == std::string::npos || text.size() - at < 8) return text;
  const size_t eol = text.find('\n', at);
  if (eol == std::string::npos) return text;
  std::string out = text;
  out.insert(eol + 1, defines);
  return out;
}

std::string GlShaderLibrary::DepthDefines() const {
  std::string block;
  if (zero_to_one_depth) block += "#define ZERO_TO_ONE_DEPTH 1\n";
  if (gs_z24_depth) block += "#define GS_Z24_DEPTH 1\n";
  return block;
}

std::string GlShaderLibrary::FastFragmentText(const std::string& fragment, std::string* why) {
  std::vector<std::pair<const char*, int32_t>> consts;
  for (const FastConstant& c : kFastConstants) consts.emplace_back(c.name, c.value);
  return Specialised(fragment, consts, why);
}

// Fixes the fast constants plus one switch per key bit: key 5 sets u_use_texture and u_fog_enabled
// to 1 and u_ate and u_fba to 0.
std::string GlShaderLibrary::VariantFragmentText(const std::string& fragment, int key) {
  std::vector<std::pair<const char*, int32_t>> consts;
  for (const FastConstant& c : kFastConstants) consts.emplace_back(c.name, c.value);
  for (int i = 0; i < kVariantSwitchCount; ++i)
    consts.emplace_back(kNames[kVariantSwitchSlots[i]], (key >> i) & 1);
  return Specialised(fragment, consts, nullptr);
}

// Clearing first means that program 0 leaves no locations from an earlier program behind.
void GlShaderLibrary::LookupLocationsOf(uint32_t program, GlUniformLocations* out) {
  out->Clear();
  if (program == 0) return;
  for (int i = 0; i < kGsUniformCount; ++i) out->at[i] = glGetUniformLocation(program, kNames[i]);
}

// Compiles and links one pair; the shaders are deleted once linked (or on failure).
uint32_t GlShaderLibrary::BuildPair(const std::string& vertex, const std::string& fragment) {
  const uint32_t vs = CompileShader(GL_VERTEX_SHADER, vertex);
  // A failed vertex shader skips the fragment compile, so only the first error is printed.
  const uint32_t fs = vs ? CompileShader(GL_FRAGMENT_SHADER, fragment) : 0;
  const uint32_t program = (vs && fs) ? LinkProgram(vs, fs) : 0;
  // GL keeps a deleted shader alive while it is attached to a program, so the linked program is
  // not affected.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  return program;
}

// A failure leaves fast_program at 0 and does not fail Build; draws then use the full program.
void GlShaderLibrary::BuildFast(const std::string& vertex) {
  const std::string fast = FastFragmentText(GlShaderSources::Ps2Fragment(), nullptr);
  if (fast.empty()) {
    notice::Write(kFastLacks);
    return;
  }
  fast_program = BuildPair(vertex, fast);
}

bool GlShaderLibrary::Build(GlUniformCache& uniforms) {
  // Frees the programs of an earlier Build and resets the variants, so calling Build again does
  // not leak them.
  Destroy();
  const std::string depth = DepthDefines();
  const std::string vertex = depth.empty()
                                 ? std::string(GlShaderSources::Ps2Vertex())
                                 : InsertAfterVersion(GlShaderSources::Ps2Vertex(), depth);
  gs_program = BuildPair(vertex, GlShaderSources::Ps2Fragment());
  if (gs_program != 0 && env::DefaultOn("QR_GFX_PS2_FAST")) BuildFast(vertex);
  // Kept because VariantProgram compiles later, during drawing, and must pair its fragment text
  // with this same vertex text.
  vertex_text_ = vertex;
  variants_on = env::DefaultOn("QR_GFX_PS2_VARIANTS");
  if (gs_program == 0) return false;

  scanout_program = BuildPair(GlShaderSources::ScanoutVertex(), GlShaderSources::ScanoutFragment());
  scanout_loc_texture = Loc(scanout_program, "u_texture");
  dither_program =
      BuildPair(GlShaderSources::ScanoutVertex(), GlShaderSources::ScanoutDitherFragment());
  dither_loc_texture = Loc(dither_program, "u_texture");
  dither_loc_source_size = Loc(dither_program, "u_source_size");
  dither_loc_dimx = Loc(dither_program, "u_dimx");
  if (scanout_program == 0 || dither_program == 0) return false;
  if (!BuildStencilPrograms()) return false;

  LookupLocationsOf(gs_program, &locations);
  // Locations cached for an earlier build mean nothing in the new programs, so the mirror is
  // emptied before MirrorFast may fill it. Priming comes last, once the cache knows both programs.
  uniforms.SetMirror({});
  uniforms.SetPrograms(0, 0);
  LookupLocationsOf(fast_program, &fast_locations);
  if (fast_program != 0) MirrorFast(uniforms);
  PrimeUniforms(uniforms);
  return true;
}

void GlShaderLibrary::MirrorFast(GlUniformCache& uniforms) {
  for (const FastConstant& c : kFastConstants) {
    // FastHolds looks up each constant by its location in the full program. Without that location
    // the match cannot be tested, so the fast program is given up.
    if (locations[c.slot] != -1) continue;
    notice::Printf("[gl] the PS2 fast program is not used (%s)\n",
                   "a uniform it specializes is not in the full program");
    glDeleteProgram(fast_program);
    fast_program = 0;
    fast_locations.Clear();
    return;
  }
  std::vector<std::pair<int32_t, int32_t>> pairs;
  // Only uniforms live in both programs are paired. The fixed ones have no declaration in the fast
  // fragment text and so normally drop out here.
  for (int i = 0; i < kGsUniformCount; ++i)
    if (locations.at[i] != -1 && fast_locations.at[i] != -1)
      pairs.emplace_back(locations.at[i], fast_locations.at[i]);
  uniforms.SetMirror(pairs);
  uniforms.SetPrograms(gs_program, fast_program);
  notice::Printf(
      "[gl] the PS2 fast program: %u uniforms mirrored; used by a draw while %d uniforms hold "
      "their constants (QR_GFX_PS2_FAST=0: off)\n",
      unsigned(pairs.size()), kFastCount);
}

// Stops at the first program that fails; those already built stay in their members until Destroy.
bool GlShaderLibrary::BuildStencilPrograms() {
  const std::string gs_vertex = GlShaderSources::Ps2Vertex();
  strip_program = BuildPair(gs_vertex, GlShaderSources::StencilStripFragment());
  if (strip_program == 0) return false;
  invert_program = BuildPair(gs_vertex, GlShaderSources::StencilInvertFragment());
  if (invert_program == 0) return false;
  const_program = BuildPair(GlShaderSources::ConstVertex(), GlShaderSources::ConstFragment());
  if (const_program == 0) return false;
  opaque_mask_program =
      BuildPair(GlShaderSources::ConstVertex(), GlShaderSources::OpaqueMaskFragment());
  if (opaque_mask_program == 0) return false;

  strip_loc_screen_size = Loc(strip_program, "u_screen_size");
  strip_loc_zsrc_en = Loc(strip_program, "u_zsrc_en");
  strip_loc_datm = Loc(strip_program, "u_datm");
  strip_loc_zsrc_num = Loc(strip_program, "u_zsrc_num");
  strip_loc_zsrc_den = Loc(strip_program, "u_zsrc_den");
  // glUniform1i acts on the program in use, so each one is bound before its samplers are set.
  // Units 1 and 4 are the ones PrimeUniforms gives the same sampler names in the full program.
  glUseProgram(strip_program);
  if (const int32_t l = Loc(strip_program, "u_rt_texture"); l >= 0) glUniform1i(l, 1);
  if (const int32_t l = Loc(strip_program, "u_zsrc_tex"); l >= 0) glUniform1i(l, 4);
  invert_loc_screen_size = Loc(invert_program, "u_screen_size");
  invert_loc_fix_alpha = Loc(invert_program, "u_fix_alpha");
  glUseProgram(invert_program);
  if (const int32_t l = Loc(invert_program, "u_rt_texture"); l >= 0) glUniform1i(l, 1);
  const_loc_color = Loc(const_program, "u_color");
  glUseProgram(opaque_mask_program);
  if (const int32_t l = Loc(opaque_mask_program, "u_frame"); l >= 0) glUniform1i(l, 0);
  glUseProgram(0);
  return true;
}

void GlShaderLibrary::PrimeUniforms(GlUniformCache& u) {
  // Values held from before describe other programs; forgetting them keeps the sets below from
  // being judged against stale data.
  u.Clear();
  glUseProgram(gs_program);
  const GlUniformLocations& l = locations;
  u.Set1i(l[kUTexture], 0);
  u.Set1i(l[kURtTexture], 1);
  u.Set1i(l[kUClut], 2);
  u.Set1i(l[kUIdxTex2], 3);
  u.Set1i(l[kUZsrcTex], 4);
  // A freshly linked program starts its uniforms at 0, so the ones and the 1.0 scales below are
  // real changes. The zeros give the cache a known value, which matters for u_zsrc_en, u_fb16 and
  // u_ct16q because FastHolds compares them with 0.
  u.Set1i(l[kUZsrcEn], 0);
  u.Set1i(l[kUZsrcNum], 1);
  u.Set1i(l[kUZsrcDen], 1);
  u.Set1i(l[kUFb16], 0);
  u.Set1i(l[kUCt16q], 0);
  u.Set1i(l[kUDthe], 0);
  u.Set1i(l[kUClutRaw], 0);
  u.Set1i(l[kUUvMode], 0);
  u.Set1i(l[kUNative], 0);  // absent unless the mesh variant is compiled
  u.Set1i(l[kUTexLodHw], 0);
  u.Set2f(l[kUUvScale], 1.0f, 1.0f);
  glUseProgram(0);
}

// Zeroes each handle after deleting it, so a second call deletes nothing twice.
void GlShaderLibrary::Destroy() {
  uint32_t* programs[] = {&gs_program,     &scanout_program,   &dither_program,
                          &strip_program,  &invert_program,    &const_program,
                          &opaque_mask_program, &spare_programs[0], &spare_programs[1],
                          &fast_program};
  for (uint32_t* p : programs) {
    if (*p != 0) glDeleteProgram(*p);
    *p = 0;
  }
  for (GsVariant& v : variants) {
    if (v.program != 0) glDeleteProgram(v.program);
    // Also resets the variant's tried flag, sent values and sync marks; otherwise the next build
    // would never recompile it or would skip uniforms as already sent.
    v = GsVariant{};
  }
  locations.Clear();
  fast_locations.Clear();
  strip_loc_screen_size = strip_loc_zsrc_en = strip_loc_datm = -1;
  strip_loc_zsrc_num = strip_loc_zsrc_den = -1;
  invert_loc_screen_size = invert_loc_fix_alpha = -1;
  const_loc_color = scanout_loc_texture = -1;
  dither_loc_texture = dither_loc_source_size = dither_loc_dimx = -1;
}

// One differing value is enough to rule out the fast program, since its fixed values cannot be
// changed for a draw.
bool GlShaderLibrary::FastHolds(const GlUniformCache& uniforms) const {
  for (const FastConstant& c : kFastConstants)
    if (!uniforms.Holds1i(locations[c.slot], c.value)) return false;
  return true;
}

// Builds the key from switches that hold exactly 1 or 0: texture and fog on with the other two off
// gives 1 + 4 = 5. Any other state returns -1, as no variant stands for it.
int GlShaderLibrary::VariantKey(const GlUniformCache& uniforms) const {
  int key = 0;
  for (int i = 0; i < kVariantSwitchCount; ++i) {
    const int32_t l = locations[kVariantSwitchSlots[i]];
    if (uniforms.Holds1i(l, 1)) {
      key |= 1 << i;
    } else if (!uniforms.Holds1i(l, 0)) {
      return -1;
    }
  }
  return key;
}

uint32_t GlShaderLibrary::VariantProgram(int key) {
  // Variants exist only beside a fast program, which is what draws when one of them cannot be
  // used.
  if (key < 0 || key >= kVariantCount || fast_program == 0) return 0;
  GsVariant& v = variants[key];
  if (v.tried) return v.program;
  // Set before the attempt, so a variant that fails is reported once and not compiled again for
  // each draw; later calls return its 0.
  v.tried = true;
  const std::string text = VariantFragmentText(GlShaderSources::Ps2Fragment(), key);
  if (!text.empty()) v.program = BuildPair(vertex_text_, text);
  LookupLocationsOf(v.program, &v.locations);
  if (v.program == 0)
    notice::Printf("[gl] the PS2 fast program's variant %d could not be built: the fast program "
                   "draws in its place\n", key);
  return v.program;
}

// Variants are not in the mirror, so a variant may have missed changes while other programs drew.
// This sends what differs from its own record in sent, and returns false when the cache reports
// dropped, in which case the caller uses the fast program.
bool GlShaderLibrary::SyncVariant(GsVariant& v, const GlUniformCache& uniforms) {
  if (uniforms.dropped()) return false;
  // Both marks must match: equal ones mean nothing has changed since this variant was last synced,
  // and the loop over the uniforms can be skipped.
  if (v.synced_changes == uniforms.changes() && v.synced_generation == uniforms.clear_generation())
    return true;
  for (int i = 0; i < kGsUniformCount; ++i) {
    const int32_t to = v.locations.at[i], from = locations.at[i];
    // Covers uniforms fixed by defines, which have no location in the variant, and those the full
    // program lacks, for which the cache has no key.
    if (to < 0 || from < 0) continue;
    GlUniformCache::Held held;
    if (uniforms.Get(from, &held)) {
      if (held == v.sent[i]) continue;
      GlUniformCache::SendTo(v.program, to, held);
      v.sent[i] = held;
      continue;
    }
    // Arrays have no entry in sent to compare with, so they are sent again on each sync that gets
    // past the early return.
    int32_t count = 0;
    if (const float* data = uniforms.GetArray(from, &count))
      GlUniformCache::SendArrayTo(v.program, to, count, data);
  }
  v.synced_changes = uniforms.changes();
  v.synced_generation = uniforms.clear_generation();
  return true;
}

void GlShaderLibrary::ChooseProgram(GlStateCache& cache, const GlUniformCache& uniforms) {
  if (fast_program != 0 && fast_switch && FastHolds(uniforms)) {
    const int key = variants_on ? VariantKey(uniforms) : -1;
    // The order matters: VariantProgram builds the program and finds its locations, and
    // SyncVariant needs both. If either step fails, control falls through to the fast program.
    if (key >= 0 && VariantProgram(key) != 0 && SyncVariant(variants[key], uniforms)) {
      cache.UseProgram(variants[key].program);
      CensusAdd(g_gl_census.fast_draws, 1);
      // A variant draw counts as a fast draw too, so variant_draws is a part of fast_draws and not
      // an addition to it.
      CensusAdd(g_gl_census.variant_draws, 1);
      return;
    }
    cache.UseProgram(fast_program);
    CensusAdd(g_gl_census.fast_draws, 1);
    return;
  }
  // With no fast program this function never switches programs, so the binding is left as it
  // stands.
  if (fast_program != 0) cache.UseProgram(gs_program);
  CensusAdd(g_gl_census.full_draws, 1);
}

}  // namespace orvo::render
