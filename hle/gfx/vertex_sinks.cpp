/*
 * Turns the vertex runs that the mesh builder emits into the renderer's triangle vertices, through
 * two receivers. Emitter writes straight into the open draw of a bucket row in the shared state,
 * while Collector writes into the slot of one build job, so jobs need not touch those rows. The
 * builder reaches both through a static Sink function and an untyped pointer to the receiver; for
 * a mesh with vertex classes, a Classed callback first sets what the following runs use. The Post
 * functions queue a copy of a build description, and the matching Run function carries it out.
 */
#include "hle/gfx/vertex_sinks.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/base/notice.h"
#include "hle/diag/prof.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"

namespace qr::gfx {
namespace {

namespace geo = title::MeshGeometry;

// fetch_add returns the count before the addition, so refusals 0 to 7 print a line and later ones
// are silent. The counter is atomic because jobs may run on several threads at once.
constexpr uint32_t kJobRefusalLines = 8;
std::atomic<uint32_t> g_job_refusals{0};

// Copies the bytes in memory order, red first: on a little-endian machine {1, 2, 3, 4} becomes
// 0x04030201.
uint32_t Rgba(const uint8_t (&c)[4]) {
  uint32_t v;
  std::memcpy(&v, c, 4);
  return v;
}

// Replaces the first three bytes and keeps the fourth, so a painted vertex keeps its alpha.
void SetRgb(uint32_t& colour, uint8_t r, uint8_t g, uint8_t b) {
  uint8_t c[4];
  std::memcpy(c, &colour, 4);
  c[0] = r;
  c[1] = g;
  c[2] = b;
  std::memcpy(&colour, c, 4);
}

uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t c[4] = {r, g, b, a};
  uint32_t v;
  std::memcpy(&v, c, 4);
  return v;
}

float Clamp01(float v) {
  if (v < 0.0f) return 0.0f;
  return v < 1.0f ? v : 1.0f;  // 1 or more, and NaN
}

}  // namespace

orvo::gs::DrawIr BuildTemplate() { return orvo::gs::MakeBuildTemplate(GsOriginX(), GsOriginY()); }

// s and t are passed on undivided, together with q. An untextured vertex, or one whose q is 0,
// gets 0 for all three.
orve_draw_vertex ConvertVertex(const orvo::gs::VertexRec& v, bool textured) {
  orve_draw_vertex out{v.x, v.y, v.z, 0.0f, 0.0f, Rgba(v.rgba), 0.0f};
  if (textured && v.q != 0.0f) {
    out.s = v.s;
    out.t = v.t;
    out.q = v.q;
  }
  return out;
}

// Takes the texture position from the screen position, offset by s/q and t/q. Scroll is added
// after the clamp, so the result may leave 0..1: x 320 of width 640, s/q 0.1 and scroll 0.25 give
// 0.6, then 0.85. A width or height below 1 counts as 1, which avoids a division by zero.
orve_draw_vertex ScreenCopyVertex(const orvo::gs::VertexRec& v, float width, float height,
                                  float scroll_s, float scroll_t) {
  const float s = v.q != 0.0f ? v.s / v.q : 0.0f, t = v.q != 0.0f ? v.t / v.q : 0.0f;
  return orve_draw_vertex{v.x, v.y, v.z,
                          Clamp01(v.x / std::max(width, 1.0f) + s) + scroll_s,
                          Clamp01(v.y / std::max(height, 1.0f) + t) + scroll_t,
                          Rgba(v.rgba), 0.0f};
}

uint64_t Emitter::Build(const Part& part, const geo::View& view, const uint32_t* colours,
                        geo::Result* result) {
  return BuildFrom(part.prepared, view, colours, result);
}

uint64_t Emitter::BuildFrom(const geo::Prepared& prepared, const geo::View& view,
                            const uint32_t* colours, geo::Result* result) {
  // `triangles` keeps growing over the emitter's life, so the difference is what this build added.
  const uint64_t before = triangles;
  const geo::Result r =
      geo::BuildPrepared(prepared, view, BuildTemplate(),
                         reinterpret_cast<const uint8_t*>(colours), &Emitter::Sink, this);
  if (result != nullptr) *result = r;
  return triangles - before;
}

void Emitter::Append(const orvo::gs::VertexRec* runs, uint32_t n) {
  // Returns before `force_new` is cleared, so a run too short for a triangle does not use up the
  // request for a new draw.
  if (n < 3) return;
  Buckets& rows = State().rows;
  Draw& d = rows.OpenDraw(row, state, force_new != 0);
  force_new = 0;
  // Cuts to whole triangles: 8 vertices give 6, and the last 2 are dropped.
  const uint32_t m = n / 3 * 3;
  // The opened draw may already hold vertices from earlier runs, so new ones go after them.
  const size_t base = d.vertices.size();
  d.vertices.resize(base + m);
  const Diag& diag = Diag::Get();
  const bool marked = diag.Marks(row);
  const float width = float(ScreenW()), height = float(ScreenH());
  for (uint32_t i = 0; i < m; ++i) {
    const orvo::gs::VertexRec& rec = runs[i];
    orve_draw_vertex& v = d.vertices[base + i];
    v = textured && screen_copy_uv ? ScreenCopyVertex(rec, width, height, scroll_s, scroll_t)
                                   : ConvertVertex(rec, textured != 0);
    // Colour sums use the record's own bytes, so the diagnostic colours set below do not affect
    // them. The minima and maxima extend what the box already holds.
    if (box != nullptr) {
      box->min_x = std::min(box->min_x, v.x);
      box->min_y = std::min(box->min_y, v.y);
      box->max_x = std::max(box->max_x, v.x);
      box->max_y = std::max(box->max_y, v.y);
      box->red += rec.rgba[0];
      box->green += rec.rgba[1];
      box->blue += rec.rgba[2];
      box->alpha += rec.rgba[3];
      ++box->vertices;
      if (diag.verts) {
        orvo::notice::Printf(
            "[qr.gfx.vert] b%u tex %u v %u xy (%.2f %.2f) z %.0f stq (%g %g %g) rgba (%u %u %u "
            "%u) zt %d zw %d bl %d\n",
            row, uint32_t(state.texture), i, double(v.x), double(v.y), double(v.z), double(v.s),
            double(v.t), double(v.q), rec.rgba[0], rec.rgba[1], rec.rgba[2], rec.rgba[3],
            state.depth_test, state.depth_write, state.blend);
      }
    }
    // Later overrides win: the mark sets all four bytes, paint then replaces the colour but not
    // alpha, and flat replaces everything.
    if (marked) v.colour = Pack(255, 0, 255, 128);
    if (paint) SetRgb(v.colour, 255, 0, 255);
    if (diag.flat && flat_class >= 0) {
      const int c = flat_class;
      // Class 0 comes out red (192, 32, 32), 1 green, 2 blue, and any higher class dark grey (32,
      // 32, 32).
      v.colour = Pack(c != 0 ? 32 : 192, c == 1 ? 192 : 32, c == 2 ? 192 : 32, 128);
    }
  }
  rows.CloseDraw(row);
  triangles += n / 3;
}

void Emitter::Sink(void* emitter, const orvo::gs::VertexRec* runs, uint32_t count, bool) {
  static_cast<Emitter*>(emitter)->Append(runs, count);
}

// Copies a whole state over `state`, so anything changed there directly is lost at the next class.
// Texturing follows from whether that state has a texture handle.
void Emitter::Classed(void* emitter, uint8_t vertex_class) {
  Emitter& e = *static_cast<Emitter*>(emitter);
  e.state = vertex_class == 1 ? e.state_b : e.state_a;
  e.textured = e.state.texture != 0;
  e.paint = vertex_class == 1 && FloorPaint();
}

void Collector::Append(const orvo::gs::VertexRec* runs, uint32_t n) {
  if (n < 3) return;
  const uint32_t m = n / 3 * 3;
  std::vector<orve_draw_vertex>& out = target->vertices;
  const size_t base = out.size();
  out.resize(base + m);
  for (uint32_t i = 0; i < m; ++i) out[base + i] = ConvertVertex(runs[i], textured != 0);
  if (classed && current_class == 1 && FloorPaint()) {
    for (uint32_t i = 0; i < m; ++i) SetRgb(out[base + i].colour, 255, 0, 255);
  }
  // One length for each run lets the vertex list be split again: runs of 6 and 3 leave 9 vertices
  // and lengths {6, 3}. With classes, `run_alt` gets its entry in the same call, so both lists
  // stay in step.
  target->runs.push_back(m);
  if (classed) target->run_alt.push_back(current_class);
  triangles += n / 3;
}

void Collector::Sink(void* collector, const orvo::gs::VertexRec* runs, uint32_t count, bool) {
  static_cast<Collector*>(collector)->Append(runs, count);
}

void Collector::Classed(void* collector, uint8_t vertex_class) {
  // Keeps the lowest bit, so `run_alt` holds 0 or 1.
  static_cast<Collector*>(collector)->current_class = vertex_class & 1;
}

void RunInstanceBuild(const InstanceBuild& b) {
  // Kept for each thread so that jobs can reuse the storage. `colours` and `prepared` may point
  // into these, so they hold only until the next build on the same thread.
  static thread_local std::vector<uint32_t> lit_scratch;
  static thread_local ScreenCopyScratch env_scratch;
  static const uint16_t env_section = prof::Register("rigid env-map prepare");
  static const uint16_t lit_section = prof::Register("rigid LitColours");
  static const uint16_t build_section = prof::Register("rigid MeshBuild");
  static const uint16_t clipped_section = prof::Register("rigid MeshBuild (clipped)");
  const geo::Prepared* prepared = &b.part->prepared;
  if (b.environment) {
    prof::SectionScope scope(env_section);
    // When the environment mesh cannot be prepared, the job ends with no vertices added to its
    // slot.
    if (!PrepareEnvMesh(*b.part, b.view.clip, b.eye, env_scratch)) return;
    prepared = &env_scratch.prepared;
  }
  const uint32_t* colours = nullptr;
  if (b.lit) {
    prof::SectionScope scope(lit_section);
    LitColours(*b.part, b.lights, lit_scratch);
    colours = lit_scratch.data();
  }
  Collector collector;
  collector.target = b.slot;
  collector.textured = b.textured;
  collector.classed = b.view.classes != nullptr;
  geo::View view = b.view;
  // The callback is set here because it must match the receiver passed to BuildPrepared: Classed
  // casts that pointer to a Collector.
  if (view.classes != nullptr) view.classed = &Collector::Classed;
  geo::Result r;
  {
    prof::SectionScope scope(view.clipped ? clipped_section : build_section);
    r = geo::BuildPrepared(*prepared, view, b.draw_template,
                           reinterpret_cast<const uint8_t*>(colours), &Collector::Sink, &collector);
  }
  if (r != geo::Result::Ok &&
      g_job_refusals.fetch_add(1, std::memory_order_relaxed) < kJobRefusalLines) {
    orvo::notice::Printf("[qr.gfx] model %#x part %u pass %u: Build refused (%d)\n", b.model,
                         b.part_index, b.pass, int(r));
  }
  // Counted even after a refusal, since runs delivered before it are already in the slot. Relaxed
  // order is enough for a plain sum.
  DeferredTriangles().fetch_add(collector.triangles, std::memory_order_relaxed);
}

void PostInstanceBuild(const InstanceBuild& build) {
  // The description is copied into the job, but its pointers are not followed: the part and the
  // slot must live until the job has run.
  PostBuild(*build.slot, [build] { RunInstanceBuild(build); });
}

void RunSkyBuild(const SkyBuild& b) {
  static const uint16_t section = prof::Register("sky MeshBuild");
  prof::SectionScope scope(section);
  Collector collector;
  collector.target = b.slot;
  collector.textured = b.textured;
  geo::View view = b.view;
  // Sky meshes are built without classes or vertex colours, whatever the given view holds.
  view.classes = nullptr;
  view.classed = nullptr;
  const geo::Result r = geo::BuildPrepared(b.part->prepared, view, b.draw_template, nullptr,
                                           &Collector::Sink, &collector);
  // A refused sky build prints nothing and adds nothing to the triangle count.
  if (r == geo::Result::Ok) {
    DeferredTriangles().fetch_add(collector.triangles, std::memory_order_relaxed);
  }
}

void PostSkyBuild(const SkyBuild& build) {
  PostBuild(*build.slot, [build] { RunSkyBuild(build); });
}

namespace testing {
// Lets the next eight refusals print again.
void ResetBuildJobs() { g_job_refusals = 0; }
}  // namespace testing

}  // namespace qr::gfx
