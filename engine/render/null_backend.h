// orvo::render::NullBackend: the rendering device that draws nothing. It takes every operation,
// keeps the surfaces' descriptions so the draw interface's bookkeeping runs as on the GL device,
// answers draws into a known target as drawn and refuses what the GL device refuses (no meshes,
// no raw draws, an invalid presentation), and holds no pixels: readbacks and captured pictures
// answer false. For runs that read no picture (QR_GFX_DEVICE=null): no window, no GL context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/backend.h"

namespace orvo::render {

// Operations without a result do nothing, apart from DestroySurface, which drops the table entry.
// Those that would yield pixels, meshes or timings answer false, 0 or empty, and the
// surface-to-surface passes that return a bool succeed when the ids they check are in surfaces_.
class NullBackend final : public Backend {
 public:
  BackendCaps QueryCaps() const override;
  SurfaceId CreateSurface(const SurfaceDesc& desc) override;
  // Erasing an id that is not in the table, 0 included, changes nothing.
  void DestroySurface(SurfaceId id) override { surfaces_.erase(id); }
  SurfaceDesc DescribeSurface(SurfaceId id) const override;
  void Clear(SurfaceId, SurfaceId, uint32_t, float, uint32_t) override {}
  void Upload(SurfaceId, const Rect&, const void*, size_t) override {}
  // The pixels are ignored, but the surface goes through CreateSurface, so it gets the same size
  // check and draws its id from the same sequence.
  SurfaceId CreateTextureWithData(const SurfaceDesc& desc, const void*) override {
    return CreateSurface(desc);
  }
  void UploadLevel(SurfaceId, int32_t, int32_t, int32_t, const void*) override {}
  void FinishMipChain(SurfaceId, int32_t, bool) override {}
  DrawOutcome Draw(const DrawIr& ir, const TextureSource& tex, const DrawParams& params) override;
  // No mesh handle other than 0 is ever handed out, which is why the mesh draws below can ignore
  // the handle they receive.
  uint32_t CreateMesh(const MeshVertex*, size_t) override { return 0; }
  uint32_t CreateMeshIndexed(const MeshVertex*, size_t, const uint16_t*, size_t) override {
    return 0;
  }
  void DestroyMesh(uint32_t) override {}
  // The default outcome has drawn at 0, so a caller can tell that the mesh did not reach a GPU,
  // unlike Draw, which reports success.
  DrawOutcome DrawMesh(const DrawIr&, const TextureSource&, const DrawParams&, uint32_t,
                       const MeshDrawParams&) override {
    return DrawOutcome{};
  }
  DrawOutcome DrawMeshAgain(uint32_t, const MeshDrawParams&) override { return DrawOutcome{}; }
  DrawOutcome DrawMeshTexture(const DrawIr&, const TextureSource&, uint32_t,
                              const MeshDrawParams&) override {
    return DrawOutcome{};
  }
  uint32_t CreateSkinMesh(const SkinVertex*, size_t, const uint16_t*, size_t) override {
    return 0;
  }
  DrawOutcome DrawSkinMesh(const DrawIr&, const TextureSource&, const DrawParams&, uint32_t,
                           const MeshDrawParams&, const float*, int32_t, const float*,
                           int32_t) override {
    return DrawOutcome{};
  }
  // Answering false for every set-up matches DrawRaw, which draws nothing; the two must change
  // together.
  bool DrawsRaw(const DrawIr&, const TextureSource&, const DrawParams&) const override {
    return false;
  }
  DrawOutcome DrawRaw(const DrawIr&, const TextureSource&, const DrawParams&, const RawVertex*,
                      size_t, const ScreenBox&) override {
    return DrawOutcome{};
  }
  void ClearStencil(SurfaceId, uint8_t) override {}
  void DrawConstQuad(SurfaceId, SurfaceId, const Rect&, uint32_t, bool,
                     const StencilState&) override {}
  // Id 0 is never in the table, so a missing colour or stencil surface makes this fail.
  bool MarkStencilWhereOpaque(SurfaceId colour, SurfaceId depth_stencil, uint8_t) override {
    return Known(colour) && Known(depth_stencil);
  }
  void ClearStencilIn(SurfaceId, uint8_t, const Rect*, int32_t) override {}
  // With no rectangles there is nothing to mark, so a count below 1 succeeds before the surfaces
  // are looked up, even for unknown ids.
  bool MarkStencilWhereOpaqueIn(SurfaceId colour, SurfaceId depth_stencil, uint8_t,
                                const Rect*, int32_t count) override {
    return count < 1 || (Known(colour) && Known(depth_stencil));
  }
  // The output buffer is left unwritten, so its contents mean nothing after the false.
  bool ReadbackStencil(SurfaceId, const Rect&, uint8_t*) override { return false; }
  void CopyRect(SurfaceId, const Rect&, SurfaceId, const Rect&, uint32_t) override {}
  // All four surfaces must exist; a single unknown or zero id refuses the pass.
  bool DepthDown(SurfaceId source_colour, SurfaceId source_depth, SurfaceId destination_colour,
                 SurfaceId destination_depth) override {
    return Known(source_colour) && Known(source_depth) && Known(destination_colour) &&
           Known(destination_depth);
  }
  // The third surface is not checked, so an unknown id there does not make the call fail.
  bool AddTarget(SurfaceId source, SurfaceId destination_colour, SurfaceId) override {
    return Known(source) && Known(destination_colour);
  }
  bool Readback(SurfaceId, const Rect&, void*, size_t) override { return false; }
  // 0 is the ticket for no readback, in step with PollReadback, which never reports one as
  // finished.
  FenceId BeginReadback(SurfaceId, const Rect&) override { return 0; }
  bool PollReadback(FenceId, void*, size_t) override { return false; }
  bool Present(const ScanoutDesc& desc, std::string* error) override;
  void ArmPresentCapture(bool) override {}
  // Neither the pixel vector nor the two sizes are written.
  bool ReadPresented(std::vector<uint8_t>*, int32_t*, int32_t*) override { return false; }
  void SetWindowSize(int32_t, int32_t) override {}
  void BeginFrame() override {}
  void EndFrame() override {}
  void BeginDrawRun() override {}
  void EndDrawRun() override {}
  void SetOption(std::string_view, int32_t) override {}
  void MarkGpuPhase(int32_t) override {}
  void NoteGpuFill(int32_t, double, uint32_t) override {}
  std::string GpuTimerLines(double) override { return {}; }
  bool GpuTimersOn() const override { return false; }
  std::string DeviceName() const override { return "null"; }

 private:
  // True from CreateSurface until DestroySurface for that id.
  bool Known(SurfaceId id) const { return surfaces_.count(id) != 0; }

  // Starts at 1 because 0 means no surface, and only moves forward, so a destroyed id is not
  // handed out again.
  SurfaceId next_surface_ = 1;
  // Holds the live surfaces only, each with its scale already raised from 0 to 1.
  std::unordered_map<SurfaceId, SurfaceDesc> surfaces_;
};

}  // namespace orvo::render
