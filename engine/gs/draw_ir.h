// One GS draw in host form: the register state the back end reads, its run of vertices, and what
// to sample. Producers (the native draw interface, the scene geometry builders) fill these; the
// draw executor behind orvo::render::Backend consumes them. Plain value types: field order and
// widths are shared with producers in other subsystems and the vertex hash reads the vertex bytes.
// Fields marked "carried" are filled by producers and not read by the back end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/render/backend_types.h"

namespace orvo::gs {

// One GS vertex. The first 32 bytes are read by the vertex hash as four 64-bit words, then `fog`
// and `kick`, so order and widths are binding.
struct VertexRec {
  float x = 0;               // window x in GS pixels, GS origin already taken off
  float y = 0;               // window y; row 0 is the top of the GS frame
  float z = 0;               // GS Z as an integer count held in a float (0 .. 2^32-1)
  float s = 0, t = 0;        // normalised coordinates times q (fst 0)
  float q = 0;
  uint16_t u = 0, v = 0;     // 12.4 fixed-point texel coordinates (fst 1), else 0
  uint8_t rgba[4] = {};      // alpha 128 is opaque
  uint8_t fog = 0;           // 255 = no fog, 0 = all fog colour
  uint8_t kick = 0;          // producer's flag; the vertex hash reads it
  uint8_t reserved[2] = {};  // always 0, so whole records hash and compare deterministically
};
static_assert(sizeof(VertexRec) == 36);
static_assert(offsetof(VertexRec, u) == 24 && offsetof(VertexRec, v) == 26);
static_assert(offsetof(VertexRec, rgba) == 28 && offsetof(VertexRec, fog) == 32);
static_assert(offsetof(VertexRec, kick) == 33);

enum GsPrim : uint8_t { kPrimTriangleList = 3, kPrimTriangleStrip = 4, kPrimTriangleFan = 5 };

// One draw. A default record is all zero but `texa_alpha` 128; copies are deep (the vertex run
// is an independent vector).
struct DrawIr {
  uint8_t prim = 0;          // GS primitive; every run is drawn as a triangle list
  uint8_t iip = 0;           // Gouraud flag; carried
  uint8_t fge = 0;           // fog enable
  uint8_t abe = 0;           // alpha blend enable
  uint8_t scanmsk = 0;       // 2: even rows not drawn, 3: odd rows not drawn
  uint8_t textured = 0;      // carried (the back end reads TextureSource)
  uint32_t tex_width = 0;    // carried
  uint32_t tex_psm = 0;      // carried
  uint32_t tw = 0, th = 0;   // log2 texture size to the nearer exponent; carried
  uint32_t tcc = 0;          // 1 = RGBA, 0 = RGB
  uint32_t tfx = 0;          // 0 modulate, 1 decal, 2 highlight, 3 highlight2
  uint8_t fst = 0;           // 1 = vertices carry u, v
  uint8_t mmag = 0;          // carried
  uint8_t mmin = 0;          // carried
  uint8_t wms = 0, wmt = 0;  // carried
  uint8_t texa_alpha = 128;  // carried
  uint32_t fbp = 0;          // carried
  uint32_t fbw = 0;          // carried
  uint8_t psm = 0;           // frame format: 0 32-bit, 1 24-bit, 2 16-bit, 10 16-bit S
  uint32_t fbmsk = 0;        // frame write mask: a set bit keeps the destination bit
  uint32_t zbp = 0;          // carried
  uint8_t zpsm = 0;          // carried
  uint8_t zmsk = 0;          // 1 = no depth write
  uint8_t ate = 0;           // alpha test enable
  uint8_t atst = 0;          // never, always, less, lequal, equal, gequal, greater, notequal
  uint8_t aref = 0;
  uint8_t afail = 0;         // 0 keep, 1 frame only, 2 depth only, 3 RGB only
  uint8_t date = 0;          // destination alpha test enable
  uint8_t datm = 0;          // 0 passes where destination alpha bit 7 is 0, 1 where it is 1
  uint8_t zte = 0;           // depth test enable
  uint8_t ztst = 0;          // 0 never, 1 always, 2 gequal, 3 greater
  uint8_t blend_a = 0, blend_b = 0, blend_c = 0, blend_d = 0;  // (A - B) * C + D selectors
  uint8_t fix = 0;           // blend FIX, 128 = 1.0
  uint16_t sc_x0 = 0, sc_y0 = 0, sc_x1 = 0, sc_y1 = 0;  // scissor, inclusive, GS pixels
  uint8_t colclamp = 0;      // 1 clamp after blending, 0 keep the low 8 bits
  uint8_t pabe = 0;          // per-pixel blend enable; refuses the render-target blend route
  uint8_t fba = 0;           // force bit 7 of the written alpha
  uint8_t fog_r = 0, fog_g = 0, fog_b = 0;
  uint8_t dthe = 0;          // dithering enable
  uint32_t dimx_lo = 0, dimx_hi = 0;  // dither matrix: (row i, column j) at bit 16i + 4j, 3-bit
  float ofx = 0, ofy = 0;    // the origin taken off the positions; read by the mesh projection
  uint32_t vertex_count = 0; // producer's count; carried
  std::vector<VertexRec> vertices;  // the run; a draw uses the largest multiple of 3
  float snap_bbox[6] = {};   // min x, y, z, max x, y, z; only while snapshots are on
  uint64_t snap_hash = 0;    // vertex hash; only while snapshots are on
  uint8_t snap_valid = 0;    // 1 when snap_bbox and snap_hash are filled
};

// The scene's build template: a default record drawn as a strip (prim 4) with `iip` 1 and the GS
// origin. Every template maker uses it and the builders accept only a template in this state.
DrawIr MakeBuildTemplate(float origin_x, float origin_y);
// Whether every state field of `draw` (all but the origin, the vertex run and the snapshot) is
// as MakeBuildTemplate leaves it: the geometry builders' template test.
bool IsBuildTemplate(const DrawIr& draw);

enum TextureKind : uint8_t { kTexNone = 0, kTexRenderTarget = 1, kTexTexture = 2 };

// What a draw samples and how.
struct TextureSource {
  uint8_t kind = 0;          // TextureKind; anything else is untextured
  render::SurfaceId surface = 0;
  uint8_t enhance = 0;       // the player's filtering enhancement may apply
  uint8_t levels = 0;        // carried
  float s_scale = 1.0f;      // multiplies s of fst-0 draws
  uint8_t force_clamp = 0;   // render-target reads: clamp both axes
  uint8_t snap = 0;          // round s to a multiple of 8 and t to an integer after conversion
  int32_t width = 0, height = 0;        // both positive for coordinates to be produced
  int32_t st_width = 0, st_height = 0;  // turn normalised s, t into texel units
  uint8_t uv_native = 0;
  uint32_t depth_zoff = 0;   // page-row offset of depth-view mode 3
  uint8_t depth_fmt = 0;     // depth-attachment read mode 0..3
  uint8_t idx_fmt = 0;       // indexed-read mode 0, 4, 5, 6, 7
  uint32_t idx_param = 0;    // mode 4: non-zero also selects the pre-draw copy
  uint8_t mip_max = 0;       // highest usable level (0 = no mip sampling)
  uint8_t mip_lcm = 0;       // fixed LOD
  int16_t lod_k = 0;         // signed 12-bit, 1/16 units
  uint8_t lod_l = 0;         // 0..3
  uint8_t present = 0;       // carried
  uint8_t has_region = 0;    // sample the region sub-rectangle
  int32_t region_x = 0, region_y = 0;   // taken off every texture coordinate
  int32_t region_w = 0, region_h = 0;   // used as the texture size
  uint8_t mag_linear = 0;
  uint8_t min_mode = 0;      // GS TEX1.MMIN 0..5
  uint8_t wrap_s = 0, wrap_t = 0;       // 0 repeat, 1 clamp, 2 region clamp, 3 region repeat
  uint8_t valid = 0;         // 1 = the record describes a texture at all
};

}  // namespace orvo::gs
