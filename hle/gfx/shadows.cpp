/*
 * Records the stencil shadows into row 21: a clear quad, the volume faces of the shadow meshes,
 * and a composite quad. Begin publishes the matrices and sets up the two volume states, each mesh
 * draw adds faces for its decoded parts, and end adds the composite when volumes were counted.
 * Faces are built at once or by posted jobs, and both ways go through FaceVertex and the same
 * winding test. g_pass belongs to the game thread; a job works from its captured ShadowBuild and
 * its own slot, and shares only atomic counters.
 */
#include "hle/gfx/shadows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/shadow_geometry.h"
#include "game/guest_map.h"
#include "hle/diag/prof.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/model_parts.h"
#include "hle/gfx/renderer_record.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/scene_options.h"
#include "hle/gfx/shadow_models.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {
namespace {

namespace sg = title::ShadowGeometry;

// The first is the size of the rigid record that is read; the other two are byte offsets of its
// model address and part limit.
constexpr uint32_t kRigidBytes = 32, kRigidModel = 12, kRigidPartLimit = 24;
// The winding is carried in the vertex colour as +8 or -8; -8 as an unsigned byte is 248.
constexpr uint8_t kPass1Colour = 8, kPass2Colour = 248;
constexpr int kOddColourLines = 4;

struct ShadowSwitches {
  bool read = false;
  bool off = false;      // QR_GFX_SHADOWS_OFF: no shadow pass at all
  bool no_end = false;   // QR_GFX_NO_SHADOWS: volumes drawn, no composite
  bool no_date = false;  // QR_GFX_SHADOW_NO_DATE: faces touch casters too
  bool diag = false;     // QR_GFX_SHADOW_DIAG: the composite darkens the whole frame
};
// The environment is read on the first call and kept until ResetShadows clears the read flag.
ShadowSwitches& Read() {
  static ShadowSwitches s;
  if (!s.read) {
    s.read = true;
    s.off = orvo::env::IsSet("QR_GFX_SHADOWS_OFF");
    s.no_end = orvo::env::IsSet("QR_GFX_NO_SHADOWS");
    s.no_date = orvo::env::IsSet("QR_GFX_SHADOW_NO_DATE");
    s.diag = orvo::env::IsSet("QR_GFX_SHADOW_DIAG");
  }
  return s;
}

// The pass of the game thread.
struct Pass {
  bool begun = false;
  uint64_t volumes = 0;  // shadow draws that produced volumes since the begin
  orve_draw_state volume[2] = {};
};
Pass g_pass;
int g_odd_lines = 0;                 // game thread
std::atomic<int> g_job_odd_lines{0};  // shadow jobs

// ShadowEmitter::Begin: the two volume states.
void BeginVolumeStates() {
  // Index 0 gets stencil role 1 and index 1 gets role 2. Neither writes colour, so the volumes
  // leave no visible trace of their own.
  for (int k = 0; k < 2; ++k) {
    orve_draw_state& s = g_pass.volume[k];
    s = orve_draw_state{};
    s.depth_test = 2;
    s.texture_alpha = 1;
    s.no_colour = 1;
    s.stencil_role = k + 1;
    s.receivers_only = Read().no_date ? 0 : 1;
  }
}

// Records a full-frame quad in row 21.
void ShadowQuad(const orve_draw_state& state, uint8_t grey, uint8_t alpha) {
  const uint32_t colour = uint32_t(grey) | uint32_t(grey) << 8 | uint32_t(grey) << 16 |
                          uint32_t(alpha) << 24;
  RecordFrameQuad(21, state, colour);
}

// The face vertex of a volume record: depth counted down from 2^32, the winding colour in every
// channel, no texture.
orve_draw_vertex FaceVertex(const orvo::gs::VertexRec& r, uint8_t c) {
  // Depth is mirrored: 4294967040 becomes 256. A z of 0 or less stays at 0 instead of turning into
  // 2^32.
  const float z = r.z > 0 ? 4294967296.0f - r.z : 0.0f;
  return {r.x, r.y, z, 0, 0, uint32_t(c) | uint32_t(c) << 8 | uint32_t(c) << 16 | 128u << 24, 0};
}

bool WindingColour(uint8_t c) { return c == kPass1Colour || c == kPass2Colour; }

void OddColourLine(uint32_t rigid, size_t strips, bool job) {
  // Game thread and jobs count separately, so only the jobs' counter has to be atomic. Each side
  // prints at most 4 lines.
  const bool print = job ? g_job_odd_lines.fetch_add(1, std::memory_order_relaxed) < kOddColourLines
                         : g_odd_lines++ < kOddColourLines;
  if (print) {
    orvo::notice::Printf("[qr.gfx] shadow mesh %#x: %zu strips without a +8/-8 winding colour\n",
                         rigid, strips);
  }
}

// Everything a shadow job needs, captured by value.
struct ShadowBuild {
  // The view is a copy, but the mesh still points into the shadow-model store, so its entry must
  // outlive the job.
  DeferredBuild* slot = nullptr;
  const sg::Mesh* mesh = nullptr;
  sg::View view;
  uint32_t rigid = 0;
};

void RunShadowBuild(const ShadowBuild& b) {
  static const uint16_t section = prof::Register("shadow build");
  prof::SectionScope scope(section);
  // Kept per thread so that jobs reuse the buffers' memory and never share them.
  static thread_local std::vector<orvo::gs::VertexRec> run_verts;
  static thread_local std::vector<uint32_t> run_ends;
  // A refused mesh leaves the slot without runs and counts no triangles.
  if (sg::BuildRuns(*b.mesh, b.view, run_verts, run_ends) != sg::Result::Ok) return;
  size_t odd = 0;
  const uint64_t triangles = AppendShadowRuns(*b.slot, run_verts.data(), run_ends, &odd);
  DeferredTriangles().fetch_add(triangles, std::memory_order_relaxed);
  if (odd != 0) OddColourLine(b.rigid, odd, true);
}

// The faces of one decoded part, at once.
uint64_t DrawPartNow(const sg::Mesh& mesh, const sg::View& view, ShadowBox* box, size_t* odd) {
  static thread_local std::vector<orvo::gs::DrawIr> draws;
  if (sg::Build(mesh, {view}, draws) != sg::Result::Ok) return 0;
  return RecordShadowFaces(draws, box, odd);
}

// Adds the call's time to the shadow milliseconds on every exit.
class ShadowTimer {
 public:
  ShadowTimer() : start_(std::chrono::steady_clock::now()) {}
  // Working in the destructor covers the early returns of the mesh draw as well.
  ~ShadowTimer() {
    State().counters.shadow_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
            .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

// False for a matrix outside guest memory or with a value that is not finite; view may then be
// partly filled. The origin is left for the caller to set.
bool ReadView(u32 screen, u32 clip, const uint8_t* rec, sg::View& view) {
  const uint8_t* s = GuestRange(screen, 64);
  const uint8_t* c = GuestRange(clip, 64);
  if (s == nullptr || c == nullptr) return false;
  ReadMatrix(s, &view.screen[0][0]);
  ReadMatrix(c, &view.clip[0][0]);
  std::memcpy(view.clip_scale, rec + kRendererClipScale, sizeof view.clip_scale);
  return Finite(&view.screen[0][0]) && Finite(&view.clip[0][0]);
}

void WriteGuestMatrix(uint32_t address, const float* m) {
  if (uint8_t* p = GuestRange(address, 64)) std::memcpy(p, m, 64);
}

}  // namespace

uint64_t RecordShadowFaces(const std::vector<orvo::gs::DrawIr>& draws, ShadowBox* box,
                           size_t* odd) {
  uint64_t triangles = 0;
  Buckets& rows = State().rows;
  for (const orvo::gs::DrawIr& ir : draws) {
    const uint32_t n = uint32_t(ir.vertices.size());
    if (n < 3) continue;
    // The first vertex's red byte stands for the whole draw. 248 selects the second volume state;
    // any other value takes the first, and counts as odd unless it is 8.
    const uint8_t c = ir.vertices[0].rgba[0];
    if (!WindingColour(c)) ++*odd;
    Draw& d = rows.OpenDraw(21, g_pass.volume[c == kPass2Colour ? 1 : 0], false);
    // Cut to whole triangles: 8 vertices give 6.
    const uint32_t m = n / 3 * 3;
    for (uint32_t i = 0; i < m; ++i) {
      const orve_draw_vertex v = FaceVertex(ir.vertices[i], c);
      d.vertices.push_back(v);
      if (box != nullptr) {
        box->x0 = std::min(box->x0, v.x);
        box->y0 = std::min(box->y0, v.y);
        box->x1 = std::max(box->x1, v.x);
        box->y1 = std::max(box->y1, v.y);
      }
    }
    rows.CloseDraw(21);
    triangles += m / 3;
  }
  return triangles;
}

uint64_t AppendShadowRuns(DeferredBuild& slot, const orvo::gs::VertexRec* vertices,
                          const std::vector<uint32_t>& ends, size_t* odd) {
  uint64_t triangles = 0;
  uint32_t start = 0;
  // Each end is a position in the shared vertex array. Ends 6, 8 and 14 describe runs of 6, 2 and
  // 6 vertices; the middle one is too short, which leaves two runs and 4 triangles.
  for (uint32_t end : ends) {
    const uint32_t n = end - start;
    if (n >= 3) {
      const uint8_t c = vertices[start].rgba[0];
      const uint32_t m = n / 3 * 3;
      for (uint32_t i = 0; i < m; ++i) slot.vertices.push_back(FaceVertex(vertices[start + i], c));
      slot.runs.push_back(m);
      // Marks the runs that take the slot's alt_state, which the mesh draw sets to the second
      // volume state.
      slot.run_alt.push_back(c == kPass2Colour ? 1 : 0);
      triangles += m / 3;
      if (!WindingColour(c)) ++*odd;
    }
    // Advances past a skipped run too, or the next one would begin with its vertices.
    start = end;
  }
  return triangles;
}

// The states hold defaults until a begin or a mesh draw has called BeginVolumeStates.
const orve_draw_state& ShadowVolumeState(int kind) { return g_pass.volume[kind == 2 ? 1 : 0]; }

orve_draw_state ShadowClearState() {
  orve_draw_state s{};
  s.depth_test = 1;
  s.no_colour = 1;
  s.stencil_role = 4;
  return s;
}

orve_draw_state ShadowCompositeState() {
  orve_draw_state s{};
  s.depth_test = 1;
  s.blend = 1;
  s.blend_a = 2;
  s.blend_b = 0;
  s.blend_c = 2;
  s.blend_d = 1;
  s.blend_fixed = kShadowFix;
  s.texture_alpha = 1;
  // With role 0 the quad is not tied to the stencil, and ComputeShadowRegions passes over it.
  s.stencil_role = Read().diag ? 0 : 3;
  return s;
}

namespace testing {
void ResetShadows() {
  g_pass = Pass{};
  Read() = ShadowSwitches{};
  g_odd_lines = 0;
  g_job_odd_lines = 0;
}
}  // namespace testing

}  // namespace qr::gfx

namespace qr {

void orve_graphics_set_up_shadow_pass() {
  orvo::notice::Once("[qr.gfx] %s\n",
                     "SetUpShadowPass: the shadows' palette slot has no meaning here (the stencil "
                     "counts the volumes)");
}

void orve_graphics_begin_shadows() {
  using namespace qr::gfx;
  const uint8_t* rec = RendererRecord();
  if (rec == nullptr) return;
  // Without a current target the identity stays, so the screen matrix equals the clip matrix.
  float target[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (const uint8_t* t = CurrentTarget()) ReadMatrix(t + 32, target);
  float clip[16], screen[16];
  ReadMatrix(rec + kRendererClip, clip);
  MultiplyMatrices(clip, target, screen);
  // Written before the switches are tested, so the guest finds its matrices even with shadows
  // turned off.
  WriteGuestMatrix(guest::kShadowClipMatrix, clip);
  WriteGuestMatrix(guest::kShadowScreenMatrix, screen);
  g_pass.begun = true;
  g_pass.volumes = 0;
  BeginVolumeStates();
  if (Read().off || !EnsureDevice()) return;
  ShadowQuad(ShadowClearState(), 0, 0);
}

void orve_graphics_draw_shadow_mesh(u32 rigid, u32 screen, u32 clip, u32) {
  using namespace qr::gfx;
  if (Read().off) return;
  prof::SeamScope seam(prof::kSeamShadowMeshes);
  ++g_seamCalls[kDrawShadowMesh];
  ShadowTimer timer;
  const uint8_t* r = GuestRange(rigid, kRigidBytes);
  const uint8_t* rec = RendererRecord();
  sg::View view;
  if (r == nullptr || rec == nullptr || !EnsureDevice() || Options().no_draw) return;
  if (!ReadView(screen, clip, rec, view)) return;
  const uint32_t model_address = orvo::bytes::Load32(r + kRigidModel);
  const uint8_t* guest_model = GuestRange(model_address, kModelRecordBytes);
  const Model* model = guest_model != nullptr ? FindModel(model_address) : nullptr;
  if (model == nullptr) {
    ++TheScene().models_not_loaded;
    return;
  }
  // A mesh drawn outside a begun pass still needs valid volume states.
  if (!g_pass.begun) BeginVolumeStates();
  const uint32_t parts = orvo::bytes::Load32(guest_model + kModelPartCountOffset);
  const uint32_t limit = orvo::bytes::Load32(r + kRigidPartLimit);
  // A limit of 0 means no limit: 6 parts with limit 4 give 4, with limit 0 all 6.
  const uint32_t n = std::min(parts, limit != 0 ? limit : parts);
  const bool logging = Diag::Logging();
  ShadowBox box;
  const ShadowModel& shadow = ShadowModelOf(model_address, *model);
  view.origin[0] = GsOriginX();
  view.origin[1] = GsOriginY();
  Buckets& rows = State().rows;
  rows.ClearDrawTag();
  // The part count comes from guest memory, so it is also bounded by the sources that were
  // decoded.
  const size_t decoded = std::min<size_t>(n, shadow.decoded.size());
  // The logged line needs the box and triangle count straight away, which a posted job could not
  // supply, so logging builds at once.
  if (logging || Diag::Get().flat || !DeferringBuilds()) {
    uint64_t triangles = 0;
    size_t odd = 0;
    for (size_t i = 0; i < decoded; ++i) {
      if (shadow.decoded[i] == 0) continue;
      triangles += DrawPartNow(shadow.meshes[i], view, logging ? &box : nullptr, &odd);
    }
    rows.ClearDrawTag();
    if (odd != 0) {
      State().counters.odd_colours += odd;
      OddColourLine(rigid, odd, false);
    }
    if (logging) {
      orvo::notice::Printf(
          "[qr.gfx.diag] present %ld shadow model %#x parts %u tris %zu box (%.0f %.0f)-(%.0f "
          "%.0f)\n",
          long(TheScene().presents + 1), model_address, n, size_t(triangles), double(box.x0),
          double(box.y0), double(box.x1), double(box.y1));
    }
    TheScene().triangles += triangles;
    if (triangles != 0) ++g_pass.volumes;
  } else {
    bool posted = false;
    for (size_t i = 0; i < decoded; ++i) {
      if (shadow.decoded[i] == 0) continue;
      // Slots are reserved here on the game thread in part order, before any job runs. One slot
      // serves both windings: the first volume state is its own and the second its alternative.
      DeferredBuild& slot = ReserveDeferred(21, g_pass.volume[0]);
      slot.alt_state = g_pass.volume[1];
      const ShadowBuild build{&slot, &shadow.meshes[i], view, rigid};
      // The capture is by value because build is gone before a job may run.
      PostBuild(slot, [build] { RunShadowBuild(build); });
      posted = true;
    }
    rows.ClearDrawTag();
    // The jobs' triangle counts are not known yet, so posting one is enough to count the draw and
    // have the composite recorded.
    if (posted) ++g_pass.volumes;
  }
  ++TheScene().shadows;
}

void orve_graphics_end_shadows() {
  using namespace qr::gfx;
  if (!g_pass.begun) return;
  // Cleared before the other tests, so a second end without a new begin does nothing.
  g_pass.begun = false;
  // Without volumes there is nothing to composite, and the quad is left out.
  if (g_pass.volumes == 0 || !EnsureDevice() || Read().no_end) return;
  ShadowQuad(ShadowCompositeState(), kShadowGrey, 128);
  ++State().counters.shadow_passes;
}

}  // namespace qr
