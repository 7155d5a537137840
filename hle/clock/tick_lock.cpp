/*
 * Carries a field plan from the moment a picture is wanted to the boundary that ends it, and
 * tallies what each boundary took. PeekPlan proposes a plan, CommitPlan fixes it, TakePlan hands
 * it out once, and NoteBoundary scores it and leaves behind whether it was a picture tick, which
 * the next peek consults. Everything lives in one process-wide State. Its counters are atomic, but
 * the plan, the config and a few tallies are plain fields, so calls touching those must not
 * overlap. As Apply leaves the lock disabled, a peek answers only 0 or 1 and no extra field is
 * added.
 */
#include "hle/clock/tick_lock.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "engine/platform/host.h"
#include "hle/diag/harness.h"

namespace qr::tick_lock {
namespace {

// Buckets one millisecond wide, filled without a mutex: 16.7 ms lands in bucket 16, and the last
// bucket takes everything from 63 ms up. The largest sample is kept apart in microseconds, so a
// long outlier keeps its size.
struct AtomicHistogram {
  std::atomic<uint32_t> buckets[64] = {};
  std::atomic<uint32_t> max_us{0};

  void Add(double ms) {
    // Written as a negated comparison so that NaN is turned away together with negative times.
    if (!(ms >= 0)) return;
    // The cap of 1e6 comes before the cast because converting a double too large for int is
    // undefined.
    buckets[std::min<int>(int(std::floor(std::min(ms, 1e6))), 63)].fetch_add(1, std::memory_order_relaxed);
    RaiseMax(max_us, ms);
  }
  static void RaiseMax(std::atomic<uint32_t>& max, double ms) {
    // 4e9 still fits in 32 unsigned bits, so the cast below stays defined. 16.5 ms becomes 16500.
    const double us = std::min(ms * 1000.0, 4e9);
    const uint32_t v = us > 0 ? uint32_t(us) : 0;
    uint32_t seen = max.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored an
    // equal or larger value.
    while (v > seen && !max.compare_exchange_weak(seen, v, std::memory_order_relaxed)) {
    }
  }
  // Buckets are read one after another; samples added meanwhile may be in some figures and not in
  // others.
  Histogram Copy() const {
    Histogram h;
    for (int i = 0; i < 64; ++i) h.buckets[i] = buckets[i].load(std::memory_order_relaxed);
    h.max_us = max_us.load(std::memory_order_relaxed);
    return h;
  }
  void Clear() {
    for (auto& b : buckets) b.store(0);
    max_us.store(0);
  }
};

// What passes between peek, commit, take and boundary. `committed_plan` may include an extra
// field, while `plan_before_extra` keeps the plan as it was asked for, so that scoring can undo
// the addition.
struct Plan {
  bool in_lock = false;  // of the last peek
  uint32_t committed_plan = 0;
  bool committed = false;
  bool lock_tick = false;
  bool extra = false;
  uint32_t plan_before_extra = 0;
  bool picture_in_lock = false;
  bool backpressure = false;
};

struct State {
  Config config;
  Plan plan;
  std::atomic<uint64_t> boundaries{0};
  std::atomic<uint64_t> picture_ticks[4] = {};
  std::atomic<uint64_t> picture_fields[4] = {};
  std::atomic<uint64_t> other_boundaries{0};
  std::atomic<uint64_t> other_fields{0};
  std::atomic<uint64_t> total_fields{0};
  uint64_t consecutive_other = 0;
  uint64_t replaced = 0;  // pictures replaced since the last boundary
  uint64_t presents = 0;
  bool last_was_picture_tick = false;
  AtomicHistogram tick_ms;
  AtomicHistogram draw_ms;
  AtomicHistogram present_ms;
  std::atomic<uint32_t> drawing_max_us{0};
  std::atomic<bool> want_display_edge{false};
  std::atomic<uint32_t> current_lock{1};
  std::atomic<int> ab_arm{-1};
  // The game-time note: odd sequence while it is being written.
  std::atomic<uint64_t> sequence{0};
  std::atomic<uint64_t> note_boundary{0};
  std::atomic<uint64_t> note_t0{0};
  std::atomic<uint64_t> note_ns{0};
};

// Created on first use and never destroyed, so calls made during process exit still find it.
State& S() {
  static State* state = new State();
  return *state;
}

// "Set": present and not empty.
std::optional<std::string> SetValue(const char* name) {
  auto v = orvo::env::Text(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

// Only a missing or empty variable gives `absent`, which is not clamped. Text without a number
// parses as 0 and is then clamped: for the window, with range 4 to 32, it gives 4.
long ReadInt(const char* name, long absent, long lo, long hi) {
  auto v = SetValue(name);
  if (!v) return absent;
  return std::clamp(std::strtol(v->c_str(), nullptr, 10), lo, hi);
}

// No range is applied, and text that is not a number gives 0.0 rather than `absent`.
double ReadDouble(const char* name, double absent) {
  auto v = SetValue(name);
  return v ? std::atof(v->c_str()) : absent;
}

// Derives the lock from the inputs `mode` and `configured_lock`, resetting the results first so it
// can run again after a setting change. A recognised mode outranks the setting; an unrecognised
// one falls through to it. State 1 is a fixed lock, 2 is "ab", 0 is automatic. Mode "30" gives
// state 1 and fixed_lock 2, yet current_lock stays 1 while `enabled` is false.
void Apply(Config& c) {
  c.enabled = false;  // nothing in this build engages the lock
  c.game_rate = 60;
  c.largest_lock = 3;
  c.state = 0;
  c.fixed_lock = 1;
  const std::string& m = c.mode;
  if (c.mode_present && (m == "60" || m == "50" || m == "off" || m == "0")) {
    c.state = 1;
    c.fixed_lock = 1;
  } else if (c.mode_present && (m == "30" || m == "25")) {
    c.state = 1;
    c.fixed_lock = 2;
  } else if (c.mode_present && m == "20") {
    c.state = 1;
    c.fixed_lock = std::min<uint32_t>(c.largest_lock, 3);
  } else if (c.mode_present && m == "ab") {
    c.state = 2;
  } else if (c.mode_present && m == "auto") {
    // Already the value set above, but the branch must exist: without it "auto" would fall through
    // to the configured setting.
    c.state = 0;
  } else if (c.configured_lock == 2) {
    c.state = 1;
    c.fixed_lock = 2;
  } else if (c.configured_lock == 1) {
    c.state = 1;
    c.fixed_lock = 1;
  }
  // A fixed lock of 1 is plain full rate, so it does not count as active.
  c.active = c.enabled && (c.state != 1 || c.fixed_lock != 1);
  c.current_lock = (c.active && c.state == 1) ? c.fixed_lock : 1;
  if (c.state != 2) c.ab_arm = -1;
  S().current_lock.store(c.current_lock, std::memory_order_release);
  S().ab_arm.store(c.ab_arm, std::memory_order_release);
}

// Reads the environment once; later calls return at the flag, so changes to the variables go
// unseen. A setting stored by Configure beforehand is picked up by the Apply call here.
void ReadConfig() {
  Config& c = S().config;
  if (c.read) return;
  c.read = true;
  if (auto v = orvo::env::Text("QR_LUSK_TICK_LOCK")) {
    c.mode_present = true;
    c.mode = *v;
  }
  if (auto v = SetValue("QR_LUSK_TICK_LOCK_AB_EVERY")) {
    const long n = std::strtol(v->c_str(), nullptr, 10);
    // The floor is applied before the cast, so a negative or unparsable value becomes 30 and not a
    // huge unsigned count.
    c.ab_every = n < 31 ? 30 : uint64_t(n);
  }
  if (auto v = orvo::env::Text("QR_LUSK_TICK_LOCK_FROM")) {
    const long n = v->empty() ? 0 : std::strtol(v->c_str(), nullptr, 10);
    c.lock_from = n < 1 ? 0 : uint64_t(n);
    // While this is set, PeekPlan does not consult the lock state and answers 1 for a wanted
    // picture.
    c.lock_from_pending = c.lock_from > 0;
  }
  // Must come before the thresholds: it sets `game_rate`, which picks the variable names and
  // defaults below.
  Apply(c);
  const bool fifty = c.game_rate == 50;
  c.down_first = uint32_t(ReadInt(fifty ? "QR_LUSK_LOCK_DOWN50" : "QR_LUSK_LOCK_DOWN60", 12, 1, 64));
  c.down_second = uint32_t(ReadInt("QR_LUSK_LOCK_DOWN30", 20, 1, 64));
  c.window = uint32_t(ReadInt("QR_LUSK_LOCK_WINDOW", 30, 4, 32));
  c.hiccup_cap = uint32_t(ReadInt("QR_LUSK_LOCK_HICCUP_CAP", 4, 1, 64));
  c.down_first_p90_ms =
      ReadDouble(fifty ? "QR_LUSK_LOCK_DOWN50_P90_MS" : "QR_LUSK_LOCK_DOWN60_P90_MS", fifty ? 23.0 : 14.0);
  c.down_first_p90_score = uint32_t(ReadInt(
      fifty ? "QR_LUSK_LOCK_DOWN50_P90_SCORE" : "QR_LUSK_LOCK_DOWN60_P90_SCORE", fifty ? 6 : 4, 1, 64));
  c.up_first_ms = ReadDouble(fifty ? "QR_LUSK_LOCK_UP50_MS" : "QR_LUSK_LOCK_UP60_MS", fifty ? 19.0 : 13.0);
  c.up_second_ms = ReadDouble("QR_LUSK_LOCK_UP30_MS", 28.0);
  c.up_first_max_ms =
      ReadDouble(fifty ? "QR_LUSK_LOCK_UP50_MAX_MS" : "QR_LUSK_LOCK_UP60_MAX_MS", fifty ? 24.0 : 16.0);
  c.up_second_max_ms = ReadDouble("QR_LUSK_LOCK_UP30_MAX_MS", 31.0);
  const long dwell_ms = ReadInt("QR_LUSK_LOCK_DWELL_MS", 3000, 0, 60000);
  // Milliseconds to fields: the default 3000 gives 180 at 60 fields a second and 150 at 50.
  c.dwell_fields = uint32_t(fifty ? dwell_ms / 20 : dwell_ms * 60 / 1000);
}

}  // namespace

// Returns 0 when no picture is wanted, otherwise the number of fields to hold it. It also records
// whether the answer came from within a lock, which CommitPlan uses, so the last peek before a
// commit is the one that counts.
uint32_t PeekPlan(bool want) {
  State& s = S();
  s.plan.in_lock = false;
  if (!want) return 0;
  ReadConfig();
  const Config& c = s.config;
  if (!(c.enabled && !c.lock_from_pending && s.last_was_picture_tick)) return 1;
  if (!LockState()) return 1;
  s.plan.in_lock = true;
  return c.active ? c.current_lock : 1;
}

// Consumes the peek's lock flag, so a second commit without a new peek is not a lock tick. Under a
// lock, backpressure stretches a plan above 1 by one field: 2 is committed as 3, with 2 kept for
// scoring.
void CommitPlan(uint32_t plan) {
  Plan& p = S().plan;
  const bool in_lock = p.in_lock;
  p.in_lock = false;
  p.committed_plan = plan;
  p.committed = true;
  p.lock_tick = plan != 0 && in_lock;
  p.extra = false;
  if (in_lock && p.backpressure && plan > 1) {
    p.committed_plan = plan + 1;
    p.extra = true;
  }
  p.plan_before_extra = plan;
  // Cleared even when no field was added, so a note of backpressure affects the next commit only.
  p.backpressure = false;
}

// Hands the plan out once; another call before the next commit returns 0. After a commit, `extra`
// and `plan_before_extra` are left standing because NoteBoundary still needs them.
uint32_t TakePlan() {
  Plan& p = S().plan;
  p.picture_in_lock = p.lock_tick && p.committed;
  // Nothing was committed, so leftovers of an earlier plan must not reach the scoring.
  if (!p.committed) {
    p.extra = false;
    p.plan_before_extra = 0;
  }
  const uint32_t plan = p.committed ? p.committed_plan : 0;
  p.committed = false;
  p.lock_tick = false;
  p.committed_plan = 0;
  return plan;
}

void NoteBackpressure() { S().plan.backpressure = true; }
void NoteReplaced() { S().replaced += 1; }

// `plan` is the value TakePlan gave, `fields` what the boundary really took. A plan of 3 that was
// stretched from 2 is scored under 2, with its actual fields; plans of 3 and above share the last
// slot, and slot 0 stays unused.
void NoteBoundary(uint64_t, uint32_t plan, uint32_t fields, double tick_ms) {
  State& s = S();
  const bool extra = s.plan.extra;
  s.plan.extra = false;
  s.total_fields.fetch_add(fields, std::memory_order_relaxed);
  s.boundaries.fetch_add(1, std::memory_order_relaxed);
  s.tick_ms.Add(tick_ms);
  const uint32_t f = (extra && plan != 0) ? s.plan.plan_before_extra : plan;
  s.last_was_picture_tick = f != 0;
  if (f != 0) {
    const uint32_t i = std::min<uint32_t>(f, 3);
    s.picture_ticks[i].fetch_add(1, std::memory_order_relaxed);
    s.picture_fields[i].fetch_add(fields, std::memory_order_relaxed);
    s.replaced = 0;  // the lock is never engaged here: nothing else to score
  } else {
    s.consecutive_other += 1;
    s.other_boundaries.fetch_add(1, std::memory_order_relaxed);
    s.other_fields.fetch_add(fields, std::memory_order_relaxed);
  }
  s.want_display_edge.store(false, std::memory_order_release);
}

// Publishes three values as one without a mutex. It needs a single writer at a time: two
// overlapping calls could make the sequence even while the fields are half written.
void NoteGameTime(uint64_t boundary, uint64_t t0_counts) {
  State& s = S();
  s.sequence.fetch_add(1, std::memory_order_acq_rel);  // odd: writing
  s.note_boundary.store(boundary, std::memory_order_relaxed);
  s.note_t0.store(t0_counts, std::memory_order_relaxed);
  s.note_ns.store(orvo::host::MonotonicNowNs(), std::memory_order_relaxed);
  s.sequence.fetch_add(1, std::memory_order_acq_rel);
}

// Retries while a write is under way or has happened during the read: 6 before and 8 after
// discards the copy. Gives up with false after 64 attempts, leaving `out` untouched. Before the
// first note it succeeds with zeros, and `out` may be null.
bool ReadGameTime(GameTime* out) {
  State& s = S();
  for (int attempt = 0; attempt < 64; ++attempt) {
    const uint64_t before = s.sequence.load(std::memory_order_acquire);
    if (before & 1) continue;
    GameTime g;
    g.boundary = s.note_boundary.load(std::memory_order_relaxed);
    g.t0_counts = s.note_t0.load(std::memory_order_relaxed);
    g.steady_ns = s.note_ns.load(std::memory_order_relaxed);
    // Keeps the field loads above ahead of the second look at the sequence; otherwise a torn copy
    // could pass the check.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s.sequence.load(std::memory_order_relaxed) != before) continue;
    if (out) *out = g;
    return true;
  }
  return false;
}

void NotePictureDrawn(double draw_ms, double present_ms) {
  State& s = S();
  s.draw_ms.Add(draw_ms);
  s.present_ms.Add(present_ms);
  AtomicHistogram::RaiseMax(s.drawing_max_us, std::max(draw_ms, 0.0));
}

void NotePresents(uint64_t presents) { S().presents = presents; }

bool WantDisplayEdge() { return S().want_display_edge.load(std::memory_order_acquire); }

// A game state that cannot be read counts as not being in a lock state.
bool LockState() {
  uint32_t state = 0;
  return qr::harness::ReadGameState(&state, nullptr, nullptr) && IsLockState(state);
}

bool Active() {
  ReadConfig();
  return S().config.active;
}

// Before the first ReadConfig the setting is only stored, since applying it would ignore the
// environment's mode. Out-of-range settings are clamped to 0..2.
void Configure(int setting) {
  Config& c = S().config;
  c.configured_lock = std::clamp(setting, 0, 2);
  if (!c.read) return;
  Apply(c);
  if (c.enabled) {
    orvo::notice::Printf("[qr.lusk.lock] FRAME RATE %s: %s%s\n", c.active ? "lock" : "auto",
                         c.mode_present ? "QR_LUSK_TICK_LOCK=" : "setting",
                         c.mode_present ? c.mode.c_str() : "");
  }
}

void DiagGameDelay(uint64_t) {}
void WaitDisplayEdge() {}
void BeforeSwap(uint64_t) {}

std::string WindowLine(uint64_t, uint64_t, double) {
  ReadConfig();
  return {};  // only an engaged lock reports its windows
}

std::string ExitLine() {
  ReadConfig();
  const State& s = S();
  char line[320];
  snprintf(line, sizeof line,
           "[qr.lusk.lock] tick lock: %s; boundaries %" PRIu64 ", picture ticks 1:%" PRIu64 " 2:%" PRIu64
           " 3+:%" PRIu64 ", other boundaries %" PRIu64 ", fields %" PRIu64 "\n",
           s.config.enabled ? "enabled" : "not on this platform / profile",
           s.boundaries.load(), s.picture_ticks[1].load(), s.picture_ticks[2].load(),
           s.picture_ticks[3].load(), s.other_boundaries.load(), s.total_fields.load());
  return line;
}

Config GetConfig() {
  ReadConfig();
  return S().config;
}

// The counters are loaded one by one, so a boundary noted meanwhile can show in `boundaries` but
// not yet in the picture counts.
Stats GetStats() {
  const State& s = S();
  Stats st;
  st.boundaries = s.boundaries.load();
  for (int i = 0; i < 4; ++i) {
    st.picture_ticks[i] = s.picture_ticks[i].load();
    st.picture_fields[i] = s.picture_fields[i].load();
  }
  st.other_boundaries = s.other_boundaries.load();
  st.other_fields = s.other_fields.load();
  st.total_fields = s.total_fields.load();
  st.consecutive_other = s.consecutive_other;
  st.presents = s.presents;
  st.last_was_picture_tick = s.last_was_picture_tick;
  st.tick_ms = s.tick_ms.Copy();
  st.draw_ms = s.draw_ms.Copy();
  st.present_ms = s.present_ms.Copy();
  st.drawing_max_us = s.drawing_max_us.load();
  return st;
}

namespace testing {
// Puts the config back to its defaults, so a setting given to Configure earlier must be given
// again. The game-time note and its sequence are not touched: a note from before the reset can
// still be read.
void Reset() {
  State& s = S();
  s.config = Config{};
  s.plan = Plan{};
  s.boundaries = 0;
  for (int i = 0; i < 4; ++i) {
    s.picture_ticks[i] = 0;
    s.picture_fields[i] = 0;
  }
  s.other_boundaries = 0;
  s.other_fields = 0;
  s.total_fields = 0;
  s.consecutive_other = 0;
  s.replaced = 0;
  s.presents = 0;
  s.last_was_picture_tick = false;
  s.tick_ms.Clear();
  s.draw_ms.Clear();
  s.present_ms.Clear();
  s.drawing_max_us = 0;
  s.want_display_edge = false;
  s.current_lock = 1;
  s.ab_arm = -1;
}
}  // namespace testing

}  // namespace qr::tick_lock
