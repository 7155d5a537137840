#pragma once
// VuUnit: one vector unit as the VU core models it: its register file, 16 KiB micro and data
// memories (unit 0 sees 4 KiB of each: every address is masked), VIF TOP and ITOP, the flag
// pipeline (whose cycle counter is the unit's) and the stall model, an XGKICK path when an
// arbiter is given, and the tier dispatcher (cached tier, cap 1,000,000 bundles). A case record ("VUC1") captures the whole state in a flat binary image.
//
// Threading: a unit is used by one thread at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/vu/flag_pipeline.h"
#include "engine/vu/stall_model.h"
#include "engine/vu/vu_tier_dispatch.h"
#include "engine/vu/vu_regs.h"
#include "engine/vu/xg_kick.h"

namespace orvo::ee {
class GifArbiter;
}

namespace orvo::vu {

// A unit's whole state as a little-endian image (magic "VUC1", version 1).
struct Vu1Case {
  static constexpr size_t kBytes = 33456;
  std::array<uint8_t, kBytes> bytes{};
};

struct VuRunState {
  uint32_t mem_mask = 0x0FFF;
  bool waiting = false;  // a spin was detected; resume at resume_address
  uint32_t resume_address = 0;
  uint32_t xtop_count = 0;
  bool stop = false;
  bool kicked = false;
  uint32_t kick_count = 0;
  uint32_t current = 0;      // address of the bundle being run
  uint64_t micro_epoch = 0;  // increased whenever micro memory may have changed
};

class VuUnit {
 public:
  static constexpr size_t kMemBytes = 16384;
  static constexpr uint64_t kDefaultCap = 1000000;

  VuUnit(int unit, ee::GifArbiter* arbiter, bool deferred, bool lazy);
  VuUnit(const VuUnit&) = delete;
  VuUnit& operator=(const VuUnit&) = delete;

  // Back to an idle pipeline (the pending P, the stall queues, the kick, the run state); the
  // registers, the memories and a pending Q are kept.
  void Reset();
  // Runs the micro program at `start` through the dispatcher (only counted while disabled).
  void Execute(uint32_t start);
  void ResumeIfWaiting() { dispatch_->ResumeIfWaiting(*this); }
  void set_execution_disabled(bool disabled) { execution_disabled_ = disabled; }
  uint64_t disabled_executes() const { return disabled_executes_; }
  VuTierDispatch& dispatch() { return *dispatch_; }
  // Byte by byte, each address masked (so a range wraps).
  void WriteDataMem(uint32_t address, const uint8_t* bytes, size_t length);
  void ReadDataMem(uint32_t address, uint8_t* bytes, size_t length) const;
  void WriteMicroMem(uint32_t address, const uint8_t* bytes, size_t length);  // bumps the epoch
  void BumpMicroEpoch() { ++run_.micro_epoch; }
  void SetVifTop(uint16_t top, uint16_t itop) {
    vif_top_ = top;
    vif_itop_ = itop;
  }
  void SaveCase(Vu1Case& record, uint32_t start) const;
  // Registers, memories, TOP (first copy), ITOP (second copy), the Q and P slots and the cycle
  // counter; the clip and MAC queues and the stall model are not part of a record.
  void LoadCase(const Vu1Case& record);

  int index() const { return index_; }
  VUregs& regs() { return regs_; }
  const VUregs& regs() const { return regs_; }
  uint8_t* micro() { return micro_.get(); }
  const uint8_t* micro() const { return micro_.get(); }
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  VuRunState& run() { return run_; }
  const VuRunState& run() const { return run_; }
  FlagPipeline& flags() { return flags_; }
  StallModel& stalls() { return stalls_; }
  XgKick* kick() { return kick_.get(); }
  uint64_t cycles() const { return flags_.now(); }
  uint16_t vif_top() const { return vif_top_; }
  uint16_t vif_itop() const { return vif_itop_; }

 private:
  int index_;
  VUregs regs_{};
  std::unique_ptr<uint8_t[]> micro_;
  std::unique_ptr<uint8_t[]> data_;
  VuRunState run_;
  FlagPipeline flags_;
  StallModel stalls_;
  uint64_t disabled_executes_ = 0;
  std::unique_ptr<XgKick> kick_;
  std::unique_ptr<VuTierDispatch> dispatch_;
  bool execution_disabled_ = false;
  uint16_t vif_top_ = 0;
  uint16_t vif_itop_ = 0;
};

// Recognises the game's library sin/cos routine at 0xF0 of VU0 micro memory by its first six
// words and computes its result directly. The words come from the game's micro code, which this
// project does not have: until a signature is given, nothing matches (the routine then runs on
// the interpreter). Set the signature before any unit runs.
class LibVu0SinCos {
 public:
  static constexpr uint32_t kStart = 0xF0;
  static constexpr uint32_t kReturn = 0x1C0;

  static void SetSignature(const std::array<uint32_t, 6>& words);
  static void ClearSignature();
  static bool Matches(const uint8_t* micro, size_t size, uint32_t start);
  // VF31 = (sin a, cos a, sin b, cos b) of VF20.x and VF20.z, VF00 and VI00 pinned, TPC 0x1C0;
  // false (nothing changed) when the routine is not recognised.
  static bool TryExecute(const uint8_t* micro, size_t size, VUregs& regs, uint32_t start);
};

}  // namespace orvo::vu
