// The VU interpreter's upper instructions: the arithmetic with ACC and the flags, FTOI, ITOF,
// CLIP and the special forms.
#include <cmath>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/vu/vu_bundle.h"

namespace orvo::vu::exec {
namespace {

// An ACC write: all four lanes computed, those outside the mask put back, the MAC flags of the raw
// ACC queued, then the mask's lanes clamped.
void StoreAcc(Bundle& b, const float* value, uint8_t mask) {
  // This is a reference to the register itself. Lanes outside the mask are never assigned and keep
  // what RunUpper left there.
  VR_reg& acc = b.r.ACC;
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(mask, i)) acc.u[i] = B(value[i]);
  }
  // The flags have to be taken before the second loop, because Normalize can change the very bits
  // they are judged from.
  b.unit.flags().UpdateMACFlags(b.r, acc, mask);
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(mask, i)) acc.u[i] = VuFloat::Normalize(acc.u[i]);
  }
}

void FtoiLanes(Bundle& b, const float* fs, int scale_shift) {
  static constexpr float kScale[4] = {1.0f, 16.0f, 4096.0f, 32768.0f};
  const float scale = kScale[scale_shift];
  const int ft = b.s.u_ft;
  // VF00 is a constant register, so a result aimed at it is dropped.
  if (ft == 0) return;
  for (int i = 0; i < 4; ++i) {
    if (!VuFloat::InMask(b.s.u_mask, i)) continue;
    const float p = fs[i] * scale;
    const uint32_t bits = B(p);
    // The test is true from 0x4F000000 up, which is a magnitude of 2^31 or more. Those lanes
    // saturate by sign, since the cast in the other branch is undefined for them. Smaller values
    // truncate toward zero: with scale 16, 1.53 becomes 24.48 and then 24, and -1.53 gives -24.
    if ((bits & 0x7F000000) > (78u << 24)) b.r.VF[ft].u[i] = (bits & kSign) ? 0x80000000u : 0x7FFFFFFFu;
    else b.r.VF[ft].u[i] = uint32_t(int32_t(p));
  }
}

void ItofLanes(Bundle& b, int scale_shift) {
  static constexpr float kScale[4] = {1.0f, 16.0f, 4096.0f, 32768.0f};
  const int ft = b.s.u_ft;
  if (ft == 0) return;
  // The source is read as raw register bits, not through the clamped floats, because a small
  // integer has the bit pattern of a denormal and a float clamp could alter it. With scale 16, the
  // integer 24 becomes 1.5.
  const VR_reg raw = b.r.VF[b.s.u_fs];
  for (int i = 0; i < 4; ++i) {
    if (VuFloat::InMask(b.s.u_mask, i)) b.r.VF[ft].u[i] = B(float(int32_t(raw.u[i])) / kScale[scale_shift]);
  }
}

void RunClip(Bundle& b, const float* fs, const float* ft) {
  const uint32_t w = B(ft[3]);
  // A zero or denormal w is replaced by the largest denormal pattern, so zero and denormal
  // coordinates are never judged outside.
  const uint32_t a = ((w >> 23) & 0xFF) == 0 ? 0x7FFFFF : (w & 0x7FFFFFFF);
  uint32_t judged = 0;
  for (int lane = 0; lane < 3; ++lane) {
    const uint32_t v = B(fs[lane]);
    // Bit patterns of non-negative floats sort like integers, and a negative v is a negative
    // integer, so this test fires only for positive values. Each lane owns two bits, positive then
    // negative: fs = (2, -3, 0.5) against w = 1 sets bits 0 and 3, giving 0x09.
    if (int32_t(v) > int32_t(a)) judged |= 1u << (2 * lane);
    if ((v & kSign) && int32_t(v & 0x7FFFFFFF) > int32_t(a)) judged |= 1u << (2 * lane + 1);
  }
  b.unit.flags().PushClip(b.r, b.unit.flags().latest_clip() << 6 | judged);
}

void RunSpecial2Upper(Bundle& b, const float* fs, const float* ft, const float* acc, float q, float i) {
  // In these forms the fd field selects the operation and the bc field its variant, so results go
  // to ACC, to the ft register, or into the flag pipeline's state.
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
      // Variants 0 and 1 use Q, 2 and 3 use I, and the odd ones accumulate. For example, sub 9
      // with k 3 runs kMsub with I.
      const float* t = k < 2 ? tq : ti;
      const Op op = sub == 8 ? (k % 2 == 0 ? Op::kAdd : Op::kMadd) : (k % 2 == 0 ? Op::kSub : Op::kMsub);
      Arith(op, fs, t, acc, out);
      return StoreAcc(b, out, mask);
    }
    case 10:
    case 11:
      if (k == 3) return;  // NOP (11), nothing (10)
      // This is the first half of a cross product; OPMSUB with the operands swapped finishes it.
      // For (1,0,0) and (0,1,0), ACC.z becomes 1 * 1 = 1 here, and OPMSUB then subtracts 0 * 0,
      // leaving z = 1.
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
        // The copy matters when fs and ft are the same register: sub 25 rotates lanes, and lane 3
        // would otherwise read a lane 0 that was already overwritten.
        const VR_reg raw = b.r.VF[b.s.u_fs];
        for (int l = 0; l < 4; ++l) {
          if (VuFloat::InMask(mask, l)) b.r.VF[b.s.u_ft].u[l] = raw.u[sub == 24 ? l : (l + 1) % 4];
        }
      }
      return;
    case 28:
    case 29:
    case 30: {
      // The mask field holds two lane numbers here instead of a write mask. A mask of 6 (binary
      // 0110) picks lane 2 of fs and lane 1 of ft. The bits are passed on unclamped.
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

}  // namespace

void RunUpper(Bundle& b) {
  const uint32_t op = b.s.upper & 0x3F;
  const VR_reg fsr = VuInterpreterTier::Clamp4(b.r.VF[b.s.u_fs]);
  const VR_reg ftr = VuInterpreterTier::Clamp4(b.r.VF[b.s.u_ft]);
  // VF operands are clamped into copies, but ACC is clamped in the register, even for opcodes that
  // go on to do nothing.
  VuFloat::ClampStoreACC(b.r.ACC);
  float fs[4], ft[4], acc[4];
  for (int i = 0; i < 4; ++i) {
    fs[i] = F(fsr.u[i]);
    ft[i] = F(ftr.u[i]);
    acc[i] = F(b.r.ACC.u[i]);
  }
  if (op >= 0x3C) {
    // This list must agree with the cases that read q in RunSpecial2Upper. A form that uses q
    // without being listed here would compute with 0.0.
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
    // The second operand is copied out first, so writing fd cannot disturb it when fd and ft are
    // the same register.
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
  // The range 0x10 to 0x17 has already returned, so this covers 0x00 to 0x0F and 0x18 to 0x1B.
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
    // The tests depend on their order, as each upper bound assumes the lower opcodes were caught
    // before it. Opcode 0x25 fails the first three and runs kMsub with Q in every lane.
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

}  // namespace orvo::vu::exec
