// The draw device record behind orve_draw.h and the helpers its parts share. Internal to the
// native draw interface (engine/gl/orve_draw_*.cpp) and its tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/gl/orve_draw.h"
#include "engine/gl/window.h"
#include "engine/gs/draw_ir.h"
#include "engine/render/backend.h"

struct orve_draw_mesh_block {
  std::vector<orve_draw_mesh_vertex> vertices;
  int32_t count = 0;
};

struct orve_draw {
  struct Texture {
    orvo::render::SurfaceId surface = 0;
    int32_t width = 0, height = 0;
    int32_t mip_levels = 0;     // levels beyond level 0, 0..6
    uint64_t held_bytes = 0;    // 4 bytes per texel over every level
    uint64_t compact_bytes = 0; // the compact console-style layout
  };
  struct Movie {
    int32_t width = 0, height = 0, format = 0, pictures = 0, planes = 1;
    std::vector<orvo::render::SurfaceId> surfaces;  // picture-major
    int32_t shown = -1;
  };
  struct MeshBounds {
    float min[3] = {}, max[3] = {};
  };
  static constexpr int kTextureSlots = 512;
  static constexpr int kMeshSlots = 2048;

  std::unique_ptr<orvo::platform::Window> window;
  std::unique_ptr<orvo::platform::GlContext> context;
  std::unique_ptr<orvo::render::Backend> backend;

  orvo::render::SurfaceId colour = 0, depth = 0;
  orvo::render::CdCopyState copy_state = orvo::render::ResetCdCopyState();
  int32_t frame_width = 0, frame_height = 0, factor = 1;
  int32_t drawable_width = 0, drawable_height = 0;

  std::mutex mutex;
  orve_draw_presentation requested{};

  orve_draw_presentation applied{};
  int32_t applied_filter = 0;
  int32_t applied_window_mode = 0, applied_window_scale = 0;
  int32_t output_rect[4] = {};

  bool headless = false, stencil_diagnostics = false, gpu_timers_on = false;
  int32_t gpu_phase = -1;

  std::vector<int32_t> pending_region, active_region;
  bool region_given = false, region_active = false;

  orvo::render::SurfaceId pass_colour = 0, pass_depth = 0;
  orvo::render::CdCopyState pass_copy_state = orvo::render::ResetCdCopyState();
  int32_t pass_width = 0, pass_height = 0;
  bool pass_open = false, pass_failed = false;
  uint64_t passes_opened = 0, pass_draws = 0;

  std::string device_name;
  int32_t logged_factor = 1;

  bool casters_early = false, frame_begun = false, capture_armed = false, ct16 = false;
  uint64_t dither_matrix = 0;
  uint64_t frames_presented = 0;

  std::atomic<uint32_t> next_texture{1};
  orve_draw_texture_resolver resolver = nullptr;
  void* resolver_user = nullptr;
  orve_draw_event_handler event_handler = nullptr;
  void* event_user = nullptr;

  std::unordered_map<uint32_t, Texture> textures;
  uint64_t held_bytes = 0, compact_bytes = 0, peak_compact = 0;
  uint64_t created = 0, created_bytes = 0, destroyed = 0, destroyed_bytes = 0;
  uint32_t texture_slot_id[kTextureSlots] = {};
  Texture* texture_slot[kTextureSlots] = {};
  uint64_t texture_lookups = 0, texture_misses = 0;

  std::unordered_map<uint32_t, Movie> movies;
  uint32_t movie_counter = 0;
  uint64_t movie_drawn = 0, movie_refused = 0;

  orvo::render::SurfaceId copy_surface = 0;
  int32_t copy_width = 0, copy_height = 0;
  bool copied = false;
  int32_t copies_expected = 0, copies_made = 0;
  bool keep_depth = false;

  uint64_t draws_issued = 0, draws_refused = 0, triangles = 0, textures_alive = 0;

  std::vector<uint8_t> staging;
  orvo::gs::DrawIr record;

  bool mesh_repeatable = false;
  orve_draw_state mesh_state{};
  uint64_t mesh_draw_count = 0;
  int32_t mesh_swap_mode = 2;

  std::unordered_map<uint32_t, MeshBounds> mesh_bounds;
  uint32_t mesh_slot_id[kMeshSlots] = {};
  MeshBounds* mesh_slot[kMeshSlots] = {};
  uint64_t mesh_lookups = 0, mesh_misses = 0;

  orve_draw() {
    textures.max_load_factor(1.0f);
    movies.max_load_factor(1.0f);
    mesh_bounds.max_load_factor(1.0f);
  }
};

namespace orvo::orve {

// The GPU phases of the back end's timers.
enum GpuPhase : int32_t {
  kPhaseClear = 0, kPhaseSky = 1, kPhaseScene = 2, kPhaseBlended = 3, kPhaseVolumes = 4,
  kPhaseComposite = 5, kPhaseCopies = 6, kPhaseHud = 7, kPhasePresent = 8, kPhaseWait = 9,
};

inline constexpr int32_t kFrameCopyTexture = -16;
inline constexpr uint64_t kDefaultDitherMatrix = 0x6071243571603524ull;

// The OpenGL back end on a window: its context made current with vertical sync off, the device
// initialised with a swap of that window; none when either fails.
std::unique_ptr<render::Backend> CreateDrawBackend(platform::Window& window,
                                                   platform::GlContext& context, bool z24);
// A device over a given back end without a window (headless behaviour): the tests' way in.
orve_draw* CreateDrawDeviceOn(const orve_draw_config& config,
                              std::unique_ptr<render::Backend> backend);

bool MakeFrameTarget(orve_draw& d, int32_t width, int32_t height);
int32_t SubmitTriangles(orve_draw& d, const orve_draw_state& state, const orve_draw_vertex* v,
                        int32_t count);
int32_t PrepareRecord(orve_draw& d, const orve_draw_state& state, gs::TextureSource* tex);
// The draw parameters and stencil state of a draw into the current target.
render::DrawParams TargetParams(orve_draw& d, const orve_draw_state& state);
void ClosePass(orve_draw& d);
void NoteFill(orve_draw& d, int32_t phase, double pixels);
void MarkPhase(orve_draw& d, int32_t phase);
void RestorePhase(orve_draw& d);
void StencilProbe(orve_draw& d, const char* name);
int32_t ShadowPassStart(orve_draw& d);
int32_t FirstComposite(orve_draw& d, const orve_draw_state& state, const orve_draw_vertex* v,
                       int32_t count);

// Texture byte counts for width, height and mip levels beyond level 0.
uint64_t LuskTextureBytes(int32_t width, int32_t height, int32_t levels);
uint64_t HeldTextureBytes(int32_t width, int32_t height, int32_t levels);
// log2 of a side to the nearer exponent (0 for a side below 2).
uint32_t NearLog2(int32_t side);

// The target rectangle (left, top, right, bottom) of a region copy of box (x0, y0, x1, y1).
void CopyRegionEdges(const float box[4], int32_t frame_width, int32_t frame_height, int32_t factor,
                     int32_t copy_width, int32_t copy_height, int32_t out[4]);
// The rectangles (x0, y0, x1 exclusive, y1 exclusive) in frame pixels as target rectangles.
std::vector<render::Rect> PhysicalRects(const int32_t* rects, int32_t n, int32_t frame_width,
                                        int32_t frame_height, int32_t factor, double* area);

// Where the scanout puts the frame in a drawable: the viewport's lower-left corner and size.
struct OutputRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
OutputRect ScanoutGeometry(const orve_draw_presentation& p, int32_t drawable_width,
                           int32_t drawable_height, int32_t frame_width, int32_t frame_height);
// The aspect ratio a presentation's aspect field asks for (0 for the window's own shape).
double AspectOf(int32_t aspect, int32_t frame_width, int32_t frame_height);
// The window size a window scale asks for at the requested aspect.
void WindowScaleSize(int32_t scale, int32_t aspect, int32_t frame_width, int32_t frame_height,
                     int32_t* width, int32_t* height);

}  // namespace orvo::orve
