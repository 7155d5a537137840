// qr::Clock: the host's frame-boundary clock. It owns the game's emulated time (fields of 1/50 or
// 1/60 s, counted in T0 counts of 576,000 a second), decides how long the game thread waits at the
// end of each game frame, and runs the per-frame host work.
//
// Boundary() is the one frame boundary of the system. Two modes, fixed at construction:
//   play           the pacer thread "qr-pacer" produces field ticks at the field rate and every
//                  boundary parks the game thread until the next field edge;
//   deterministic  no pacer and no waiting: every boundary fires exactly one field tick inline.
//
// Everything runs on the game thread, without locks; only the pacer's own thread touches the
// pending-tick count, the park's condition and its edge fields.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/savestate/savestate.h"
#include "hle/app/settings.h"
#include "engine/ee/emu_domain.h"

namespace qr {

class Clock {
 public:
  using HookFn = std::function<void(uint64_t boundary)>;
  struct Entry {
    int32_t id = 0;
    std::string name;
    HookFn fn;
  };

  struct Census {
    uint64_t boundaries = 0;
    uint64_t fields = 0;
    uint64_t parks = 0;
    uint64_t late = 0;
    uint64_t park_timeouts = 0;
    uint64_t park_us = 0;
    bool play = false;
    uint32_t rate = 60;
    uint64_t ticks_timed = 0;
    uint64_t ticks_over_field = 0;
    double longest_tick_ms = 0;
    double total_tick_ms = 0;
    uint64_t catch_up_boundaries = 0;
    uint64_t fields_dropped = 0;
    double game_cpu_ms = 0;
    uint64_t t0_since_start = 0;
    double seconds_to_last_boundary = 0;
    uint64_t t0_per_field = 0;
  };

  // The QRCK section.
  static constexpr uint32_t kPayloadVersion = 2;
  static constexpr size_t kPayloadSize = 177;
  static constexpr size_t kPayloadSizeV1 = 129;
  // Most T0 counts the game may add inside one frame.
  static constexpr uint64_t kMaxInFrameCharge = 11520;
  static constexpr uint64_t kT0PerSecond = 576000;
  // The real-time-clock epoch of deterministic mode: 2005-06-15 12:00:00.
  static constexpr uint64_t kDeterministicEpoch = orvo::DerivedClocks::kRtcEpoch;

  explicit Clock(const Settings& settings);
  ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // Once: marks the start of the game's time; in play mode starts the pacer.
  void Start();
  // The frame boundary.
  void Boundary();

  // Hooks run at every boundary in the order they were added, on a copy of the list: a hook
  // added or removed by a hook takes effect at the next boundary. Ids start at 1, never reused.
  int32_t AddBoundaryHook(std::string name, HookFn fn);
  void RemoveBoundaryHook(int32_t id);

  void ChargeInFrame(uint64_t t0_counts);

  uint64_t T0Counts() const;
  // The game's clock: T0 counts since the start plus the in-frame charge.
  uint64_t Ticks() const;
  uint64_t DomainTick() const;
  uint64_t Fields() const;
  uint64_t TicksPerField() const;
  double MsSinceRelease() const;
  // The steady-clock time of the field edge the game is at, never later than the pacer's newest
  // edge; false in deterministic mode, before the pacer's first edge, or when the edge cannot be
  // read.
  bool LatestFieldEdge(int64_t* edge_ns, uint64_t* field) const;
  // The emulated real-time clock: the epoch plus the domain tick in seconds.
  orvo::CivilTime LocalTime() const;
  Census GetCensus() const;

  bool started() const { return started_; }
  uint64_t start_t0() const { return start_t0_; }
  uint64_t boundary_count() const { return boundary_count_; }
  uint64_t in_frame_charge() const { return charge_; }
  bool play() const;
  uint32_t rate() const;
  uint64_t rtc_epoch() const;
  const std::vector<Entry>& hooks() const { return hooks_; }

  void Serialize(std::vector<uint8_t>& payload) const;
  // Restores a QRCK payload. Everything is read and checked before anything changes: a refused
  // payload leaves the clock as it was.
  bool Restore(const orvo::savestate::Blob& blob, std::string* error);
  // The same checks without applying anything.
  static bool Validate(const orvo::savestate::Blob& blob, std::string* error);

  // The private state, for diagnostics and tests.
  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  void TimeTick(double* tick_ms);
  void RunHooks(uint64_t boundary);

  std::unique_ptr<Impl> impl_;
  bool started_ = false;
  uint64_t start_t0_ = 0;
  uint64_t boundary_count_ = 0;
  uint64_t charge_ = 0;
  std::vector<Entry> hooks_;
  // The copies of hooks_ that hook passes run through (a hook may add or remove hooks), the
  // innermost last: owned here, so a run that ends inside a hook, the game's stack never
  // unwound, leaves no copy that only that stack holds.
  std::deque<std::vector<Entry>> passes_;
  int32_t next_hook_id_ = 1;
};

// The host functions behind the game's time imports.
void orve_time_initialise();
uint64_t orve_time_ticks();

}  // namespace qr
