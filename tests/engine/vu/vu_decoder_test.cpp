/*
 * Feeds hand-assembled instruction words to VuDecoder and compares the decoded slot with tables of
 * expected reads, writes, hazards and kinds. The later tests decode lists of bundles and run the
 * SpanClassifier passes over them, since run lengths and fold classes depend on neighbouring
 * slots. In register masks bit n stands for register n; lane masks put x in the highest of four
 * bits, so 0xE means xyz.
 */
#include "engine/vu/vu_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/vu/span_classifier.h"
#include "tests/engine/vu/vu_words.h"

namespace orvo::vu {
namespace {

using namespace test;

const uint32_t kAddVf3xy = Upper(0x28, 3, 1, 2, kX | kY);  // ADD.xy VF03, VF01, VF02
// SQ takes its address register first and the stored register second; LQ takes its destination
// first.
const uint32_t kSqVf3 = Lower(0x01, 4, 3, kXyzw);          // SQ VF03, 0(VI04)
const uint32_t kLqVf3 = Lower(0x00, 3, 4, kXyzw);          // LQ VF03, 0(VI04)
const uint32_t kIaddiu = Lower(0x08, 1, 1, 0, 1);          // IADDIU VI01, VI01, 1

// Bit 31 of the upper word makes the lower word data. Decoded as an instruction it would be a
// store of VF03, adding a read and a hazard with the ADD; as data it leaves only VF01 and VF02 as
// reads.
TEST(VuDecoderTest, AnImmediateBundleRecordsOnlyItsUpperHalf) {
  const VuDecodedSlot s = VuDecoder::DecodeVuSlot(kSqVf3, kAddVf3xy | 1u << 31);
  EXPECT_TRUE(s.immediate);
  EXPECT_EQ(s.read_count, 2);
  EXPECT_EQ(s.read_reg_mask, (1u << 1) | (1u << 2));
  EXPECT_EQ(s.write_count, 1);
  EXPECT_EQ(s.write_reg[0], 3);
  EXPECT_EQ(s.write_mask[0], kX | kY);
  EXPECT_FALSE(s.same_dest);
  EXPECT_FALSE(s.lower_reads_upper_dest);
  EXPECT_EQ(s.lower_kind, kLoOther);
}

// The flags are independent: LQ only overwrites the shared register, SQ only reads it, and MOVE
// VF03 from VF03 does both. Register 0 counts as no destination, so storing VF00 raises neither.
// FTOI0 writes its ft field, 7 here, so that is the register to compare.
TEST(VuDecoderTest, HazardsBetweenTheTwoHalves) {
  struct Case {
    const char* label;
    uint32_t lower, upper;
    bool same_dest, reads_dest;
  } cases[] = {
      {"ADD VF03 with SQ VF03", kSqVf3, kAddVf3xy, false, true},
      {"ADD VF03 with LQ VF03", kLqVf3, kAddVf3xy, true, false},
      {"ADD VF03 with MOVE VF03 from VF03", LowerSpecial(12, 0, 3, 3, kXyzw), kAddVf3xy, true, true},
      {"ADD VF00 (no destination) with SQ VF00", Lower(0x01, 4, 0, kXyzw), Upper(0x28, 0, 1, 2, kXyzw), false, false},
      {"FTOI0 into VF07 with SQ VF07", Lower(0x01, 4, 7, kXyzw), UpperSpecial(5, 0, 1, 7, kXyzw), false, true},
  };
  for (const Case& c : cases) {
    const VuDecodedSlot s = VuDecoder::DecodeVuSlot(c.lower, c.upper);
    EXPECT_EQ(s.same_dest, c.same_dest) << c.label;
    EXPECT_EQ(s.lower_reads_upper_dest, c.reads_dest) << c.label;
  }
}

// Lists hold the upper half's accesses first, as the ADD with LQ case shows. Lanes are those
// consumed, not the destination mask: MR32 rotates, so writing w reads x. Broadcast takes its lane
// from the low two opcode bits: 0x1A & 3 = 2, which is z.
TEST(VuDecoderTest, ReadsAndWritesWithTheirLanes) {
  struct Access {
    int reg;
    uint8_t mask;
  };
  // In the DIV case the last argument packs two lane selectors, fsf in the low two bits and ftf
  // above. 0x1 << 2 | 0x2 thus reads z of VF05 and y of VF06.
  struct Case {
    const char* label;
    uint32_t lower, upper;
    std::vector<Access> reads, writes;
    bool divider, efu;
  } cases[] = {
      {"MR32.x reads .y", LowerSpecial(12, 1, 5, 6, kX), UpperNop(), {{6, kY}}, {{5, kX}}, false, false},
      {"MR32.w reads .x", LowerSpecial(12, 1, 5, 6, kW), UpperNop(), {{6, kX}}, {{5, kW}}, false, false},
      {"MULbc.y broadcast z", LowerNop(), Upper(0x1A, 4, 5, 6, kY), {{5, kY}, {6, kZ}}, {{4, kY}}, false, false},
      {"OPMSUB reads and writes xyz", LowerNop(), Upper(0x2E, 4, 5, 6, kXyzw), {{5, 0xE}, {6, 0xE}}, {{4, 0xE}},
       false, false},
      {"CLIP reads xyz and w", LowerNop(), UpperSpecial(7, 3, 5, 6, kXyzw), {{5, 0xE}, {6, kW}}, {}, false, false},
      {"ITOF writes ft", LowerNop(), UpperSpecial(4, 1, 5, 6, kXyzw), {{5, kXyzw}}, {{6, kXyzw}}, false, false},
      {"DIV reads fsf and ftf lanes", LowerSpecial(14, 0, 6, 5, 0x1 << 2 | 0x2), UpperNop(), {{5, kZ}, {6, kY}}, {},
       true, false},
      {"SQRT reads only ft", LowerSpecial(14, 1, 6, 5, 0x3 << 2), UpperNop(), {{6, kW}}, {}, true, false},
      {"WAITQ uses the divider", LowerSpecial(14, 3, 0, 0, 0), UpperNop(), {}, {}, true, false},
      {"ESADD reads the field", LowerSpecial(28, 0, 0, 5, kXyzw), UpperNop(), {{5, kXyzw}}, {}, false, true},
      {"ESIN reads the fsf lane", LowerSpecial(31, 0, 0, 5, 0x1), UpperNop(), {{5, kY}}, {}, false, true},
      {"WAITP uses the EFU", LowerSpecial(30, 3, 0, 0, 0), UpperNop(), {}, {}, false, true},
      {"MFP writes ft", LowerSpecial(25, 0, 9, 0, kX), UpperNop(), {}, {{9, kX}}, false, false},
      {"ADD with LQ: one write each", kLqVf3, Upper(0x28, 8, 1, 2, kXyzw), {{1, kXyzw}, {2, kXyzw}},
       {{8, kXyzw}, {3, kXyzw}}, false, false},
      {"register 0 is never recorded", Lower(0x00, 0, 0, kXyzw), Upper(0x28, 0, 0, 0, kXyzw), {}, {}, false, false},
  };
  for (const Case& c : cases) {
    const VuDecodedSlot s = VuDecoder::DecodeVuSlot(c.lower, c.upper);
    ASSERT_EQ(s.read_count, c.reads.size()) << c.label;
    for (size_t i = 0; i < c.reads.size(); ++i) {
      EXPECT_EQ(s.read_reg[i], c.reads[i].reg) << c.label;
      EXPECT_EQ(s.read_mask[i], c.reads[i].mask) << c.label;
    }
    ASSERT_EQ(s.write_count, c.writes.size()) << c.label;
    for (size_t i = 0; i < c.writes.size(); ++i) {
      EXPECT_EQ(s.write_reg[i], c.writes[i].reg) << c.label;
      EXPECT_EQ(s.write_mask[i], c.writes[i].mask) << c.label;
    }
    EXPECT_EQ(s.uses_divider, c.divider) << c.label;
    EXPECT_EQ(s.uses_efu, c.efu) << c.label;
  }
}

// The read list holds five entries and the write list two; more are dropped without an error. The
// mask still gets the sixth register, bits 1 to 6 making 0x7E, so code that must not miss a read
// has to use the mask.
TEST(VuDecoderTest, ASixthReadLeavesTheListButStaysInTheMask) {
  VuDecodedSlot s;
  for (int reg = 1; reg <= 6; ++reg) VuDecoder::AddRead(s, reg, kX);
  EXPECT_EQ(s.read_count, 5);
  EXPECT_EQ(s.read_reg[4], 5);
  EXPECT_EQ(s.read_reg_mask, 0x7Eu);
  for (int reg = 1; reg <= 3; ++reg) VuDecoder::AddWrite(s, reg, kX);
  EXPECT_EQ(s.write_count, 2);
}

// IBNE compares two integer registers and sets both bits; JR reads the one holding its target. ILW
// and ILWR are encoded differently, yet both report the it field in int_loaded.
TEST(VuDecoderTest, IntegerReadsAndLoads) {
  const VuDecodedSlot ibne = VuDecoder::DecodeVuSlot(Lower(0x29, 2, 3, 0, -1), UpperNop());
  EXPECT_EQ(ibne.int_read_mask, (1u << 2) | (1u << 3));
  const VuDecodedSlot jr = VuDecoder::DecodeVuSlot(Lower(0x24, 0, 5, 0), UpperNop());
  EXPECT_EQ(jr.int_read_mask, 1u << 5);
  const VuDecodedSlot ilw = VuDecoder::DecodeVuSlot(Lower(0x04, 7, 1, kX), UpperNop());
  EXPECT_EQ(ilw.int_loaded, 7);
  const VuDecodedSlot ilwr = VuDecoder::DecodeVuSlot(LowerSpecial(15, 2, 6, 1, kX), UpperNop());
  EXPECT_EQ(ilwr.int_loaded, 6);
  const VuDecodedSlot imm = VuDecoder::DecodeVuSlot(Lower(0x29, 2, 3, 0, -1), UpperNop() | 1u << 31);
  EXPECT_EQ(imm.int_read_mask, 0);
}

TEST(VuDecoderTest, FieldsAndFastKinds) {
  // The 11-bit field holds -3 as 0x7FD. imm11 sign-extends it back to -3, while imm15 puts the
  // mask field 0xA above it, giving 0x57FD unsigned. Opcode 0x1B has 3 in its low two bits, hence
  // u_bc.
  const VuDecodedSlot s = VuDecoder::DecodeVuSlot(Lower(0x08, 1, 2, 0xA, -3), Upper(0x1B, 4, 5, 6, kX, true));
  EXPECT_EQ(s.u_bc, 3);
  EXPECT_EQ(s.u_fd, 4);
  EXPECT_EQ(s.u_fs, 5);
  EXPECT_EQ(s.u_ft, 6);
  EXPECT_EQ(s.u_mask, kX);
  EXPECT_TRUE(s.end);
  EXPECT_EQ(s.imm11, -3);
  EXPECT_EQ(s.imm15, (0xA << 11) | 0x7FD);
  EXPECT_EQ(s.upper_kind, kUpMulBc);
  EXPECT_EQ(s.lower_kind, kLoIaddiu);
  // Operations without a fast kind fall into kUpOther or kLoOther. 0x82000000 has 0x41 in its top
  // seven bits, the opcode field.
  struct Kind {
    const char* label;
    uint32_t lower, upper;
    uint8_t upper_kind, lower_kind;
  } kinds[] = {
      {"NOP / MOVE VF00", LowerNop(), UpperNop(), kUpNop, kLoMoveNop},
      {"MADDbc / IBEQ", Lower(0x28, 1, 2, 0), Upper(0x09, 1, 2, 3, kXyzw), kUpMaddBc, kLoIbeq},
      {"FTOI4 / MR32", LowerSpecial(12, 1, 4, 5, kXyzw), UpperSpecial(5, 1, 1, 2, kXyzw), kUpFtoi4, kLoMr32},
      {"ITOF0 / LQI", LowerSpecial(13, 0, 4, 5, kXyzw), UpperSpecial(4, 0, 1, 2, kXyzw), kUpItof0, kLoLqi},
      {"MULA / DIV", LowerSpecial(14, 0, 4, 5, 0), UpperSpecial(10, 2, 1, 2, kXyzw), kUpMula, kLoDiv},
      {"MADDA / WAITQ", LowerSpecial(14, 3, 0, 0, 0), UpperSpecial(10, 1, 1, 2, kXyzw), kUpMadda, kLoWaitq},
      {"CLIP / RINIT", LowerSpecial(16, 2, 0, 5, 0), UpperSpecial(7, 3, 1, 2, 0), kUpClip, kLoRinit},
      {"MULq / IADD", LowerIalu(0x30, 1, 2, 3), Upper(0x1C, 1, 2, 0, kXyzw), kUpMulQ, kLoIadd},
      {"MINIi / IADDI", LowerIalu(0x32, 0, 2, 3), Upper(0x1F, 1, 2, 0, kXyzw), kUpMiniI, kLoIaddi},
      {"MAXi (no kind) / FCGET", Lower(0x1C, 1, 0, 0), Upper(0x1D, 1, 2, 0, kXyzw), kUpOther, kLoFcget},
      {"OPMSUB (no kind) / BAL", Lower(0x21, 1, 0, 0), Upper(0x2E, 1, 2, 3, kXyzw), kUpOther, kLoBal},
      {"ADDAbc (no kind) / above 0x40", 0x82000000u, UpperSpecial(0, 0, 1, 2, kXyzw), kUpOther, kLoOther},
  };
  for (const Kind& k : kinds) {
    const VuDecodedSlot d = VuDecoder::DecodeVuSlot(k.lower, k.upper);
    EXPECT_EQ(d.upper_kind, k.upper_kind) << k.label;
    EXPECT_EQ(d.lower_kind, k.lower_kind) << k.label;
  }
  for (uint8_t kind : {kLoIbeq, kLoIbne, kLoJr, kLoJalr, kLoB, kLoBal}) EXPECT_TRUE(VuDecoder::IsBranchKind(kind));
  for (uint8_t kind : {kLoOther, kLoLq, kLoIaddiu, kLoWaitq}) EXPECT_FALSE(VuDecoder::IsBranchKind(kind));
}

// The answer leans towards true: upper 0x30 and lower 0x27 count as touching even with nonzero
// register fields. SQ, IBNE and DIV do not count with zero fields, as they write no vector or
// integer register. LQI increments its address register, so is 0 counts although the load goes to
// VF02.
TEST(VuDecoderTest, WhatMayTouchTheHardwiredRegisters) {
  struct Case {
    const char* label;
    uint32_t word;
    bool upper, touches;
  } cases[] = {
      {"ADD into VF00", Upper(0x28, 0, 1, 2, kXyzw), true, true},
      {"ADD into VF01", Upper(0x28, 1, 1, 2, kXyzw), true, false},
      {"opcode 0x30", Upper(0x30, 1, 1, 2, kXyzw), true, true},
      {"FTOI into VF00", UpperSpecial(5, 0, 1, 0, kXyzw), true, true},
      {"FTOI into VF02", UpperSpecial(5, 0, 1, 2, kXyzw), true, false},
      {"special above 11", UpperSpecial(24, 0, 1, 2, kXyzw), true, true},
      {"NOP", UpperNop(), true, false},
      {"LQ into it 0", Lower(0x00, 16, 1, kXyzw), false, true},
      {"LQ into VF01", Lower(0x00, 1, 1, kXyzw), false, false},
      {"SQ", Lower(0x01, 0, 1, kXyzw), false, false},
      {"IADDIU VI00", Lower(0x08, 0, 1, 0, 1), false, true},
      {"opcode 0x27", Lower(0x27, 1, 1, 0, 1), false, true},
      {"IBNE", Lower(0x29, 0, 0, 0, 1), false, false},
      {"above 0x40", 0x82000000u, false, true},
      {"IADD VI00", LowerIalu(0x30, 0, 1, 2), false, true},
      {"IADD VI03", LowerIalu(0x30, 3, 1, 2), false, false},
      {"group function 0x33", LowerIalu(0x33, 3, 1, 2), false, true},
      {"MOVE into VF00", LowerNop(), false, true},
      {"MOVE into VF02", LowerSpecial(12, 0, 2, 1, kXyzw), false, false},
      {"LQI with is 0", LowerSpecial(13, 0, 2, 0, kXyzw), false, true},
      {"SQI with it 1", LowerSpecial(13, 1, 1, 2, kXyzw), false, false},
      {"DIV", LowerSpecial(14, 0, 0, 0, 0), false, false},
      {"ISWR", LowerSpecial(15, 3, 0, 0, kX), false, false},
      {"RGET into VF00", LowerSpecial(16, 1, 0, 0, kX), false, true},
      {"XGKICK", LowerSpecial(27, 0, 0, 1, 0), false, false},
      {"fd field 20", LowerSpecial(20, 0, 1, 1, 0), false, true},
      {"ESIN", LowerSpecial(31, 0, 0, 1, 0), false, false},
  };
  for (const Case& c : cases) {
    const bool got = c.upper ? VuDecoder::VuUpperCanTouchHardwired(c.word) : VuDecoder::VuLowerCanTouchHardwired(c.word);
    EXPECT_EQ(got, c.touches) << c.label;
  }
  // An immediate lower word is data: only the upper half counts.
  EXPECT_FALSE(VuDecoder::VuSlotCanTouchHardwired(VuDecoder::DecodeVuSlot(0x82000000u, UpperNop() | 1u << 31)));
  EXPECT_TRUE(VuDecoder::VuSlotCanTouchHardwired(VuDecoder::DecodeVuSlot(0x82000000u, UpperNop())));
}

// Decodes the pairs, then runs the passes over the full array in place; run lengths look at later
// slots and fold classes at earlier ones, which decoding a single pair cannot see.
std::vector<VuDecodedSlot> Classified(const std::vector<std::pair<uint32_t, uint32_t>>& bundles) {
  std::vector<VuDecodedSlot> slots;
  for (const auto& [lower, upper] : bundles) slots.push_back(VuDecoder::DecodeVuSlot(lower, upper));
  SpanClassifier::ComputeRunLenTouchHw(slots.data(), slots.size());
  SpanClassifier::ComputeStallClasses(slots.data(), slots.size());
  SpanClassifier::ComputeFoldClasses(slots.data(), slots.size());
  return slots;
}

// The last bundle has the E bit, bit 30, and counts itself, so its length is 1. Slot 46 gets 300 -
// 46 = 254, while slots 0 to 45 stay at the cap of 255.
TEST(SpanClassifierTest, StraightLineRunLengthsCountDownFromTheCap) {
  std::vector<std::pair<uint32_t, uint32_t>> program(300, {kIaddiu, Upper(0x28, 1, 2, 3, kXyzw)});
  program.back().second |= 1u << 30;
  const std::vector<VuDecodedSlot> slots = Classified(program);
  for (size_t i = 0; i < slots.size(); ++i) {
    ASSERT_EQ(slots[i].run_length, std::min<size_t>(300 - i, 255)) << i;
    EXPECT_FALSE(slots[i].touches_hardwired);
  }
}

// The slot that ends a run is its last member: slot 0 counts itself and the branch, giving 2, and
// the branch alone gives 1. An immediate bundle does not end a run, so slot 5 also counts slot 6,
// where the array stops.
TEST(SpanClassifierTest, RunsEndAtBranchesEndsAndUnknownKinds) {
  const uint32_t add = Upper(0x28, 1, 2, 3, kXyzw);
  const std::vector<VuDecodedSlot> slots = Classified({{kIaddiu, add},
                                                      {Lower(0x20, 0, 0, 0, 2), add},  // B: ends
                                                      {kIaddiu, add},
                                                      {kIaddiu, Upper(0x2E, 1, 2, 3, kXyzw)},  // OPMSUB: no kind
                                                      {0, 0},                                  // empty
                                                      {kIaddiu, add | 1u << 31},               // immediate
                                                      {kIaddiu, add}});
  const uint16_t expected[] = {2, 1, 2, 1, 1, 2, 1};
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].run_length, expected[i]) << i;
}

// Only vector registers count as reads and writes, so IADDIU with an upper NOP is class 6 though
// it writes VI01. Immediate bundles and integer loads have numbers of their own, here 7 and 10,
// and 11 and 14. Class 0 takes the divider, the EFU and branches that read integers.
TEST(SpanClassifierTest, StallClassesByReadsWritesAndTheLowerHalf) {
  struct Case {
    const char* label;
    uint32_t lower, upper;
    uint8_t stall_class;
  } cases[] = {
      {"reads, one write", kIaddiu, Upper(0x28, 1, 2, 3, kXyzw), 1},
      {"reads, two writes", kLqVf3, Upper(0x28, 1, 2, 3, kXyzw), 2},
      {"reads, no write", kSqVf3, UpperNop(), 3},
      {"no reads, one write", Lower(0x00, 5, 1, kXyzw), UpperNop(), 4},
      {"no reads, no write", kIaddiu, UpperNop(), 6},
      {"immediate, reads, one write", 0, Upper(0x28, 1, 2, 3, kXyzw, false, true), 7},
      {"immediate, nothing", 0, UpperNop() | 1u << 31, 10},
      {"loads an integer, reads, one write", Lower(0x04, 7, 1, kX), Upper(0x28, 1, 2, 3, kXyzw), 11},
      {"loads an integer, nothing else", Lower(0x04, 7, 1, kX), UpperNop(), 14},
      {"branch reads integers", Lower(0x29, 1, 2, 0), UpperNop(), 0},
      {"divider", LowerSpecial(14, 3, 0, 0, 0), UpperNop(), 0},
      {"EFU", LowerSpecial(30, 3, 0, 0, 0), UpperNop(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpanClassifier::StallClassOf(VuDecoder::DecodeVuSlot(c.lower, c.upper)), c.stall_class) << c.label;
  }
}

// Reading a lane written shortly before gives class 0. Slot 3 reads VF04.y while slot 1 wrote only
// VF04.x, so lanes decide, not whole registers. The last slot has the operands of the first but
// carries the E bit, and it gets 0.
TEST(SpanClassifierTest, FoldClassesLeaveOutReadsOfRecentWrites) {
  const std::vector<VuDecodedSlot> slots = Classified({
      {kIaddiu, Upper(0x28, 1, 2, 3, kXyzw)},  // writes VF01: 16
      {kIaddiu, Upper(0x28, 4, 1, 3, kX)},     // reads VF01.x written one slot before: 0
      {kIaddiu, Upper(0x28, 5, 6, 7, kXyzw)},  // 16
      {kIaddiu, Upper(0x28, 8, 4, 3, kY)},     // reads VF04.y, VF04 written only in .x: 16
      {kIaddiu, Upper(0x30, 0, 6, 7, kXyzw)},  // reads, no write (upper 0x30 has no kind): ends run
      {kIaddiu, Upper(0x28, 1, 2, 3, kXyzw, true)},
  });
  const uint8_t expected[] = {16, 0, 16, 16, 0, 0};
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].fold_class, expected[i]) << i;
  std::vector<uint8_t> rem;
  // Counts the consecutive slots of class 16 from each position: slot 2 gives 2, slot 3 gives 1
  // and a class 0 slot gives 0. rem starts empty, so the pass also sizes it.
  SpanClassifier::ComputeSpanRem(slots.data(), slots.size(), &rem);
  const std::vector<uint8_t> expected_rem = {1, 0, 2, 1, 0, 0};
  EXPECT_EQ(rem, expected_rem);
}

}  // namespace
}  // namespace orvo::vu
