/*
 * Holds results back until their due cycle and writes them to the registers when a reader asks or
 * a flush forces them out. Nothing retires by the passing of time alone, so readers have to go
 * through the Visible and Retire methods. Clip values sit in a plain array, MAC words in a ring,
 * and Q and P in one slot each. Clip and MAC flushes leave the clock alone, while Q and P flushes
 * move it to the due cycle.
 */
#include "engine/vu/flag_pipeline.h"

#include <cstring>

namespace orvo::vu {
namespace {

float NormalizeFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  bits = VuFloat::Normalize(bits);
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

// Entries are scanned oldest first, so the newest due value wins. The rest are packed to the front
// in place, which is sound because kept never passes i.
uint32_t FlagPipeline::VisibleClip(VUregs& regs) {
  int kept = 0;
  for (int i = 0; i < clip_count_; ++i) {
    if (clip_[i].due <= now_) regs.clip = clip_[i].value;
    else clip_[kept++] = clip_[i];
  }
  clip_count_ = kept;
  return regs.clip;
}

void FlagPipeline::PushClip(VUregs& regs, uint32_t value) {
  // The newest value is available at once through latest_clip(), while regs.clip waits: a push at
  // cycle 10 is due at 14.
  latest_clip_ = value & 0xFFFFFF;
  if (clip_count_ == kQueue) {
    regs.clip = clip_[0].value;
    for (int i = 1; i < kQueue; ++i) clip_[i - 1] = clip_[i];
    --clip_count_;
  }
  clip_[clip_count_++] = PendingClip{now_ + kFlagLatency, latest_clip_};
}

void FlagPipeline::FlushClipPipe(VUregs& regs) {
  // Each value replaces the whole register, so only the newest pending one matters.
  if (clip_count_ > 0) regs.clip = clip_[clip_count_ - 1].value;
  clip_count_ = 0;
  regs.clip &= 0xFFFFFF;
  latest_clip_ = regs.clip;
}

void FlagPipeline::SetClipImmediate(VUregs& regs, uint32_t value) {
  regs.clip = latest_clip_ = value & 0xFFFFFF;
  clip_count_ = 0;
}

void FlagPipeline::PushMac(VUregs& regs, uint16_t bits) {
  PendingMac entry;
  entry.due = now_ + kFlagLatency;
  entry.mac = bits;
  QueueMac(regs, entry);
}

void FlagPipeline::PushMacRaw(VUregs& regs, const uint32_t* raw, uint8_t mask) {
  PendingMac entry;
  entry.due = now_ + kFlagLatency;
  std::memcpy(entry.raw, raw, sizeof entry.raw);
  entry.mask = mask;
  entry.has_raw = true;
  QueueMac(regs, entry);
}

// Either way of making room frees exactly one slot, so the ring never holds more than kQueue
// entries. With the head at 6 and 3 entries, the new one goes to slot 1.
void FlagPipeline::QueueMac(VUregs& regs, const PendingMac& entry) {
  if (mac_count_ == kQueue) {
    if (lazy_) LazyRingOverflow();
    else RetireOldestMac(regs);
  }
  mac_[Slot(mac_count_)] = entry;
  ++mac_count_;
}

void FlagPipeline::LazyRingOverflow() {
  AccumulateLazyEntry(mac_[mac_head_]);
  mac_head_ = (mac_head_ + 1) % kQueue;
  --mac_count_;
}

void FlagPipeline::RetireOldestMac(VUregs& regs) {
  RetireMacEntry(regs, mac_[mac_head_]);
  mac_head_ = (mac_head_ + 1) % kQueue;
  --mac_count_;
}

void FlagPipeline::RetireMacEntry(VUregs& regs, const PendingMac& entry) {
  if (lazy_) AccumulateLazyEntry(entry);
  else ApplyMacToStatus(regs, entry.Packed());
}

// The OR feeds the sticky bits and the latest word the current ones, so one rebuild can stand for
// several retirements.
void FlagPipeline::AccumulateLazyEntry(const PendingMac& entry) {
  const uint16_t packed = entry.Packed();
  lazy_acc_ |= packed;
  lazy_latest_ = packed;
  lazy_pending_ = true;
}

void FlagPipeline::MaterializeMacStatus(VUregs& regs) {
  if (!lazy_pending_) return;
  regs.mac = lazy_latest_;
  // Bits 0-3 come from the latest word, bits 4-11 are kept, and the OR adds to bits 6-9. Words
  // 0x0001 then 0x0010 on a zero status give 2 | 3 << 6 = 0xC2, the same as applying them one by
  // one.
  regs.status = uint16_t(MacGroups(lazy_latest_) | (regs.status & 0x0FF0) | MacGroups(lazy_acc_) << 6);
  lazy_acc_ = lazy_latest_ = 0;
  lazy_pending_ = false;
}

void FlagPipeline::RetireDue(VUregs& regs) {
  // Survivors are gathered aside because the ring may wrap, and writing them straight to slot 0
  // onwards could overwrite entries not yet read.
  PendingMac kept[kQueue];
  int kept_count = 0;
  for (int i = 0; i < mac_count_; ++i) {
    const PendingMac& entry = mac_[Slot(i)];
    if (entry.due <= now_) RetireMacEntry(regs, entry);
    else kept[kept_count++] = entry;
  }
  if (kept_count == mac_count_) return;
  for (int i = 0; i < kept_count; ++i) mac_[i] = kept[i];
  mac_head_ = 0;
  mac_count_ = kept_count;
}

void FlagPipeline::RetireMacStatus(VUregs& regs) {
  RetireDue(regs);
  if (lazy_) MaterializeMacStatus(regs);
}

// Retires entries whether due or not, oldest first, so the sticky bits build up as they would have
// over time.
void FlagPipeline::FlushMacPipe(VUregs& regs) {
  while (mac_count_ > 0) RetireOldestMac(regs);
  mac_head_ = 0;
  if (lazy_) MaterializeMacStatus(regs);
}

void FlagPipeline::CommitQ(VUregs& regs) {
  regs.Q = q_value_;
  VuFloat::CommitQStatus(regs, q_status_);
  q_pending_ = false;
}

float FlagPipeline::VisibleQ(VUregs& regs) {
  if (q_pending_ && q_due_ <= now_) CommitQ(regs);
  return NormalizeFloat(regs.Q);
}

void FlagPipeline::PushQ(VUregs& regs, float value, int latency, uint16_t status) {
  const float normal = NormalizeFloat(value);
  // Has to precede the due time, as it may move the clock. With a result pending for cycle 20, a
  // push at 15 with latency 7 is due at 27, not 22.
  FlushQPipe(regs);  // the divider is busy until the pending result is out
  q_pending_ = true;
  q_due_ = now_ + uint64_t(latency);
  q_value_ = normal;
  q_status_ = status;
}

void FlagPipeline::FlushQPipe(VUregs& regs) {
  if (!q_pending_) return;
  AdvanceTo(q_due_);
  CommitQ(regs);
}

// Overwrites the slot as given: nothing is committed, normalised or waited for.
void FlagPipeline::SetQPending(bool pending, uint64_t due, float value, uint16_t status) {
  q_pending_ = pending;
  q_due_ = due;
  q_value_ = value;
  q_status_ = status;
}

float FlagPipeline::VisibleP(VUregs& regs) {
  if (p_pending_ && p_due_ <= now_) {
    regs.P = p_value_;
    p_pending_ = false;
  }
  return regs.P;
}

// The old result goes out one cycle before it is due. If that is cycle 30 and now is 20, the clock
// moves to 29 and the new latency counts from there.
void FlagPipeline::PushP(VUregs& regs, float value, int latency) {
  ReleasePEarly(regs);
  p_pending_ = true;
  p_due_ = now_ + uint64_t(latency);
  p_value_ = value;
}

void FlagPipeline::ReleasePEarly(VUregs& regs) {
  if (!p_pending_) return;
  // A due cycle of 0 would wrap to the largest 64-bit value and throw the clock to its end.
  if (p_due_ > 0) AdvanceTo(p_due_ - 1);
  regs.P = p_value_;
  p_pending_ = false;
}

// Waits for the full due cycle, one later than ReleasePEarly.
void FlagPipeline::FlushPPipe(VUregs& regs) {
  if (!p_pending_) return;
  AdvanceTo(p_due_);
  regs.P = p_value_;
  p_pending_ = false;
}

void FlagPipeline::SetPPending(bool pending, uint64_t due, float value) {
  p_pending_ = pending;
  p_due_ = due;
  p_value_ = value;
}

}  // namespace orvo::vu
