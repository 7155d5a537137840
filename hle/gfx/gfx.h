// The renderer front's single state object, Gfx: the draw device, the live rows of the frame the
// game thread builds, the render thread "qr-render" with its frame mutex, its two conditions and
// its queue of render jobs, the frame-slot queues, the presenter and the exit summary's counters.
//
// Threads: the game thread builds frames and posts jobs; the render thread runs jobs, frames,
// textures and paced presents in that order of priority. Everything under "guarded" is read and
// written only with `mutex` held; the atomics are read without it. Without a render thread
// (headless, deterministic, frame dumps, or QR_GFX_RENDER_THREAD not "1") render jobs run inline.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/orve/present_pacer.h"
#include "engine/orve/scene_interpolator.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/draw_buckets.h"
#include "hle/gfx/frame_present.h"
#include "hle/gfx/switches.h"

struct orve_draw;

namespace qr::gfx {

inline constexpr int kFrameSlots = 5;

// Guest graphics records refused at their readers for a value out of range (nothing is drawn
// from them); the models', skins', particles' and decals' own refusals are counted apart.
struct RefusedRecords {
  uint64_t frame_starts = 0, render_targets = 0, rectangles = 0;
  bool Any() const { return frame_starts + render_targets + rectangles != 0; }
};

// The exit summary's counters; each belongs to the part that raises it (all start at 0).
struct SummaryCounters {
  uint64_t presents = 0, presents_with_draws = 0, vblanks = 0, frames_started = 0, clears = 0;
  uint64_t sprites = 0, turned = 0, strips = 0, text_quads = 0;
  // The draws submitted and the scene's rigid, placed, sky and shadow draws, triangles and culls
  // are the submission's and the scene record's own counts (submission.h, scene.h).
  uint64_t merged = 0, submitted = 0, dropped = 0, textures = 0, textures_failed = 0;
  uint64_t models_decoded = 0, models_refused = 0, models_missing = 0;
  uint64_t skins = 0, blend_skins = 0, skin_triangles = 0, skins_decoded = 0, skins_refused = 0;
  double skin_ms = 0;
  uint64_t shadow_passes = 0, odd_colours = 0;
  double shadow_ms = 0;
  uint64_t particle_blocks = 0, particle_triangles = 0, particles_refused = 0;
  uint64_t decals_aged = 0, decals_culled = 0, decal_blocks = 0, decal_quads = 0;
  uint64_t decals_refused = 0;
  uint64_t screen_models = 0, screen_model_triangles = 0, material_passes = 0;
  RefusedRecords refused;
};

// What the render loop asks of the frame code. Each is optional; the frame mutex is held on
// entry and must be held again on return (a step may release it while it draws).
struct RenderSteps {
  // The current slot's picture has a field edge (a paced turn needs one).
  std::function<bool()> current_has_edge;
  // Takes the oldest ready slot and draws or keeps its picture. Without one the loop hands the
  // slot straight back to the free stack.
  std::function<void(std::unique_lock<std::mutex>&)> frame_step;
  // Shows the current picture (or an interpolated one) at the next display slot.
  std::function<void(std::unique_lock<std::mutex>&)> paced_present;
  // Makes decoded textures ready, called with the mutex released; stops early when
  // `interrupted()` answers true. Returns whether textures are left.
  std::function<bool(const std::function<bool()>& interrupted)> make_textures;
  // The presentation census line for the summary (empty: none yet).
  std::function<std::string()> census_line;
};

class Gfx {
 public:
  Gfx();
  // Stops and joins the render thread, then frees the queued jobs (never run) and the rows.
  ~Gfx();
  Gfx(const Gfx&) = delete;
  Gfx& operator=(const Gfx&) = delete;

  // Runs `job` on the render thread and returns once it has run; inline when there is no render
  // thread or when called on it.
  void OnRender(const std::function<void()>& job);
  // Queues `job` for the render thread and returns at once; inline as OnRender.
  void PostRender(std::function<void()> job);
  // PostRender, answering the job's ticket (the jobs posted so far, it included); 0 when it ran
  // inline.
  uint64_t PostRenderTicket(std::function<void()> job);
  // Returns once the render thread has run the jobs up to `ticket`, or is stopping.
  void WaitJobs(uint64_t ticket);

  // Fills the free stack with slots 0..4 (slot 4 is taken first), marks the thread running and
  // starts "qr-render" over `device` (which the caller has released from its own thread). At most
  // once; false when it already ran or the thread could not start.
  bool StartRenderThread(orve_draw* device);
  // Sets stop, wakes the render thread and joins it. Idempotent.
  void StopRenderThread();
  bool OnRenderThread() const;
  // Waits, at most `ms` milliseconds, until the render thread has drawn the frames handed to it
  // and run its jobs (nothing queued, not busy), or it stops. Returns at once without a render
  // thread, on it, or for 0 ms.
  void FinishPictures(int64_t ms);
  // Tests: a stopped (joined) render thread may be started again.
  void AllowRestartForTesting();

  // Asks the presenter for frame-rate index 0..5 (30, 60, 120, 144, 240, uncapped; clamped) and
  // wakes the render thread; the loop applies it at its next turn.
  void SetFrameRate(uint32_t index);
  // A frame rate was asked for that the loop has not applied yet (mutex held).
  bool RateChanged() const;
  // Wakes the render thread to make decoded textures (a texture decode finished).
  void NoteTexturesReady();

  // "[qr.gfx] summary: ..." with the counters and the render thread's statistics.
  std::string SummaryLine() const;
  // "[qr.gfx] refused records: ..." when a record was refused, else empty.
  std::string RefusedLine() const;
  // Prints the summary, the refused records, the presentation census line and the GPU lifetime
  // line.
  void PrintSummary() const;

  // Draw device and live frame (game thread).
  orve_draw* device = nullptr;
  bool device_failed = false;
  Switches switches;
  Buckets rows;                    // the live rows of the frame being built
  Frame slots[kFrameSlots];        // the frame slots (see the slot queues below)
  DeferredBuilds deferred;         // the live frame's deferred builds
  std::vector<std::unique_ptr<RetiredStorage>> retired;  // released while the frame was built
  SummaryCounters counters;
  RenderSteps steps;               // set before the render thread starts

  mutable std::mutex mutex;        // the frame mutex
  std::condition_variable work;    // the render thread waits on it
  std::condition_variable done;    // threads waiting for the render thread wait on it
  std::atomic<bool> render_wanted{false};
  std::atomic<bool> render_running{false};
  // A frame start has been latched (the front's has_latched, which the game thread keeps): the
  // drawing thread then sizes the device's frame to each picture's.
  std::atomic<bool> frame_latched{false};

  // Guarded by `mutex`.
  bool stop = false, busy = false, textures_ready = false;
  std::deque<int> ready;           // slot numbers, oldest first
  std::vector<int> free_slots;     // slot numbers, the last is taken first
  int current = -1, previous = -1;
  std::vector<std::function<void()>> jobs;
  uint64_t jobs_posted = 0, jobs_run = 0;
  uint64_t frames_taken = 0, handover_waits = 0;
  double handover_wait_ms = 0, handover_wait_max_ms = 0;

  // Presenter (render thread, but the requested rate and the interpolating flag in `rows`).
  orvo::orve::PresentPacer pacer;
  std::atomic<uint32_t> requested_rate{1};
  uint32_t rate_in_force = ~0u;     // invalid: the first turn applies the requested rate
  bool interpolation = false;       // the interpolation switch
  orvo::orve::SceneInterpolator interpolator;
  uint64_t history_resets = 0;
  int last_submitted = -1;
  double last_fraction = -1.0;

  std::mutex pool_mutex;                      // held while the pool is made or ended
  std::atomic<BuildPool*> pool_made{nullptr};  // `pool` once made
  // The build pool (Builds() makes it); declared last so that it is destroyed first: its workers
  // are joined before the builds they write into go.
  std::unique_ptr<BuildPool> pool;

 private:
  void RenderLoop();
  // One turn of the loop with the mutex held; false once stop is seen.
  bool Turn(std::unique_lock<std::mutex>& lock);
  void ApplyRate();
  bool PacedTurn();
  void WaitForWork(std::unique_lock<std::mutex>& lock, bool paced);
  void RunJobs(std::unique_lock<std::mutex>& lock);
  void MakeTextures(std::unique_lock<std::mutex>& lock);

  std::thread thread_;
  std::atomic<std::thread::id> render_id_{};
  bool started_ = false;
};

// The process's state object (made on first use, destroyed at exit).
Gfx& State();

// OnRender and PostRender on the process's state object.
void OnRender(const std::function<void()>& job);
void PostRender(std::function<void()> job);

// Prints the process's exit summary; registered with atexit by the first device creation.
void Summary();

// Hands the player's texture filter (0 the title's, 1 point, 2 bilinear, 3 trilinear) and
// anisotropy to the GL device's draw executor, on the render thread. Called once the device is
// made; nothing for a null device.
void ApplyVideoSettings(orve_draw* device, int32_t texture_filter, int32_t anisotropy);

// Reads the front's switches into State() on its first call (the runner's deterministic flag
// included), gives the presenter's interpolator its options from them and registers the graphics
// savestate section (state_section.h); later calls do nothing. Every front entry that may run
// first calls it.
void ReadOptions();
// An interpolator's displacement checks (QR_GFX_INTERP_CHECK or QR_GFX_INTERP_DIAG) and its
// verbose text (QR_GFX_INTERP_DIAG with QR_GFX_INTERP_TRACE): off unless switched on.
void ApplyInterpolatorSwitches(const Switches& switches, orvo::orve::SceneInterpolator& si);
// Tests: forgets that ReadOptions ran, so its next call reads the switches again, and puts the
// switches it sets in State() back as before any read.
void ResetOptionsForTesting();

}  // namespace qr::gfx
