#pragma once
// VuDecoder: one bundle (lower and upper instruction word) as a VuDecodedSlot: the instruction
// fields, the float registers it reads and writes with their lanes, its integer reads and load,
// its use of the divider and the EFU, the hazard between its halves, and the fast kinds the cached
// tier runs inline. Any pair of words decodes (undefined encodings record nothing).
//
// Upper word: bits 0..5 opcode (0..1 also bc), 6..10 fd, 11..15 fs, 16..20 ft, 21..24 field mask,
// 30 E, 31 I (the lower word is then the I register's value). Lower word: 25..31 opcode, 11..15 fs
// (is 11..14), 16..20 ft (it 16..19), 6..10 fd (id 6..9), 21..24 field mask, fsf 21..22, ftf 23..24.
//
// Threading: pure functions.

#include <cstdint>

namespace orvo::vu {

struct VuDecodedSlot {
  uint32_t upper = 0;
  uint32_t lower = 0;
  int8_t upper_dest = -1;  // float register the upper writes, -1 none (ACC and special forms)
  bool immediate = false;  // the upper's I bit
  bool end = false;        // the E bit
  bool empty = false;      // both words 0
  bool same_dest = false;            // the lower writes the upper's destination
  bool lower_reads_upper_dest = false;
  uint8_t upper_kind = 0;
  uint8_t lower_kind = 0;
  uint8_t read_count = 0;   // 0..5
  uint8_t write_count = 0;  // 0..2
  uint8_t read_reg[5] = {};
  uint8_t read_mask[5] = {};
  uint8_t write_reg[2] = {};
  uint8_t write_mask[2] = {};
  uint32_t read_reg_mask = 0;  // one bit per float register read, also for reads the list dropped
  int8_t int_loaded = -1;      // it of ILW and ILWR
  uint8_t fold_class = 0;      // 0, 15 or 16
  uint16_t int_read_mask = 0;  // VI registers read as branch operands
  bool uses_efu = false;
  bool uses_divider = false;  // DIV, SQRT, RSQRT, WAITQ
  uint8_t u_fd = 0, u_fs = 0, u_ft = 0, u_mask = 0, u_bc = 0;
  uint8_t l_fs = 0, l_ft = 0, l_fd = 0, l_mask = 0, l_fsf = 0;
  int16_t imm11 = 0;
  uint16_t imm15 = 0;
  bool touches_hardwired = true;  // until the span classifier computes it
  uint8_t stall_class = 0;
  uint16_t run_length = 0;
};

// Upper fast kinds.
enum VuUpperKind : uint8_t {
  kUpOther = 0, kUpNop, kUpAddBc, kUpSubBc, kUpMulBc, kUpMaxBc, kUpMiniBc, kUpFtoi0, kUpAdd, kUpMaddBc,
  kUpMsubBc, kUpMadd, kUpMsub, kUpMul, kUpSub, kUpMulaBc, kUpMaddaBc, kUpMsubaBc, kUpMula, kUpMadda,
  kUpMulQ, kUpMax, kUpMiniI, kUpMulI, kUpAddI, kUpFtoi4, kUpClip, kUpItof0,
};

// Lower fast kinds.
enum VuLowerKind : uint8_t {
  kLoOther = 0, kLoMoveNop, kLoLq, kLoSq, kLoIlw, kLoIaddiu, kLoIbeq, kLoIbne, kLoIadd, kLoIand, kLoMove,
  kLoMtir, kLoIsubiu, kLoIsub, kLoLqi, kLoMr32, kLoMfir, kLoRget, kLoRinit, kLoIsw, kLoSqi, kLoJr,
  kLoJalr, kLoB, kLoBal, kLoIor, kLoIaddi, kLoDiv, kLoFcget, kLoWaitq,
};

class VuDecoder {
 public:
  static VuDecodedSlot DecodeVuSlot(uint32_t lower, uint32_t upper);
  // The fields and the two fast kinds.
  static void ClassifyFastKinds(VuDecodedSlot& slot);
  // Reads, writes, loaded integer register, integer read mask, EFU and divider use.
  static void DecodeStallStatics(VuDecodedSlot& slot);
  // Whether the word, or the bundle, may write VF00 or VI00 (so they must be pinned again).
  static bool VuUpperCanTouchHardwired(uint32_t upper);
  static bool VuLowerCanTouchHardwired(uint32_t lower);
  static bool VuSlotCanTouchHardwired(const VuDecodedSlot& slot);
  static bool IsBranchKind(uint8_t lower_kind);

  // Records a float read or write (register 0 never; a full list takes no more entries, the read
  // register mask still gets the bit).
  static void AddRead(VuDecodedSlot& slot, int reg, uint8_t mask);
  static void AddWrite(VuDecodedSlot& slot, int reg, uint8_t mask);
};

}  // namespace orvo::vu
