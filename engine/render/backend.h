// orvo::render::Backend: the abstract rendering device behind the native draw interface.
// Surfaces are small integer handles, never graphics-API objects, so callers keep no API state.
// The implementations are the OpenGL device (engine/gl) and the null device that draws nothing
// (null_backend.h); this header includes no GL.
//
// Pure operations are what every device must do; the few with a body here are optional features
// a device may leave as they are (they answer 0, false or null and have no effect).
// Threading: every operation runs on the render thread that owns the device's context.
// Failure: creating operations return 0; an unknown handle, a null pixel pointer or an empty
// rectangle does nothing (and returns false where the result is bool).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/gs/draw_ir.h"
#include "engine/render/backend_types.h"
#include "engine/render/draw_params.h"

namespace orvo::render {

// GPU timer phases: "clear", "sky", "scene", "blended", "volumes", "composite", "copies", "hud",
// "present", "wait". MarkGpuPhase ignores other values; NoteGpuFill's callers pass only these.
inline constexpr int kGpuPhaseCount = 10;

// The part of `source_width` x `source_height` a scanout's crop shows, as texture coordinates
// (min S, max S, min T, max T); false for a crop outside the source. All four crop fields 0 is the
// whole source.
inline bool ScanoutCropUv(const ScanoutDesc& d, int64_t source_width, int64_t source_height,
                          float uv[4]) {
  const int64_t W = source_width, H = source_height;
  int64_t x = d.crop_x, y = d.crop_y, w = d.crop_width, h = d.crop_height;
  if (x == 0 && y == 0 && w == 0 && h == 0) w = W, h = H;
  if (x < 0 || y < 0 || w < 1 || h < 1 || x >= W || y >= H || w > W - x || h > H - y)
    return false;
  uv[0] = float(x) / float(W);
  uv[1] = float(x + w) / float(W);
  uv[2] = float(y) / float(H);
  uv[3] = float(y + h) / float(H);
  return true;
}

class Backend {
 public:
  // A movie frame drawn straight from its plane textures.
  struct MoviePicture {
    SurfaceId colour_target = 0;
    SurfaceId depth_target = 0;
    int32_t frame_width = 0, frame_height = 0;
    uint8_t scale = 0;
    ScreenBox screen_box;    // min x, min y, max x, max y
    float tex_box[4] = {};   // min S, min T, max S, max T
    uint8_t plane_layout = 0;
    uint32_t planes[3] = {}; // plane texture ids
    uint8_t bilinear = 0;
  };

  using DrawIr = gs::DrawIr;
  using TextureSource = gs::TextureSource;

  // Shuts the device down and frees every GPU object it owns.
  virtual ~Backend() = default;

  virtual BackendCaps QueryCaps() const = 0;
  // 0 for a zero size or a renderable surface whose framebuffer is incomplete; a failure uses no
  // handle.
  virtual SurfaceId CreateSurface(const SurfaceDesc& desc) = 0;
  virtual void DestroySurface(SurfaceId id) = 0;
  // The description the surface was made with; a default SurfaceDesc for an unknown handle.
  virtual SurfaceDesc DescribeSurface(SurfaceId id) const = 0;
  // flags bit 0: colour to `rgba` (R in the low byte); bit 1: depth to `depth`. Scissor off.
  virtual void Clear(SurfaceId colour, SurfaceId depth, uint32_t rgba, float depth_value,
                     uint32_t flags) = 0;
  // Level 0 pixels; row_bytes 0 means tightly packed.
  virtual void Upload(SurfaceId id, const Rect& rect, const void* pixels, size_t row_bytes) = 0;
  virtual SurfaceId CreateTextureWithData(const SurfaceDesc& desc, const void* pixels) = 0;
  // Defines RGBA8 mip level `level`; nothing when level, width or height is below 1.
  virtual void UploadLevel(SurfaceId id, int32_t level, int32_t width, int32_t height,
                           const void* pixels) = 0;
  // Closes a chain whose levels 0..top_level were uploaded; `generate` builds the rest to 1x1.
  virtual void FinishMipChain(SurfaceId id, int32_t top_level, bool generate) = 0;
  virtual DrawOutcome Draw(const DrawIr& ir, const TextureSource& tex, const DrawParams& params) = 0;
  // 0 when native meshes are not available.
  virtual uint32_t CreateMesh(const MeshVertex* vertices, size_t count) = 0;
  virtual uint32_t CreateMeshIndexed(const MeshVertex* vertices, size_t count,
                                     const uint16_t* indices, size_t index_count) = 0;
  virtual void DestroyMesh(uint32_t mesh) = 0;
  virtual DrawOutcome DrawMesh(const DrawIr& ir, const TextureSource& tex,
                               const DrawParams& params, uint32_t mesh,
                               const MeshDrawParams& mesh_params) = 0;
  // Under the state of the previous mesh draw.
  virtual DrawOutcome DrawMeshAgain(uint32_t mesh, const MeshDrawParams& mesh_params) = 0;
  // As the previous mesh draw with only the texture changed.
  virtual DrawOutcome DrawMeshTexture(const DrawIr& ir, const TextureSource& tex, uint32_t mesh,
                                      const MeshDrawParams& mesh_params) = 0;
  virtual uint32_t TakeMeshPacket() { return 0; }
  virtual bool DrawMeshPacket(uint32_t, uint32_t, const MeshDrawParams&) { return false; }
  virtual bool DrawMeshPacketInstances(uint32_t, uint32_t, uint32_t, uint32_t,
                                       const MeshInstance*, int32_t) {
    return false;
  }
  virtual uint32_t InstancedPacketDraws() const { return 0; }
  virtual uint32_t CreateSkinMesh(const SkinVertex* vertices, size_t count,
                                  const uint16_t* indices, size_t index_count) = 0;
  virtual DrawOutcome DrawSkinMesh(const DrawIr& ir, const TextureSource& tex,
                                   const DrawParams& params, uint32_t mesh,
                                   const MeshDrawParams& mesh_params, const float* bones,
                                   int32_t bone_count, const float* extra,
                                   int32_t extra_count) = 0;
  virtual uint32_t TakeSkinPacket() { return 0; }
  virtual bool DrawSkinPacket(uint32_t, uint32_t, const MeshDrawParams&, const float*, int32_t,
                              const float*, int32_t) {
    return false;
  }
  // Whether DrawRaw would take this draw.
  virtual bool DrawsRaw(const DrawIr& ir, const TextureSource& tex,
                        const DrawParams& params) const = 0;
  // Raw screen vertices drawn without conversion; `box` is their screen box.
  virtual DrawOutcome DrawRaw(const DrawIr& ir, const TextureSource& tex,
                              const DrawParams& params, const RawVertex* vertices, size_t count,
                              const ScreenBox& box) = 0;
  virtual RawVertex* ReserveRaw(size_t) { return nullptr; }
  virtual void ApplyStencilState(const StencilState&) {}
  virtual void ResetStencilState() {}
  // Bytes the surface holds; false (out untouched) when the device does not say.
  virtual bool SurfaceMemory(SurfaceId, size_t*) { return false; }
  // False means not drawn: the caller draws the movie another way.
  virtual bool DrawMoviePicture(const MoviePicture&) { return false; }
  virtual void ClearStencil(SurfaceId depth_stencil, uint8_t value) = 0;
  // Fills `rect` with a constant colour under a stencil test; colour 0 touches only stencil.
  virtual void DrawConstQuad(SurfaceId colour, SurfaceId depth_stencil, const Rect& rect,
                             uint32_t rgba, bool write_alpha, const StencilState& stencil) = 0;
  // Sets stencil `bits` wherever the colour surface's alpha is full.
  virtual bool MarkStencilWhereOpaque(SurfaceId colour, SurfaceId depth_stencil,
                                      uint8_t bits) = 0;
  virtual void ClearStencilIn(SurfaceId depth_stencil, uint8_t value, const Rect* rects,
                              int32_t count) = 0;
  // True without work when there are no rectangles.
  virtual bool MarkStencilWhereOpaqueIn(SurfaceId colour, SurfaceId depth_stencil, uint8_t bits,
                                        const Rect* rects, int32_t count) = 0;
  // One byte per pixel, rows from the surface's first row.
  virtual bool ReadbackStencil(SurfaceId depth_stencil, const Rect& rect, uint8_t* out) = 0;
  // From a renderable surface into a texture; only the destination's x and y are used.
  virtual void CopyRect(SurfaceId source, const Rect& source_rect, SurfaceId destination,
                        const Rect& destination_rect, uint32_t flags) = 0;
  // Depth from one target pair to another of another size.
  virtual bool DepthDown(SurfaceId source_colour, SurfaceId source_depth,
                         SurfaceId destination_colour, SurfaceId destination_depth) = 0;
  // Adds the source's colour onto the destination.
  virtual bool AddTarget(SurfaceId source, SurfaceId destination_colour,
                         SurfaceId destination_depth) = 0;
  virtual void KeepDepthAcrossCopies(SurfaceId, bool) {}
  // Pixels now: RGBA8, or f32 depth for a depth surface; row_bytes 0 means tightly packed.
  virtual bool Readback(SurfaceId id, const Rect& rect, void* out, size_t row_bytes) = 0;
  // Takes the pixels and keeps them under a ticket; 0 on failure.
  virtual FenceId BeginReadback(SurfaceId id, const Rect& rect) = 0;
  // Hands the kept pixels over once and forgets the ticket.
  virtual bool PollReadback(FenceId ticket, void* out, size_t row_bytes) = 0;
  // Shows a surface, captures it when armed, swaps. An invalid request (filter 3 or more, a
  // missing source, a crop outside the source) is refused with false and its line in `error`;
  // nothing is thrown.
  virtual bool Present(const ScanoutDesc& desc, std::string* error) = 0;
  virtual void ArmPresentCapture(bool on) = 0;
  // The last captured picture: RGBA8, tightly packed, rows from the bottom up.
  virtual bool ReadPresented(std::vector<uint8_t>* bytes, int32_t* width, int32_t* height) = 0;
  // The output size used when a ScanoutDesc gives none.
  virtual void SetWindowSize(int32_t width, int32_t height) = 0;
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  virtual void BeginDrawRun() = 0;
  // Unbinds what a draw run left bound; called before anything outside the draw executor changes
  // framebuffers or programs.
  virtual void EndDrawRun() = 0;
  // Named switches; unknown names are ignored.
  virtual void SetOption(std::string_view name, int32_t value) = 0;
  virtual void MarkGpuPhase(int32_t phase) = 0;
  virtual void NoteGpuFill(int32_t phase, double pixels, uint32_t count) = 0;
  // The GPU timer report, possibly empty.
  virtual std::string GpuTimerLines(double wall_ms) = 0;
  virtual bool GpuTimersOn() const = 0;
  // Renderer and graphics-API version.
  virtual std::string DeviceName() const = 0;
};

}  // namespace orvo::render
