// The presenter's figures of the paced presentation above 60 pictures a second: the hand-over
// latency estimate (the 90th percentile of the last 64 hand-overs, at most one field) and the
// fraction of a field an interpolated picture stands at. Render thread; plain values.
#pragma once

#include <array>
#include <cstdint>

namespace qr::gfx {

inline constexpr int64_t kFieldNs = 16666666;

class LatencyWindow {
 public:
  // Adds one hand-over's latency (ns) and returns the new estimate (ns, 0..one field).
  int64_t Add(int64_t sample_ns);
  int64_t estimate() const { return estimate_; }
  double largest_ms() const { return largest_ms_; }

 private:
  std::array<int64_t, 64> samples_{};
  int32_t count_ = 0;
  int64_t estimate_ = 0;
  double largest_ms_ = 0;
};

// The fraction of the field since the newest picture's edge at `now` (its latency taken off),
// 0..1; from 0.97 on the newest picture is shown unchanged (1.0).
double PacedFraction(int64_t now_ns, int64_t estimate_ns, int64_t edge_ns);

}  // namespace qr::gfx
