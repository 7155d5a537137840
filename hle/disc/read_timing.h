#pragma once
// ReadTiming: the console's DVD drive, modelled well enough to say when a disc read would have
// finished. It keeps the head's sector and the time until which the drive is busy, charges each
// read a transfer time and a seek penalty by how far the head moves, and turns the finishing time
// into a frame boundary. Times are milliseconds of emulated time; sectors are 2,048-byte logical
// sectors of the volume.
//
// Built from the drive keys of the settings (cdvd.*): the drive model is latency_model
// "modelled" with latency_scale, the service model is delivery_visibility "poll" with
// poll_latency_scale. The service model goes before the drive model.
//
// Game thread only; no lock.

#include <cstdint>
#include <utility>

#include "engine/config/config.h"

namespace qr {

class ReadTiming {
 public:
  static constexpr double kSectorsPerMs = 1.08;
  static constexpr uint32_t kNearSectors = 16;
  static constexpr uint32_t kShortSeekQuarters = 3690;  // distance / 4 at most this: short seek
  static constexpr double kShortSeekMs = 42.0;
  static constexpr double kLongSeekMs = 112.0;
  static constexpr double kBoundaryMs = 16.667;
  static constexpr double kLargestMs = 1e15;

  // The part of the drive a savestate keeps.
  struct Position {
    double busy_ms = 0;
    double last_end_ms = 0;
    uint32_t head = 0;
  };

  // A per-window allowance.
  struct Budget {
    uint64_t capacity = 0;  // 0: unlimited
    uint64_t window = 0;    // when the current window began
    uint64_t remaining = 0;
    bool started = false;
  };

  struct Admission {
    bool admitted = false;
    bool new_window = false;
  };

  explicit ReadTiming(const orvo::CdvdConfig& config);

  // Charges the read under the chosen model and returns its due boundary: never before
  // boundary + 1. Under the service model `last_end_ms` is the read's finishing time after the
  // call; otherwise 0.
  uint64_t DueAtMs(uint64_t boundary, double now_ms, uint32_t first_sector, uint32_t sectors);
  // DueAtMs with the boundary's own time on the 60 Hz boundary clock.
  uint64_t DueTick(uint64_t boundary, uint32_t first_sector, uint32_t sectors);
  // The common charge with the given scale, whatever the switches; the read's finishing time.
  double Charge(double now_ms, uint32_t first_sector, uint32_t sectors, double scale);
  // Charges under the model DueAtMs would choose; the finishing time, 0 with no model on.
  double ChargeServiceRead(double now_ms, uint32_t first_sector, uint32_t sectors);
  // A read made outside the stream service: charged only under the service model.
  void ChargeOtherRead(double now_ms, uint32_t first_sector, uint32_t sectors);

  static Admission Admit(Budget& budget, uint64_t now, uint64_t amount);
  static bool Validate(const Budget& budget);
  static bool Validate(const Position& position);
  // Takes the position when it passes Validate; otherwise the drive is unchanged.
  bool Restore(const Position& position);

  Position position() const { return {busy_ms_, last_end_ms_, head_}; }
  double busy_ms() const { return busy_ms_; }
  double last_end_ms() const { return last_end_ms_; }
  uint32_t head() const { return head_; }
  uint64_t near_reads() const { return near_reads_; }
  uint64_t short_seeks() const { return short_seeks_; }
  uint64_t long_seeks() const { return long_seeks_; }

 private:
  // The scale of the model in force, or 0 when neither model is on.
  double ModelScale() const;

  bool drive_model_ = false;
  bool service_model_ = false;
  double drive_scale_ = 0;
  double service_scale_ = 0;
  double busy_ms_ = 0;
  double last_end_ms_ = 0;
  uint32_t head_ = 0;
  uint64_t near_reads_ = 0;
  uint64_t short_seeks_ = 0;
  uint64_t long_seeks_ = 0;
};

}  // namespace qr
