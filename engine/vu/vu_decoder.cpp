/*
 * Turns the two words of a bundle into a slot holding its fields, instruction kinds, register
 * accesses and the facts stall checking needs. DecodeVuSlot splits the fields first, because kinds
 * and accesses are derived from them, and later decodes the lower half again on its own to compare
 * it with the upper half's destination. Encodings without a kind of their own become kUpOther or
 * kLoOther, which end a straight-line run. The hardwired-register tests work on the raw words and
 * lean towards true for opcodes they do not recognise.
 */
#include "engine/vu/vu_decoder.h"

namespace orvo::vu {
namespace {

// Lane masks run from x in bit 3 to w in bit 0, so 0xE is x, y and z.
constexpr uint8_t kXyz = 0xE;
constexpr uint8_t kW = 0x1;

uint8_t Bits(uint32_t word, int shift, uint32_t mask) { return uint8_t((word >> shift) & mask); }
uint8_t Lane(int lane) { return uint8_t(8 >> lane); }
// The lanes MR32 reads for a write mask: x needs y, y needs z, z needs w, w needs x.
uint8_t RotateTowardX(uint8_t mask) { return uint8_t((mask >> 1) | ((mask & 1) << 3)); }

// Lower opcodes.
constexpr uint32_t kLq = 0x00, kSq = 0x01, kIlw = 0x04, kIsw = 0x05, kIaddiu = 0x08, kIsubiu = 0x09;
constexpr uint32_t kFceq = 0x10, kFcset = 0x11, kFcand = 0x12, kFcor = 0x13, kFseq = 0x14, kFsset = 0x15;
constexpr uint32_t kFsand = 0x16, kFsor = 0x17, kFmeq = 0x18, kFmand = 0x1A, kFmor = 0x1B, kFcget = 0x1C;
constexpr uint32_t kB = 0x20, kBal = 0x21, kJr = 0x24, kJalr = 0x25, kIbeq = 0x28, kIbne = 0x29;
constexpr uint32_t kIbltz = 0x2C, kIbgez = 0x2F, kGroup = 0x40;

bool IsUpperSpecial(uint32_t op) { return op >= 0x3C; }

void UpperAccess(VuDecodedSlot& s) {
  const uint32_t op = s.upper & 0x3F;
  const uint8_t m = s.u_mask, bc = Lane(s.u_bc);
  if (op <= 0x1B) {
    VuDecoder::AddRead(s, s.u_fs, m);
    VuDecoder::AddRead(s, s.u_ft, bc);
    VuDecoder::AddWrite(s, s.u_fd, m);
  } else if (op <= 0x27) {
    VuDecoder::AddRead(s, s.u_fs, m);
    VuDecoder::AddWrite(s, s.u_fd, m);
  } else if (op <= 0x2F) {
    // OPMSUB is entered with x, y and z whatever its mask field says.
    const uint8_t lanes = op == 0x2E ? kXyz : m;  // OPMSUB
    VuDecoder::AddRead(s, s.u_fs, lanes);
    VuDecoder::AddRead(s, s.u_ft, lanes);
    VuDecoder::AddWrite(s, s.u_fd, lanes);
  } else if (op <= 0x3B) {
    VuDecoder::AddRead(s, s.u_fs, m);
    VuDecoder::AddRead(s, s.u_ft, bc);
  } else {
    // From op 0x3C on, the fd field holds a sub-opcode, and the low two bits select its variant or
    // the broadcast lane.
    const uint8_t sub = s.u_fd, k = s.u_bc;
    if (sub <= 3 || sub == 6) {
      VuDecoder::AddRead(s, s.u_fs, m);
      VuDecoder::AddRead(s, s.u_ft, bc);
    } else if (sub == 4 || sub == 5 || (sub == 7 && k == 1)) {  // ITOF, FTOI, ABS
      // The destination here is ft, where the upper forms below op 0x30 use fd.
      VuDecoder::AddRead(s, s.u_fs, m);
      VuDecoder::AddWrite(s, s.u_ft, m);
    } else if (sub == 7 && k == 3) {  // CLIP
      VuDecoder::AddRead(s, s.u_fs, kXyz);
      VuDecoder::AddRead(s, s.u_ft, kW);
    } else if (sub == 7 || sub == 8 || sub == 9) {
      VuDecoder::AddRead(s, s.u_fs, m);
    } else if ((sub == 10 || sub == 11) && k != 3) {
      const uint8_t lanes = sub == 11 && k == 2 ? kXyz : m;  // OPMULA
      VuDecoder::AddRead(s, s.u_fs, lanes);
      VuDecoder::AddRead(s, s.u_ft, lanes);
    }
  }
}

void LowerSpecialAccess(VuDecodedSlot& s) {
  // fsf (bits 21-22) and ftf (bits 23-24) overlay the four mask bits, so the instruction decides
  // which reading holds.
  const uint8_t m = s.l_mask, fsf = Lane(s.l_fsf), ftf = Lane(Bits(s.lower, 23, 3));
  // The caller has checked that the low six bits are at least 0x3C, so k is 0 to 3.
  const uint8_t sub = s.l_fd, k = uint8_t((s.lower & 0x3F) - 0x3C);
  switch (sub) {
    case 12:
      if (k == 0) {
        VuDecoder::AddRead(s, s.l_fs, m);
        VuDecoder::AddWrite(s, s.l_ft, m);
      } else if (k == 1) {
        // A write of x alone (8) reads y (4); a write of w alone (1) reads x (8).
        VuDecoder::AddRead(s, s.l_fs, RotateTowardX(m));
        VuDecoder::AddWrite(s, s.l_ft, m);
      }
      break;
    case 13:
      if (k == 0 || k == 2) VuDecoder::AddWrite(s, s.l_ft, m);  // LQI, LQD
      else VuDecoder::AddRead(s, s.l_fs, m);                    // SQI, SQD
      break;
    case 14:
      if (k == 0 || k == 2) VuDecoder::AddRead(s, s.l_fs, fsf);  // DIV, RSQRT
      // SQRT, k 1, has just the ft operand. WAITQ, k 3, reads nothing but still counts as divider
      // use.
      if (k <= 2) VuDecoder::AddRead(s, s.l_ft, ftf);
      s.uses_divider = true;
      break;
    case 15:
      if (k == 0) VuDecoder::AddRead(s, s.l_fs, fsf);  // MTIR
      if (k == 1) VuDecoder::AddWrite(s, s.l_ft, m);   // MFIR
      if (k == 2 && Bits(s.lower, 16, 15) != 0) s.int_loaded = int8_t(Bits(s.lower, 16, 15));  // ILWR
      break;
    case 16:
      if (k <= 1) VuDecoder::AddWrite(s, s.l_ft, m);  // RNEXT, RGET
      else VuDecoder::AddRead(s, s.l_fs, fsf);        // RINIT, RXOR
      break;
    case 25:
      if (k == 0) VuDecoder::AddWrite(s, s.l_ft, m);  // MFP
      break;
    case 28:
    case 29:
      if (sub == 29 && k == 3) break;
      VuDecoder::AddRead(s, s.l_fs, m);
      s.uses_efu = true;
      break;
    case 30:
      if (k <= 2) VuDecoder::AddRead(s, s.l_fs, fsf);
      s.uses_efu = true;  // k 3 is WAITP
      break;
    case 31:
      if (k == 2) break;
      VuDecoder::AddRead(s, s.l_fs, fsf);
      s.uses_efu = true;
      break;
    default:
      break;
  }
}

void LowerAccess(VuDecodedSlot& s) {
  const uint32_t op = s.lower >> 25;
  const uint8_t is = Bits(s.lower, 11, 15), it = Bits(s.lower, 16, 15);
  if (op == kLq) VuDecoder::AddWrite(s, s.l_ft, s.l_mask);
  if (op == kSq) VuDecoder::AddRead(s, s.l_fs, s.l_mask);
  // VI00 is hardwired, so a load into it is not tracked as pending.
  if (op == kIlw && it != 0) s.int_loaded = int8_t(it);
  // Integer operands are recorded for branches and register jumps; base registers of loads and
  // stores, and ALU sources, are left out.
  if (op == kJr || op == kJalr || (op >= kIbltz && op <= kIbgez)) s.int_read_mask |= uint16_t(1u << is);
  if (op == kIbeq || op == kIbne) s.int_read_mask |= uint16_t((1u << is) | (1u << it));
  if (op == kGroup && (s.lower & 0x3F) >= 0x3C) LowerSpecialAccess(s);
}

uint8_t UpperKind(const VuDecodedSlot& s) {
  const uint32_t op = s.upper & 0x3F;
  if (op <= 0x03) return kUpAddBc;
  if (op <= 0x07) return kUpSubBc;
  if (op <= 0x0B) return kUpMaddBc;
  if (op <= 0x0F) return kUpMsubBc;
  if (op <= 0x13) return kUpMaxBc;
  if (op <= 0x17) return kUpMiniBc;
  if (op <= 0x1B) return kUpMulBc;
  switch (op) {
    case 0x1C: return kUpMulQ;
    case 0x1E: return kUpMulI;
    case 0x1F: return kUpMiniI;
    case 0x22: return kUpAddI;
    case 0x28: return kUpAdd;
    case 0x29: return kUpMadd;
    case 0x2A: return kUpMul;
    case 0x2B: return kUpMax;
    case 0x2C: return kUpSub;
    case 0x2D: return kUpMsub;
    default: break;
  }
  if (!IsUpperSpecial(op)) return kUpOther;
  const uint8_t sub = s.u_fd, k = s.u_bc;
  // Subs 2, 3 and 6 are matched without looking at k, which there selects the broadcast lane.
  if (sub == 2) return kUpMaddaBc;
  if (sub == 3) return kUpMsubaBc;
  if (sub == 4 && k == 0) return kUpItof0;
  if (sub == 5 && k == 0) return kUpFtoi0;
  if (sub == 5 && k == 1) return kUpFtoi4;
  if (sub == 6) return kUpMulaBc;
  if (sub == 7 && k == 3) return kUpClip;
  if (sub == 10 && k == 1) return kUpMadda;
  if (sub == 10 && k == 2) return kUpMula;
  if (sub == 11 && k == 3) return kUpNop;
  return kUpOther;
}

uint8_t LowerSpecialKind(const VuDecodedSlot& s) {
  const uint32_t low = s.lower & 0x3F;
  switch (low) {
    case 0x30: return kLoIadd;
    case 0x31: return kLoIsub;
    case 0x32: return kLoIaddi;
    case 0x34: return kLoIand;
    case 0x35: return kLoIor;
    default: break;
  }
  if (low < 0x3C) return kLoOther;
  const uint8_t sub = s.l_fd, k = uint8_t(low - 0x3C);
  // VF00 cannot change, so a move into it is classed as doing nothing.
  if (sub == 12 && k <= 1) return s.l_ft == 0 ? kLoMoveNop : (k == 0 ? kLoMove : kLoMr32);
  if (sub == 13 && k == 0) return kLoLqi;
  if (sub == 13 && k == 1) return kLoSqi;
  if (sub == 14 && k == 0) return kLoDiv;
  if (sub == 14 && k == 3) return kLoWaitq;
  if (sub == 15 && k == 0) return kLoMtir;
  if (sub == 15 && k == 1) return kLoMfir;
  if (sub == 16 && k == 1) return kLoRget;
  if (sub == 16 && k == 2) return kLoRinit;
  return kLoOther;
}

uint8_t LowerKind(const VuDecodedSlot& s) {
  switch (s.lower >> 25) {
    case kLq: return kLoLq;
    case kSq: return kLoSq;
    case kIlw: return kLoIlw;
    case kIsw: return kLoIsw;
    case kIaddiu: return kLoIaddiu;
    case kIsubiu: return kLoIsubiu;
    case kFcget: return kLoFcget;
    case kB: return kLoB;
    case kBal: return kLoBal;
    case kJr: return kLoJr;
    case kJalr: return kLoJalr;
    case kIbeq: return kLoIbeq;
    case kIbne: return kLoIbne;
    case kGroup: return LowerSpecialKind(s);
    // The branches at 0x2C to 0x2F land here, so they end a run as kLoOther and not through
    // IsBranchKind.
    default: return kLoOther;
  }
}

// A false answer lets the run skip pinning VF00 and VI00 again, so an unknown encoding has to give
// true.
bool LowerSpecialTouches(uint32_t lower) {
  const uint32_t low = lower & 0x3F;
  const uint8_t id = Bits(lower, 6, 15), it = Bits(lower, 16, 15), is = Bits(lower, 11, 15);
  const uint8_t ft = Bits(lower, 16, 31), sub = Bits(lower, 6, 31);
  if (low == 0x30 || low == 0x31 || low == 0x34 || low == 0x35) return id == 0;
  if (low == 0x32) return it == 0;
  if (low < 0x3C) return true;
  const uint32_t k = low - 0x3C;
  switch (sub) {
    case 12:  // MOVE, MR32
    case 26:  // XTOP, XITOP
      return k >= 2 || ft == 0;
    case 13:
      // Loads write ft and step the base in is; stores step the base in it.
      return (k == 0 || k == 2) ? (ft == 0 || is == 0) : it == 0;
    case 14:
      return false;
    case 15:
      // it is the low four bits of ft, so MFIR into VF16 also gives true; that costs a needless
      // pin and nothing else.
      return k <= 2 && it == 0;  // ISWR never
    case 16:
      return k <= 1 && ft == 0;  // RINIT, RXOR never
    case 25:
      return k >= 1 || ft == 0;
    case 27:
      return k >= 1;  // XGKICK never
    case 28:
    case 29:
    case 30:
    case 31:
      return false;
    default:
      return true;
  }
}

}  // namespace

void VuDecoder::AddRead(VuDecodedSlot& slot, int reg, uint8_t mask) {
  if (reg == 0) return;
  // Set before the limit check, so the mask stays complete when the list of five is full; Apply
  // tests the mask before scanning the list.
  slot.read_reg_mask |= 1u << reg;
  if (slot.read_count >= 5) return;
  slot.read_reg[slot.read_count] = uint8_t(reg);
  slot.read_mask[slot.read_count] = mask;
  ++slot.read_count;
}

void VuDecoder::AddWrite(VuDecodedSlot& slot, int reg, uint8_t mask) {
  // There is room for one write from each half; StallClassOf indexes a three-column table by this
  // count.
  if (reg == 0 || slot.write_count >= 2) return;
  slot.write_reg[slot.write_count] = uint8_t(reg);
  slot.write_mask[slot.write_count] = mask;
  ++slot.write_count;
}

void VuDecoder::ClassifyFastKinds(VuDecodedSlot& s) {
  const uint32_t u = s.upper, l = s.lower;
  s.u_bc = Bits(u, 0, 3);
  s.u_fd = Bits(u, 6, 31);
  s.u_fs = Bits(u, 11, 31);
  s.u_ft = Bits(u, 16, 31);
  s.u_mask = Bits(u, 21, 15);
  s.l_fd = Bits(l, 6, 31);
  s.l_fs = Bits(l, 11, 31);
  s.l_ft = Bits(l, 16, 31);
  s.l_mask = Bits(l, 21, 15);
  s.l_fsf = Bits(l, 21, 3);
  // Bit 10 is the sign: 0x7FF gives -1 and 0x400 gives -1024.
  s.imm11 = int16_t(int32_t(l << 21) >> 21);
  // The mask field becomes bits 11 to 14: mask 1 with low bits 5 gives 0x805.
  s.imm15 = uint16_t((((l >> 21) & 15) << 11) | (l & 0x7FF));
  s.upper_kind = UpperKind(s);
  // In an immediate bundle the lower word is a constant, not an instruction, so it must not be
  // given a kind.
  s.lower_kind = s.immediate ? uint8_t(kLoOther) : LowerKind(s);
}

void VuDecoder::DecodeStallStatics(VuDecodedSlot& s) {
  UpperAccess(s);
  if (!s.immediate) LowerAccess(s);
}

VuDecodedSlot VuDecoder::DecodeVuSlot(uint32_t lower, uint32_t upper) {
  VuDecodedSlot s;
  s.upper = upper;
  s.lower = lower;
  s.immediate = (upper >> 31) != 0;
  s.end = ((upper >> 30) & 1) != 0;
  // Two zero words would otherwise pass as an ordinary add and load, so EndsRun needs this flag to
  // stop at them.
  s.empty = upper == 0 && lower == 0;
  ClassifyFastKinds(s);
  DecodeStallStatics(s);
  const uint32_t op = upper & 0x3F;
  const uint8_t sub = s.u_fd;
  if (op <= 0x2F) {
    if (s.u_fd != 0) s.upper_dest = int8_t(s.u_fd);
  } else if (IsUpperSpecial(op) && (sub == 4 || sub == 5 || (sub == 7 && s.u_bc == 1)) && s.u_ft != 0) {
    s.upper_dest = int8_t(s.u_ft);
  }
  // Without a lower instruction or an upper destination there is no hazard between the halves to
  // look for.
  if (s.immediate || s.upper_dest < 0) return s;
  // The lower half on its own, for the hazard between the two halves.
  VuDecodedSlot alone;
  alone.lower = lower;
  ClassifyFastKinds(alone);
  LowerAccess(alone);
  const int dest = s.upper_dest;
  // Registers are compared, not lanes: an upper write of VF05.x and a lower write of VF05.w still
  // set same_dest.
  for (int i = 0; i < alone.write_count; ++i) s.same_dest |= alone.write_reg[i] == dest;
  s.lower_reads_upper_dest = (alone.read_reg_mask & (1u << dest)) != 0;
  return s;
}

bool VuDecoder::VuUpperCanTouchHardwired(uint32_t upper) {
  const uint32_t op = upper & 0x3F;
  const uint8_t fd = Bits(upper, 6, 31), ft = Bits(upper, 16, 31), bc = Bits(upper, 0, 3);
  if (op <= 0x2F) return fd == 0;
  if (op <= 0x3B) return true;
  if (fd > 11) return true;
  // The other sub-opcodes up to 11 target the accumulator or the flags, or nothing, so their
  // register fields do not matter here.
  const bool writes_ft = fd == 4 || fd == 5 || (fd == 7 && bc == 1);  // ITOF, FTOI, ABS
  return writes_ft && ft == 0;
}

bool VuDecoder::VuLowerCanTouchHardwired(uint32_t lower) {
  const uint32_t op = lower >> 25;
  const uint8_t it = Bits(lower, 16, 15);
  if (op > kGroup) return true;
  if (op == kGroup) return LowerSpecialTouches(lower);
  switch (op) {
    case kLq: case kIlw: case kIaddiu: case kIsubiu: case kFseq: case kFsand: case kFsor: case kFmeq:
    case kFmand: case kFmor: case kFcget: case kBal: case 0x22: case 0x23: case kJalr:
      // Comparing four bits takes LQ into VF16 for VF00 as well, which again just means an extra
      // pin.
      return it == 0;
    case kSq: case kIsw: case kFceq: case kFcset: case kFcand: case kFcor: case kFsset: case kB: case kJr:
    case kIbeq: case kIbne: case kIbltz: case 0x2D: case 0x2E: case kIbgez:
      return false;
    default:
      return true;
  }
}

bool VuDecoder::VuSlotCanTouchHardwired(const VuDecodedSlot& slot) {
  if (VuUpperCanTouchHardwired(slot.upper)) return true;
  return !slot.immediate && VuLowerCanTouchHardwired(slot.lower);
}

// Branches that test one register against zero are not listed; their kind is kLoOther.
bool VuDecoder::IsBranchKind(uint8_t kind) {
  return kind == kLoIbeq || kind == kLoIbne || kind == kLoJr || kind == kLoJalr || kind == kLoB || kind == kLoBal;
}

}  // namespace orvo::vu
