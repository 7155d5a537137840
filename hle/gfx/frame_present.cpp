/*
 * Ends each picture the game finishes and draws it, on whichever thread does the drawing.
 * PresentFrame settles pending builds and the tick plan, passes the live rows to HandOver or
 * DrawInline, clears the rows it gets back, commits the plan and runs VBlank. RenderFrame is the
 * drawing path shared by the inline case and the render thread's FrameStep; it submits, presents
 * or captures, reports to the harness and may dump. The two threads share the state behind P() and
 * State(), so each field keeps to one side, is atomic, or is guarded by the choice of path.
 */
#include "hle/gfx/frame_present.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/base/notice.h"
#include "engine/games/slus_20000_zorbi_velkorn/geometry/mesh_geometry.h"
#include "engine/gl/orve_draw.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/clock/tick_lock.h"
#include "hle/diag/harness.h"
#include "hle/diag/prof.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/expand_bucket.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/frame_slots.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/particle_blocks.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/submission.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {

namespace {

// pending_meshes belongs to the game thread, while the dumped_ marks and present_call_ms are
// written only where RenderFrame runs. drawn is atomic because the game thread reads it while a
// render thread counts.
struct PresentState {
  Frame inline_frame;
  std::vector<uint32_t> pending_meshes;  // retired while the frame is built
  std::atomic<uint64_t> drawn{0};
  double present_call_ms = 0;
  // The scene counters at the last dumped picture.
  uint64_t dumped_rigid = 0, dumped_placed = 0, dumped_sky = 0, dumped_shadows = 0;
};

PresentState& P() {
  static PresentState s;
  return s;
}

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool InKeys(const Switches& s, uint64_t boundary) {
  return std::find(s.harness_keys.begin(), s.harness_keys.end(), int64_t(boundary)) !=
         s.harness_keys.end();
}

// Keeps a frame that submits nothing from reporting the draws and triangles of the frame before
// it.
void ZeroLastPicture() {
  Submissions().last_draws = 0;
  Submissions().last_triangles = 0;
}

// The scene counters only grow, so the line prints their growth since the last dumped picture:
// rigid 500 at that dump and 620 now prints 120, covering all pictures in between.
void Dump(orve_draw* device, const Switches& s, uint64_t picture, const SceneCounts& scene) {
  if (s.dump_dir.empty() || device == nullptr || !DumpSelected(picture, s)) return;
  char path[4096];
  std::snprintf(path, sizeof path, "%s/frame_%06llu.ppm", s.dump_dir.c_str(),
                static_cast<unsigned long long>(picture));
  static const bool target = EnvFlag("QR_GFX_DUMP_TARGET");
  const int32_t ok = target ? orve_draw_write_target_ppm(device, path)
                            : orve_draw_write_ppm(device, path);
  // A failed write leaves the marks alone, so the next successful dump also counts this picture's
  // share.
  if (ok == 0) return;
  PresentState& st = P();
  orvo::notice::Printf(
      "[qr.gfx] frame %llu -> %s (draws %llu, triangles %llu, scene rigid %llu placed %llu sky "
      "%llu shadows %llu)\n",
      static_cast<unsigned long long>(picture), path,
      static_cast<unsigned long long>(Submissions().last_draws.load()),
      static_cast<unsigned long long>(Submissions().last_triangles.load()),
      static_cast<unsigned long long>(scene.rigid - st.dumped_rigid),
      static_cast<unsigned long long>(scene.placed - st.dumped_placed),
      static_cast<unsigned long long>(scene.sky - st.dumped_sky),
      static_cast<unsigned long long>(scene.shadows - st.dumped_shadows));
  st.dumped_rigid = scene.rigid;
  st.dumped_placed = scene.placed;
  st.dumped_sky = scene.sky;
  st.dumped_shadows = scene.shadows;
}

// Draws the frame on the game thread when no render thread runs.
void DrawInline(bool send, uint32_t plan, uint64_t boundary) {
  const FrameFront& front = Front();
  Gfx& gfx = State();
  PresentState& st = P();
  Frame& f = st.inline_frame;
  // Borrows the live rows for the drawing; the matching swap at the end returns them, so that
  // PresentFrame clears the rows that were just drawn.
  gfx.rows.SwapRows(f.rows);
  f.send = send;
  f.tick_plan = plan;
  f.width = FrameWidth(front);
  f.height = FrameHeight(front);
  // PresentFrame reads the count before VBlank runs the boundary, so a count of 41 is recorded as
  // 42. HandOver numbers its frames the same way, and harness keys are compared with this number.
  f.boundary = boundary + 1;
  f.scene = SceneCountsNow();
  // Zero makes RenderFrame fall back on its own count of drawn pictures.
  f.picture = 0;
  if (EagerTexturesOn()) MakeReadyTextures([] { return false; });
  ExpandDeferred(f.rows, gfx.deferred);
  RenderFrame(f, 0);
  // Only after the drawing, because the rows just submitted may still name these meshes.
  for (uint32_t mesh : st.pending_meshes) orve_draw_mesh_destroy(gfx.device, mesh);
  st.pending_meshes.clear();
  while (!gfx.retired.empty()) gfx.retired.pop_back();
  gfx.rows.SwapRows(f.rows);
}

}  // namespace

bool InDumpRange(uint64_t p, const Switches& s) {
  return (s.dump_from <= 0 || int64_t(p) >= s.dump_from) &&
         (s.dump_to <= 0 || int64_t(p) <= s.dump_to);
}

// dump_at ignores the range. With every 50, from 100 and to 200, pictures 100, 150 and 200 are
// chosen. The test for at least 1 also keeps the modulo from dividing by zero.
bool DumpSelected(uint64_t p, const Switches& s) {
  if (s.dump_at > 0 && int64_t(p) == s.dump_at) return true;
  return s.dump_every >= 1 && p % uint64_t(s.dump_every) == 0 && InDumpRange(p, s);
}

uint64_t DrawnPictures() { return P().drawn.load(std::memory_order_acquire); }
// Both counters must move together: after 500, the next hand-over and the next drawn picture are
// each numbered 501.
void SetPictureNumber(uint64_t pictures) {
  P().drawn.store(pictures, std::memory_order_release);
  SetHandedOver(pictures);
}
int LastSubmittedSlot() { return State().last_submitted; }
double LastPresentCallMs() { return P().present_call_ms; }

// Zero stands for no mesh and is dropped. The list is emptied once per picture, by DrawInline
// after drawing or by HandOver into the slot.
void RetireMesh(uint32_t mesh) {
  if (mesh != 0) P().pending_meshes.push_back(mesh);
}

std::vector<uint32_t>& PendingMeshes() { return P().pending_meshes; }

void ExpandDeferred(Bucket* rows, DeferredBuilds& builds) {
  if (builds.used == 0) return;
  for (uint32_t r = 0; r < kRows; ++r) ExpandBucket(rows[r], r);
  BuildPool& pool = Builds();
  for (uint64_t i = 0; i < builds.used && i < builds.list.size(); ++i) pool.Wait(*builds.list[i]);
  // Only the count is reset; the list keeps its entries, which is why the loop above stops at used
  // and not at the list's end.
  builds.used = 0;
}

void PresentFrame(bool send) {
  FrameFront& front = Front();
  Builds().Flush();
  static const AbSwitch ab = AbSwitch::Read();
  ab.Step(DrawnPictures() + 1, [](const std::string& name, bool arm) {
    if (name == "particlefull") SetParticleFull(arm);
    if (name == "vector") title::MeshGeometry::SetVectorTransform(arm);
  });
  if (EagerTexturesOn()) SweepTextureFailures();
  // The plan is only peeked here and committed near the end, so a present without a device leaves
  // it uncommitted. A movie picture counts as not sent for the plan, though send itself goes on to
  // the drawing unchanged.
  const uint32_t plan = tick_lock::PeekPlan(send && !front.movie_picture);
  // The mark holds for one present and must be set again for the next movie picture.
  front.movie_picture = false;
  if (!EnsureDevice()) {
    // Nothing is drawn, but the picture still ends at the boundary: the frame clock paces the
    // game and the run's hooks (its stop, a signal) are served as with a window.
    State().rows.Clear();
    VBlank();
    return;
  }
  ++TheScene().presents;
  const uint64_t boundary = Services::Get().clock().boundary_count();
  {
    static const uint16_t section = prof::Register("present: FlushNativeMeshes");
    prof::SectionScope mark(section);
    FlushNativeMeshes();
  }
  Gfx& gfx = State();
  if (gfx.render_running.load(std::memory_order_acquire)) {
    static const uint16_t section = prof::Register("present: hand-over");
    prof::SectionScope mark(section);
    HandOver(send, plan, boundary);
  } else {
    DrawInline(send, plan, boundary);
  }
  {
    static const uint16_t section = prof::Register("present: ClearBuckets");
    prof::SectionScope mark(section);
    // After a hand-over the live rows are the ones the slot held before, an older picture's; after
    // inline drawing they are the rows just drawn. Either way they must be emptied before the game
    // adds the next picture's draws.
    gfx.rows.Clear(TrimListsOf(gfx.deferred));
  }
  ResetDrawOrdinals();
  // Comes before VBlank, so the clock's boundary runs with this picture's plan already in force.
  tick_lock::CommitPlan(plan);
  VBlank();
}

void VBlank() {
  FrameFront& front = Front();
  Gfx& gfx = State();
  ++gfx.counters.vblanks;
  if (gfx.device != nullptr) {
    static const uint16_t section = prof::Register("PumpWindow (SDL events)");
    const double t0 = NowMs();
    bool closed;
    {
      prof::SectionScope mark(section);
      closed = orve_draw_pump(gfx.device) != 0;
    }
    // The third phase is the pump alone; the first two are filled by RenderFrame or HandOver.
    front.phases_ms[2] = NowMs() - t0;
    if (closed) {
      orvo::notice::Printf("[qr.gfx] window closed: exit\n");
      RequestExit(0);
    }
  }
  Services::Get().clock().Boundary();
}

void RenderFrame(Frame& f, int show) {
  FrameFront& front = Front();
  PresentState& st = P();
  const Switches& s = FrontSwitches();
  orve_draw* device = State().device;
  const double t0 = NowMs();
  // fetch_add returns the old value, so the first picture is 1. The count rises for hidden and
  // skipped frames too, not only for presented ones.
  const uint64_t drawn = st.drawn.fetch_add(1, std::memory_order_acq_rel) + 1;
  const uint64_t picture = f.picture != 0 ? f.picture : drawn;
  const bool armed = harness::Armed();
  // With show 2, a wanted boundary is raised to 1 and goes through the whole path. Otherwise
  // nothing is drawn or dumped, and last_submitted becomes -1 so that ShowNewest knows it must
  // submit the frame itself.
  if (show == 2) {
    if (armed && InKeys(s, f.boundary)) {
      show = 1;
    } else {
      ZeroLastPicture();
      State().last_submitted = -1;
      if (armed) harness::OnPresentSkipped(f.boundary);
      return;
    }
  }
  if (f.send) {
    SubmitBuckets(f.rows, f.width, f.height, true);
  } else {
    ZeroLastPicture();
  }
  // The slot number together with fraction 1.0 tells ShowNewest that this whole picture is already
  // on the target and needs no second submission.
  State().last_submitted = f.number;
  State().last_fraction = 1.0;
  const double t1 = NowMs();
  bool captured = false, skipped = false;
  // With keys given, a boundary outside them counts as skipped and one among them is captured.
  // Without keys neither flag is set, and the harness gets OnPresent for every frame that reaches
  // this point.
  if (!s.harness_keys.empty() && armed) {
    if (InKeys(s, f.boundary)) {
      orve_draw_arm_capture(device, 1);
      captured = true;
    } else {
      skipped = true;
    }
  }
  {
    static const uint16_t section = prof::Register("orve_draw_present");
    prof::SectionScope mark(section);
    if (show == 0) {
      tick_lock::BeforeSwap(f.tick_plan);
      orve_draw_present(device);
    } else {
      orve_draw_capture_frame(device);
    }
  }
  st.present_call_ms = NowMs() - t1;
  // With a render thread, HandOver fills these two phases on the game thread; writing them here as
  // well would race with it.
  if (!State().OnRenderThread()) {
    front.phases_ms[0] = t1 - t0;
    front.phases_ms[1] = st.present_call_ms;
  }
  if (armed) {
    if (skipped) {
      harness::OnPresentSkipped(f.boundary);
    } else {
      harness::OnPresent(device, f.boundary);
    }
  }
  if (captured && s.dump_dir.empty()) orve_draw_arm_capture(device, 0);
  // Hidden draws stay out of the picture times and the present count.
  if (show == 0) {
    NotePictureTimes(t1 - t0, st.present_call_ms);
    NotePresented();
  }
  Dump(device, s, picture, f.scene);
}

SceneCounts SceneCountsNow() {
  const Scene& scene = TheScene();
  return {scene.rigid, scene.placed, scene.sky, scene.shadows};
}

void ZOrderDraws(orve_draw*, const Draw* const*, uint64_t, uint64_t) {}
void ZOrderDrawsFacts(orve_draw*, const Draw* const*, uint64_t, uint64_t,
                      const ZOrderPictureFacts*) {}
bool ZOrderFoldOn() { return false; }
std::string ZOrderCensusLine(double) { return std::string(); }

namespace testing {
// Mesh ids are forgotten without a device call, and the inline frame's rows stay as they are.
void ResetFramePresent() {
  PresentState& st = P();
  st.inline_frame.send = false;
  st.pending_meshes.clear();
  st.drawn = 0;
  State().last_submitted = -1;
  State().last_fraction = -1.0;
  st.dumped_rigid = st.dumped_placed = st.dumped_sky = st.dumped_shadows = 0;
}
}  // namespace testing

}  // namespace qr::gfx
