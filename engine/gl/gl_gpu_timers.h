// Per-frame GPU time and fragment counts of the drawing phases, and the render thread's CPU time
// per phase, reported as lines per window of frames. GPU results are read back up to eight frames
// late without ever waiting: a frame whose results are late stays waiting, and a ninth frame gives
// the oldest one up (counted as dropped). Off until SetMode. Render thread only; the queries come
// from a GpuSync (the GL one unless a test gives its own).
//
// Every call takes the caller's GPU work count; a segment is credited to a phase only when that
// count moved while the phase was current, so phases that issued no GPU work claim no GPU time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gl/gpu_sync.h"

namespace orvo::render {

class GlGpuTimers {
 public:
  static constexpr int kPhases = 10;  // 9 ("wait") is timed on the CPU only
  static constexpr int kSlots = 8;
  enum Mode : int32_t { kOff = 0, kCutEveryPhase = 2, kCutAtPassEnd = 3 };

  struct Seg {
    uint32_t mask = 0;  // bit i = phase i
    double ms = 0;
  };

  explicit GlGpuTimers(GpuSync* sync = nullptr) : sync_(sync) {}

  // 1 chooses kCutAtPassEnd on a tile-based GPU and kCutEveryPhase otherwise; other values are
  // clamped to 0..3.
  void SetMode(int32_t value, bool tile_based);
  int32_t mode() const { return mode_; }
  // Starts phase 0..9; other values, and mode off, do nothing.
  void Mark(int32_t phase, uint64_t work);
  // In kCutAtPassEnd, cuts the running time query into a new segment.
  void Break(uint64_t work);
  // Closes the frame and reads what the GPU has finished.
  void EndFrame(uint64_t work);
  // Fill statistics of a phase (0..9) for the current frame.
  void AddFill(int32_t phase, double pixels, uint32_t count);
  void AddSwapMs(double ms) { swap_ms_ += ms; }
  // The window's report (three or four lines), then a new window; empty when off or when no
  // frame was read or ended.
  std::string Lines(double wall_ms);

  static const char* Name(int32_t phase);
  static const char* ModeName(int32_t mode);

  uint32_t waiting() const { return uint32_t(waiting_); }
  uint64_t frames_dropped() const { return frames_dropped_; }
  uint64_t frames_read() const { return frames_read_; }

 private:
  struct Record {
    uint32_t query;
    uint32_t tag;  // time records: the segment's phase mask; sample records: the phase
  };
  struct Slot {
    std::vector<Record> times, samples;
    std::vector<uint32_t> time_pool, sample_pool;
    size_t time_next = 0, sample_next = 0;
    double drawn[kPhases] = {};
    bool waiting = false, open = false;
  };

  GpuSync& Sync() { return sync_ ? *sync_ : GlGpuSync(); }
  void OpenFrame();
  uint32_t TakeQuery(std::vector<uint32_t>& pool, size_t& next);
  void BeginTime();
  void EndTime();
  void BeginSamples(int32_t phase);
  void EndSamples();
  void Settle(uint64_t work);
  void ChargeCpu();
  void Harvest();
  void ResetWindow();

  GpuSync* sync_;
  int32_t mode_ = kOff;
  Slot slots_[kSlots];
  int32_t current_ = 0, oldest_ = 0, waiting_ = 0;
  int32_t gpu_phase_ = -1, cpu_phase_ = -1;
  uint32_t seg_mask_ = 0;
  uint64_t last_work_ = 0;
  bool time_running_ = false, samples_running_ = false;
  uint64_t last_clock_ns_ = 0;
  double frame_drawn_[kPhases] = {};
  uint32_t frame_draws_[kPhases] = {};
  double frame_cpu_ms_[kPhases] = {};
  std::vector<Seg> window_segs_;
  double worst_total_ = 0;
  std::vector<Seg> worst_segs_;
  double worst_passed_[kPhases] = {};
  std::vector<Seg> frame_segs_;
  double passed_[kPhases] = {};
  double drawn_[kPhases] = {};
  double cpu_ms_[kPhases] = {};
  uint64_t draws_[kPhases] = {};
  double swap_ms_ = 0;
  uint64_t frames_read_ = 0, frames_dropped_ = 0, frames_ended_ = 0;
};

}  // namespace orvo::render
