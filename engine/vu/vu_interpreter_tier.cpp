#include "engine/vu/vu_interpreter_tier.h"

#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/vu/vu_decoder.h"
#include "engine/vu/vu_unit.h"

namespace orvo::vu {
namespace {

constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kMaxBits = 0x7F7FFFFF;
constexpr uint32_t kSign = 0x80000000;

uint32_t B(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float F(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
float Norm(uint32_t bits) { return F(VuFloat::Normalize(bits)); }

struct Bundle {
  VuUnit& unit;
  VUregs& r;
  const VuDecodedSlot& s;
  uint32_t pc;
  bool branched = false;
  uint32_t target = 0;
};

// ----- upper -----

using Lanes = float[4];

[[gnu::always_inline]] inline void Store(Bundle& b, int fd, const uint32_t* result, uint8_t mask) {
  if (fd != 0) VuFloat::WriteMaskClamp(b.r.VF[fd], result, mask);
  b.unit.flags().UpdateMACFlags(b.r, VR_reg{{result[0], result[1], result[2], result[3]}}, mask);
}

// An ACC write: all four lanes computed, those outside the mask put back, the MAC flags of the raw
// ACC queued, then the mask's lanes clamped.
void StoreAcc(Bundle& b, const float* value, uint8_t mask) {
  VR_reg& acc = b.r.ACC;
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(mask, i)) acc.u[i] = B(value[i]);
  }
  b.unit.flags().UpdateMACFlags(b.r, acc, mask);
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(mask, i)) acc.u[i] = VuFloat::Normalize(acc.u[i]);
  }
}

enum class Op { kAdd, kSub, kMul, kMadd, kMsub };

[[gnu::always_inline]] inline void Arith(Op op, const float* s, const float* t, const float* acc, float* out) {
  switch (op) {
    case Op::kAdd: for (int i = 0; i < 4; ++i) out[i] = s[i] + t[i]; break;
    case Op::kSub: for (int i = 0; i < 4; ++i) out[i] = s[i] - t[i]; break;
    case Op::kMul: for (int i = 0; i < 4; ++i) out[i] = s[i] * t[i]; break;
    case Op::kMadd: for (int i = 0; i < 4; ++i) out[i] = std::fmaf(s[i], t[i], acc[i]); break;
    case Op::kMsub: for (int i = 0; i < 4; ++i) out[i] = std::fmaf(-s[i], t[i], acc[i]); break;
  }
}

void ToBits(const float* in, uint32_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = B(in[i]);
}

void FtoiLanes(Bundle& b, const float* fs, int scale_shift) {
  static constexpr float kScale[4] = {1.0f, 16.0f, 4096.0f, 32768.0f};
  const float scale = kScale[scale_shift];
  const int ft = b.s.u_ft;
  if (ft == 0) return;
  for (int i = 0; i < 4; ++i) {
    if (!VuFloat::InMask(b.s.u_mask, i)) continue;
    const float p = fs[i] * scale;
    const uint32_t bits = B(p);
    if ((bits & 0x7F000000) > (78u << 24)) b.r.VF[ft].u[i] = (bits & kSign) ? 0x80000000u : 0x7FFFFFFFu;
    else b.r.VF[ft].u[i] = uint32_t(int32_t(p));
  }
}

void ItofLanes(Bundle& b, int scale_shift) {
  static constexpr float kScale[4] = {1.0f, 16.0f, 4096.0f, 32768.0f};
  const int ft = b.s.u_ft;
  if (ft == 0) return;
  const VR_reg raw = b.r.VF[b.s.u_fs];
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(b.s.u_mask, i)) b.r.VF[ft].u[i] = B(float(int32_t(raw.u[i])) / kScale[scale_shift]);
  }
}

void RunClip(Bundle& b, const float* fs, const float* ft) {
  const uint32_t w = B(ft[3]);
  const uint32_t a = ((w >> 23) & 0xFF) == 0 ? 0x7FFFFF : (w & 0x7FFFFFFF);
  uint32_t judged = 0;
  for (int lane = 0; lane < 3; ++lane) {
    const uint32_t v = B(fs[lane]);
    if (int32_t(v) > int32_t(a)) judged |= 1u << (2 * lane);
    if ((v & kSign) && int32_t(v & 0x7FFFFFFF) > int32_t(a)) judged |= 1u << (2 * lane + 1);
  }
  b.unit.flags().PushClip(b.r, b.unit.flags().latest_clip() << 6 | judged);
}

void DoDiv(Bundle& b, uint32_t fs_bits, uint32_t ft_bits);
void DoSqrt(Bundle& b, uint32_t ft_bits);
void DoRsqrt(Bundle& b, uint32_t fs_bits, uint32_t ft_bits);

void RunSpecial2Upper(Bundle& b, const float* fs, const float* ft, const float* acc, float q, float i) {
  const uint8_t sub = b.s.u_fd, k = b.s.u_bc, mask = b.s.u_mask;
  const float bc = ft[b.s.u_bc];
  const float tbc[4] = {bc, bc, bc, bc};
  const float tq[4] = {q, q, q, q};
  const float ti[4] = {i, i, i, i};
  float out[4];
  switch (sub) {
    case 0: Arith(Op::kAdd, fs, tbc, acc, out); return StoreAcc(b, out, mask);
    case 1: Arith(Op::kSub, fs, tbc, acc, out); return StoreAcc(b, out, mask);
    case 2: Arith(Op::kMadd, fs, tbc, acc, out); return StoreAcc(b, out, mask);
    case 3: Arith(Op::kMsub, fs, tbc, acc, out); return StoreAcc(b, out, mask);
    case 4: return ItofLanes(b, k);
    case 5: return FtoiLanes(b, fs, k);
    case 6: Arith(Op::kMul, fs, tbc, acc, out); return StoreAcc(b, out, mask);
    case 7:
      if (k == 0) {
        Arith(Op::kMul, fs, tq, acc, out);
        return StoreAcc(b, out, mask);
      }
      if (k == 2) {
        Arith(Op::kMul, fs, ti, acc, out);
        return StoreAcc(b, out, mask);
      }
      if (k == 3) return RunClip(b, fs, ft);
      if (b.s.u_ft != 0) {  // ABS
        const VR_reg raw = b.r.VF[b.s.u_fs];
        for (int l = 0; l < 4; ++l) {
          if (VuFloat::InMask(mask, l)) b.r.VF[b.s.u_ft].u[l] = raw.u[l] & 0x7FFFFFFF;
        }
      }
      return;
    case 8:
    case 9: {
      const float* t = k < 2 ? tq : ti;
      const Op op = sub == 8 ? (k % 2 == 0 ? Op::kAdd : Op::kMadd) : (k % 2 == 0 ? Op::kSub : Op::kMsub);
      Arith(op, fs, t, acc, out);
      return StoreAcc(b, out, mask);
    }
    case 10:
    case 11:
      if (k == 3) return;  // NOP (11), nothing (10)
      if (sub == 11 && k == 2) {  // OPMULA
        out[0] = fs[1] * ft[2];
        out[1] = fs[2] * ft[0];
        out[2] = fs[0] * ft[1];
        out[3] = acc[3];
      } else {
        static constexpr Op kOps[2][3] = {{Op::kAdd, Op::kMadd, Op::kMul}, {Op::kSub, Op::kMsub, Op::kMul}};
        Arith(kOps[sub - 10][k], fs, ft, acc, out);
      }
      return StoreAcc(b, out, mask);
    case 24:
    case 25:
      if (b.s.u_ft != 0) {
        const VR_reg raw = b.r.VF[b.s.u_fs];
        for (int l = 0; l < 4; ++l) {
          if (VuFloat::InMask(mask, l)) b.r.VF[b.s.u_ft].u[l] = raw.u[sub == 24 ? l : (l + 1) % 4];
        }
      }
      return;
    case 28:
    case 29:
    case 30: {
      const uint32_t fsf = b.r.VF[b.s.u_fs].u[mask & 3], ftf = b.r.VF[b.s.u_ft].u[(mask >> 2) & 3];
      if (sub == 28) DoDiv(b, fsf, ftf);
      else if (sub == 29) DoSqrt(b, ftf);
      else DoRsqrt(b, fsf, ftf);
      return;
    }
    case 31: return b.unit.flags().FlushQPipe(b.r);
    default: return;
  }
}

void RunUpper(Bundle& b) {
  const uint32_t op = b.s.upper & 0x3F;
  const VR_reg fsr = VuInterpreterTier::Clamp4(b.r.VF[b.s.u_fs]);
  const VR_reg ftr = VuInterpreterTier::Clamp4(b.r.VF[b.s.u_ft]);
  VuFloat::ClampStoreACC(b.r.ACC);
  float fs[4], ft[4], acc[4];
  for (int i = 0; i < 4; ++i) {
    fs[i] = F(fsr.u[i]);
    ft[i] = F(ftr.u[i]);
    acc[i] = F(b.r.ACC.u[i]);
  }
  if (op >= 0x3C) {
    const bool uses_q = (b.s.u_fd == 7 && b.s.u_bc == 0) || ((b.s.u_fd == 8 || b.s.u_fd == 9) && b.s.u_bc < 2);
    const float q = uses_q ? b.unit.flags().VisibleQ(b.r) : 0.0f;
    return RunSpecial2Upper(b, fs, ft, acc, q, Norm(b.r.I));
  }
  if (op >= 0x30) return;
  const uint8_t mask = b.s.u_mask;
  const int fd = b.s.u_fd;
  const VR_reg& raw_fs = b.r.VF[b.s.u_fs];
  const uint32_t raw_bc = b.r.VF[b.s.u_ft].u[b.s.u_bc];
  // The raw min/max forms: no clamp, no MAC.
  if ((op >= 0x10 && op <= 0x17) || op == 0x1D || op == 0x1F || op == 0x2B || op == 0x2F) {
    uint32_t t[4];
    const uint32_t one = (op == 0x1D || op == 0x1F) ? b.r.I : raw_bc;
    for (int i = 0; i < 4; ++i) t[i] = (op == 0x2B || op == 0x2F) ? b.r.VF[b.s.u_ft].u[i] : one;
    const bool max = (op >= 0x10 && op <= 0x13) || op == 0x1D || op == 0x2B;
    VuFloat::ApplyMinMaxRaw(b.r.VF[fd], raw_fs, t, mask, fd == 0, max ? &VuFloat::FpMax : &VuFloat::FpMin);
    return;
  }
  float t[4];
  const bool uses_q = op == 0x1C || op == 0x20 || op == 0x21 || op == 0x24 || op == 0x25;
  const bool uses_i = op == 0x1E || (op >= 0x22 && op <= 0x27 && !uses_q);
  if (op <= 0x1B) {
    for (float& lane : t) lane = ft[b.s.u_bc];
  } else if (uses_q || uses_i) {
    const float v = uses_q ? b.unit.flags().VisibleQ(b.r) : Norm(b.r.I);
    for (float& lane : t) lane = v;
  } else {
    std::memcpy(t, ft, sizeof t);
  }
  float out[4];
  if (op == 0x2E) {  // OPMSUB
    out[0] = std::fmaf(-fs[1], ft[2], acc[0]);
    out[1] = std::fmaf(-fs[2], ft[0], acc[1]);
    out[2] = std::fmaf(-fs[0], ft[1], acc[2]);
    out[3] = acc[3];
  } else {
    Op kind = Op::kAdd;
    if (op <= 0x03 || op == 0x20 || op == 0x22 || op == 0x28) kind = Op::kAdd;
    else if (op <= 0x07 || op == 0x24 || op == 0x26 || op == 0x2C) kind = Op::kSub;
    else if (op <= 0x0B || op == 0x21 || op == 0x23 || op == 0x29) kind = Op::kMadd;
    else if (op <= 0x0F || op == 0x25 || op == 0x27 || op == 0x2D) kind = Op::kMsub;
    else kind = Op::kMul;  // 0x18..0x1B, 0x1C, 0x1E, 0x2A
    Arith(kind, fs, t, acc, out);
  }
  uint32_t bits[4];
  ToBits(out, bits);
  Store(b, fd, bits, mask);
}

// ----- divider and EFU -----

uint32_t SignedMax(uint32_t sign) { return sign | kMaxBits; }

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
    if ((B(fs) & 0x7FFFFFFF) == 0) return b.unit.flags().PushQ(b.r, F(sign), 13, 0xC30);
    return b.unit.flags().PushQ(b.r, F(SignedMax(sign)), 13, 0x820);
  }
  b.unit.flags().PushQ(b.r, fs / std::sqrt(std::fabs(ft)), 13, ft < 0 ? 0x410 : 0);
}

float RecipOrMax(float d) { return d == 0 ? F(kMaxBits) : 1.0f / d; }

void RunEfu(Bundle& b, uint8_t sub, uint32_t k) {
  const VR_reg v = VuInterpreterTier::Clamp4(b.r.VF[b.s.l_fs]);
  const float x = F(v.u[0]), y = F(v.u[1]), z = F(v.u[2]), w = F(v.u[3]);
  const float s = Norm(b.r.VF[b.s.l_fs].u[b.s.l_fsf]);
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

// ----- lower -----

uint32_t DataAddress(const Bundle& b, uint16_t vi, int32_t offset) {
  return (uint32_t(int32_t(vi) + offset) << 4) & b.unit.run().mem_mask;
}
uint32_t QwAddress(const Bundle& b, uint16_t vi) { return (vi & (b.unit.run().mem_mask >> 4)) * 16; }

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

void LoadInt(Bundle& b, int it, uint32_t address) {
  if (it == 0) return;
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(b.s.l_mask, i)) {
      b.r.VI[it] = uint16_t(orvo::bytes::Load32(b.unit.data() + address + 4 * i));
      return;
    }
  }
}

void StoreInt(Bundle& b, int it, uint32_t address) {
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(b.s.l_mask, i)) orvo::bytes::Store32(b.unit.data() + address + 4 * i, b.r.VI[it]);
  }
}

void SetVi(Bundle& b, int reg, uint32_t value) {
  if (reg != 0) b.r.VI[reg] = uint16_t(value);
}

void Branch(Bundle& b, uint32_t target) {
  b.branched = true;
  b.target = target & 0x3FFF;
}

void RunLowerSpecial(Bundle& b) {
  const uint32_t l = b.s.lower, low = l & 0x3F;
  const int is = (l >> 11) & 15, it = (l >> 16) & 15, id = (l >> 6) & 15;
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
        const VR_reg src = r.VF[fs];
        for (int i = 0; i < 4; ++i) {
          if (VuFloat::InMask(mask, i)) r.VF[ft].u[i] = src.u[k == 0 ? i : (i + 1) % 4];
        }
      }
      return;
    case 13:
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
        if (b.unit.index() == 1 && b.unit.run().xtop_count++ >= 1024) b.unit.run().stop = true;
      } else if (k == 1) {
        SetVi(b, it, b.unit.vif_itop());
      }
      return;
    case 27:
      if (k == 0 && b.unit.kick() != nullptr) {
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

void RunLower(Bundle& b) {
  const uint32_t l = b.s.lower, op = l >> 25;
  const int is = (l >> 11) & 15, it = (l >> 16) & 15;
  const int32_t imm11 = b.s.imm11;
  const uint32_t imm15 = b.s.imm15, imm24 = l & 0xFFFFFF, imm12 = ((l >> 21) & 1) << 11 | (l & 0x7FF);
  const int32_t imm5 = int32_t(l << 21) >> 27;
  VUregs& r = b.r;
  FlagPipeline& flags = b.unit.flags();
  const uint32_t target = b.pc + 8 + uint32_t(imm11 * 8);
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
      flags.RetireMacStatus(r);
      return SetVi(b, it, imm12 == (r.status & 0xFFFu));
    case 0x15:
      flags.RetireMacStatus(r);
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
  bool spin_seen = false;
  uint32_t spin_pc = 0, spin_pair = 0;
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
        if (spin_seen && spin_pc == pc && spin_pair == pair) {
          run.waiting = true;
          run.resume_address = pc;
          regs.tpc = pc;
          break;
        }
        spin_seen = true;
        spin_pc = pc;
        spin_pair = pair;
      }
    }
    regs.tpc = (pc + 8) & 0x3FFF;
    --left;
    pc = next;
  }
  DrainAll(unit);
}

}  // namespace orvo::vu
