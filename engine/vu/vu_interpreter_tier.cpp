#include "engine/vu/vu_interpreter_tier.h"

#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/vu/vu_bundle.h"
#include "engine/vu/vu_decoder.h"
#include "engine/vu/vu_unit.h"

namespace orvo::vu {
namespace {

using namespace exec;

// The upper fast kinds the cached tier runs inline: NOP and the plain arithmetic forms, by
// broadcast lane or whole vector, writing a register. The same steps as RunUpper's: operands and
// ACC clamped, the result's masked lanes clamped into fd, the MAC flags of the raw result queued.
// False for every other kind (RunUpper runs it).
bool RunUpperFast(Bundle& b) {
  Op kind = Op::kAdd;
  bool broadcast = true;
  switch (b.s.upper_kind) {
    case kUpNop: VuFloat::ClampStoreACC(b.r.ACC); return true;
    case kUpAddBc: kind = Op::kAdd; break;
    case kUpSubBc: kind = Op::kSub; break;
    case kUpMulBc: kind = Op::kMul; break;
    case kUpMaddBc: kind = Op::kMadd; break;
    case kUpMsubBc: kind = Op::kMsub; break;
    case kUpAdd: kind = Op::kAdd; broadcast = false; break;
    case kUpSub: kind = Op::kSub; broadcast = false; break;
    case kUpMul: kind = Op::kMul; broadcast = false; break;
    case kUpMadd: kind = Op::kMadd; broadcast = false; break;
    case kUpMsub: kind = Op::kMsub; broadcast = false; break;
    default: return false;
  }
  VUregs& r = b.r;
  VuFloat::ClampStoreACC(r.ACC);
  const VR_reg& vs = r.VF[b.s.u_fs];
  const VR_reg& vt = r.VF[b.s.u_ft];
  float fs[4], t[4], acc[4], out[4];
  for (int i = 0; i < 4; ++i) {
    fs[i] = Norm(vs.u[i]);
    acc[i] = F(r.ACC.u[i]);
  }
  if (broadcast) {
    const float lane = Norm(vt.u[b.s.u_bc]);
    for (float& v : t) v = lane;
  } else {
    for (int i = 0; i < 4; ++i) t[i] = Norm(vt.u[i]);
  }
  Arith(kind, fs, t, acc, out);
  uint32_t bits[4];
  ToBits(out, bits);
  Store(b, b.s.u_fd, bits, b.s.u_mask);
  return true;
}

// One bundle: with the I bit the upper runs and I takes the lower word; otherwise the lower is
// skipped when both halves write one register, and sees the pre-bundle value of the register the
// upper writes. kFast (the cached tier) runs the fast kinds inline; a lower MOVE or MR32 into VF00
// does nothing.
template <bool kFast>
void ExecBundle(Bundle& b) {
  VUregs& regs = b.r;
  const VuDecodedSlot& slot = b.s;
  auto upper = [&b] {
    if (!kFast || !RunUpperFast(b)) RunUpper(b);
  };
  if (slot.immediate) {
    upper();
    regs.I = slot.lower;
    return;
  }
  if (kFast && slot.lower_kind == kLoMoveNop) return upper();
  const int dest = slot.upper_dest;
  const bool keep_old = slot.lower_reads_upper_dest && !slot.same_dest;
  const VR_reg before = dest >= 0 ? regs.VF[dest] : VR_reg{};
  upper();
  if (slot.same_dest) return;
  if (!keep_old) return RunLower(b);
  const VR_reg result = regs.VF[dest];
  regs.VF[dest] = before;
  RunLower(b);
  regs.VF[dest] = result;
}

}  // namespace

void VuInterpreterTier::PinHardwired(VUregs& regs) {
  regs.VF[0] = VR_reg{{0, 0, 0, kOne}};
  regs.VI[0] = 0;
}

void VuInterpreterTier::DrainAll(VuUnit& unit) {
  FlagPipeline& flags = unit.flags();
  VUregs& regs = unit.regs();
  flags.FlushClipPipe(regs);
  flags.FlushMacPipe(regs);
  flags.FlushQPipe(regs);
  unit.stalls().FlushFmacWb(flags);
  unit.stalls().FlushIaluWb(flags);
  flags.FlushPPipe(regs);
  if (unit.kick() != nullptr) {
    uint64_t now = flags.now();
    unit.kick()->Flush(unit.data(), now, true);
    flags.set_now(now);
  }
}

void VuInterpreterTier::Run(VuUnit& unit, uint32_t start) { Run(unit, start, RunOptions{cap_}); }

void VuInterpreterTier::ResumeIfWaiting(VuUnit& unit) {
  if (!unit.run().waiting) return;
  unit.run().waiting = false;
  Run(unit, unit.run().resume_address);
}

bool VuInterpreterTier::BeginRun(VuUnit& unit, uint32_t start) {
  VUregs& regs = unit.regs();
  VuRunState& run = unit.run();
  const uint32_t pc = start & 0x3FFF;
  if (unit.index() == 0 && LibVu0SinCos::TryExecute(unit.micro(), run.mem_mask + 1, regs, pc)) return true;
  regs.VF[0] = VR_reg{{0, 0, 0, kOne}};
  run.waiting = false;
  run.xtop_count = 0;
  run.stop = false;
  run.kick_count = 0;
  return false;
}

void VuInterpreterTier::Run(VuUnit& unit, uint32_t start, const RunOptions& options) {
  VuChopRoundGuard guard;
  if (BeginRun(unit, start)) return;
  RunLoop(unit, start, options.cap, nullptr, &bundles_);
}

namespace {

// A branch to itself on VU0 comparing two integer registers: met twice in a row at the same pc
// with the same register values, the program waits for something outside it.
struct SpinWatch {
  bool seen = false;
  uint32_t pc = 0, pair = 0;

  bool Waits(uint32_t at, uint32_t values) {
    if (seen && pc == at && pair == values) return true;
    seen = true;
    pc = at;
    pair = values;
    return false;
  }
};

}  // namespace

void VuInterpreterTier::RunLoop(VuUnit& unit, uint32_t start, uint64_t cap, const VuDecodedSlot* program,
                                uint64_t* bundles) {
  VUregs& regs = unit.regs();
  VuRunState& run = unit.run();
  const uint32_t size = run.mem_mask + 1;
  uint32_t pc = start & 0x3FFF;
  uint64_t left = cap;
  int zeros = 0;
  bool in_delay = false, delay_is_end = false;
  uint32_t delay_from = 0, delay_target = 0;
  SpinWatch spin;
  while (left > 0 && pc + 8 <= size) {
    unit.flags().Tick();
    ++*bundles;
    // A cached slot holds the bundle's words: the program is revalidated whenever micro memory
    // changes, and a run never writes its own micro memory.
    const bool cached = program != nullptr && (pc & 7) == 0;
    VuDecodedSlot decoded;
    if (!cached) {
      decoded = VuDecoder::DecodeVuSlot(orvo::bytes::Load32(unit.micro() + pc),
                                        orvo::bytes::Load32(unit.micro() + pc + 4));
    }
    const VuDecodedSlot& slot = cached ? program[pc >> 3] : decoded;
    const uint32_t lower = slot.lower;
    if (slot.empty) {
      if (++zeros == 4) break;
    } else {
      zeros = 0;
    }
    if (cached) unit.stalls().ApplyClassed(slot, regs, unit.flags());
    else unit.stalls().Apply(slot, regs, unit.flags());
    if (unit.kick() != nullptr) {
      uint64_t now = unit.flags().now();
      unit.kick()->Pace(unit.data(), now);
      unit.flags().set_now(now);
    }
    run.current = pc;
    Bundle b{unit, regs, slot, pc};
    if (cached) ExecBundle<true>(b);
    else ExecBundle<false>(b);
    if (run.stop) {
      run.stop = false;
      run.xtop_count = 0;
      break;
    }
    if (!cached || slot.touches_hardwired) PinHardwired(regs);
    uint32_t next = (pc + 8) & 0x3FFF;
    if (in_delay) {
      in_delay = false;
      if (delay_is_end) {
        regs.tpc = (delay_from + 16) & 0x3FFF;
        break;
      }
      next = delay_target;
    } else if (slot.end) {
      in_delay = delay_is_end = true;
      delay_from = pc;
    } else if (b.branched) {
      in_delay = true;
      delay_is_end = false;
      delay_target = b.target;
      const uint32_t op = lower >> 25;
      if (unit.index() == 0 && b.target == pc && op >= 0x28 && op <= 0x2F) {
        const uint32_t pair = uint32_t(regs.VI[(lower >> 16) & 15]) << 16 | regs.VI[(lower >> 11) & 15];
        if (spin.Waits(pc, pair)) {
          run.waiting = true;
          run.resume_address = pc;
          regs.tpc = pc;
          break;
        }
      }
    }
    regs.tpc = (pc + 8) & 0x3FFF;
    --left;
    pc = next;
  }
  DrainAll(unit);
}

}  // namespace orvo::vu
