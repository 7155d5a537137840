// orvo::render::GlDevice: the OpenGL 4.1 core implementation of orvo::render::Backend.
// Construction touches no GL; Init needs the context current and builds the shader library, the
// vertex stream and the device's own objects; Shutdown (and the destructor) frees every GL object
// it owns. Surfaces are pooled RGBA8 textures, render targets (texture + framebuffer), 32-bit
// float depth textures and 24/8 depth-stencil renderbuffers, looked up through a 64-slot cache in
// front of a hash map. Every binding and fixed-function change goes through the state cache.
// Outside input never reaches here unchecked: unknown handles, null pixels, empty rectangles and
// out-of-range depth uploads are ignored. Render thread only; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/config/config.h"
#include "engine/gl/gl_gpu_timers.h"
#include "engine/gl/gl_shader_library.h"
#include "engine/gl/gl_state_cache.h"
#include "engine/gl/gl_texture_pool.h"
#include "engine/gl/gl_uniform_cache.h"
#include "engine/gl/gl_vertex_stream.h"
#include "engine/render/backend.h"

namespace orvo::render {

class GlDrawExecutor;

struct GlDeviceSettings {
  uint8_t default_scale = 1;  // scale of surfaces whose SurfaceDesc says 0
  uint8_t gs_z24_depth = 0;   // build the programs for 24-bit GS depth
};

// The device's record of one surface.
struct GlSurface {
  SurfaceDesc desc;
  uint32_t texture = 0;          // 0 for format 3
  uint32_t renderbuffer = 0;     // format 3 only
  uint32_t framebuffer = 0;      // renderable colour surfaces only
  uint32_t attached_depth = 0;   // depth texture or renderbuffer on this framebuffer
  uint8_t attached_is_rb = 0;
  uint8_t from_pool = 0;
  uint8_t busy_pooled = 0;       // from the pool while the GPU may still read it
  uint8_t top_level = 0;         // highest level the caller uploaded (FinishMipChain)
  uint8_t generated_levels = 0;
};

// The filtering enhancement counters of the draw executor.
struct GlFilterCounters {
  uint64_t considered = 0, changed = 0, hw_lod = 0;
};

class GlDevice final : public Backend {
 public:
  explicit GlDevice(const GlDeviceSettings& settings);
  ~GlDevice() override;
  GlDevice(const GlDevice&) = delete;
  GlDevice& operator=(const GlDevice&) = delete;

  // Needs the context current; `swap` swaps the window's buffers at Present. False when the
  // shader library or the vertex stream cannot be built (the device stays uninitialised).
  [[nodiscard]] bool Init(std::function<void()> swap);
  void Shutdown();
  bool initialised() const { return initialised_; }
  // The player's texture filter and anisotropy (copied); null: no settings record. SetOption's
  // "video_texture_filter" (0..3) and "video_anisotropy" set one of them the same way.
  void SetVideoSettings(const Config::Video* video);

  BackendCaps QueryCaps() const override;
  SurfaceId CreateSurface(const SurfaceDesc& desc) override;
  void DestroySurface(SurfaceId id) override;
  SurfaceDesc DescribeSurface(SurfaceId id) const override;
  void Clear(SurfaceId colour, SurfaceId depth, uint32_t rgba, float depth_value,
             uint32_t flags) override;
  void Upload(SurfaceId id, const Rect& rect, const void* pixels, size_t row_bytes) override;
  SurfaceId CreateTextureWithData(const SurfaceDesc& desc, const void* pixels) override;
  void UploadLevel(SurfaceId id, int32_t level, int32_t width, int32_t height,
                   const void* pixels) override;
  void FinishMipChain(SurfaceId id, int32_t top_level, bool generate) override;
  DrawOutcome Draw(const DrawIr& ir, const TextureSource& tex, const DrawParams& params) override;
  uint32_t CreateMesh(const MeshVertex* vertices, size_t count) override;
  uint32_t CreateMeshIndexed(const MeshVertex*, size_t, const uint16_t*, size_t) override {
    return 0;
  }
  void DestroyMesh(uint32_t mesh) override;
  DrawOutcome DrawMesh(const DrawIr& ir, const TextureSource& tex, const DrawParams& params,
                       uint32_t mesh, const MeshDrawParams& mesh_params) override;
  DrawOutcome DrawMeshAgain(uint32_t mesh, const MeshDrawParams& mesh_params) override;
  DrawOutcome DrawMeshTexture(const DrawIr& ir, const TextureSource& tex, uint32_t mesh,
                              const MeshDrawParams& mesh_params) override;
  uint32_t CreateSkinMesh(const SkinVertex*, size_t, const uint16_t*, size_t) override {
    return 0;
  }
  DrawOutcome DrawSkinMesh(const DrawIr&, const TextureSource&, const DrawParams&, uint32_t,
                           const MeshDrawParams&, const float*, int32_t, const float*,
                           int32_t) override {
    return DrawOutcome{};
  }
  bool DrawsRaw(const DrawIr& ir, const TextureSource& tex,
                const DrawParams& params) const override;
  DrawOutcome DrawRaw(const DrawIr& ir, const TextureSource& tex, const DrawParams& params,
                      const RawVertex* vertices, size_t count, const ScreenBox& box) override;
  void ClearStencil(SurfaceId depth_stencil, uint8_t value) override;
  void DrawConstQuad(SurfaceId colour, SurfaceId depth_stencil, const Rect& rect, uint32_t rgba,
                     bool write_alpha, const StencilState& stencil) override;
  bool MarkStencilWhereOpaque(SurfaceId colour, SurfaceId depth_stencil, uint8_t bits) override;
  void ClearStencilIn(SurfaceId depth_stencil, uint8_t value, const Rect* rects,
                      int32_t count) override;
  bool MarkStencilWhereOpaqueIn(SurfaceId colour, SurfaceId depth_stencil, uint8_t bits,
                                const Rect* rects, int32_t count) override;
  bool ReadbackStencil(SurfaceId depth_stencil, const Rect& rect, uint8_t* out) override;
  void CopyRect(SurfaceId source, const Rect& source_rect, SurfaceId destination,
                const Rect& destination_rect, uint32_t flags) override;
  bool DepthDown(SurfaceId source_colour, SurfaceId source_depth, SurfaceId destination_colour,
                 SurfaceId destination_depth) override;
  bool AddTarget(SurfaceId source, SurfaceId destination_colour,
                 SurfaceId destination_depth) override;
  bool Readback(SurfaceId id, const Rect& rect, void* out, size_t row_bytes) override;
  FenceId BeginReadback(SurfaceId id, const Rect& rect) override;
  bool PollReadback(FenceId ticket, void* out, size_t row_bytes) override;
  bool Present(const ScanoutDesc& desc, std::string* error) override;
  void ArmPresentCapture(bool on) override;
  bool ReadPresented(std::vector<uint8_t>* bytes, int32_t* width, int32_t* height) override;
  void SetWindowSize(int32_t width, int32_t height) override;
  void BeginFrame() override { BeginDrawRun(); }
  void EndFrame() override { EndDrawRun(); }
  void BeginDrawRun() override { stream_.BeginDrawRun(); }
  void EndDrawRun() override { stream_.EndDrawRun(cache_); }
  void SetOption(std::string_view name, int32_t value) override;
  void MarkGpuPhase(int32_t phase) override { timers_.Mark(phase, TimerWork()); }
  void NoteGpuFill(int32_t phase, double pixels, uint32_t count) override;
  std::string GpuTimerLines(double wall_ms) override { return timers_.Lines(wall_ms); }
  bool GpuTimersOn() const override { return timers_.mode() != GlGpuTimers::kOff; }
  std::string DeviceName() const override { return device_name_; }

  // Services of the draw executor.
  GlSurface* Surface(SurfaceId id) const;
  // Binds the colour surface's framebuffer with the depth surface attached; 0 when the colour
  // surface has no framebuffer.
  uint32_t BindTarget(SurfaceId colour, SurfaceId depth);
  // The stencil-only (colour 0) or colour-with-stencil framebuffer with the surfaces attached;
  // 0 on failure.
  uint32_t BindStencilTarget(SurfaceId colour, SurfaceId depth_stencil);
  void ApplyStencil(const StencilState& stencil);
  void ResetStencil();
  GlStateCache& cache() { return cache_; }
  GlUniformCache& uniforms() { return uniforms_; }
  GlShaderLibrary& library() { return lib_; }
  GlVertexStream& stream() { return stream_; }
  GlGpuTimers& timers() { return timers_; }
  GlDrawExecutor* executor() { return executor_.get(); }
  uint32_t white_texture() const { return white_tex_; }
  int32_t max_anisotropy() const { return max_anisotropy_; }
  bool has_video_settings() const { return has_video_; }
  uint8_t texture_filter() const { return texture_filter_; }
  int32_t anisotropy() const { return anisotropy_; }
  GlFilterCounters& filter_counters() { return filter_counters_; }
  uint64_t TimerWork() const;
  void CountWork() { ++own_work_; }
  // The A/B switching period of the fast program (0: none).
  int32_t ab_period() const { return ab_period_; }

 private:
  struct Mesh {
    uint32_t vao = 0, vbo = 0;
    uint64_t vertex_count = 0;
  };
  struct PendingReadback {
    std::vector<uint8_t> pixels;
    size_t row_bytes = 0;
    int32_t rows = 0;
  };
  static constexpr int kSurfaceSlots = 64;
  static constexpr int kMeshSlots = 2048;

  void MakeFixedObjects();
  void SetUpFastSwitching();
  bool BuildRenderable(GlSurface& s);
  void ReleaseSurface(GlSurface& s);
  Mesh* FindMesh(uint32_t id);
  bool CaptureTarget(int32_t width, int32_t height);
  bool CheckPresent(const ScanoutDesc& desc, const GlSurface** source, float uv[4],
                    std::string* error) const;
  void DrawScanout(const ScanoutDesc& desc, const GlSurface& source, const float uv[4]);
  void FinishCaptureAndSwap(bool captured, const ScanoutDesc& desc, uint64_t start_ns);
  bool MarkOpaque(SurfaceId colour, SurfaceId depth_stencil, uint8_t bits, const Rect* rects,
                  int32_t count);
  void WriteQuad(const float vertices[6][4]);
  void EndStencilPass();
  static void TimerFramebufferChanged(void* device);

  GlDeviceSettings settings_;
  bool initialised_ = false;
  std::function<void()> swap_;
  GlStateCache cache_;
  GlUniformCache uniforms_;
  GlShaderLibrary lib_;
  GlVertexStream stream_;
  GlTexturePool pool_;
  GlGpuTimers timers_;
  std::unique_ptr<GlDrawExecutor> executor_;

  std::unordered_map<SurfaceId, GlSurface> surfaces_;
  mutable SurfaceId slot_id_[kSurfaceSlots] = {};
  mutable GlSurface* slot_surface_[kSurfaceSlots] = {};
  SurfaceId next_surface_ = 1;
  std::unordered_map<uint32_t, Mesh> meshes_;
  uint32_t mesh_slot_id_[kMeshSlots] = {};
  Mesh* mesh_slot_[kMeshSlots] = {};
  uint32_t next_mesh_ = 1;
  std::unordered_map<FenceId, PendingReadback> readbacks_;
  FenceId next_fence_ = 1;

  uint32_t quad_vao_ = 0, quad_vbo_ = 0, tri_vao_ = 0, tri_vbo_ = 0;
  uint32_t nearest_sampler_ = 0, bilinear_sampler_ = 0, white_tex_ = 0;
  uint32_t stencil_fb_ = 0, stencil_fb_rb_ = 0;
  uint32_t cws_fb_ = 0, cws_fb_tex_ = 0, cws_fb_rb_ = 0;
  uint32_t capture_tex_ = 0, capture_fb_ = 0;
  int32_t capture_w_ = 0, capture_h_ = 0;
  bool capture_armed_ = false;
  std::vector<uint8_t> captured_;
  int32_t presented_w_ = 0, presented_h_ = 0;
  int32_t window_w_ = 0, window_h_ = 0;
  int32_t ab_period_ = 0;
  uint64_t present_count_ = 0;
  std::string device_name_;
  int32_t max_texture_side_ = 0;
  int32_t max_anisotropy_ = 1;
  uint64_t own_work_ = 0;
  bool has_video_ = false;
  uint8_t texture_filter_ = 0;
  int32_t anisotropy_ = 1;
  GlFilterCounters filter_counters_;
};

}  // namespace orvo::render
