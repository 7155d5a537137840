// The profiler's shared state between its sampler (prof.cpp) and its report (prof_report.cpp).
// Not for other users: they go through prof.h.
#pragma once

#include <atomic>
#include <cfenv>
#include <cstdint>
#include <mutex>

#include "engine/base/nearest_rounding.h"
#include "hle/diag/prof.h"

namespace qr::prof::state {

inline constexpr uint32_t kRingSamples = 8192;

// A ring of the sampler's {number, section} samples: each place holds the number's low 32 bits
// and the section in bits 32-47, so a reader never sees half a sample.
struct Ring {
  std::atomic<uint64_t> places[kRingSamples];
  std::atomic<uint64_t> written{0};  // samples ever written; the next place is written % size
};

extern std::atomic<bool> g_running;
extern std::atomic<uint32_t> g_bound;  // bit i: slot i has been bound
extern std::atomic<uint32_t> g_counts[kSlots][kCountedIds];

// The report's own state (render thread; the mutex keeps a test's report apart from it).
struct ReportState {
  std::mutex mutex;
  Settings settings;
  uint64_t last_present = 0;     // the last present a report covered
  uint64_t last_report_us = 0;   // the monotonic clock at the last report (or at the start)
  uint32_t last_calls[kSeamCount] = {};  // g_seam_calls at the last report
};
ReportState& Report();

uint64_t NowMicros();

// The host's rounding to nearest for the scope, the mode found put back after: the game thread
// rounds toward zero, and the profiler's numbers are printed as the host formats them.
using HostRounding = orvo::NearestRounding;

}  // namespace qr::prof::state
