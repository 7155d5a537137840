/*
 * Turns a sequence of disc reads into finishing times on one simulated drive, and those into frame
 * boundaries. The charging calls all end in Charge, where each read starts no earlier than the
 * previous one ended and leaves the head just behind its last sector, so the order of calls
 * decides the seek costs. Admit is independent of the drive and works on a budget the caller owns.
 */
#include "hle/disc/read_timing.h"

#include <algorithm>
#include <cmath>

namespace qr {

ReadTiming::ReadTiming(const orvo::CdvdConfig& config)
    : drive_model_(config.latency_model == orvo::LatencyModel::kModelled),
      service_model_(config.delivery_visibility == orvo::Visibility::kPoll),
      drive_scale_(config.latency_scale),
      service_scale_(config.poll_latency_scale) {}

// Example at scale 1: with the head at 0 and the drive idle, 54 sectors from sector 1000 at 100 ms
// cost a 42 ms short seek and 50 ms of transfer, so they end at 192 ms and leave the head at 1054.
double ReadTiming::Charge(double now_ms, uint32_t first_sector, uint32_t sectors, double scale) {
  const uint32_t distance = first_sector >= head_ ? first_sector - head_ : head_ - first_sector;
  double seek = 0;
  if (distance <= kNearSectors) {
    near_reads_ += 1;
  } else if (distance / 4 > kShortSeekQuarters) {
    seek = kLongSeekMs;
    long_seeks_ += 1;
  } else {
    seek = kShortSeekMs;
    short_seeks_ += 1;
  }
  const double start = std::max(busy_ms_, now_ms);
  const double end = std::fma(double(sectors) / kSectorsPerMs + seek, scale, start);
  busy_ms_ = end;
  head_ = first_sector + sectors;
  return end;
}

// A service scale of 0 or less falls back to 1, while a drive scale of 0 or less switches the
// drive model off.
double ReadTiming::ModelScale() const {
  if (service_model_) return service_scale_ > 0 ? service_scale_ : 1.0;
  if (drive_model_ && drive_scale_ > 0) return drive_scale_;
  return 0;
}

uint64_t ReadTiming::DueAtMs(uint64_t boundary, double now_ms, uint32_t first_sector,
                             uint32_t sectors) {
  last_end_ms_ = 0;
  const double scale = ModelScale();
  if (scale == 0) return boundary + 1;
  const double end = Charge(now_ms, first_sector, sectors, scale);
  if (service_model_) last_end_ms_ = end;
  // Rounds up to the first boundary not before the end: 192 / 16.667 is about 11.5, so boundary
  // 12.
  const double due = std::ceil(end / kBoundaryMs);
  // A due time past the range of a boundary count cannot come from a valid position; keep the
  // conversion defined.
  const uint64_t at = due >= 1.8e19 ? UINT64_MAX : due <= 0 ? 0 : uint64_t(due);
  return std::max(boundary + 1, at);
}

uint64_t ReadTiming::DueTick(uint64_t boundary, uint32_t first_sector, uint32_t sectors) {
  return DueAtMs(boundary, double(boundary) * kBoundaryMs, first_sector, sectors);
}

double ReadTiming::ChargeServiceRead(double now_ms, uint32_t first_sector, uint32_t sectors) {
  const double scale = ModelScale();
  if (scale == 0) return 0;
  return Charge(now_ms, first_sector, sectors, scale);
}

void ReadTiming::ChargeOtherRead(double now_ms, uint32_t first_sector, uint32_t sectors) {
  if (!service_model_) return;
  Charge(now_ms, first_sector, sectors, service_scale_ > 0 ? service_scale_ : 1.0);
}

// The request that overruns the allowance is still admitted, and the next is refused. With
// capacity 100, amounts 70, 50 and 10 in one window give yes (30 left), yes (0 left), no. A later
// now opens a new window.
ReadTiming::Admission ReadTiming::Admit(Budget& budget, uint64_t now, uint64_t amount) {
  if (budget.capacity == 0) return {true, false};
  if (!budget.started || budget.window < now) {
    budget.window = now;
    budget.started = true;
    budget.remaining = amount >= budget.capacity ? 0 : budget.capacity - amount;
    return {true, true};
  }
  if (budget.remaining == 0) return {false, false};
  budget.remaining = amount >= budget.remaining ? 0 : budget.remaining - amount;
  return {true, false};
}

bool ReadTiming::Validate(const Budget& budget) {
  return budget.remaining <= budget.capacity &&
         (budget.started || (budget.remaining == 0 && budget.window == 0));
}

// The finite checks also reject NaN.
bool ReadTiming::Validate(const Position& position) {
  return std::isfinite(position.busy_ms) && std::isfinite(position.last_end_ms) &&
         position.busy_ms >= 0 && position.busy_ms <= kLargestMs && position.last_end_ms >= 0 &&
         position.last_end_ms <= position.busy_ms;
}

// The seek counters are not part of the position and keep their values.
bool ReadTiming::Restore(const Position& position) {
  if (!Validate(position)) return false;
  busy_ms_ = position.busy_ms;
  last_end_ms_ = position.last_end_ms;
  head_ = position.head;
  return true;
}

}  // namespace qr
