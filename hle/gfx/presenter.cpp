/*
 * Keeps the latest hand-over latencies in a ring, estimates from them, and turns such an estimate
 * into a picture's place within the field.
 */
#include "hle/gfx/presenter.h"

#include <algorithm>

namespace qr::gfx {

int64_t LatencyWindow::Add(int64_t sample_ns) {
  samples_[size_t(count_ % 64)] = sample_ns;
  if (count_ < INT32_MAX) ++count_;
  const size_t n = size_t(std::min(count_, 64));
  std::array<int64_t, 64> sorted = samples_;
  std::sort(sorted.begin(), sorted.begin() + n);
  // 64 samples give index 57; 10 samples give index 9, the largest.
  const int64_t at = sorted[std::min(9 * n / 10, n - 1)];
  estimate_ = std::clamp<int64_t>(at, 0, kFieldNs);
  largest_ms_ = std::max(largest_ms_, double(estimate_) / 1e6);
  return estimate_;
}

double PacedFraction(int64_t now_ns, int64_t estimate_ns, int64_t edge_ns) {
  double f = std::max(0.0, double(now_ns - estimate_ns - edge_ns) / double(kFieldNs));
  if (f > 1.0) f = 1.0;
  return f >= 0.97 ? 1.0 : f;
}

}  // namespace qr::gfx
