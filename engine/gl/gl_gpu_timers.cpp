/*
 * Measures GPU time, passed fragments and CPU time per drawing phase and turns them into a text
 * report. Mark opens a slot in a ring of eight on a frame's first GPU phase and starts and ends
 * queries as phases change; EndFrame queues that slot and moves to the next. Harvest reads queued
 * slots from the oldest on and stops at the first whose queries are not ready. The sums grow until
 * Lines prints them and starts a new window. CPU times and draw counts bypass the ring, so they
 * are averaged over frames ended, GPU figures over frames read.
 */
#include "engine/gl/gl_gpu_timers.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace orvo::render {
namespace {

// Mark starts no GPU query for this phase, so the report's fill loops stop just before it.
constexpr int kWaitPhase = 9;
constexpr int kVolumes = 4, kComposite = 5, kCopies = 6;
// Indexed by phase number, which is also the bit position in a segment mask.
constexpr const char* kNames[GlGpuTimers::kPhases] = {
    "clear", "sky", "scene", "blended", "volumes", "composite", "copies", "hud", "present", "wait"};

// A steady clock does not step back, so the unsigned difference in ChargeCpu cannot wrap.
uint64_t NowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// Merges by exact mask: time shared by clear and scene stays apart from time of clear alone,
// because one query's result cannot be split between its phases.
void AddSeg(std::vector<GlGpuTimers::Seg>& list, uint32_t mask, double ms) {
  for (GlGpuTimers::Seg& s : list) {
    if (s.mask != mask) continue;
    s.ms += ms;
    return;
  }
  list.push_back({mask, ms});
}

int LowestPhase(uint32_t mask) {
  for (int i = 0; i < GlGpuTimers::kPhases; ++i)
    if (mask & (1u << i)) return i;
  return GlGpuTimers::kPhases;  // empty masks last
}

// Mask 5 (bits 0 and 2) becomes "clear+scene"; mask 0 becomes "between".
std::string SegName(uint32_t mask) {
  std::string name;
  for (int i = 0; i < GlGpuTimers::kPhases; ++i) {
    if (!(mask & (1u << i))) continue;
    if (!name.empty()) name += "+";
    name += kNames[i];
  }
  return name.empty() ? "between" : name;
}

// Sorts a copy; masks with the same lowest phase keep the order in which they were first added.
std::vector<GlGpuTimers::Seg> Ordered(std::vector<GlGpuTimers::Seg> segs) {
  std::stable_sort(segs.begin(), segs.end(), [](const auto& a, const auto& b) {
    return LowestPhase(a.mask) < LowestPhase(b.mask);
  });
  return segs;
}

void Append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* out, const char* format, ...) {
  // One call adds at most 255 characters and vsnprintf cuts off the rest, so long lines are built
  // from several calls.
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  *out += buffer;
}

}  // namespace

const char* GlGpuTimers::Name(int32_t phase) {
  return phase >= 0 && phase < kPhases ? kNames[phase] : "?";
}

const char* GlGpuTimers::ModeName(int32_t mode) {
  if (mode == kCutEveryPhase) return "cut at every phase";
  if (mode == kCutAtPassEnd) return "cut where the frame's render pass ends";
  return "off";
}

void GlGpuTimers::SetMode(int32_t value, bool tile_based) {
  if (value == 1) {
    mode_ = tile_based ? kCutAtPassEnd : kCutEveryPhase;
  } else {
    mode_ = std::clamp(value, 0, 3);
  }
}

// Queries stay in the slot's pool and are reused when the slot comes round again; a new one is
// made only when a frame needs more than the pool holds. OpenFrame rewinds the index.
uint32_t GlGpuTimers::TakeQuery(std::vector<uint32_t>& pool, size_t& next) {
  if (next == pool.size()) pool.push_back(Sync().NewQuery());
  return pool[next++];
}

void GlGpuTimers::OpenFrame() {
  Slot& slot = slots_[current_];
  // The ring is full, so the slot about to be reused is also the oldest one waiting. Moving
  // oldest_ past it keeps Harvest from reading queries that this frame is going to issue again.
  if (slot.waiting) {
    slot.waiting = false;
    ++frames_dropped_;
    oldest_ = (oldest_ + 1) % kSlots;
    --waiting_;
  }
  slot.times.clear();
  slot.samples.clear();
  slot.time_next = slot.sample_next = 0;
  slot.open = true;
  std::fill(frame_drawn_, frame_drawn_ + kPhases, 0.0);
  std::fill(frame_draws_, frame_draws_ + kPhases, 0u);
  std::fill(frame_cpu_ms_, frame_cpu_ms_ + kPhases, 0.0);
}

void GlGpuTimers::BeginTime() {
  Slot& slot = slots_[current_];
  const uint32_t q = TakeQuery(slot.time_pool, slot.time_next);
  seg_mask_ = 0;
  Sync().BeginQuery(QueryKind::kTimeElapsed, q);
  // The phases of a segment are known only when it ends, so EndTime fills in the tag.
  slot.times.push_back({q, 0});
  time_running_ = true;
}

void GlGpuTimers::EndTime() {
  Sync().EndQuery(QueryKind::kTimeElapsed);
  Slot& slot = slots_[current_];
  // Phases that issued work own the segment. If none did, its time goes to the current phase, and
  // the tag is 0 only when no phase is current.
  if (!slot.times.empty())
    slot.times.back().tag = seg_mask_ ? seg_mask_ : gpu_phase_ >= 0 ? 1u << gpu_phase_ : 0u;
  time_running_ = false;
}

void GlGpuTimers::BeginSamples(int32_t phase) {
  Slot& slot = slots_[current_];
  const uint32_t q = TakeQuery(slot.sample_pool, slot.sample_next);
  Sync().BeginQuery(QueryKind::kSamplesPassed, q);
  slot.samples.push_back({q, uint32_t(phase)});
  samples_running_ = true;
}

void GlGpuTimers::EndSamples() {
  Sync().EndQuery(QueryKind::kSamplesPassed);
  samples_running_ = false;
}

// Credits work since the last call to the phase current until now, so it must run before
// gpu_phase_ changes or the segment ends. If the count goes from 40 to 43 during phase 2,
// seg_mask_ gains the value 4. With no current phase it only takes over the count, which keeps
// work done between frames out of the first phase.
void GlGpuTimers::Settle(uint64_t work) {
  if (gpu_phase_ != -1 && work != last_work_) seg_mask_ |= 1u << gpu_phase_;
  last_work_ = work;
}

// Charges the time since the last call to the old phase, so it must run before cpu_phase_ changes;
// at -1 it only restarts the clock.
void GlGpuTimers::ChargeCpu() {
  const uint64_t now = NowNs();
  if (cpu_phase_ >= 0) frame_cpu_ms_[cpu_phase_] += double(now - last_clock_ns_) / 1e6;
  last_clock_ns_ = now;
}

void GlGpuTimers::Mark(int32_t phase, uint64_t work) {
  if (mode_ == kOff || phase < 0 || phase >= kPhases) return;
  ChargeCpu();
  cpu_phase_ = phase;
  if (phase == kWaitPhase) return;
  if (!slots_[current_].open) OpenFrame();
  // Marking the running phase again keeps its queries; its work is settled at the next change.
  if (phase == gpu_phase_ && time_running_) return;
  Settle(work);
  if (mode_ == kCutEveryPhase && time_running_) EndTime();
  gpu_phase_ = phase;
  // Sample queries are cut at each phase change in both modes, since a sample record names a
  // single phase. In kCutAtPassEnd the time query runs on and gathers the bits of several phases.
  if (samples_running_) EndSamples();
  BeginSamples(phase);
  if (!time_running_) BeginTime();
}

void GlGpuTimers::Break(uint64_t work) {
  if (mode_ != kCutAtPassEnd || !time_running_) return;
  Settle(work);
  EndTime();
  BeginTime();
}

void GlGpuTimers::AddFill(int32_t phase, double pixels, uint32_t count) {
  if (mode_ == kOff || phase < 0 || phase >= kPhases) return;
  frame_drawn_[phase] += pixels;
  frame_draws_[phase] += count;
}

void GlGpuTimers::EndFrame(uint64_t work) {
  if (mode_ == kOff) return;
  ChargeCpu();
  cpu_phase_ = -1;
  for (int i = 0; i < kPhases; ++i) {
    cpu_ms_[i] += frame_cpu_ms_[i];
    draws_[i] += frame_draws_[i];
  }
  // Counted once: a frame without GPU phases opens no slot that would zero them.
  std::fill(frame_cpu_ms_, frame_cpu_ms_ + kPhases, 0.0);
  std::fill(frame_draws_, frame_draws_ + kPhases, 0u);
  ++frames_ended_;
  Slot& slot = slots_[current_];
  if (slot.open) {
    Settle(work);
    if (time_running_) EndTime();
    if (samples_running_) EndSamples();
    // Drawn pixels travel with the slot, so a dropped frame adds neither drawn nor passed pixels
    // and the two stay comparable.
    std::copy(frame_drawn_, frame_drawn_ + kPhases, slot.drawn);
    slot.waiting = true;
    slot.open = false;
    ++waiting_;
    current_ = (current_ + 1) % kSlots;
  }
  gpu_phase_ = -1;
  Harvest();
}

void GlGpuTimers::Harvest() {
  while (waiting_ > 0) {
    Slot& slot = slots_[oldest_];
    // The last query of each kind answers for the earlier ones, which were issued before it.
    if ((!slot.times.empty() && !Sync().QueryReady(slot.times.back().query)) ||
        (!slot.samples.empty() && !Sync().QueryReady(slot.samples.back().query)))
      return;
    frame_segs_.clear();
    double total = 0;
    for (const Record& r : slot.times) {
      const double ms = double(Sync().QueryValue(r.query)) / 1e6;
      total += ms;
      AddSeg(window_segs_, r.tag, ms);
      AddSeg(frame_segs_, r.tag, ms);
    }
    double passed[kPhases] = {};
    for (const Record& r : slot.samples)
      if (r.tag < uint32_t(kPhases)) passed[r.tag] += double(Sync().QueryValue(r.query));
    // On a tie the earlier frame stays the worst, and a frame of zero total never becomes it.
    if (total > worst_total_) {
      worst_total_ = total;
      worst_segs_ = frame_segs_;
      std::copy(passed, passed + kPhases, worst_passed_);
    }
    for (int i = 0; i < kPhases; ++i) {
      passed_[i] += passed[i];
      drawn_[i] += slot.drawn[i];
    }
    ++frames_read_;
    slot.waiting = false;
    oldest_ = (oldest_ + 1) % kSlots;
    --waiting_;
  }
}

std::string GlGpuTimers::Lines(double wall_ms) {
  if (mode_ == kOff || (frames_read_ == 0 && frames_ended_ == 0)) return std::string();
  // Both divisors are at least 1, so a window with no frames read or none ended does not divide by
  // zero.
  const double R = frames_read_ < 2 ? 1.0 : double(frames_read_);
  const double E = frames_ended_ < 2 ? 1.0 : double(frames_ended_);
  std::string out;
  Append(&out, "[qr.gfx] gpu phases per frame (QR_GFX_GPU_TIMERS, %s):", ModeName(mode_));
  double sum = 0;
  const char* sep = "";
  for (const Seg& s : Ordered(window_segs_)) {
    Append(&out, "%s %s %.2f", sep, SegName(s.mask).c_str(), s.ms / R);
    // The draw count is shown only when the segment belongs to this phase alone; in a merged
    // segment it would seem to explain the whole time.
    if (s.mask == 1u << kVolumes) Append(&out, " (%.1f draws)", double(draws_[kVolumes]) / E);
    if (s.mask == 1u << kCopies)
      Append(&out, " (%.1f, %.2f Mpx)", double(draws_[kCopies]) / E, drawn_[kCopies] / R / 1e6);
    sum += s.ms / R;
    sep = ",";
  }
  Append(&out, " ms; total %.2f of %.2f ms wall (%llu frames read, %llu dropped)\n", sum, wall_ms,
         (unsigned long long)frames_read_, (unsigned long long)frames_dropped_);
  if (worst_total_ > 0) {
    Append(&out, "[qr.gfx] gpu worst frame of the window: %.2f ms =", worst_total_);
    sep = "";
    for (const Seg& s : Ordered(worst_segs_)) {
      Append(&out, "%s %s %.2f", sep, SegName(s.mask).c_str(), s.ms);
      sep = ",";
    }
    out += "; Mpx passed:";
    sep = "";
    for (int i = 0; i < kWaitPhase; ++i) {
      if (worst_passed_[i] <= 0) continue;
      Append(&out, "%s %s %.2f", sep, kNames[i], worst_passed_[i] / 1e6);
      sep = ",";
    }
    out += "\n";
  }
  out += "[qr.gfx] gpu fill per frame (Mpx; passed = fragments through the depth / stencil tests):";
  sep = "";
  for (int i = 0; i < kWaitPhase; ++i) {
    const double drawn = drawn_[i] / R / 1e6, passed = passed_[i] / R / 1e6;
    if (drawn <= 0 && passed <= 0) continue;
    if (drawn > 0) {
      Append(&out, "%s %s %.2f drawn %.2f passed", sep, kNames[i], drawn, passed);
    } else {
      Append(&out, "%s %s %.2f passed", sep, kNames[i], passed);
    }
    if (draws_[i] != 0 && (i == kVolumes || i == kComposite || i == kCopies))
      Append(&out, " (%.1f %s)", double(draws_[i]) / E, i == kVolumes ? "draws" : "passes");
    sep = ",";
  }
  out += "\n[qr.gfx] gl cpu per frame (the drawing thread, ms):";
  double cpu = 0;
  sep = "";
  for (int i = 0; i < kPhases; ++i) {
    const double ms = cpu_ms_[i] / E;
    if (ms <= 0) continue;
    Append(&out, "%s %s %.2f", sep, kNames[i], ms);
    cpu += ms;
    sep = ",";
  }
  Append(&out, "; the swap %.2f; total %.2f\n", swap_ms_ / E, cpu + swap_ms_ / E);
  // Slots still waiting are untouched, so their GPU results count towards the next window.
  ResetWindow();
  return out;
}

void GlGpuTimers::ResetWindow() {
  window_segs_.clear();
  worst_segs_.clear();
  frame_segs_.clear();
  worst_total_ = 0;
  std::fill(worst_passed_, worst_passed_ + kPhases, 0.0);
  std::fill(passed_, passed_ + kPhases, 0.0);
  std::fill(drawn_, drawn_ + kPhases, 0.0);
  std::fill(cpu_ms_, cpu_ms_ + kPhases, 0.0);
  std::fill(draws_, draws_ + kPhases, uint64_t(0));
  swap_ms_ = 0;
  frames_read_ = frames_dropped_ = frames_ended_ = 0;
}

}  // namespace orvo::render
