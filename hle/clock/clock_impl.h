// The frame-boundary clock's private state, visible to the clock's own code and its tests.
#pragma once

#include <cstdint>
#include <memory>

#include "hle/clock/clock.h"
#include "engine/ee/emu_domain.h"
#include "hle/clock/field_pacer.h"

namespace qr {

struct Clock::Impl {
  explicit Impl(bool play_mode, uint32_t field_rate)
      : derived(domain.tick()), protocol(source, sync), play(play_mode),
        rate(field_rate == 0 ? 60 : field_rate) {}

  orvo::EmuDomain domain;
  orvo::DerivedClocks derived;
  orvo::TickSource source;
  orvo::TickSync sync;
  orvo::BoundaryProtocol protocol;
  bool play;
  uint32_t rate;
  uint64_t fields = 0;        // field ticks fired since construction (or as restored)
  int64_t field_offset = 0;   // fields minus the pacer's tick count, set at a restore
  uint64_t rtc_epoch = Clock::kDeterministicEpoch;
  std::unique_ptr<orvo::FieldPacer> pacer;

  // Tick timing.
  uint64_t release_ns = 0;
  bool timing_armed = false;
  uint64_t ticks_timed = 0;
  uint64_t ticks_over_field = 0;
  double longest_tick_ms = 0;
  double total_tick_ms = 0;
  double slow_tick_ms = -1;  // QR_TICK_LOG_MS; negative: off
  uint64_t cpu_at_release_ns = 0;
  double cpu_total_ms = 0;

  uint64_t start_ns = 0;
  uint64_t last_boundary_ns = 0;
  bool boundary_since_start = false;

  // The field-tick function: advances the tick source and the domain by one fired tick.
  uint64_t FieldTick(orvo::TickSync::Cause cause);
  void StartPacer();
};

}  // namespace qr
