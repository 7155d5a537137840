// When the render thread shows a picture: six presentation rates, a grid of display slots in
// host monotonic time lined up with the field edges of handed-over pictures, precise sleeping
// until a slot, and a count of slots served late. A plain value object used by one thread.
#pragma once

#include <cstdint>

namespace orvo::orve {

class PresentPacer {
 public:
  enum Rate : uint8_t { k30 = 0, k60 = 1, k120 = 2, k144 = 3, k240 = 4, kUncapped = 5 };

  static const char* Name(Rate rate);
  static bool Parse(const char* text, Rate* out);
  static uint32_t Hz(Rate rate);
  static uint32_t SlotsPerTick(Rate rate, uint32_t field_hz);

  void SetRate(Rate rate);
  bool ShowsPicture(uint64_t picture) const;
  void OnTickEdge(int64_t edge_ns);
  int64_t NextSlotNs(int64_t now_ns);
  void SlotServed(int64_t slot_ns, int64_t now_ns);

  static int64_t NowNs();
  static void SleepUntilNs(int64_t deadline_ns);

  Rate rate() const { return rate_; }
  int64_t period() const { return period_; }
  bool anchored() const { return anchored_; }
  int64_t anchor() const { return anchor_; }
  int64_t next_index() const { return next_index_; }
  int64_t last_served() const { return last_served_; }
  uint64_t served() const { return served_; }
  uint64_t late() const { return late_; }
  double worst_late_ms() const { return worst_late_ms_; }
  uint64_t anchors() const { return anchors_; }

 private:
  bool Paced() const { return rate_ == k120 || rate_ == k144 || rate_ == k240; }
  void Anchor(int64_t at);

  Rate rate_ = k30;
  int64_t period_ = 0;
  bool anchored_ = false;
  int64_t anchor_ = 0;
  int64_t next_index_ = 0;
  int64_t last_served_ = 0;
  uint64_t served_ = 0;
  uint64_t late_ = 0;
  double worst_late_ms_ = 0.0;
  uint64_t anchors_ = 0;
};

}  // namespace orvo::orve
