// The state object's life, the render-job queue and the exit summary.
#include "hle/gfx/gfx.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "engine/gl/gpu_lifetime.h"
#include "hle/app/settings.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/scene.h"
#include "hle/gfx/state_section.h"
#include "hle/gfx/submission.h"
#include "hle/module/guest_memory.h"

namespace qr::gfx {

Gfx::Gfx() = default;

// Destroying a std::thread that is still joinable ends the process, so the join has to happen
// here, before thread_ and the members the loop uses are destroyed.
Gfx::~Gfx() { StopRenderThread(); }

bool Gfx::OnRenderThread() const {
  // Until an id is stored, render_id_ holds the id of no thread, which equals no running thread's
  // id, so the answer is false everywhere.
  return render_id_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void Gfx::OnRender(const std::function<void()>& job) {
  // The second test prevents a deadlock: a job that calls OnRender from the render thread would
  // otherwise wait for a job that only its own thread can run.
  if (!render_running.load(std::memory_order_acquire) || OnRenderThread()) {
    job();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex);
  jobs.push_back(job);
  // The push and the count share one lock, so ticket n belongs to the n-th job posted. With seven
  // posted before, this job gets 8 and the wait ends once jobs_run reaches 8.
  const uint64_t ticket = ++jobs_posted;
  work.notify_one();
  // A stop drops the queued jobs: the waiter then returns without its job having run.
  done.wait(lock, [&] {
    // Unlike WaitJobs, this does not end on `stop` alone. The caller is held until its job is
    // counted or StopRenderThread has joined the thread and cleared render_running.
    return jobs_run >= ticket || !render_running.load(std::memory_order_acquire);
  });
}

void Gfx::FinishPictures(int64_t ms) {
  if (!render_running.load(std::memory_order_acquire) || OnRenderThread()) return;
  // The deadline is set before the mutex is taken, so time spent waiting for the mutex counts
  // towards `ms`. A negative `ms` becomes 0, and the wait then tests its condition without
  // sleeping.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(ms, 0));
  std::unique_lock<std::mutex> lock(mutex);
  // Jobs taken off the list are still running until jobs_run counts them.
  done.wait_until(lock, deadline,
                  [&] { return stop || (ready.empty() && jobs_run >= jobs_posted && !busy); });
}

void Gfx::PostRender(std::function<void()> job) { PostRenderTicket(std::move(job)); }

uint64_t Gfx::PostRenderTicket(std::function<void()> job) {
  if (!render_running.load(std::memory_order_acquire) || OnRenderThread()) {
    job();
    // Ticket 0 fits WaitJobs: jobs_run is unsigned, so jobs_run >= 0 holds at once and the caller
    // need not treat an inline job apart.
    return 0;
  }
  uint64_t ticket;
  {
    std::lock_guard<std::mutex> lock(mutex);
    jobs.push_back(std::move(job));
    ticket = ++jobs_posted;
  }
  // Notified after the lock is released, so the woken thread does not run straight into a mutex
  // that is still held.
  work.notify_one();
  return ticket;
}

void Gfx::WaitJobs(uint64_t ticket) {
  std::unique_lock<std::mutex> lock(mutex);
  done.wait(lock, [&] {
    // A return does not prove that the job ran, since a stop ends the wait too.
    return jobs_run >= ticket || stop || !render_running.load(std::memory_order_acquire);
  });
}

void Gfx::AllowRestartForTesting() {
  // Called before the lock is taken, because StopRenderThread locks the same non-recursive mutex
  // itself.
  StopRenderThread();
  std::lock_guard<std::mutex> lock(mutex);
  started_ = false;
}

bool Gfx::StartRenderThread(orve_draw* render_device) {
  std::lock_guard<std::mutex> lock(mutex);
  // started_ stays set after a stop and after a failed start, so a second call answers false until
  // AllowRestartForTesting clears it.
  if (started_) return false;
  started_ = true;
  device = render_device;
  free_slots.clear();
  for (int s = 0; s < kFrameSlots; ++s) free_slots.push_back(s);
  stop = false;
  // Stored with release order after the device and the slots, so a thread that reads true also
  // sees those. From here on other threads queue their jobs, though they wait for the mutex until
  // this function returns.
  render_running.store(true, std::memory_order_release);
  // An exit from the host side stops this thread first: the exit handlers that run before ours
  // destroy the static objects of the libraries it draws with (Mesa's compiler among them).
  SetBeforeProcessExit(&StopRendering);
  try {
    thread_ = std::thread([this] { RenderLoop(); });
  } catch (const std::system_error&) {
    // std::thread throws when the system cannot create a thread. With the flag cleared again, jobs
    // run inline on their callers.
    render_running.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void Gfx::StopRenderThread() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Set under the mutex, so a render thread that has just tested its wait condition cannot miss
    // the wake-up. The lock is released before the join, since the loop needs the mutex to see
    // `stop`.
    stop = true;
  }
  work.notify_all();
  // Not joinable when no thread was started or it has been joined already, which is what lets this
  // method be called repeatedly.
  if (thread_.joinable()) thread_.join();
  {
    // Jobs posted from now on run inline; anything still queued is dropped with the list.
    std::lock_guard<std::mutex> lock(mutex);
    // Cleared only after the join, and under the mutex, so a waiter on `done` cannot test the old
    // value and then sleep through the notification below.
    render_running.store(false, std::memory_order_release);
  }
  done.notify_all();
}

void Gfx::SetFrameRate(uint32_t index) {
  {
    // Stored under the frame mutex: the render thread checks the rate and goes to sleep with the
    // mutex held, so the wake-up below cannot fall between the two.
    std::lock_guard<std::mutex> lock(mutex);
    requested_rate.store(std::min<uint32_t>(index, 5), std::memory_order_release);
  }
  if (render_running.load(std::memory_order_acquire)) work.notify_one();
}

void Gfx::NoteTexturesReady() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The flag outlives the notification: if no thread is waiting at this moment, the loop still
    // finds it set later.
    textures_ready = true;
  }
  work.notify_one();
}

std::string Gfx::SummaryLine() const {
  const SummaryCounters& c = counters;
  const Scene& scene = TheScene();
  const uint64_t draws = Submissions().total_draws.load();
  using U = unsigned long long;
  uint64_t frames, waits;
  double wait_ms, wait_max;
  {
    // The four figures are copied under one lock so that they agree with each other. The
    // formatting then runs without holding up the render thread.
    std::lock_guard<std::mutex> lock(mutex);
    frames = frames_taken;
    waits = handover_waits;
    wait_ms = handover_wait_ms;
    wait_max = handover_wait_max_ms;
  }
  char line[2048];
  // snprintf writes at most 2047 characters and a terminator. A longer text would be cut at the
  // end and lose its newline, so the buffer must grow with the format.
  std::snprintf(
      line, sizeof line,
      "[qr.gfx] summary: presents %llu (with draws %llu), vblanks %llu, StartFrame %llu (clears "
      "%llu), sprites %llu, turned %llu, strips %llu, text quads %llu, draws %llu (merged %llu, "
      "submitted %llu, dropped %llu), textures %llu (failed %llu); scene: rigid %llu, placed "
      "%llu, sky %llu, shadows %llu, triangles %llu, models decoded %llu (refused %llu, missing "
      "%llu), culls %llu; skins %llu (blend %llu, triangles %llu, decoded %llu, refused %llu; "
      "%.0f ms); shadow passes %llu (odd colours %llu; %.0f ms); particle blocks %llu "
      "(triangles %llu, refused %llu); decals aged %llu (culled %llu, blocks %llu, quads %llu, "
      "refused %llu); screen models %llu (triangles %llu); material passes %llu; render thread "
      "%s (frames %llu, waits %llu, %.1f ms, max %.1f)\n",
      U(c.presents), U(c.presents_with_draws), U(c.vblanks), U(c.frames_started), U(c.clears),
      U(c.sprites), U(c.turned), U(c.strips), U(c.text_quads), U(draws), U(c.merged),
      U(c.submitted), U(c.dropped), U(c.textures), U(c.textures_failed), U(scene.rigid),
      U(scene.placed), U(scene.sky), U(scene.shadows), U(scene.triangles), U(c.models_decoded),
      U(c.models_refused), U(c.models_missing), U(scene.culls), U(c.skins), U(c.blend_skins),
      U(c.skin_triangles),
      U(c.skins_decoded), U(c.skins_refused), c.skin_ms, U(c.shadow_passes), U(c.odd_colours),
      c.shadow_ms, U(c.particle_blocks), U(c.particle_triangles), U(c.particles_refused),
      U(c.decals_aged), U(c.decals_culled), U(c.decal_blocks), U(c.decal_quads),
      U(c.decals_refused), U(c.screen_models), U(c.screen_model_triangles),
      U(c.material_passes), render_wanted.load() ? "on" : "off", U(frames), U(waits), wait_ms,
      wait_max);
  return line;
}

std::string Gfx::RefusedLine() const {
  const RefusedRecords& r = counters.refused;
  if (!r.Any()) return {};
  char line[256];
  std::snprintf(line, sizeof line,
                "[qr.gfx] refused records: frame starts %llu, render targets %llu, 2D rectangles "
                "%llu\n",
                static_cast<unsigned long long>(r.frame_starts),
                static_cast<unsigned long long>(r.render_targets),
                static_cast<unsigned long long>(r.rectangles));
  return line;
}

void Gfx::PrintSummary() const {
  orvo::notice::Write(SummaryLine());
  const std::string refused = RefusedLine();
  if (!refused.empty()) orvo::notice::Write(refused);
  // The step is optional, and calling an empty std::function throws, hence the test. Its text
  // comes without a newline, which the Printf below adds.
  const std::string census = steps.census_line ? steps.census_line() : std::string();
  if (!census.empty()) orvo::notice::Printf("[qr.gfx] %s\n", census.c_str());
  const std::string lifetime = orvo::render::gpu_lifetime::WindowLine();
  if (!lifetime.empty()) orvo::notice::Write(lifetime);
}

Gfx& State() {
  // The language makes the construction of a local static thread-safe, so two threads may make the
  // first call at the same time.
  static Gfx gfx;
  return gfx;
}

void OnRender(const std::function<void()>& job) { State().OnRender(job); }
void PostRender(std::function<void()> job) { State().PostRender(std::move(job)); }
void Summary() { State().PrintSummary(); }

void ApplyVideoSettings(orve_draw* device, int32_t texture_filter, int32_t anisotropy) {
  if (device == nullptr) return;
  // The lambda captures copies of the pointer and both values. OnRender waits, so the options are
  // normally set by the time this returns.
  OnRender([=] {
    orve_draw_set_backend_option(device, "video_texture_filter", texture_filter);
    orve_draw_set_backend_option(device, "video_anisotropy", anisotropy);
  });
}

namespace {
// Whether ReadOptions has read the switches; set once the read is done, under the mutex.
std::mutex g_options_mutex;
std::atomic<bool> g_options_read{false};
}  // namespace

void ReadOptions() {
  if (g_options_read.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(g_options_mutex);
  // Two threads can both pass the test above. The later one waits for the mutex and finds the flag
  // set here; relaxed order is enough because the mutex orders the accesses.
  if (g_options_read.load(std::memory_order_relaxed)) return;
  Gfx& gfx = State();
  gfx.switches = Switches::Read(qr::GetSettings().deterministic);
  gfx.render_wanted.store(gfx.switches.render_thread, std::memory_order_release);
  gfx.rows.join_blended.store(gfx.switches.join_blended, std::memory_order_relaxed);
  ApplyInterpolatorSwitches(gfx.switches, gfx.interpolator);
  RegisterStateSection();
  // Stored last, with release order: a caller that leaves by the first test without locking then
  // sees the switches and options written above.
  g_options_read.store(true, std::memory_order_release);
}

void ApplyInterpolatorSwitches(const Switches& switches, orvo::orve::SceneInterpolator& si) {
  si.options().displacement_checks = switches.interp_check;
  si.options().verbose = switches.interp_trace;
}

void ResetOptionsForTesting() {
  std::lock_guard<std::mutex> lock(g_options_mutex);
  g_options_read.store(false, std::memory_order_release);
  Gfx& gfx = State();
  gfx.switches = Switches{};
  gfx.render_wanted.store(false, std::memory_order_release);
  gfx.rows.join_blended.store(false, std::memory_order_relaxed);
  gfx.interpolator.options() = orvo::orve::SceneInterpolator::Options{};
}

}  // namespace qr::gfx
