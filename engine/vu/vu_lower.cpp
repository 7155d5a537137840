// The VU interpreter's lower instructions: loads and stores, integer and branch steps, the
// divider (DIV, SQRT, RSQRT) and the EFU.
#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/vu/vu_bundle.h"

namespace orvo::vu::exec {
namespace {

uint32_t SignedMax(uint32_t sign) { return sign | kMaxBits; }

}  // namespace

void DoDiv(Bundle& b, uint32_t fs_bits, uint32_t ft_bits) {
  const float fs = Norm(fs_bits), ft = Norm(ft_bits);
  const uint32_t sign = (B(fs) ^ B(ft)) & kSign;
  if ((B(ft) & 0x7FFFFFFF) == 0) {
    const uint16_t bits = (B(fs) & 0x7FFFFFFF) == 0 ? 0x410 : 0x820;
    return b.unit.flags().PushQ(b.r, F(SignedMax(sign)), 7, bits);
  }
  b.unit.flags().PushQ(b.r, fs / ft, 7, 0);
}

void DoSqrt(Bundle& b, uint32_t ft_bits) {
  const float ft = Norm(ft_bits);
  b.unit.flags().PushQ(b.r, std::sqrt(std::fabs(ft)), 7, ft < 0 ? 0x410 : 0);
}

void DoRsqrt(Bundle& b, uint32_t fs_bits, uint32_t ft_bits) {
  const float fs = Norm(fs_bits), ft = Norm(ft_bits);
  const uint32_t sign = (B(fs) ^ B(ft)) & kSign;
  if ((B(ft) & 0x7FFFFFFF) == 0) {
    // 0 over the root of 0 queues a signed zero and raises I, D and both sticky copies (0xC30),
    // unlike DoDiv, which gives the maximum for 0/0.
    if ((B(fs) & 0x7FFFFFFF) == 0) return b.unit.flags().PushQ(b.r, F(sign), 13, 0xC30);
    return b.unit.flags().PushQ(b.r, F(SignedMax(sign)), 13, 0x820);
  }
  b.unit.flags().PushQ(b.r, fs / std::sqrt(std::fabs(ft)), 13, ft < 0 ? 0x410 : 0);
}

namespace {

// A zero of either sign gives the positive maximum, so no infinity arises from the division.
float RecipOrMax(float d) { return d == 0 ? F(kMaxBits) : 1.0f / d; }

// The operation is keyed by sub * 4 + k. The vector forms use the clamped x, y, z, w of fs, the
// scalar forms the one clamped lane that fsf selects. A key without a case returns before PushP,
// so the P pipe stays as it was.
void RunEfu(Bundle& b, uint8_t sub, uint32_t k) {
  const VR_reg v = VuInterpreterTier::Clamp4(b.r.VF[b.s.l_fs]);
  const float x = F(v.u[0]), y = F(v.u[1]), z = F(v.u[2]), w = F(v.u[3]);
  const float s = Norm(b.r.VF[b.s.l_fs].u[b.s.l_fsf]);
  // y*y is rounded first, then x*x and z*z are each fused in with a single rounding. Another order
  // can change the last bit of the result.
  const float sum = std::fmaf(z, z, std::fmaf(x, x, y * y));
  float p = 0;
  int latency = 0;
  switch (sub * 4 + k) {
    case 28 * 4 + 0: p = sum, latency = 11; break;
    case 28 * 4 + 1: p = RecipOrMax(sum), latency = 18; break;
    case 28 * 4 + 2: p = std::sqrt(sum), latency = 18; break;
    case 28 * 4 + 3: p = RecipOrMax(std::sqrt(sum)), latency = 24; break;
    case 29 * 4 + 0: p = x == 0 ? 0.0f : std::atan(y / x), latency = 54; break;
    case 29 * 4 + 1: p = x == 0 ? 0.0f : std::atan(z / x), latency = 54; break;
    case 29 * 4 + 2: p = ((x + y) + z) + w, latency = 12; break;
    case 30 * 4 + 0: p = std::sqrt(std::fabs(s)), latency = 12; break;
    case 30 * 4 + 1: p = RecipOrMax(std::sqrt(std::fabs(s))), latency = 18; break;
    case 30 * 4 + 2: p = RecipOrMax(s), latency = 12; break;
    case 31 * 4 + 0: p = std::sin(s), latency = 29; break;
    case 31 * 4 + 1: p = std::atan(s), latency = 54; break;
    case 31 * 4 + 3: p = Norm(B(std::exp(s))), latency = 44; break;
    default: return;  // WAITP and the combinations without an operation
  }
  b.unit.flags().PushP(b.r, p, latency);
}

// The offset counts quadwords and may be negative. Masking after the shift wraps the address into
// data memory and keeps it 16-aligned: with mask 0x3FFF, vi 0 and offset -1 give 0x3FF0, the last
// quadword.
uint32_t DataAddress(const Bundle& b, uint16_t vi, int32_t offset) {
  return (uint32_t(int32_t(vi) + offset) << 4) & b.unit.run().mem_mask;
}
uint32_t QwAddress(const Bundle& b, uint16_t vi) { return (vi & (b.unit.run().mem_mask >> 4)) * 16; }

// Lanes outside the mask keep their value. A load into VF00 is dropped, but LQI and LQD still step
// their address register, since the caller does that.
void LoadQw(Bundle& b, int ft, uint32_t address) {
  if (ft == 0) return;
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(b.s.l_mask, i)) b.r.VF[ft].u[i] = orvo::bytes::Load32(b.unit.data() + address + 4 * i);
  }
}

void StoreQw(Bundle& b, int fs, uint32_t address) {
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(b.s.l_mask, i)) orvo::bytes::Store32(b.unit.data() + address + 4 * i, b.r.VF[fs].u[i]);
  }
}

// Takes the first selected lane in x, y, z, w order and keeps its low 16 bits: mask 6 (y and z)
// reads address + 4. An empty mask leaves the register alone.
void LoadInt(Bundle& b, int it, uint32_t address) {
  if (it == 0) return;
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(b.s.l_mask, i)) {
      b.r.VI[it] = uint16_t(orvo::bytes::Load32(b.unit.data() + address + 4 * i));
      return;
    }
  }
}

// Unlike LoadInt, this writes every selected lane, each as a zero-extended 32-bit word: 0xFFFF is
// stored as 0x0000FFFF.
void StoreInt(Bundle& b, int it, uint32_t address) {
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(b.s.l_mask, i)) orvo::bytes::Store32(b.unit.data() + address + 4 * i, b.r.VI[it]);
  }
}

// Drops writes to VI00 and truncates to 16 bits, so integer arithmetic wraps: 0 - 1 gives 0xFFFF.
void SetVi(Bundle& b, int reg, uint32_t value) {
  if (reg != 0) b.r.VI[reg] = uint16_t(value);
}

// Only records the target. RunLoop jumps there after it has run the delay slot.
void Branch(Bundle& b, uint32_t target) {
  b.branched = true;
  b.target = target & 0x3FFF;
}

void RunLowerSpecial(Bundle& b) {
  const uint32_t l = b.s.lower, low = l & 0x3F;
  const int is = (l >> 11) & 15, it = (l >> 16) & 15, id = (l >> 6) & 15;
  // Sign-extends bits 6..10: the left shift brings bit 10 to the top, the right shift copies it
  // down, so 0x1F becomes -1.
  const int32_t imm5 = int32_t(l << 21) >> 27;
  VUregs& r = b.r;
  switch (low) {
    case 0x30: return SetVi(b, id, r.VI[is] + r.VI[it]);
    case 0x31: return SetVi(b, id, r.VI[is] - r.VI[it]);
    case 0x32: return SetVi(b, it, uint32_t(r.VI[is] + imm5));
    case 0x34: return SetVi(b, id, r.VI[is] & r.VI[it]);
    case 0x35: return SetVi(b, id, r.VI[is] | r.VI[it]);
    default: break;
  }
  // The remaining forms are numbered by two fields: k is the low two bits of the word and sub is
  // bits 6..10.
  if (low < 0x3C) return;
  const uint32_t k = low - 0x3C;
  const uint8_t sub = b.s.l_fd, mask = b.s.l_mask;
  const int fs = b.s.l_fs, ft = b.s.l_ft;
  auto write_lanes = [&](uint32_t value) {
    if (ft == 0) return;
    for (int i = 0; i < 4; ++i) {
      if (VuFloat::InMask(mask, i)) r.VF[ft].u[i] = value;
    }
  };
  switch (sub) {
    case 12:
      if (k <= 1 && ft != 0) {
        // The copy matters when fs and ft are the same register: rotating (1, 2, 3, 4) must give
        // (2, 3, 4, 1), but in place w would read the x already overwritten with 2.
        const VR_reg src = r.VF[fs];
        for (int i = 0; i < 4; ++i) {
          if (VuFloat::InMask(mask, i)) r.VF[ft].u[i] = src.u[k == 0 ? i : (i + 1) % 4];
        }
      }
      return;
    case 13:
      // k 0 and 1 use the address and then increment it; k 2 and 3 decrement first and use the new
      // value.
      if (k == 0) {
        LoadQw(b, ft, QwAddress(b, r.VI[is]));
        SetVi(b, is, r.VI[is] + 1u);
      } else if (k == 1) {
        StoreQw(b, fs, QwAddress(b, r.VI[it]));
        SetVi(b, it, r.VI[it] + 1u);
      } else if (k == 2) {
        SetVi(b, is, r.VI[is] - 1u);
        LoadQw(b, ft, QwAddress(b, r.VI[is]));
      } else {
        SetVi(b, it, r.VI[it] - 1u);
        StoreQw(b, fs, QwAddress(b, r.VI[it]));
      }
      return;
    case 14: {
      const uint32_t fsf = r.VF[fs].u[b.s.l_fsf], ftf = r.VF[ft].u[(l >> 23) & 3];
      if (k == 0) DoDiv(b, fsf, ftf);
      else if (k == 1) DoSqrt(b, ftf);
      else if (k == 2) DoRsqrt(b, fsf, ftf);
      else b.unit.flags().FlushQPipe(r);
      return;
    }
    case 15:
      if (k == 0) SetVi(b, it, r.VF[fs].u[b.s.l_fsf]);
      else if (k == 1) write_lanes(uint32_t(int32_t(int16_t(r.VI[is]))));
      else if (k == 2) LoadInt(b, it, QwAddress(b, r.VI[is]));
      else StoreInt(b, it, QwAddress(b, r.VI[is]));
      return;
    case 16:
      if (k == 0) {
        // Shifts the 23-bit mantissa left by one and feeds in bit 17 xor bit 22; the fixed
        // exponent keeps R in [1, 2). 0x3FC00000 becomes 0x3F800001. A zero mantissa stays zero.
        r.R = 0x3F800000 | ((r.R & 0x3FFFFF) << 1) | (((r.R >> 17) ^ (r.R >> 22)) & 1);
        write_lanes(r.R);
      } else if (k == 1) {
        write_lanes(r.R);
      } else if (k == 2) {
        r.R = 0x3F800000 + (r.VF[fs].u[b.s.l_fsf] & 0x7FFFFF);
      } else {
        r.R = 0x3F800000 + ((r.R ^ r.VF[fs].u[b.s.l_fsf]) & 0x7FFFFF);
      }
      return;
    case 25:
      if (k == 0) write_lanes(B(b.unit.flags().VisibleP(r)));
      return;
    case 26:
      if (k == 0) {
        SetVi(b, it, b.unit.vif_top());
        // The 1025th XTOP since the run began or last kicked stops the run, which ends a program
        // that polls for input forever. Unit 0 is not counted.
        if (b.unit.index() == 1 && b.unit.run().xtop_count++ >= 1024) b.unit.run().stop = true;
      } else if (k == 1) {
        SetVi(b, it, b.unit.vif_itop());
      }
      return;
    case 27:
      if (k == 0 && b.unit.kick() != nullptr) {
        // The clock goes through a local that is stored back after Arm, as RunLoop does around
        // Pace.
        uint64_t now = b.unit.flags().now();
        b.unit.kick()->Arm(b.unit.data(), r.VI[is], now);
        b.unit.flags().set_now(now);
        ++b.unit.run().kick_count;
        b.unit.run().kicked = true;
        b.unit.run().xtop_count = 0;
      }
      return;
    case 28:
    case 29:
    case 30:
    case 31:
      return RunEfu(b, sub, k);
    default:
      return;
  }
}

}  // namespace

void RunLower(Bundle& b) {
  const uint32_t l = b.s.lower, op = l >> 25;
  const int is = (l >> 11) & 15, it = (l >> 16) & 15;
  const int32_t imm11 = b.s.imm11;
  const uint32_t imm15 = b.s.imm15, imm24 = l & 0xFFFFFF, imm12 = ((l >> 21) & 1) << 11 | (l & 0x7FF);
  const int32_t imm5 = int32_t(l << 21) >> 27;
  VUregs& r = b.r;
  FlagPipeline& flags = b.unit.flags();
  // The offset counts bundles from the next one, so imm11 = -1 targets the branch itself, the case
  // RunLoop's spin check looks for.
  const uint32_t target = b.pc + 8 + uint32_t(imm11 * 8);
  // The link is a bundle index, not a byte address, and skips the delay slot: a call at 0x10 links
  // 4, which the register jumps turn back into 0x20.
  const uint32_t link = ((b.pc >> 3) + 2) & 0x7FF;
  switch (op) {
    case 0x00: return LoadQw(b, b.s.l_ft, DataAddress(b, r.VI[is], imm11));
    case 0x01: return StoreQw(b, b.s.l_fs, DataAddress(b, r.VI[it], imm11));
    case 0x04: return LoadInt(b, it, DataAddress(b, r.VI[is], imm11));
    case 0x05: return StoreInt(b, it, DataAddress(b, r.VI[is], imm11));
    case 0x08:
    case 0x23: return SetVi(b, it, r.VI[is] + imm15);
    case 0x09:
    case 0x27: return SetVi(b, it, r.VI[is] - imm15);
    case 0x10: return SetVi(b, 1, flags.VisibleClip(r) == imm24);
    case 0x11: return flags.SetClipImmediate(r, imm24);
    case 0x12: return SetVi(b, 1, (flags.VisibleClip(r) & imm24) != 0);
    case 0x13: return SetVi(b, 1, ((flags.VisibleClip(r) | imm24) & 0xFFFFFF) == 0xFFFFFF);
    case 0x14:
      // Flag results wait in a pipe, so RetireMacStatus precedes every use of r.status or r.mac in
      // these cases; without it they could see an older word.
      flags.RetireMacStatus(r);
      return SetVi(b, it, imm12 == (r.status & 0xFFFu));
    case 0x15:
      flags.RetireMacStatus(r);
      // Replaces only the sticky bits 6..11; the current flags in bits 0..5 survive.
      r.status = uint16_t((r.status & 0x3F) | (imm12 & 0xFC0));
      return;
    case 0x16:
      flags.RetireMacStatus(r);
      return SetVi(b, it, imm12 & r.status);
    case 0x17:
      flags.RetireMacStatus(r);
      return SetVi(b, it, imm12 | (r.status & 0xFFFu));
    case 0x18:
      flags.RetireMacStatus(r);
      return SetVi(b, it, r.mac == r.VI[is]);
    case 0x1A:
      flags.RetireMacStatus(r);
      return SetVi(b, it, r.mac & r.VI[is]);
    case 0x1B:
      flags.RetireMacStatus(r);
      return SetVi(b, it, r.mac | r.VI[is]);
    case 0x1C: return SetVi(b, it, flags.VisibleClip(r) & 0xFFF);
    case 0x20: return Branch(b, target);
    case 0x21:
      SetVi(b, it, link);
      return Branch(b, target);
    case 0x22: return SetVi(b, it, uint32_t(r.VI[is] + imm5));
    case 0x24: return Branch(b, (r.VI[is] & 0x7FFu) * 8);
    case 0x25: {
      // The target is read before the link is written, because is and it may name the same
      // register.
      const uint32_t to = (r.VI[is] & 0x7FFu) * 8;
      SetVi(b, it, link);
      return Branch(b, to);
    }
    case 0x28: if (r.VI[it] == r.VI[is]) Branch(b, target); return;
    case 0x29: if (r.VI[it] != r.VI[is]) Branch(b, target); return;
    case 0x2C: if (r.VI[is] & 0x8000) Branch(b, target); return;
    case 0x2D: if (int16_t(r.VI[is]) > 0) Branch(b, target); return;
    case 0x2E: if (int16_t(r.VI[is]) <= 0) Branch(b, target); return;
    case 0x2F: if (!(r.VI[is] & 0x8000)) Branch(b, target); return;
    case 0x40: return RunLowerSpecial(b);
    default: return;
  }
}

}  // namespace orvo::vu::exec
