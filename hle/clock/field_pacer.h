// Wall time into emulated field ticks, and the game thread's wait for them:
//   TickSource        the domain's tick counter and its nominal period;
//   TickSync          the pending-tick counter shared with the pacer, and the one place ticks fire;
//   BoundaryProtocol  the game thread's park at a boundary (with a time-out) and the statistics of
//                     the work between boundaries;
//   FieldPacer        the thread "qr-pacer" that produces one tick per field edge against an anchor
//                     and never waits for the game;
//   Park              a small generation-counted wait primitive.
//
// Framework code: it depends on nothing of the host runtime.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/host.h"

namespace orvo {

class Park {
 public:
  static int64_t NowNs();
  void Notify();
  uint64_t Generation();
  // True when the generation moved on from `seen` (also before the call), false at the deadline.
  bool WaitUntil(int64_t deadline_ns, uint64_t seen);
  bool WaitFor(int64_t duration_ns, uint64_t seen) { return WaitUntil(NowNs() + duration_ns, seen); }
  void Wait(uint64_t seen);

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  uint64_t generation_ = 0;
};

class TickSource {
 public:
  // 0: one tick a field; 1: held (no ticks, the domain's accounting bypassed); 2: `divisor` ticks a
  // field; 3: held, ticks only on demand.
  enum Mode : uint32_t { kField = 0, kHeld = 1, kDivided = 2, kOnDemand = 3 };
  static constexpr uint32_t kPeriodUs = 16667;

  void SetPaced(bool paced) { paced_ = paced ? 1 : 0; }
  bool paced() const { return paced_ != 0; }
  void SetMode(uint32_t mode, uint32_t k);
  uint32_t mode() const { return mode_; }
  uint32_t divisor() const { return divisor_; }
  uint32_t PeriodUs() const;
  static uint32_t PeriodUsForK(uint32_t k);
  uint64_t Tick() { return ++count_; }
  uint64_t count() const { return count_; }
  // Sets the counter (a restored state).
  void SetCount(uint64_t count) { count_ = count; }
  // The domain's accounting is bypassed in modes 1 and 3.
  bool Suppressed() const { return mode_ == kHeld || mode_ == kOnDemand; }

 private:
  uint32_t paced_ = 0;
  uint32_t mode_ = kField;
  uint32_t divisor_ = 1;
  uint64_t count_ = 0;
};

class TickSync {
 public:
  enum Cause : uint8_t { kBoundary = 0, kCdvd = 1, kDemand = 2, kDeferred = 3 };
  using TickFn = std::function<uint64_t(Cause cause)>;

  static const char* CauseName(int cause);

  void SetTickFunction(TickFn fn) { tick_fn_ = std::move(fn); }
  bool HasTickFunction() const { return bool(tick_fn_); }

  uint64_t FireInline(Cause cause);
  void NotePending(Cause cause);
  uint32_t FirePending();
  uint32_t FirePendingOne();
  uint64_t DropPending(uint64_t n);
  bool RestorePending(uint64_t n);
  void ResetCounters();

  uint64_t FiredByCause(int cause) const;
  uint64_t fired() const { return fired_.load(std::memory_order_acquire); }
  uint64_t pending() const { return pending_.load(std::memory_order_acquire); }
  uint64_t noted() const { return noted_.load(std::memory_order_acquire); }
  uint64_t dropped() const { return dropped_.load(std::memory_order_acquire); }
  uint64_t reentries() const { return reentries_.load(std::memory_order_acquire); }

 private:
  bool TakeOne();

  TickFn tick_fn_;
  std::atomic<uint64_t> fired_{0};
  std::atomic<uint64_t> fired_by_cause_[4] = {};
  std::atomic<uint64_t> pending_{0};
  std::atomic<uint64_t> noted_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bool> firing_{false};
  std::atomic<uint64_t> reentries_{0};
};

class BoundaryProtocol {
 public:
  struct Delivery {
    uint64_t count = 0;  // the tick source's count after the delivery
    bool parked = false;
    bool late = false;
    bool catch_up = false;
    uint64_t backlog = 0;
    uint64_t dropped = 0;
  };
  struct Counters {
    uint64_t wait_calls = 0;
    uint64_t deferred_by_gate = 0;
    uint64_t parks = 0;
    uint64_t late = 0;
    uint64_t timeouts = 0;
    uint64_t catch_up_boundaries = 0;
    uint64_t excess = 0;
    uint64_t fields_dropped = 0;
    uint64_t backlog = 0;
    uint64_t park_us = 0;
    uint64_t longest_work_us = 0;
    uint64_t longest_work_in_window_us = 0;
    uint64_t multi_pending = 0;
    uint64_t over_budget = 0;
    uint64_t load_samples = 0;
    uint64_t chunk_event_samples = 0;
    uint64_t chunk_event_entries = 0;
  };
  static constexpr size_t kLateLogCap = 64;
  static constexpr size_t kOverBudgetLogCap = 160;
  static constexpr size_t kChunkLogCap = 64;

  BoundaryProtocol(TickSource& source, TickSync& sync) : source_(source), sync_(sync) {}
  BoundaryProtocol(const BoundaryProtocol&) = delete;
  BoundaryProtocol& operator=(const BoundaryProtocol&) = delete;

  // Waits for the pacer's next tick, at most two tick periods. True when it waited, false when
  // the tick was already pending.
  bool ParkForPacerTick();
  // The same for `n` ticks, at most two periods for each.
  bool ParkForPacerTicks(uint32_t n);
  // The pacer's edge: wakes every parked waiter.
  void NotifyTick();

  void NoteWork(uint64_t index, uint64_t work_us, uint64_t pending, uint64_t budget_us);
  void NoteCatchUpBoundary();
  Delivery DeliverField();
  void Wait(uint64_t boundary);
  std::function<void(uint64_t)> WaitHook();
  void SetRunahead(uint32_t n);
  uint32_t runahead() const { return runahead_; }
  void MarkWorkWindow();
  std::string SiteTotals() const;
  std::string LoadWindows() const;

  const Counters& counters() const { return c_; }
  const std::string& late_log() const { return late_log_; }
  const std::string& over_budget_log() const { return over_budget_log_; }
  const std::string& worst_work() const { return worst_work_; }
  const std::string& chunk_event_log() const { return chunk_log_; }
  const std::vector<std::pair<uint64_t, uint64_t>>& load_windows() const { return load_windows_; }
  bool released() const { return released_; }
  int64_t release_ns() const { return release_ns_; }

 private:
  uint32_t Period() const;
  void NoteArrivalWork(int64_t now, uint64_t index, uint64_t pending, uint64_t budget);
  void LogLate(uint64_t work_us, uint64_t pending);
  void Release(int64_t at, uint32_t budget_us);
  uint64_t WorkSince(int64_t now) const;

  TickSource& source_;
  TickSync& sync_;
  std::function<bool()> gate_;
  uint32_t runahead_ = 2;
  Counters c_;
  int64_t release_ns_ = 0;
  bool released_ = false;
  bool window_marked_ = false;
  std::string late_log_;
  std::string over_budget_log_;
  std::string worst_work_;
  uint64_t site_us_[11] = {};
  uint64_t site_count_[11] = {};
  std::vector<std::pair<uint64_t, uint64_t>> load_windows_;
  std::string chunk_log_;

  std::mutex mutex_;
  std::condition_variable condition_;
  uint64_t generation_ = 0;  // guarded by mutex_
};

class FieldPacer {
 public:
  using StartupFn = std::function<void()>;
  using DisplayEdgeWaiter = std::function<void()>;

  // The produced-edge schedule: edges are computed from the anchor, never by adding periods.
  struct Schedule {
    int64_t anchor = 0;
    uint64_t n = 1;
    int64_t next = 0;
  };

  FieldPacer(TickSync& sync, BoundaryProtocol& protocol, uint32_t rate, StartupFn startup);
  ~FieldPacer();
  FieldPacer(const FieldPacer&) = delete;
  FieldPacer& operator=(const FieldPacer&) = delete;

  void Start();
  void Stop();
  bool started() const { return thread_ != nullptr; }

  // The steady-clock time of tick `tick`, from the last produced edge; false before the first.
  bool EdgeOfTickNs(uint64_t tick, int64_t* edge_ns) const;
  static int64_t EdgeNs(int64_t anchor_ns, uint64_t n, uint32_t rate);
  // Moves the schedule past an edge produced at `now`: the next edge from the anchor, or a
  // re-anchor at `now` when a whole field was missed. True when it re-anchored.
  static bool Advance(Schedule& schedule, int64_t now, uint32_t rate);

  void SetDisplayEdgeWaiter(DisplayEdgeWaiter waiter) { display_waiter_ = std::move(waiter); }
  void SetWantDisplayEdge(bool want) { want_display_edge_.store(want, std::memory_order_release); }
  bool want_display_edge() const { return want_display_edge_.load(std::memory_order_acquire); }

  uint32_t rate() const { return rate_; }
  uint64_t ticks() const { return ticks_.load(std::memory_order_acquire); }
  uint64_t reanchors() const { return reanchors_.load(std::memory_order_acquire); }
  uint64_t display_edge_ticks() const { return display_edge_ticks_.load(std::memory_order_acquire); }

 private:
  static void Entry(void* self);
  void Loop();
  void Produce(int64_t edge_ns);
  bool Stopping() const { return stop_.load(std::memory_order_acquire); }

  TickSync& sync_;
  BoundaryProtocol& protocol_;
  uint32_t rate_;
  StartupFn startup_;
  orvo::host::NativeThread thread_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> ticks_{0};
  std::atomic<uint64_t> reanchors_{0};
  std::atomic<int64_t> edge_ns_{0};
  std::atomic<uint64_t> edge_tick_{0};
  DisplayEdgeWaiter display_waiter_;
  std::atomic<bool> want_display_edge_{false};
  std::atomic<uint64_t> display_edge_ticks_{0};
};

}  // namespace orvo
