/*
 * Counts presents and turns their timing into periodic census lines. NotePictureTimes leaves a
 * picture's submit and present times in the shared Census; NotePresented then raises the count,
 * adds the figures to the pace window and, when a summary is due, prints the lines and clears the
 * window. One mutex guards the Census, while the present and failure counts are atomics that can
 * be read without it. The scale alternation is stepped from the same place, and BuildInterpItems
 * separately lists a picture's draws for interpolation.
 */
#include "hle/gfx/present_census.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/gl/orve_draw.h"
#include "engine/render/gl_census.h"
#include "hle/clock/tick_lock.h"
#include "hle/diag/prof.h"
#include "hle/gfx/build_pool.h"
#include "hle/gfx/frame_front.h"
#include "hle/gfx/frame_hooks.h"
#include "hle/gfx/gfx.h"
#include "hle/gfx/packet_lowering.h"
#include "hle/gfx/screen_copies.h"
#include "hle/gfx/submission.h"
#include "hle/gfx/textures.h"
#include "hle/load/load_accounting.h"

namespace qr::gfx {

namespace {

std::atomic<uint64_t> g_failures{0};

// The texture and program fields hold running totals as of the last printed line, so that the next
// line can show the difference. A negative time means not set.
struct Census {
  bool read = false;
  int64_t scale_period = 0;
  ScaleAb scale{0};
  PaceWindow window;
  double picture_submit_ms = 0, picture_present_ms = 0;
  double first_present_ms = -1;  // the time of the first present of the run
  bool load_census = false;
  double slow_ms = -1;
  uint64_t texture_made = 0, texture_made_bytes = 0, texture_destroyed = 0,
           texture_destroyed_bytes = 0;
  uint64_t fast_draws = 0, full_draws = 0;  // the back end's program counts at the last line
};

std::mutex g_mutex;  // NotePresented runs on one thread; the mutex keeps tests' resets apart

Census& C() {
  static Census c;
  // The callers hold g_mutex, so a plain flag is enough for this single read of the environment.
  // Resetting the Census clears the flag and makes the next use read it again.
  if (!c.read) {
    c.read = true;
    c.scale_period = EnvLong("QR_GFX_SCALE_AB", 0);
    c.scale = ScaleAb(c.scale_period);
    c.load_census = EnvFlag("QR_LOAD_CENSUS");
    const std::optional<std::string> slow = orvo::env::Text("QR_PICTURE_LOG_MS");
    // Unset or empty gives -1. Text that does not start with a number gives 0, because that is
    // what atof returns for it.
    c.slow_ms = slow && !slow->empty() ? std::atof(slow->c_str()) : -1.0;
  }
  return c;
}

// From the steady clock, so changes of the system time cannot produce negative gaps. Only
// differences between two readings have a meaning.
double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// An empty string prints nothing, which lets the line builders return one when they have nothing
// to report. A missing line end is added.
void Print(const std::string& line) {
  if (!line.empty()) orvo::notice::Write(line.back() == '\n' ? line : line + "\n");
}

void DeviceLines(Census& c, orve_draw* device, uint64_t first, uint64_t last) {
  (void)first;
  (void)last;
  int32_t tw = 0, th = 0, scale = 1;
  orve_draw_target_size(device, &tw, &th, &scale);
  const FrameFront& f = Front();
  // Uses the latched frame's size when there is one and the screen's size otherwise.
  const int32_t sw = f.has_latched ? FrameWidth(f) : int32_t(ScreenW());
  const int32_t sh = f.has_latched ? FrameHeight(f) : int32_t(ScreenH());
  Print(ParticleFillLine(sw, sh, std::max(scale, 1), PresentCount()));
  uint64_t census[8] = {};
  orve_draw_texture_memory_census(device, census, 1);
  const double mb = 1.0 / double(1u << 20);
  char line[512];
  std::snprintf(line, sizeof line,
                "[qr.gfx] texture memory: %llu alive, %.1f MB held (%.1f MB as the Lusk's GL "
                "library allocates them, the window's peak %.1f MB); in the window made %llu "
                "(+%.1f MB), destroyed %llu (-%.1f MB)\n",
                static_cast<unsigned long long>(census[0]), double(census[1]) * mb,
                double(census[2]) * mb, double(census[3]) * mb,
                static_cast<unsigned long long>(census[4] - c.texture_made),
                double(census[5] - c.texture_made_bytes) * mb,
                static_cast<unsigned long long>(census[6] - c.texture_destroyed),
                double(census[7] - c.texture_destroyed_bytes) * mb);
  // Entries 4 to 7 are running totals, so they become the base of the next window: 120 textures
  // made after a saved 100 print as 20.
  c.texture_made = census[4];
  c.texture_made_bytes = census[5];
  c.texture_destroyed = census[6];
  c.texture_destroyed_bytes = census[7];
  Print(line);
}

// The PS2 fragment programs' draws per present since the last line, when they moved.
void ProgramLine(Census& c) {
  const uint64_t fast = orvo::render::g_gl_census.fast_draws.load(std::memory_order_relaxed);
  const uint64_t full = orvo::render::g_gl_census.full_draws.load(std::memory_order_relaxed);
  if (fast == c.fast_draws && full == c.full_draws) return;
  // At least 1, so the division holds for an empty window.
  const double presents = double(std::max<uint64_t>(c.window.presents(), 1));
  orvo::notice::Printf(
      "[qr.gfx] PS2 fragment programs per present (QR_GFX_PS2_FAST): fast %.1f, full %.1f draws\n",
      double(fast - c.fast_draws) / presents, double(full - c.full_draws) / presents);
  c.fast_draws = fast;
  c.full_draws = full;
}

// Prints the lines of one window. Clearing the window comes last, because the lines before it
// still take its present count and mean frame time.
void CensusLines(Census& c, uint64_t present) {
  const uint64_t last = present;
  // First present of the window: with 60 presents ending at 300 this is 241.
  const uint64_t first = last + 1 - c.window.presents();
  Print(c.window.Line(Builds().run_ms(), Builds().wait_ms()));
  orve_draw* device = State().device;
  if (device != nullptr && orve_draw_gpu_timers_on(device) != 0) {
    char lines[2048];
    if (orve_draw_gpu_timer_lines(device, lines, sizeof lines, c.window.MeanFrameMs()) > 0) {
      Print(lines);
    }
  }
  Print(SkyCensusLine(SkyLastOn(), TakeSkyStatistics()));
  ProgramLine(c);
  if (device != nullptr) DeviceLines(c, device, first, last);
  Print(CopyCensusLine(first, last));
  Print(DrawTimingLine(c.window.presents()));
  if (c.load_census) {
    Print(load::WindowLine(first, last));
    Print(EagerTextureCensusLine());
  }
  Print(load::TickLogLine(first, last));
  c.window.Clear();
}

}  // namespace

uint64_t PresentCount() { return Front().presents.load(std::memory_order_acquire); }
uint64_t SubmissionFailures() { return g_failures.load(std::memory_order_relaxed); }
void AddSubmissionFailure() { g_failures.fetch_add(1, std::memory_order_relaxed); }

// A window's first present only sets the starting point, as it has no earlier one to measure from.
// Hence n presents give n - 1 gaps, and the submit and present times are summed over the same n -
// 1 frames. The pool times are running totals, of which the first is kept as the base.
void PaceWindow::Note(uint64_t present, double now_ms, double submit_ms, double present_ms,
                      double pool_build_ms, double pool_wait_ms) {
  if (presents_ > 0) {
    const double gap = now_ms - last_ms_;
    longest_gap_ms_ = std::max(longest_gap_ms_, gap);
    if (OverField(gap)) ++gaps_over_field_;
    submit_ms_ += submit_ms;
    present_ms_ += present_ms;
  } else {
    start_ms_ = now_ms;
    first_ = present;
    pool_build_ms_ = pool_build_ms;
    pool_wait_ms_ = pool_wait_ms;
  }
  last_ms_ = now_ms;
  last_ = present;
  ++presents_;
}

double PaceWindow::MeanFrameMs() const {
  // 61 presents over 1000 ms have 60 gaps and give 16.67 ms. Fewer than two presents give 0.
  return presents_ > 1 ? (last_ms_ - start_ms_) / double(presents_ - 1) : 0.0;
}

std::string SkyCensusLine(bool on, const SkyStatistics& sky) {
  char line[1024];
  if (!on) {
    std::snprintf(line, sizeof line, "%s the sky after the opaque scene: off (%s=0)\n", "[qr.gfx]",
                  "QR_GFX_SKY_LAST");
    return line;
  }
  // No frame examined means no line at all, unlike the switched-off case above, which is reported
  // each time.
  if (sky.examined == 0) return std::string();
  std::string reasons;
  for (int r = 0; r < kSkyFlushReasons; ++r) {
    if (sky.reasons[r] == 0) continue;
    char entry[96];
    std::snprintf(entry, sizeof entry, "%s%s %llu", reasons.empty() ? "" : ", ",
                  SkyFlushReasonText(r), static_cast<unsigned long long>(sky.reasons[r]));
    reasons += entry;
  }
  const double moved = double(sky.moved);
  std::snprintf(line, sizeof line,
                "%s the sky after the opaque scene (%s): %llu of %llu frames (%llu without the "
                "sky + depth reset pattern); per moved frame %.1f sky layers drawn after %.1f "
                "scene draws, at z 0 with a GEQUAL test: shaded only where nothing opaque covers "
                "them; drawn before: %s\n",
                "[qr.gfx]", "QR_GFX_SKY_LAST", static_cast<unsigned long long>(sky.moved),
                static_cast<unsigned long long>(sky.examined),
                static_cast<unsigned long long>(sky.without_pattern),
                moved > 0 ? double(sky.layers) / moved : 0.0,
                moved > 0 ? double(sky.scene_draws) / moved : 0.0,
                reasons.empty() ? "-" : reasons.c_str());
  return line;
}

std::string PaceWindow::Line(double pool_build_ms, double pool_wait_ms) const {
  const uint64_t gaps = presents_ > 0 ? presents_ - 1 : 0;
  const double length_ms = last_ms_ - start_ms_;
  // Based on gaps rather than presents: 60 gaps in 1000 ms are 60.0 fps. A window without a gap or
  // without length prints zeros.
  const double fps = length_ms > 0 ? double(gaps) * 1000.0 / length_ms : 0.0;
  const double frame = gaps > 0 ? length_ms / double(gaps) : 0.0;
  const double submit = gaps > 0 ? submit_ms_ / double(gaps) : 0.0;
  const double present = gaps > 0 ? present_ms_ / double(gaps) : 0.0;
  char line[512];
  std::snprintf(line, sizeof line,
                "[qr.gfx] pace: presents %llu-%llu at %.1f fps, longest gap %.1f ms, %llu of "
                "%llu gaps over a field; a frame %.2f ms = submit %.2f + present %.2f + the rest "
                "%.2f; builds %.2f ms (waited on %.2f)\n",
                static_cast<unsigned long long>(first_), static_cast<unsigned long long>(last_),
                fps, longest_gap_ms_, static_cast<unsigned long long>(gaps_over_field_),
                static_cast<unsigned long long>(gaps), frame, submit, present,
                std::max(0.0, frame - submit - present),
                gaps > 0 ? std::max(0.0, pool_build_ms - pool_build_ms_) / double(gaps) : 0.0,
                gaps > 0 ? std::max(0.0, pool_wait_ms - pool_wait_ms_) / double(gaps) : 0.0);
  return line;
}

// Alternates between 1x and the scale seen at the first call. With a period of 100, present 100
// asks for 1x (100 / 100 is odd) and present 200 for the initial scale. `wanted` is written only
// when the result is true, which needs a multiple of the period and a scale that differs from the
// current one.
bool ScaleAb::Step(uint64_t present, int32_t current_scale, int32_t* wanted) {
  if (period_ <= 0) return false;
  if (initial_ < 0) initial_ = std::max(current_scale, 1);
  const uint64_t n = uint64_t(period_);
  if (present % n != 0) return false;
  const int32_t want = (present / n) % 2 == 1 ? 1 : initial_;
  if (want == std::max(current_scale, 1)) return false;
  *wanted = want;
  return true;
}

void BuildInterpItems(const Bucket* rows, std::vector<orvo::orve::InterpItem>* items) {
  // A filled list is kept as it is, so the caller has to empty it before a new picture.
  if (!items->empty()) return;
  for (uint32_t r = 0; r < kRows; ++r) {
    const Bucket& b = rows[r];
    // Only the first `live` draws of a row are taken, even if its vector holds more.
    for (uint32_t i = 0; i < b.live && i < b.draws.size(); ++i) {
      const Draw& d = b.draws[i];
      orvo::orve::InterpItem item;
      // The items point into the rows' draws and own nothing. They are valid only until those
      // draws or their vertex lists change.
      item.state = &d.state;
      item.vertices = d.vertices.data();
      item.count = uint32_t(d.vertices.size());
      item.frame_copy = d.copy != 0;
      item.tag = d.tag;
      item.matrices = d.matrices != 0 ? d.world : nullptr;
      item.particle = d.mesh_id == 0 && d.particle != 0;
      items->push_back(item);
    }
  }
}

// Call it before NotePresented for the same picture. The values stay until replaced, so a present
// without a new call counts the earlier times again.
void NotePictureTimes(double submit_ms, double present_ms) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Census& c = C();
  c.picture_submit_ms = submit_ms;
  c.picture_present_ms = present_ms;
}

namespace {

// Counts the present and keeps the census; true when the summary is due.
bool NoteCensus() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Census& c = C();
  FrameFront& f = Front();
  // fetch_add returns the old count, so adding 1 makes the first present number 1.
  const uint64_t p = f.presents.fetch_add(1, std::memory_order_acq_rel) + 1;
  Gfx& gfx = State();
  orve_draw* device = gfx.device;
  gfx.counters.presents = p;
  if (c.first_present_ms < 0) c.first_present_ms = NowMs();
  tick_lock::NotePresents(p);
  if (device != nullptr && c.scale_period > 0) {
    // The current settings are read first and written back with only the supersampling changed, so
    // the other presentation values are kept.
    orve_draw_presentation pr{};
    orve_draw_get_presentation(device, &pr);
    int32_t wanted = 0;
    if (c.scale.Step(p, pr.supersample, &wanted)) {
      pr.supersample = wanted;
      orve_draw_set_presentation(device, &pr);
      orvo::notice::Printf("[qr.gfx] scale A/B: present %llu: %dx\n",
                           static_cast<unsigned long long>(p), wanted);
    }
  }
  prof::OnPresent(p);
  Print(prof::CpuCensus(p));
  BuildPool& pool = Builds();
  c.window.Note(p, NowMs(), c.picture_submit_ms, c.picture_present_ms, pool.run_ms(),
                pool.wait_ms());
  const int64_t every = FrontSwitches().summary_every;
  // A period below 1 turns off both the census lines and the summary, while the counting above
  // goes on.
  if (every < 1 || p % uint64_t(every) != 0) return false;
  // With a single present there is nothing to average; the window is then left open and carries on
  // to the next summary.
  if (c.window.HasGap()) CensusLines(c, p);
  return true;
}

}  // namespace

void NotePresented() {
  if (NoteCensus()) Summary();  // the summary reads the census: printed with the lock released
}

double SecondsSinceFirstPresent() {
  std::lock_guard<std::mutex> lock(g_mutex);
  const Census& c = C();
  // 0 until the first present has been noted.
  return c.first_present_ms < 0 ? 0.0 : (NowMs() - c.first_present_ms) / 1000.0;
}

double SlowPictureThreshold() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return C().slow_ms;
}

namespace testing {
void ResetPresentCensus() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Drops the window, the saved totals and the switches together, so a later difference starts
  // again from zero.
  C() = Census{};
  Front().presents = 0;
  g_failures = 0;
}
}  // namespace testing

}  // namespace qr::gfx
