/*
 * Moves finished frames from the game thread to the render thread through a ring of slots and
 * decides what the screen shows. HandOver fills a free slot under the frame mutex and queues it;
 * FrameStep takes the oldest queued slot, shifts it through current and previous and frees the one
 * before. At low rates FrameStep presents the frame itself, while at higher rates it draws it
 * hidden and PacedPresent fills the display's slots with the newest picture or one interpolated
 * between previous and current. Both steps release the mutex while they draw, which works because
 * only the render thread moves current and previous.
 */
#include "hle/gfx/frame_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "engine/orve/present_pacer.h"
#include "hle/app/services.h"
#include "hle/clock/clock.h"
#include "hle/clock/tick_lock.h"
#include "hle/diag/harness.h"
#include "hle/diag/prof.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/interp_diag.h"
#include "hle/gfx/packet_lowering.h"
#include "hle/gfx/present_census.h"
#include "hle/gfx/submission.h"
#include "hle/load/load_accounting.h"

namespace qr::gfx {

namespace {

using orvo::orve::PresentPacer;

// Two fields at 60 a second: 2 / 60 s is 33.333333 ms.
constexpr int64_t kTwoFieldsNs = 33333333;

PresenterFigures g_presenter;
uint64_t g_handed_over = 0;  // pictures handed over (game thread)
std::vector<orvo::orve::InterpOutput> g_outputs;
// The interpolation probe's own interpolator and outputs (QR_GFX_INTERP_PROBE), made on first use.
std::unique_ptr<orvo::orve::SceneInterpolator> g_probe;
std::vector<orvo::orve::InterpOutput> g_probe_outputs;

double MsSince(int64_t t0_ns) { return double(PresentPacer::NowNs() - t0_ns) / 1e6; }

// Show 1 when every picture is captured (dumps, or a harness run without keys), else 2.
int HiddenShow() {
  const Switches& s = FrontSwitches();
  // The conditional binds last, so the whole "or" picks between 1 and 2. With 2, RenderFrame would
  // skip unkeyed pictures before reaching the dump.
  return !s.dump_dir.empty() || (harness::Armed() && s.harness_keys.empty()) ? 1 : 2;
}

void AddLag(double ms) {
  PresenterFigures& p = g_presenter;
  p.lag_total_ms += ms;
  p.lag_max_ms = std::max(p.lag_max_ms, ms);
  ++p.lag_count;
}

// The lag of a paced present: only while the picture's edge is less than two fields old.
void AddPacedLag(const Frame& f, double extra_ns) {
  if (!f.has_edge) return;
  // A picture shown again and again while no new one arrives would otherwise add an ever larger
  // age to the mean and the maximum.
  const int64_t age = PresentPacer::NowNs() - f.edge_ns;
  if (age < kTwoFieldsNs) AddLag((double(age) + extra_ns) / 1e6);
}

// The scene only points into f.items, so it holds until that frame's items are next built or
// cleared. The items are rebuilt from the rows on each call, so the frame's deferred builds must
// be finished first.
orvo::orve::InterpScene SceneOf(Frame& f) {
  BuildInterpItems(f.rows, &f.items);
  orvo::orve::InterpScene scene;
  scene.items = f.items.data();
  scene.count = f.items.size();
  scene.camera = f.camera;
  scene.serial = f.picture;
  scene.origin_x = GsOrigin(f.width);
  scene.origin_y = GsOrigin(f.height);
  scene.scale = 16.0f;
  return scene;
}

// The scenes of the older and the newer frame; the newer is a cut when the camera words differ.
void ScenePair(Frame& o, Frame& c, orvo::orve::InterpScene* older,
               orvo::orve::InterpScene* newer) {
  *older = SceneOf(o);
  *newer = SceneOf(c);
  newer->cut = o.camera_word != c.camera_word;
}

// Resizes the device's frame to the picture's size (once a frame start is latched) and begins it.
void BeginPicture(Gfx& g, const Frame& f) {
  // The size is changed only when it differs, and before the frame is begun.
  int32_t fw = 0, fh = 0;
  orve_draw_frame_size(g.device, &fw, &fh);
  if (g.frame_latched.load(std::memory_order_acquire) && (fw != f.width || fh != f.height)) {
    orve_draw_resize_frame(g.device, f.width, f.height);
  }
  orve_draw_begin_frame(g.device, nullptr);
}

// "<folder>/frame_<picture>_i<suffix>.ppm" from the picture just drawn.
void WriteInterpPicture(Gfx& g, uint64_t picture, int thousandths) {
  char path[1024];
  // Picture 120 at fraction 0.25 becomes frame_000120_i250.ppm, so several interpolated pictures
  // between the same two frames get names of their own.
  std::snprintf(path, sizeof path, "%s/frame_%06llu_i%03d.ppm", FrontSwitches().dump_dir.c_str(),
                static_cast<unsigned long long>(picture), thousandths);
  if (orve_draw_write_ppm(g.device, path) == 0) {
    orvo::notice::Printf("[qr.gfx] interpolated picture %llu: %s not written\n",
                         static_cast<unsigned long long>(picture), path);
  }
}

void SlowPictureLine(double drawing_ms, double present_ms) {
  const double threshold = SlowPictureThreshold();
  const double total = drawing_ms + present_ms;
  // A negative threshold turns the report off, and a total equal to the threshold does not count
  // as slow.
  if (threshold < 0 || total <= threshold) return;
  const uint64_t presents = PresentCount();
  if (load::PictureLineWanted(total, threshold)) {
    const std::string top = prof::PictureSections(presents, 4);
    orvo::notice::Printf(
        "[qr.gfx] picture: present %llu took %.1f ms on the drawing thread (waiting for the GPU "
        "%.1f, drawing %.1f, the present call %.1f)%s%s\n",
        static_cast<unsigned long long>(presents), total, 0.0, drawing_ms, present_ms,
        top.empty() ? "" : " prof: ", top.c_str());
  } else {
    // A slow picture that gets no line of its own is still noted with the load accounting.
    load::NotePictureNotLogged(presents, total, prof::PictureTopSection(presents));
  }
}

// Shows the newest picture: again without a submission when it is already on the target.
void ShowNewest(Gfx& g, Frame& c) {
  // Both tests are needed: the slot number alone would also match an interpolated picture of the
  // same frame, whose fraction is below 1. After a skipped hidden draw last_submitted is -1, so
  // the first slot submits and later ones only present again.
  if (c.number == g.last_submitted && g.last_fraction == 1.0) {
    ++g_presenter.repeats;
  } else {
    if (c.send) SubmitBuckets(c.rows, c.width, c.height, false);
    g.last_submitted = c.number;
    g.last_fraction = 1.0;
  }
  orve_draw_present(g.device);
  NotePresented();
  AddPacedLag(c, 0.0);
  // The interpolator is told of each picture once, however often it is repeated. Handed-over
  // pictures count from 1, so the initial 0 matches none of them unless the number is restored.
  if (g.interpolation && g_presenter.noted_picture != c.picture) {
    orvo::orve::InterpScene scene;
    BuildInterpItems(c.rows, &c.items);
    scene.items = c.items.data();
    scene.count = c.items.size();
    scene.scale = 1.0f;
    g.interpolator.NoteShownPicture(scene);
    g_presenter.noted_picture = c.picture;
  }
}

// Submits the outputs of 3 vertices or more; with `passes`, additive particle outputs in a row
// share a particle pass at the title's resolution when that is on.
uint64_t SubmitOutputs(Gfx& g, const std::vector<orvo::orve::InterpOutput>& outputs, bool passes) {
  const bool title = passes && ParticleScale::Title();
  bool pass = false;
  uint64_t submitted = 0;
  for (const orvo::orve::InterpOutput& o : outputs) {
    // Fewer than 3 vertices cannot make a triangle.
    if (o.count < 3 || o.state == nullptr || o.vertices == nullptr) continue;
    const bool particle = title && o.particle != 0 && AdditiveParticleState(*o.state);
    // Order is kept by closing the pass before any other output: particle, particle, plain,
    // particle runs as begin, two submits, end, one submit, begin, one submit, end.
    if (!particle && pass) {
      orve_draw_particle_pass_end(g.device);
      pass = false;
    }
    // If the pass does not begin, the output is still submitted, outside a pass, and the next
    // particle output tries again.
    if (particle && !pass) pass = orve_draw_particle_pass_begin(g.device) != 0;
    // Copied directly before its own submit, so the copy follows every earlier output in the list.
    if (o.frame_copy != 0) orve_draw_copy_frame(g.device);
    if (orve_draw_submit(g.device, o.state, o.vertices, int32_t(o.count)) < 0) {
      AddSubmissionFailure();
    }
    ++submitted;
  }
  if (pass) orve_draw_particle_pass_end(g.device);
  return submitted;
}

// QR_GFX_INTERP_DIAG after an interpolated present of c (its scene `newer`, from `older`).
void InterpDiagnostics(Gfx& g, Frame& c, const orvo::orve::InterpScene& older,
                       const orvo::orve::InterpScene& newer, double f, bool ok) {
  // The reprojection check compares both scenes, so it runs on each hundredth picture and only
  // after a successful interpolation. Picture 300 gets it along with the vertex runs, while the
  // items and counters are written on each call.
  if (ok && c.picture % 100 == 0) {
    orvo::notice::Write(ReprojectionLine(c.picture, newer, CheckReprojection(older, newer)));
  }
  orvo::notice::Write(
      ItemsLine(c.picture, c.items, g.rows.interpolating.load(std::memory_order_acquire)));
  if (c.picture % 300 == 0) {
    const std::string runs = VertexRunLines(c.items);
    if (!runs.empty()) orvo::notice::Write(runs);
  }
  orvo::notice::Write(CountersLine(c.picture, f, ok, g.interpolator.counters()));
}

// Here c is the newer frame and o the older, the reverse of ScenePair's order. The fraction f runs
// from the older picture towards the newer one, and t0 is when PacedPresent began, so its choice
// of fraction counts as interpolation time.
void ShowInterpolated(Gfx& g, Frame& c, Frame& o, double f, int64_t t0) {
  orvo::orve::InterpScene older, newer;
  ScenePair(o, c, &older, &newer);
  g_outputs.clear();
  const bool ok = g.interpolator.Interpolate(older, newer, f, g_outputs);
  ok ? ++g_presenter.interpolated : ++g_presenter.interpolation_failures;
  const int64_t t1 = PresentPacer::NowNs();
  BeginPicture(g, c);
  orve_draw_gpu_phase(g.device, 2);
  g.counters.submitted += SubmitOutputs(g, g_outputs, true);
  g.last_submitted = c.number;
  // After a failure the outputs are still submitted and the target is marked as the whole picture,
  // so a later ShowNewest may present it again without submitting.
  g.last_fraction = ok ? f : 1.0;
  const int64_t t2 = PresentPacer::NowNs();
  orve_draw_present(g.device);
  g_presenter.interpolate_ms += double(t1 - t0) / 1e6;
  g_presenter.submit_ms += double(t2 - t1) / 1e6;
  g_presenter.present_ms += MsSince(t2);
  NotePresented();
  // The picture shown lies before the newest one: at f 0.25 it is three quarters of a field
  // behind, and that part is added to the edge's age.
  AddPacedLag(c, double(kFieldNs) - f * double(kFieldNs));
  uint64_t bytes = 0;
  for (const Bucket& row : o.rows) {
    // Only the first live entries belong to the picture; entries past them may remain from earlier
    // use. The figure kept is the largest seen, measured on the older frame.
    for (uint32_t i = 0; i < row.live && i < row.draws.size(); ++i) {
      bytes += row.draws[i].vertices.size() * sizeof(orve_draw_vertex);
    }
  }
  g_presenter.scene_bytes = std::max(g_presenter.scene_bytes, bytes);
  const Switches& s = FrontSwitches();
  if (ok && s.dump_interp && !s.dump_dir.empty() && InDumpRange(c.picture, s)) {
    WriteInterpPicture(g, c.picture, int(std::lround(f * 1000.0)));
  }
  if (s.interp_diag) InterpDiagnostics(g, c, older, newer, f, ok);
}

// QR_GFX_INTERP_PROBE: the picture halfway between the previous frame p and s, drawn with the
// probe's own interpolator into the capture and written beside the frame dumps.
void InterpolationProbe(Gfx& g, Frame& p, Frame& s) {
  const Switches& sw = FrontSwitches();
  // Both frames must have been sent, since the halfway picture needs two real scenes.
  if (!sw.interp_probe || sw.dump_dir.empty() || !p.send || !s.send) return;
  if (!InDumpRange(s.picture, sw)) return;
  // An interpolator of its own keeps the probe's counters out of the census and its calls away
  // from the state used for presents.
  if (!g_probe) {
    g_probe = std::make_unique<orvo::orve::SceneInterpolator>();
    ApplyInterpolatorSwitches(sw, *g_probe);
  }
  orvo::orve::InterpScene older, newer;
  ScenePair(p, s, &older, &newer);
  g_probe_outputs.clear();
  if (!g_probe->Interpolate(older, newer, 0.5, g_probe_outputs)) return;
  BeginPicture(g, s);
  SubmitOutputs(g, g_probe_outputs, false);
  orve_draw_capture_frame(g.device);
  WriteInterpPicture(g, s.picture, 500);
  g.last_submitted = -1;  // the target holds the probe's picture now
}

// Frees the slot two frames back: its retired meshes and storages go with it.
void FreeSlot(Gfx& g, int number) {
  // Called with the frame mutex held, which guards free_slots. The rows are left full: the next
  // HandOver into this slot swaps them into the live frame, and PresentFrame clears them there.
  Frame& p = g.slots[number];
  for (uint32_t mesh : p.meshes) orve_draw_mesh_destroy(g.device, mesh);
  p.meshes.clear();
  while (!p.retired.empty()) p.retired.pop_back();  // the last retired first
  g.free_slots.push_back(number);
}

}  // namespace

PresenterFigures& Presenter() { return g_presenter; }

void HandOver(bool send, uint32_t plan, uint64_t boundary) {
  Gfx& g = State();
  FrameFront& front = Front();
  // Taken before the lock, so the reported waits include the time spent getting the mutex.
  const int64_t t0 = PresentPacer::NowNs();
  std::unique_lock<std::mutex> lock(g.mutex);
  // Of the five slots the render thread keeps up to two, current and previous, so the game thread
  // can queue three frames ahead before it has to wait here.
  if (g.free_slots.empty()) {
    static const uint16_t section = prof::Register("hand-over wait (render thread behind)");
    prof::SectionScope mark(section);
    ++g.handover_waits;
    if (plan >= 2) tick_lock::NoteBackpressure();
    g.done.wait(lock, [&] { return !g.free_slots.empty(); });
    const double waited = MsSince(t0);
    g.handover_wait_ms += waited;
    g.handover_wait_max_ms = std::max(g.handover_wait_max_ms, waited);
  }
  // A stack, so the slot freed last is used first.
  const int s = g.free_slots.back();
  g.free_slots.pop_back();
  Frame& f = g.slots[s];
  f.number = s;
  g.rows.SwapRows(f.rows);
  // The deferred builds must travel with the rows that hold their draws, as ExpandDeferred takes
  // both together.
  std::swap(f.deferred, g.deferred);
  std::vector<uint32_t>& pending = PendingMeshes();
  // Earlier frames still queued or on screen may draw these meshes. They stay with this slot,
  // which is taken in one frame step, becomes previous in the next and is freed in the one after.
  f.meshes.insert(f.meshes.end(), pending.begin(), pending.end());
  pending.clear();
  // Moved in their original order, so that FreeSlot can release the last retired first.
  for (std::unique_ptr<RetiredStorage>& r : g.retired) f.retired.push_back(std::move(r));
  g.retired.clear();
  f.send = send;
  f.tick_plan = plan;
  f.width = FrameWidth(front);
  f.height = FrameHeight(front);
  f.boundary = boundary + 1;
  f.scene = SceneCountsNow();
  f.picture = ++g_handed_over;
  f.items.clear();
  const Clock& clock = Services::Get().clock();
  f.edge_ns = 0;
  f.field = 0;
  f.has_edge = clock.LatestFieldEdge(&f.edge_ns, &f.field);
  if (FrontSwitches().interp_diag && f.picture % 200 == 0) {
    const double age = f.has_edge ? double(PresentPacer::NowNs() - f.edge_ns) / 1e6 : -1.0;
    orvo::notice::Printf(
        "[qr.gfx.interp] hand-over: picture %llu boundary %llu field %llu edge age %.2f ms, work "
        "since the release %.2f ms\n",
        static_cast<unsigned long long>(f.picture), static_cast<unsigned long long>(boundary),
        static_cast<unsigned long long>(f.field), age, clock.MsSinceRelease());
  }
  // Cleared first, so nothing of the slot's earlier picture carries over.
  f.camera = {};
  f.camera_word = 0;
  CurrentCamera(&f.camera, &f.camera_word);
  g.ready.push_back(s);
  // Unlocking before the notify lets the woken thread take the mutex at once.
  lock.unlock();
  g.work.notify_one();
  // The game thread draws nothing here, so its drawing phase is 0 and the present phase is the
  // whole hand-over, waiting included.
  front.phases_ms[0] = 0;
  front.phases_ms[1] = MsSince(t0);
}

// Needs a non-empty ready queue, as the front is taken without a test.
void FrameStep(std::unique_lock<std::mutex>& lock) {
  Gfx& g = State();
  const int s = g.ready.front();
  g.ready.pop_front();
  g.busy = true;
  // With previous 1, current 4 and slot 2 ready, slot 1 is freed, 4 becomes previous and 2
  // current. Freeing comes first because the next assignment overwrites the only record of the old
  // slot.
  if (g.previous >= 0) FreeSlot(g, g.previous);
  g.previous = g.current;
  g.current = s;
  const int previous = g.previous;
  Frame& f = g.slots[s];
  if (f.has_edge) g_presenter.latency.Add(PresentPacer::NowNs() - f.edge_ns);
  // Copied under the mutex, so the whole step keeps to one rate even if it changes during the
  // drawing.
  const uint32_t rate = g.rate_in_force;
  lock.unlock();
  const int64_t start = PresentPacer::NowNs();
  prof::PictureBegin(PresentCount() + 1);
  if (rate <= 1) {
    // The pacer may pass over a picture at these rates; it is then drawn hidden at most, but its
    // builds are still finished.
    if (g.pacer.ShowsPicture(f.picture)) {
      const int64_t t1 = PresentPacer::NowNs();
      RenderFrame(f, 0);
      ExpandDeferred(f.rows, f.deferred);
      if (f.has_edge) AddLag(double(t1 - f.edge_ns) / 1e6);
      const double present_ms = LastPresentCallMs();
      // All the time of this step except the present call: 12 ms in total with 4 ms in the present
      // leaves 8. The two are timed separately, so a small negative difference is cut to 0.
      const double drawing_ms = std::max(0.0, MsSince(start) - present_ms);
      tick_lock::NotePictureDrawn(drawing_ms, present_ms);
      SlowPictureLine(drawing_ms, present_ms);
    } else {
      ExpandDeferred(f.rows, f.deferred);
      RenderFrame(f, HiddenShow());
    }
  } else {
    // At these rates the step never presents, leaving that to PacedPresent. The builds are
    // finished first because the scenes are later made from these rows.
    ExpandDeferred(f.rows, f.deferred);
    if (f.has_edge) g.pacer.OnTickEdge(f.edge_ns);
    RenderFrame(f, HiddenShow());
    if (previous >= 0) InterpolationProbe(g, g.slots[previous], f);
  }
  lock.lock();
}

// Needs a current slot, since g.current indexes the slots directly.
void PacedPresent(std::unique_lock<std::mutex>& lock) {
  Gfx& g = State();
  const int64_t next = g.pacer.NextSlotNs(PresentPacer::NowNs());
  if (PresentPacer::NowNs() < next) {
    // The mutex is released for the sleep so that HandOver can queue a frame meanwhile.
    lock.unlock();
    PresentPacer::SleepUntilNs(next);
    lock.lock();
    // A new frame, a job or a stop goes first. The slot is then not reported as served, so the
    // pacer can be asked for it again.
    if (!g.ready.empty() || !g.jobs.empty() || g.stop) return;
  }
  g.busy = true;
  // Copied under the mutex and used after it is released. The two slots stay put, since only
  // FrameStep frees them and it runs on this same thread.
  const int c = g.current, q = g.previous;
  lock.unlock();
  const int64_t t0 = PresentPacer::NowNs();
  Frame& cf = g.slots[c];
  Frame* qf = q >= 0 ? &g.slots[q] : nullptr;
  // 1.0 means the newest picture as it is. A fraction is worked out only when a previous frame
  // with an edge exists and both frames were sent.
  double f = 1.0;
  if (g.interpolation && qf != nullptr && qf->has_edge && cf.send && qf->send) {
    f = PacedFraction(t0, g_presenter.latency.estimate(), cf.edge_ns);
  }
  if (FrontSwitches().interp_diag && cf.picture % 200 == 0) {
    const double age = cf.has_edge ? double(t0 - cf.edge_ns) / 1e6 : -1.0;
    orvo::notice::Printf(
        "[qr.gfx.interp] slot: picture %llu edge %s age %.2f ms fraction %.3f prev %d send "
        "%d/%d\n",
        static_cast<unsigned long long>(cf.picture), cf.has_edge ? "yes" : "NO", age, f, q,
        qf != nullptr && qf->send ? 1 : 0, cf.send ? 1 : 0);
  }
  if (f >= 1.0 || !g.interpolation) {
    ShowNewest(g, cf);
  } else {
    ShowInterpolated(g, cf, qf != nullptr ? *qf : cf, f, t0);
  }
  lock.lock();
  // Reports the planned time and the real start, under the mutex again, so the pacer can compare
  // the two.
  g.pacer.SlotServed(next, t0);
}

void SetHandedOver(uint64_t pictures) { g_handed_over = pictures; }

void InstallRenderSteps() {
  Gfx& g = State();
  g.steps.current_has_edge = [&g] { return g.current >= 0 && g.slots[g.current].has_edge; };
  g.steps.frame_step = &FrameStep;
  g.steps.paced_present = &PacedPresent;
  g.steps.census_line = &PresentCensusLine;
}

std::string PresentCensusLine() {
  Gfx& g = State();
  const PresenterFigures& p = g_presenter;
  const orvo::orve::SceneInterpolator::Counters& k = g.interpolator.counters();
  // The requested rate is capped at 5 before it is cast to the pacer's enum for its name.
  const uint32_t rate = std::min<uint32_t>(g.requested_rate.load(), 5);
  const uint64_t presents = PresentCount();
  const double seconds = SecondsSinceFirstPresent();
  // Presents are counted as points and the rate needs the gaps between them: 301 presents in 5 s
  // give 300 / 5 = 60. Runs of half a second or less report 0.
  const double fps = seconds > 0.5 && presents > 0 ? double(presents - 1) / seconds : 0.0;
  const uint64_t n = p.interpolated + p.interpolation_failures;
  // Divides by all attempts, failed ones included, because their times were added as well.
  auto mean = [n](double total) { return n > 0 ? total / double(n) : 0.0; };
  using U = unsigned long long;
  char line[2048];
  std::snprintf(
      line, sizeof line,
      "present=%s:%.1f:%llu:%llu:%.2f:%llu (pictures %llu, presents %llu, re-presented %llu, "
      "latency max %.2f ms, delay %.2f ms (max %.2f), interpolated frame %.2f + %.2f + %.2f ms "
      "(interpolate, submit, present), interpolated scene %llu bytes; rigid %llu vertex runs "
      "%llu newest %llu unmatched %llu object snaps %llu unprojectable %llu count mismatches "
      "%llu run jumps %llu; displacement checks %llu violations %llu)",
      PresentPacer::Name(static_cast<PresentPacer::Rate>(rate)), fps, U(g.pacer.late()),
      U(g.pacer.anchors()), p.lag_count > 0 ? p.lag_total_ms / double(p.lag_count) : 0.0,
      U(g.pacer.served()), U(DrawnPictures()), U(presents), U(p.repeats), p.latency.largest_ms(),
      double(p.latency.estimate()) / 1e6, p.latency.largest_ms(), mean(p.interpolate_ms),
      mean(p.submit_ms), mean(p.present_ms), U(p.scene_bytes), U(k.rigid), U(k.runs),
      U(k.newest), U(k.unmatched), U(k.snaps), U(k.unprojectable), U(k.count_mismatches),
      U(k.run_jumps), U(k.checks), U(k.violations));
  return line;
}

namespace testing {
void ResetFrameSlots() {
  Gfx& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  for (Frame& f : g.slots) {
    for (Bucket& b : f.rows) {
      b.draws.clear();
      b.live = 0;
    }
    f.meshes.clear();
    f.retired.clear();
    f.items.clear();
    f.deferred.used = 0;
    f.send = false;
    f.has_edge = false;
    f.picture = 0;
  }
  // Taken from the back, so the first hand-over after a reset uses slot 4.
  g.free_slots = {0, 1, 2, 3, 4};
  g.ready.clear();
  g.current = g.previous = -1;
  g.last_submitted = -1;
  g.last_fraction = -1.0;
  g.handover_waits = 0;
  g.stop = false;  // a stopped render thread leaves it set; paced presents return early on it
  g.pacer = PresentPacer();
  g.rate_in_force = ~0u;  // as at start: the next turn applies the requested rate to the pacer
  g_presenter = PresenterFigures{};
  g_handed_over = 0;
  g.interpolator = orvo::orve::SceneInterpolator();
  // A fresh interpolator has default settings, so the switches must be applied again. The probe is
  // dropped instead and gets them when it is next made.
  ApplyInterpolatorSwitches(g.switches, g.interpolator);
  g_probe.reset();
}
}  // namespace testing

}  // namespace qr::gfx
