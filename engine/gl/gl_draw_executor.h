// Turns one GS draw (DrawIr, TextureSource, DrawParams) into GL state and one triangle-list draw
// call, through the device's state cache, uniform cache, vertex stream and shader library. Per
// draw it decides the target, how the texture is sampled (with the player's filtering), whether
// the GS blend runs in fixed-function GL or in the program over a copy of the target (the Cd
// copy), and how the frame mask, depth test, scissor and stencil map to GL. Also the stencil
// strip-count and invert routes of the shadow passes. Uniform groups are skipped by memo while
// nothing changed. Render thread only; owned by the device.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gs/draw_ir.h"
#include "engine/render/draw_params.h"
#include "engine/render/vertex_convert.h"

namespace orvo::render {

class GlDevice;
struct GlSurface;

class GlDrawExecutor {
 public:
  // The working record of one draw.
  struct Step {
    bool textured = false;       // a texture is bound on unit 0
    bool rt_read = false;        // the texture is a render surface
    bool hw_lod = false;         // the player's filtering asked for hardware level selection
    bool has_mips = false;
    uint32_t fbo = 0;
    uint32_t width = 0, height = 0, scale = 1;
    uint32_t vertex_count = 0;   // a multiple of 3
    uint64_t first_vertex = 0;
    bool abe = false;
    uint32_t fbmsk16 = 0;
    bool fbmsk16_partial = false;
    bool rt_blend_route = false;
    bool self_read = false;      // indexed mode 4 reading the pre-draw copy
    bool wrap_blend_route = false;
    bool copy_needed = false;
    bool copy_bound = false;
    uint32_t draw_rect[4] = {};  // x, y, w, h in GS pixels
    bool copy_taken = false;
    int32_t copy_rect[4] = {};
    VertexConvert::Result converted;
  };

  explicit GlDrawExecutor(GlDevice& device) : device_(device) {}

  // By route: 2 invert pass, 1 stencil strip count, else the GS draw.
  DrawOutcome Draw(const gs::DrawIr& ir, const gs::TextureSource& tex, const DrawParams& p);
  DrawOutcome DrawStripCount(const gs::DrawIr& ir, const gs::TextureSource& tex,
                             const DrawParams& p);
  DrawOutcome DrawInvert(const gs::DrawIr& ir, const gs::TextureSource& tex,
                         const DrawParams& p);
  // Units 2-4 bound by activating first (on) or through the bind-to-unit call; forgets the memos.
  void SetLegacy(bool on);
  // Blending can stay in fixed-function GL although the texture is the target.
  static bool RouteRtBlend(const gs::DrawIr& ir, bool rt_read, bool fbmsk16_partial);
  // The 16-bit frame mask of a 32-bit one (the top five bits of each channel and bit 31), and
  // whether some colour channel of it is partly masked.
  static uint32_t Fbmsk16From32(uint32_t fbmsk);
  static bool Fbmsk16Partial(uint32_t fbmsk16);
  // The draw's screen area from the all-vertex box, the scissor and the clip size.
  static void DrawRect(const gs::DrawIr& ir, const DrawParams& p, const VertexConvert::Bbox& box,
                       bool limit, uint32_t out[4]);

  uint64_t draws() const { return draws_; }

 private:
  // A plain record of values compared by bytes (all 32-bit fields, no padding).
  struct TextureMemo {
    int32_t use_texture, depth_fmt, depth_zoff, idx_fmt, uv_native, draw_scale, idx_self;
    int32_t clut_raw, tfx, tcc, mip_x, mip_y, lod_hw, keep;
    float tex_w, tex_h, lod_k, lod_l;
    uint32_t generation;
  };
  struct RegisterMemo {
    int32_t abe, fba, colclamp, fb16, ct16q, dthe, dimx_lo, dimx_hi, scanmsk, ate, atst, aref;
    int32_t afail, datm, fge, keep;
    float fog[3];
    uint32_t generation;
  };

  bool BindTarget(const DrawParams& p, Step& s);
  void FrameClear(const DrawParams& p);
  void BindTextures(const gs::TextureSource& tex, const DrawParams& p, Step& s);
  void Filters(const gs::TextureSource& tex, const GlSurface& surface, Step& s);
  void BindUnit(uint32_t unit, uint32_t texture);
  bool ConvertVertices(const gs::DrawIr& ir, const gs::TextureSource& tex, Step& s);
  void TextureUniforms(const gs::DrawIr& ir, const gs::TextureSource& tex, const DrawParams& p,
                       const Step& s);
  void RegisterUniforms(const gs::DrawIr& ir, const DrawParams& p, const Step& s);
  void ClassifyRoutes(const gs::DrawIr& ir, const gs::TextureSource& tex, const DrawParams& p,
                      Step& s);
  void BlendState(const gs::DrawIr& ir, const DrawParams& p, Step& s);
  void BlendAbcdUniforms(const gs::DrawIr& ir, const DrawParams& p);
  void CdCopy(const DrawParams& p, Step& s);
  void DepthState(const gs::DrawIr& ir, const DrawParams& p);
  void ScissorState(const gs::DrawIr& ir, const Step& s);
  void ColorMaskState(const gs::DrawIr& ir, const Step& s);
  void Upload(Step& s);
  void DrawTriangles(const Step& s);
  DrawOutcome MakeResult(const gs::DrawIr& ir, const DrawParams& p, const Step& s) const;

  GlDevice& device_;
  std::vector<GpuVertex> vertices_;
  bool legacy_ = false;
  bool texture_memo_valid_ = false;
  TextureMemo texture_memo_{};
  bool register_memo_valid_ = false;
  RegisterMemo register_memo_{};
  uint64_t draws_ = 0;
};

}  // namespace orvo::render
