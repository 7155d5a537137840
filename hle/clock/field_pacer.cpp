/*
 * Produces field ticks on a pacer thread and hands them to the thread that runs frames.
 * FieldPacer::Loop() sleeps until each scheduled edge, or waits for the display, and Produce()
 * adds a pending tick to TickSync before waking BoundaryProtocol. The frame side parks there until
 * enough ticks are pending, and the tick function then runs on the thread that takes them, not on
 * the pacer's. The pending count is atomic; a generation number under a mutex marks the wake-ups.
 * Each park also measures the work done since the last release and starts the next span.
 */
#include "hle/clock/field_pacer.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "engine/ee/tick_profile.h"

namespace orvo {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A condition-variable deadline for a steady-clock time in nanoseconds (the host's monotonic
// clock and the standard steady clock are the same clock here, but only differences are used).
SteadyClock::time_point SteadyAt(int64_t deadline_ns) {
  const int64_t now = Park::NowNs();
  // A deadline already past becomes now, so the wait tests its condition and returns without
  // sleeping.
  const int64_t left = deadline_ns > now ? deadline_ns - now : 0;
  return SteadyClock::now() + std::chrono::nanoseconds(left);
}

void AppendNumber(std::string& out, uint64_t v) {
  // 24 bytes hold the longest 64-bit value, 20 digits, and its terminator.
  char buffer[24];
  snprintf(buffer, sizeof buffer, "%" PRIu64, v);
  out += buffer;
}

}  // namespace

// ---- Park ----

int64_t Park::NowNs() { return int64_t(orvo::host::MonotonicNowNs()); }

void Park::Notify() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Raised under the mutex so that a waiter cannot miss it between testing the generation and
    // going to sleep.
    generation_ += 1;
  }
  condition_.notify_all();
}

// Read this first, then test the condition being waited for, then pass the value to a wait: a
// Notify() in between changes the generation and the wait returns at once.
uint64_t Park::Generation() {
  std::lock_guard<std::mutex> lock(mutex_);
  return generation_;
}

// True when a notification came after seen was read, false when the deadline passed without one.
bool Park::WaitUntil(int64_t deadline_ns, uint64_t seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  return condition_.wait_until(lock, SteadyAt(deadline_ns), [&] { return generation_ != seen; });
}

void Park::Wait(uint64_t seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock, [&] { return generation_ != seen; });
}

// ---- TickSource ----

void TickSource::SetMode(uint32_t mode, uint32_t k) {
  mode_ = mode;
  if (mode == kDivided) {
    // A divisor of 0 or 1 is raised to 2 here, because an undivided period has its own modes; held
    // mode stores 0.
    divisor_ = std::clamp<uint32_t>(k, 2, 64);
  } else if (mode == kHeld) {
    divisor_ = 0;
  } else {
    divisor_ = 1;
  }
}

uint32_t TickSource::PeriodUs() const {
  // Zero means the mode has no period of its own; callers that need a length must replace it, as
  // BoundaryProtocol::Period() does.
  if (mode_ == kHeld || mode_ == kOnDemand) return 0;
  if (mode_ == kDivided && divisor_ > 1) return kPeriodUs / std::min<uint32_t>(divisor_, 64);
  return kPeriodUs;
}

uint32_t TickSource::PeriodUsForK(uint32_t k) {
  return k < 2 ? kPeriodUs : kPeriodUs / std::min<uint32_t>(k, 64);
}

// ---- TickSync ----

const char* TickSync::CauseName(int cause) {
  switch (cause) {
    case kBoundary: return "boundary";
    case kCdvd: return "cdvd";
    case kDemand: return "demand";
    case kDeferred: return "deferred";
    default: return "?";
  }
}

// Runs the tick function on the calling thread and returns its result. With no function set it
// returns 0 and counts nothing.
uint64_t TickSync::FireInline(Cause cause) {
  if (!tick_fn_) return 0;
  // A call made while another is in progress is counted as a re-entry but still runs.
  if (firing_.exchange(true, std::memory_order_acq_rel)) reentries_.fetch_add(1);
  const uint64_t n = tick_fn_(cause);
  firing_.store(false, std::memory_order_release);
  fired_.fetch_add(1, std::memory_order_acq_rel);
  if (cause <= kDeferred) fired_by_cause_[cause].fetch_add(1, std::memory_order_acq_rel);
  return n;
}

// The cause is not stored, so a tick noted here is later fired as kDeferred whatever raised it.
void TickSync::NotePending(Cause) {
  pending_.fetch_add(1, std::memory_order_acq_rel);
  noted_.fetch_add(1, std::memory_order_acq_rel);
}

// Lowers the count only while it is above zero. A plain fetch_sub on an empty count would wrap to
// a huge number; a failed exchange reloads p and the loop tests it again.
bool TickSync::TakeOne() {
  uint64_t p = pending_.load(std::memory_order_acquire);
  while (p > 0) {
    if (pending_.compare_exchange_weak(p, p - 1, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
      return true;
    }
  }
  return false;
}

// Runs until the count is empty, so ticks that arrive while it works are taken as well. Ticks are
// used up and counted even when no tick function is set.
uint32_t TickSync::FirePending() {
  uint32_t taken = 0;
  while (TakeOne()) {
    taken += 1;
    if (tick_fn_) FireInline(kDeferred);
  }
  return taken;
}

uint32_t TickSync::FirePendingOne() {
  if (!TakeOne()) return 0;
  if (tick_fn_) FireInline(kDeferred);
  return 1;
}

// Discards up to n ticks without running the tick function, so emulated time does not advance for
// them.
uint64_t TickSync::DropPending(uint64_t n) {
  uint64_t taken = 0;
  while (taken < n && TakeOne()) taken += 1;
  dropped_.fetch_add(taken, std::memory_order_acq_rel);
  return taken;
}

bool TickSync::RestorePending(uint64_t n) {
  // Refused while a tick is being fired, and for counts above 2^31 - 1; the pending count then
  // stays as it was.
  if (firing_.load(std::memory_order_acquire) || n > 0x7FFFFFFFull) return false;
  pending_.store(n, std::memory_order_release);
  return true;
}

// Also clears the pending ticks and the firing flag, not just the statistics, so ticks not yet
// taken are lost.
void TickSync::ResetCounters() {
  fired_.store(0);
  for (auto& c : fired_by_cause_) c.store(0);
  pending_.store(0);
  noted_.store(0);
  dropped_.store(0);
  firing_.store(false);
  reentries_.store(0);
}

uint64_t TickSync::FiredByCause(int cause) const {
  return cause >= 0 && cause <= kDeferred ? fired_by_cause_[cause].load(std::memory_order_acquire) : 0;
}

// ---- BoundaryProtocol ----

uint32_t BoundaryProtocol::Period() const {
  const uint32_t p = source_.PeriodUs();
  // Never 0, so park deadlines and work budgets have a length in the held and on-demand modes too.
  return p == 0 ? TickSource::kPeriodUs : p;
}

uint64_t BoundaryProtocol::WorkSince(int64_t now) const {
  // Whole microseconds since the release, or 0 if the clock reads no later than it.
  return now > release_ns_ ? uint64_t(now - release_ns_) / 1000 : 0;
}

void BoundaryProtocol::NoteArrivalWork(int64_t now, uint64_t index, uint64_t pending,
                                       uint64_t budget) {
  const uint64_t work = WorkSince(now);
  // The maximum is raised before NoteWork() is called, which is why that function tests with >= to
  // recognise the sample that set it.
  c_.longest_work_us = std::max(c_.longest_work_us, work);
  if (window_marked_) c_.longest_work_in_window_us = std::max(c_.longest_work_in_window_us, work);
  NoteWork(index, work, pending, budget);
}

void BoundaryProtocol::LogLate(uint64_t work_us, uint64_t pending) {
  c_.multi_pending += 1;
  // Later cases are still counted, but the text stops growing at the cap.
  if (c_.multi_pending > kLateLogCap) return;
  if (!late_log_.empty()) late_log_ += ',';
  // The caller has already raised late, so this number is one above the index given to
  // NoteArrivalWork(). A first boundary that is late by 20000 us with 2 ticks pending reads
  // 1:20000:2.
  AppendNumber(late_log_, c_.late + c_.parks);
  late_log_ += ':';
  AppendNumber(late_log_, work_us);
  late_log_ += ':';
  AppendNumber(late_log_, pending);
}

void BoundaryProtocol::Release(int64_t at, uint32_t budget_us) {
  // Starts the next work span. Before the first release released_ is false and the arrival is not
  // measured, as there is no start to measure from.
  release_ns_ = at;
  released_ = true;
  orvo::ee::TickProfile::ArmOverrun(uint64_t(at), budget_us);
}

// Returns false without waiting if a tick is already pending, true if it parked, even when the
// park timed out. It does not take the tick; the caller fires it.
bool BoundaryProtocol::ParkForPacerTick() {
  const int64_t a = Park::NowNs();
  const uint32_t period = Period();
  const uint64_t p = sync_.pending();
  const uint64_t work = released_ ? WorkSince(a) : 0;
  if (released_) NoteArrivalWork(a, c_.parks + c_.late, p, period);
  if (p > 0) {
    c_.late += 1;
    if (p > 1) LogLate(work, p);
    Release(a, period);
    return false;
  }
  c_.parks += 1;
  bool came;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t g = generation_;
    // Two periods bound the wait, so a pacer that has stopped cannot hang the caller.
    const auto deadline = SteadyClock::now() + std::chrono::microseconds(2 * uint64_t(period));
    // Testing the pending count as well catches a tick that was noted after the first look at it
    // but before the lock was taken.
    came = condition_.wait_until(lock, deadline,
                                 [&] { return generation_ != g || sync_.pending() > 0; });
  }
  const int64_t now = Park::NowNs();
  c_.park_us += uint64_t(std::max<int64_t>(0, now - a)) / 1000;
  if (!came) c_.timeouts += 1;
  Release(now, period);
  return true;
}

bool BoundaryProtocol::ParkForPacerTicks(uint32_t n) {
  if (n < 2) return ParkForPacerTick();
  const int64_t a = Park::NowNs();
  const uint32_t period = Period();
  // The budget grows with the plan: work that spans two fields is over budget only beyond two
  // periods.
  const uint32_t budget = n * period;
  const uint64_t p = sync_.pending();
  const uint64_t work = released_ ? WorkSince(a) : 0;
  if (released_) NoteArrivalWork(a, c_.parks + c_.late, p, budget);
  // Fewer than n ticks still means waiting for the rest; more than n is what counts as having
  // extra ticks pending.
  if (p >= n) {
    c_.late += 1;
    if (p > n) LogLate(work, p);
    Release(a, budget);
    return false;
  }
  c_.parks += 1;
  bool came;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Twice the planned span, in nanoseconds: n = 2 waits at most four periods.
    const uint64_t span_ns = uint64_t(n) * period * 2000ull;
    const int64_t max = std::numeric_limits<int64_t>::max();
    // Saturates at the largest time value instead of overflowing the addition.
    const int64_t deadline_ns = span_ns > uint64_t(max - a) ? max : a + int64_t(span_ns);
    const int64_t left = std::max<int64_t>(0, deadline_ns - Park::NowNs());
    // A far deadline is capped to what the standard clock can represent without overflow.
    const auto wait = std::chrono::nanoseconds(std::min<int64_t>(left, int64_t(1) << 62));
    // Only the pending count is tested here. The generation changes with each single tick and
    // would end the wait after the first of them.
    came = condition_.wait_for(lock, wait, [&] { return sync_.pending() >= n; });
  }
  const int64_t now = Park::NowNs();
  c_.park_us += uint64_t(std::max<int64_t>(0, now - a)) / 1000;
  if (!came) c_.timeouts += 1;
  Release(now, budget);
  return true;
}

// Call it after the tick has been noted, because the woken thread tests the pending count.
void BoundaryProtocol::NotifyTick() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation_ += 1;
  }
  condition_.notify_all();
}

void BoundaryProtocol::NoteWork(uint64_t index, uint64_t work_us, uint64_t pending,
                                uint64_t budget_us) {
  using orvo::ee::TickProfile;
  const TickProfile::Sample s = TickProfile::Take();
  for (int i = 0; i < TickProfile::kSites; ++i) {
    site_us_[i] += s.site_us[i];
    site_count_[i] += s.site_count[i];
  }
  if (s.chunk_events) {
    c_.chunk_event_samples += 1;
    if (s.chunk_bits & 8) {
      c_.chunk_event_entries += 1;
      if (c_.chunk_event_entries <= kChunkLogCap) {
        if (!chunk_log_.empty()) chunk_log_ += ',';
        AppendNumber(chunk_log_, index);
      }
    }
  }
  if (s.chunk_events || s.loads) {
    c_.load_samples += 1;
    // Loads at most 60 boundaries apart share a window: indices 100, 150 and 211 give 100-150 and
    // 211-211. An index below the last one wraps in the subtraction and opens a new window too.
    if (load_windows_.empty() || index - load_windows_.back().second > 60) {
      load_windows_.emplace_back(index, index);
    } else {
      load_windows_.back().second = index;
    }
  }
  // Builds the text only for samples that are kept, as most need no string.
  auto entry = [&] {
    std::string text;
    AppendNumber(text, index);
    text += ':';
    AppendNumber(text, work_us);
    text += ':';
    AppendNumber(text, pending);
    text += ':';
    text += TickProfile::Format(s, work_us);
    return text;
  };
  if (work_us >= c_.longest_work_us) {
    c_.longest_work_us = work_us;
    worst_work_ = entry();
  }
  // Work exactly equal to the budget is not over it.
  if (work_us > budget_us) {
    c_.over_budget += 1;
    if (c_.over_budget <= kOverBudgetLogCap) {
      if (!over_budget_log_.empty()) over_budget_log_ += ';';
      over_budget_log_ += entry();
    }
  }
}

// Closes one work span and opens the next without waiting, for a boundary whose field is already
// in the backlog.
void BoundaryProtocol::NoteCatchUpBoundary() {
  const int64_t a = Park::NowNs();
  const uint32_t period = Period();
  if (released_) {
    NoteArrivalWork(a, c_.parks + c_.late + c_.catch_up_boundaries, sync_.pending(), period);
  }
  c_.catch_up_boundaries += 1;
  Release(a, period);
}

// Delivers one field per call and leaves further ticks as backlog for the next calls, which then
// return without parking until it is used up.
BoundaryProtocol::Delivery BoundaryProtocol::DeliverField() {
  Delivery d;
  // Capped by what is really pending, since ticks may have been taken elsewhere since the last
  // call.
  const uint64_t b = std::min(c_.backlog, sync_.pending());
  if (b > 0) {
    NoteCatchUpBoundary();
    d.catch_up = true;
  } else {
    d.parked = ParkForPacerTick();
    d.late = !d.parked;
  }
  const uint64_t c = sync_.pending();
  // A park that timed out leaves nothing to take, so one field is fired inline.
  if (sync_.FirePendingOne() == 0) sync_.FireInline(TickSync::kBoundary);
  d.count = source_.count();
  // Counts ticks beyond the known backlog and, after a park or a late arrival, beyond the one that
  // was expected. With no backlog and 2 pending, 2 - 0 - 1 adds 1.
  if (c > b) c_.excess += (c - b) - (d.catch_up ? 0 : 1);
  const uint64_t left = sync_.pending();
  // At most 8 fields stay in the backlog: 11 left over means 3 are dropped.
  if (left >= 9) {
    d.dropped = sync_.DropPending(left - 8);
    c_.fields_dropped += d.dropped;
  }
  c_.backlog = sync_.pending();
  d.backlog = c_.backlog;
  return d;
}

void BoundaryProtocol::Wait(uint64_t) {
  c_.wait_calls += 1;
  if (source_.paced()) {
    {
      // Waits up to one period for a tick, then takes at most one. If the gate is closed the tick
      // stays pending for a later taker.
      std::unique_lock<std::mutex> lock(mutex_);
      const uint64_t g = generation_;
      const auto deadline = SteadyClock::now() + std::chrono::microseconds(Period());
      condition_.wait_until(lock, deadline, [&] { return generation_ != g || sync_.pending() > 0; });
    }
    if (!gate_ || gate_()) sync_.FirePendingOne();
    return;
  }
  if (!gate_ || gate_()) {
    sync_.FireInline(TickSync::kDemand);
  } else {
    // The demand is kept as a pending tick while the gate is closed, so it is postponed and not
    // lost.
    sync_.NotePending(TickSync::kDemand);
    c_.deferred_by_gate += 1;
  }
}

std::function<void(uint64_t)> BoundaryProtocol::WaitHook() {
  // Captures this object, which must outlive the returned function.
  return [this](uint64_t boundary) { Wait(boundary); };
}

void BoundaryProtocol::SetRunahead(uint32_t n) { runahead_ = n == 0 ? 1 : std::min<uint32_t>(n, 4); }

void BoundaryProtocol::MarkWorkWindow() {
  window_marked_ = true;
  // Only the window's maximum restarts; the overall one is kept.
  c_.longest_work_in_window_us = 0;
}

std::string BoundaryProtocol::SiteTotals() const {
  std::string out;
  for (int i = 0; i < orvo::ee::TickProfile::kSites; ++i) {
    if (i) out += ',';
    out += orvo::ee::TickProfile::Name(i);
    out += '=';
    // Written as name=milliseconds/count, the milliseconds rounded down.
    AppendNumber(out, site_us_[i] / 1000);
    out += '/';
    AppendNumber(out, site_count_[i]);
  }
  return out;
}

std::string BoundaryProtocol::LoadWindows() const {
  if (load_windows_.empty()) return "none";
  std::string out;
  for (const auto& [first, last] : load_windows_) {
    if (!out.empty()) out += ',';
    AppendNumber(out, first);
    out += '-';
    AppendNumber(out, last);
  }
  return out;
}

// ---- FieldPacer ----

FieldPacer::FieldPacer(TickSync& sync, BoundaryProtocol& protocol, uint32_t rate, StartupFn startup)
    : sync_(sync), protocol_(protocol), rate_(rate == 0 ? 60 : rate), startup_(std::move(startup)) {}

// The thread works on this object's members, so it must be joined before they are destroyed.
FieldPacer::~FieldPacer() { Stop(); }

void FieldPacer::Start() {
  if (thread_) return;
  // Cleared before the thread exists; left set by an earlier Stop(), it would end the new loop at
  // once.
  stop_.store(false, std::memory_order_release);
  if (!orvo::host::ThreadCreate(&thread_, &FieldPacer::Entry, this, 0)) thread_ = nullptr;
}

void FieldPacer::Stop() {
  stop_.store(true, std::memory_order_release);
  if (thread_) {
    // Blocks until the loop next looks at the flag, which is after its current sleep or display
    // wait.
    orvo::host::ThreadJoin(thread_);
    thread_ = nullptr;
  }
}

void FieldPacer::Entry(void* self) { static_cast<FieldPacer*>(self)->Loop(); }

int64_t FieldPacer::EdgeNs(int64_t anchor_ns, uint64_t n, uint32_t rate) {
  const uint64_t r = rate == 0 ? 60 : rate;
  // Multiplies before dividing so that rounding does not add up: at 60 Hz, edge 60 lies exactly
  // 1,000,000,000 ns after the anchor, while 60 rounded periods would fall 40 ns short.
  return anchor_ns + int64_t(n * 1000000000ull / r);
}

bool FieldPacer::Advance(Schedule& s, int64_t now, uint32_t rate) {
  const int64_t period = int64_t(1000000000ull / (rate == 0 ? 60 : rate));
  s.n += 1;
  s.next = EdgeNs(s.anchor, s.n, rate);
  // If the next edge is also past, the schedule restarts from now and the missed edges are
  // skipped, not produced in a burst. At 60 Hz with edge 1 just produced, waking at 20 ms keeps
  // edge 2 at 33.3 ms; waking at 40 ms moves the next edge to 56.7 ms.
  if (s.next >= now) return false;
  s.next = now + period;
  s.anchor = now;
  s.n = 1;
  return true;
}

void FieldPacer::Produce(int64_t edge_ns) {
  // The tick is noted before the wake-up, or a woken thread could find nothing pending.
  sync_.NotePending(TickSync::kDeferred);
  protocol_.NotifyTick();
  // Raised after the wake-up, so the game thread may briefly have fired a tick that ticks() does
  // not show yet.
  const uint64_t k = ticks_.fetch_add(1, std::memory_order_acq_rel) + 1;
  edge_ns_.store(edge_ns, std::memory_order_release);
  edge_tick_.store(k, std::memory_order_release);
}

void FieldPacer::Loop() {
  if (startup_) startup_();
  orvo::host::RaiseTimerResolution();
  const int64_t period = int64_t(1000000000ull / rate_);
  Schedule s;
  s.anchor = Park::NowNs();
  s.n = 1;
  s.next = s.anchor + period;
  while (!Stopping()) {
    if (display_waiter_ && want_display_edge()) {
      display_waiter_();
      if (Stopping()) return;
      const int64_t t = Park::NowNs();
      Produce(t);
      display_edge_ticks_.fetch_add(1, std::memory_order_acq_rel);
      // Restarting the schedule at the display's edge lets the timer carry on one period after it
      // when display edges are no longer wanted.
      s.anchor = t;
      s.n = 1;
      s.next = t + period;
      continue;
    }
    // The time is read again after each sleep, so one that ends early is simply followed by
    // another.
    for (int64_t now = Park::NowNs(); now < s.next; now = Park::NowNs()) {
      orvo::host::SleepForNs(uint64_t(s.next - now));
      if (Stopping()) return;
    }
    // Records the planned edge, not the moment the thread woke, so sleep jitter does not show in
    // the edge times.
    Produce(s.next);
    if (Advance(s, Park::NowNs(), rate_)) reanchors_.fetch_add(1, std::memory_order_acq_rel);
  }
}

bool FieldPacer::EdgeOfTickNs(uint64_t tick, int64_t* edge_ns) const {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const uint64_t k0 = edge_tick_.load(std::memory_order_acquire);
    if (k0 == 0) return false;
    const int64_t t0 = edge_ns_.load(std::memory_order_acquire);
    if (edge_tick_.load(std::memory_order_acquire) != k0) continue;
    // Other ticks are placed by even spacing from the newest edge: with tick 10 as the newest,
    // tick 9 is one period before it and tick 12 two after.
    if (edge_ns) *edge_ns = t0 + int64_t(1000000000ull / rate_) * (int64_t(tick) - int64_t(k0));
    return true;
  }
  return false;
}

}  // namespace orvo
