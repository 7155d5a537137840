// The two sinks of the scene's model builds and the build jobs that run them on the build pool.
// `title::MeshGeometry::BuildPrepared` hands its projected runs of GS vertices to a sink and
// announces floor classes through a class callback:
// - `Emitter`, the immediate sink: each run becomes orve_draw_vertex triangles appended to the
//   Draws of its bucket row (instance drawing, the sky, the skin draws);
// - `Collector`, the deferred sink: the same vertices appended to a `DeferredBuild` slot on a
//   build-pool thread, with one run length (and, when classed, one class byte) per run.
//
// Threads: emitters and the game thread's scratch belong to the game thread. Collectors and the
// per-thread scratch of the jobs live on build-pool threads; a job writes only its own slot and
// the two shared atomics (the triangle total, the refusal count).
#pragma once

#include <cstdint>

#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "engine/gs/draw_ir.h"
#include "engine/orve/draw.h"
#include "hle/gfx/model_lights.h"

namespace qr::gfx {

struct DeferredBuild;
struct Part;

// The template every model build starts from: strips, the GS origin of the live front.
orvo::gs::DrawIr BuildTemplate();

// The screen box and mean colour of what an emitter appended (the diagnostic line's figures).
struct BoxAccumulator {
  float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
  double red = 0, green = 0, blue = 0, alpha = 0;
  uint64_t vertices = 0;
};

// The conversion of one builder vertex: untextured, or textured with Q = 0, gives S = T = Q = 0.
orve_draw_vertex ConvertVertex(const orvo::gs::VertexRec& v, bool textured);
// A screen-copy pass vertex: Q = 0, S and T from the screen position (x / width, y / height,
// each at least 1) plus the record's own S / Q and T / Q (0 when Q is 0), clamped to [0, 1]
// (NaN to 1), then the scroll added.
orve_draw_vertex ScreenCopyVertex(const orvo::gs::VertexRec& v, float width, float height,
                                  float scroll_s, float scroll_t);

struct Emitter {
  uint32_t row = 0;
  orve_draw_state state{};
  uint8_t textured = 0;
  uint64_t triangles = 0;
  BoxAccumulator* box = nullptr;  // filled only when set
  int32_t flat_class = -1;        // QR_GFX_DIAG_FLAT's colour class: 0 unclipped, 1 clipped
  uint8_t screen_copy_uv = 0;     // texture coordinates from the screen position
  uint8_t force_new = 0;          // the next Draw opened is a copy Draw (never merged)
  float scroll_s = 0, scroll_t = 0;
  orve_draw_state state_a{}, state_b{};  // the states of class 0 and class 1 runs
  uint8_t paint = 0;                     // class-1 runs drawn magenta

  // Builds the part's prepared mesh with the build template through this sink; `colours` (one
  // RGBA8 per flat vertex) replace the mesh's own when given. The builder's status goes to
  // `result` when given; returns the triangles appended.
  uint64_t Build(const Part& part, const title::MeshGeometry::View& view, const uint32_t* colours,
                 title::MeshGeometry::Result* result);
  // Builds `prepared` (a scratch or a part's own) the same way.
  uint64_t BuildFrom(const title::MeshGeometry::Prepared& prepared,
                     const title::MeshGeometry::View& view, const uint32_t* colours,
                     title::MeshGeometry::Result* result);
  // Appends whole triangles of the run (fewer than 3 records: nothing, no Draw opened).
  void Append(const orvo::gs::VertexRec* runs, uint32_t count);

  static void Sink(void* emitter, const orvo::gs::VertexRec* runs, uint32_t count, bool clipped);
  // Class 1 takes state B (paint when QR_GFX_DIAG_FLOORS is "paint"), any other state A.
  static void Classed(void* emitter, uint8_t vertex_class);
};

struct Collector {
  DeferredBuild* target = nullptr;
  uint8_t textured = 0;
  uint64_t triangles = 0;
  uint8_t classed = 0;        // the build carries floor classes
  uint8_t current_class = 0;

  void Append(const orvo::gs::VertexRec* runs, uint32_t count);
  static void Sink(void* collector, const orvo::gs::VertexRec* runs, uint32_t count,
                   bool clipped);
  static void Classed(void* collector, uint8_t vertex_class);
};

// Everything an instance build job needs, captured by value when it is posted.
struct InstanceBuild {
  DeferredBuild* slot = nullptr;
  const Part* part = nullptr;
  title::MeshGeometry::View view;  // texture offset, classes and class callback already set
  Lights lights;
  uint8_t lit = 0;
  float eye[4] = {};
  uint8_t environment = 0;         // environment-mapped pass: coordinates made from the eye
  orvo::gs::DrawIr draw_template;
  uint8_t textured = 0;
  uint32_t model = 0, part_index = 0, pass = 0;  // for the refusal line
};

// Runs an instance build on the calling thread into its slot (the job body): the environment
// scratch and lit colours of this thread, the build into a Collector, the refusal line for the
// first 8 refusals of the jobs, the triangles added to DeferredTriangles(). Does not mark the
// slot done (the pool does).
void RunInstanceBuild(const InstanceBuild& build);
// Posts RunInstanceBuild for `build.slot` on the build pool.
void PostInstanceBuild(const InstanceBuild& build);

struct SkyBuild {
  DeferredBuild* slot = nullptr;
  const Part* part = nullptr;
  title::MeshGeometry::View view;
  orvo::gs::DrawIr draw_template;
  uint8_t textured = 0;
};
void RunSkyBuild(const SkyBuild& build);
void PostSkyBuild(const SkyBuild& build);

namespace testing {
// Forgets the jobs' refusal count.
void ResetBuildJobs();
}  // namespace testing

}  // namespace qr::gfx
