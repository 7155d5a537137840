// Every GL program of the back end: the GS program and its twin (the "PS2 fast
// program": twelve integer uniforms turned into constants) with the fast program's variants (the
// texture, alpha test, fog and FBA switches constants too, one program for each of their 16
// value sets, each built at its first draw), the scanout and dithered scanout, the
// stencil strip and invert, the constant and opaque-mask programs. Builds them from
// GlShaderSources, looks up the GS programs' 57 uniform locations, gives the uniform cache its
// mirror list and primes the uniforms that never change; chooses a variant, fast or full per
// draw. A software rasteriser runs every branch of a program whatever its uniforms (a masked
// branch costs as much as a taken one), so a draw's pixels cost what its program's whole text
// costs: a variant holds only the code its switches leave.
// A GLSL error prints "[gl] shader compile error: ..." or "[gl] program link error: ..." with at
// most 1,024 bytes of the log. Render thread only (the thread that owns the context).
#pragma once

#include <cstdint>
#include <string>

#include "engine/gl/gl_state_cache.h"
#include "engine/gl/gl_uniform_cache.h"

namespace orvo::render {

// The GS programs' uniforms by slot.
enum GsUniform : int {
  kUScreenSize, kUUseTexture, kUTexture, kUBlendA, kUBlendB, kUBlendC, kUBlendD, kUFixAlpha,
  kUBlendEnabled, kUTfx, kUTcc, kUFba, kUColclamp, kUScanmsk, kUZte, kUZtst, kUAte, kUAtst,
  kUAref, kUAfail, kUDate, kUDatm, kUFogEnabled, kUFogcol, kUNative, kUMeshLit, kUMesh,
  kUMeshLight, kUTexSize, kUUvScale, kUUvMode, kUSwBlend, kURtTexture, kUFlipV, kUFbmsk16En,
  kUFbmsk16, kUDepthFmt, kUDepthZoff, kUIdxFmt, kUIdxSelf, kUDrawScale, kUUvNative, kUClut,
  kUIdxTex2, kUFb16, kUCt16q, kUDthe, kUDimxLo, kUDimxHi, kUZsrcEn, kUZsrcTex, kUZsrcNum,
  kUZsrcDen, kUClutRaw, kUMipCtl, kUMipLodp, kUTexLodHw,
  kGsUniformCount
};
static_assert(kGsUniformCount == 57);

// 57 locations, -1 = absent.
struct GlUniformLocations {
  int32_t at[kGsUniformCount];
  GlUniformLocations() { Clear(); }
  void Clear() {
    for (int32_t& l : at) l = -1;
  }
  int32_t operator[](GsUniform u) const { return at[u]; }
  static const char* Name(GsUniform u);
};

struct FastConstant {
  const char* name;
  int32_t value;
  GsUniform slot;
};

// The uniforms a fast-program variant turns into constants, each 0 or 1: bit i of a variant's
// key is the value of kVariantSwitches[i].
constexpr int kVariantSwitchCount = 4;
constexpr int kVariantCount = 1 << kVariantSwitchCount;

// One variant: its program (0 until built, or when its build failed), its locations and the
// values last sent to it, by slot (kind 0: none sent).
struct GsVariant {
  uint32_t program = 0;
  bool tried = false;
  GlUniformLocations locations;
  GlUniformCache::Held sent[kGsUniformCount];
  uint64_t synced_changes = ~uint64_t(0);
  uint32_t synced_generation = 0;
};

class GlShaderLibrary {
 public:
  GlShaderLibrary() = default;
  ~GlShaderLibrary() = default;  // programs are freed by Destroy, with the context current
  GlShaderLibrary(const GlShaderLibrary&) = delete;
  GlShaderLibrary& operator=(const GlShaderLibrary&) = delete;

  // The whole build; false when a required program (GS, scanout, dither, stencil and utility)
  // cannot be built. The fast program is optional. Clears and primes the uniform cache.
  [[nodiscard]] bool Build(GlUniformCache& uniforms);
  // Deletes every program and forgets every location.
  void Destroy();
  // Binds the fast program when it exists, the switch is on and the cache holds every fast
  // constant; else the full program. Counts the choice in g_gl_census.
  void ChooseProgram(GlStateCache& cache, const GlUniformCache& uniforms);
  bool FastHolds(const GlUniformCache& uniforms) const;
  // The variant key of the held switch values; -1 when a switch holds no 0 or 1.
  int VariantKey(const GlUniformCache& uniforms) const;
  // The variant of `key` built when not tried yet; its program, 0 when it cannot be built.
  uint32_t VariantProgram(int key);
  // Sends the variant every uniform value the cache holds that it lacks; false when the cache
  // cannot say every value (a full table), in which case the variant must not draw.
  bool SyncVariant(GsVariant& v, const GlUniformCache& uniforms);

  static uint32_t CompileShader(uint32_t stage, const std::string& text);
  static uint32_t LinkProgram(uint32_t vertex_shader, uint32_t fragment_shader);
  // `text` with `defines` inserted after its "#version" line (unchanged without one).
  static std::string InsertAfterVersion(const std::string& text, const std::string& defines);
  // The depth define block for the switches below.
  std::string DepthDefines() const;
  // The fast fragment text, or empty (with `why`) when a declaration to replace is missing.
  static std::string FastFragmentText(const std::string& fragment, std::string* why);
  static const FastConstant* FastConstants(int* count);
  // The fragment text of the variant `key`: the fast text with the switches' declarations
  // replaced by their values; empty when a declaration is missing.
  static std::string VariantFragmentText(const std::string& fragment, int key);
  static void LookupLocationsOf(uint32_t program, GlUniformLocations* out);

  uint32_t gs_program = 0;
  uint32_t scanout_program = 0;
  uint32_t dither_program = 0;
  uint32_t strip_program = 0;
  uint32_t invert_program = 0;
  uint32_t const_program = 0;
  uint32_t opaque_mask_program = 0;
  uint32_t spare_programs[2] = {};
  int32_t strip_loc_screen_size = -1, strip_loc_zsrc_en = -1, strip_loc_datm = -1,
          strip_loc_zsrc_num = -1, strip_loc_zsrc_den = -1;
  int32_t invert_loc_screen_size = -1, invert_loc_fix_alpha = -1;
  int32_t const_loc_color = -1;
  int32_t scanout_loc_texture = -1;
  int32_t dither_loc_texture = -1, dither_loc_source_size = -1, dither_loc_dimx = -1;
  GlUniformLocations locations;
  bool zero_to_one_depth = false;  // the device leaves it off
  bool gs_z24_depth = false;       // producers keep Z in 0..2^24
  bool native_mesh = false;        // the device leaves GPU mesh draws off
  uint32_t fast_program = 0;
  GlUniformLocations fast_locations;
  bool fast_switch = true;         // draws may use the fast program
  bool variants_on = true;         // draws the fast program takes may use its variants
  GsVariant variants[kVariantCount];

 private:
  uint32_t BuildPair(const std::string& vertex, const std::string& fragment);
  void BuildFast(const std::string& vertex);
  std::string vertex_text_;  // the GS vertex text of the last build, for the variants
  [[nodiscard]] bool BuildStencilPrograms();
  void MirrorFast(GlUniformCache& uniforms);
  void PrimeUniforms(GlUniformCache& uniforms);
};

}  // namespace orvo::render
