#pragma once
// FlagPipeline: what a micro program sees of the vector unit's pipeline. MAC, status and clip flags
// become visible four cycles after the instruction that made them, Q after the divider's latency
// and P after the EFU's; this keeps the pending values with the cycle at which each becomes
// visible, and the cycle counter itself (the unit's; the stall model moves it forward).
//
// MAC results wait packed (non-lazy) or as the raw result vector (lazy), packed only when retired;
// lazy mode rebuilds the status word in one step when a reader asks. Both modes give every reader
// the same MAC and status words. No queue overflow loses an effect: a ninth entry first retires
// the oldest.
//
// Threading: owned by one unit, used by the thread running it.

#include <cstdint>

#include "engine/vu/vu_regs.h"

namespace orvo::vu {

class FlagPipeline {
 public:
  static constexpr int kFlagLatency = 4;
  static constexpr int kQueue = 8;

  struct PendingMac {
    uint64_t due = 0;
    uint16_t mac = 0;      // packed word (non-lazy entries and PushMac)
    uint32_t raw[4] = {};  // raw result (lazy entries)
    uint8_t mask = 0;
    bool has_raw = false;
    uint16_t Packed() const { return has_raw ? VuFloat::PackMacBits(raw, mask) : mac; }
  };

  explicit FlagPipeline(bool lazy) : lazy_(lazy) {}

  bool lazy() const { return lazy_; }
  uint64_t now() const { return now_; }
  void set_now(uint64_t now) { now_ = now; }
  void Tick() { ++now_; }
  // now = max(now, cycle): a wait never moves time back.
  void AdvanceTo(uint64_t cycle) {
    if (cycle > now_) now_ = cycle;
  }

  uint32_t VisibleClip(VUregs& regs);
  void PushClip(VUregs& regs, uint32_t value);
  void FlushClipPipe(VUregs& regs);
  void SetClipImmediate(VUregs& regs, uint32_t value);  // FCSET
  uint32_t latest_clip() const { return latest_clip_; }  // what CLIP shifts
  int clip_pending() const { return clip_count_; }

  // Inline: every FMAC instruction queues its MAC word here.
  void UpdateMACFlags(VUregs& regs, const VR_reg& result, uint8_t mask) {
    if (lazy_) return PushMacRaw(regs, result.u, mask);
    if (mac_count_ == kQueue) RetireOldestMac(regs);
    PendingMac& entry = mac_[Slot(mac_count_)];
    entry.due = now_ + kFlagLatency;
    entry.mac = VuFloat::PackMacBits(result.u, mask);
    entry.has_raw = false;  // raw and mask are read only with has_raw
    ++mac_count_;
  }
  void PushMac(VUregs& regs, uint16_t bits);
  void PushMacRaw(VUregs& regs, const uint32_t* raw, uint8_t mask);
  static void ApplyMacToStatus(VUregs& regs, uint16_t mac) {
    const uint16_t groups = MacGroups(mac);
    regs.mac = mac;
    regs.status = uint16_t(groups | (regs.status & 0x0FF0) | groups << 6);
  }
  // Z, S, U, O of a MAC word: whether any lane has each flag.
  static uint16_t MacGroups(uint16_t mac) {
    return uint16_t(((mac & 0x000F) != 0) | ((mac & 0x00F0) != 0) << 1 | ((mac & 0x0F00) != 0) << 2 |
                    ((mac & 0xF000) != 0) << 3);
  }
  void AccumulateLazyEntry(const PendingMac& entry);
  void MaterializeMacStatus(VUregs& regs);
  void RetireDue(VUregs& regs);
  // Every reader of the MAC or status word calls this first.
  void RetireMacStatus(VUregs& regs);
  void FlushMacPipe(VUregs& regs);
  int mac_pending() const { return mac_count_; }
  // The i-th pending entry from the oldest: its packed word and its due cycle.
  uint16_t PackPendingMac(int i) const { return mac_[Slot(i)].Packed(); }
  uint64_t mac_retire(int i) const { return mac_[Slot(i)].due; }

  float VisibleQ(VUregs& regs);
  void PushQ(VUregs& regs, float value, int latency, uint16_t status);
  void FlushQPipe(VUregs& regs);  // WAITQ, and every use of the divider
  void SetQPending(bool pending, uint64_t due, float value, uint16_t status);
  bool q_pending() const { return q_pending_; }
  uint64_t q_due() const { return q_due_; }
  float q_value() const { return q_value_; }
  uint16_t q_status() const { return q_status_; }

  float VisibleP(VUregs& regs);
  void PushP(VUregs& regs, float value, int latency);
  void ReleasePEarly(VUregs& regs);  // every bundle whose lower instruction uses the EFU
  void FlushPPipe(VUregs& regs);
  void SetPPending(bool pending, uint64_t due, float value);
  void ClearP() { p_pending_ = false; }
  bool p_pending() const { return p_pending_; }
  uint64_t p_due() const { return p_due_; }
  float p_value() const { return p_value_; }

 private:
  struct PendingClip {
    uint64_t due;
    uint32_t value;
  };
  int Slot(int i) const { return (mac_head_ + i) % kQueue; }
  void QueueMac(VUregs& regs, const PendingMac& entry);
  void RetireOldestMac(VUregs& regs);
  void RetireMacEntry(VUregs& regs, const PendingMac& entry);
  void LazyRingOverflow();
  void CommitQ(VUregs& regs);

  bool lazy_;
  uint64_t now_ = 0;
  PendingClip clip_[kQueue] = {};
  int clip_count_ = 0;
  uint32_t latest_clip_ = 0;
  PendingMac mac_[kQueue] = {};
  int mac_head_ = 0;
  int mac_count_ = 0;
  uint16_t lazy_acc_ = 0;     // OR of the words retired since the last materialisation
  uint16_t lazy_latest_ = 0;  // the packed word of the latest retired entry
  bool lazy_pending_ = false;
  bool q_pending_ = false;
  uint64_t q_due_ = 0;
  float q_value_ = 0;
  uint16_t q_status_ = 0;
  bool p_pending_ = false;
  uint64_t p_due_ = 0;
  float p_value_ = 0;
};

}  // namespace orvo::vu
