#include "engine/vu/vu_interpreter_tier.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/vu/vu_unit.h"
#include "tests/engine/vu/vu_words.h"

namespace orvo::vu {
namespace {

using namespace test;

using Program = std::vector<std::pair<uint32_t, uint32_t>>;  // (lower, upper) per bundle

void Load(VuUnit& unit, const Program& program, uint32_t at = 0) {
  std::vector<uint8_t> bytes(program.size() * 8);
  for (size_t i = 0; i < program.size(); ++i) {
    orvo::bytes::Store32(bytes.data() + 8 * i, program[i].first);
    orvo::bytes::Store32(bytes.data() + 8 * i + 4, program[i].second);
  }
  unit.WriteMicroMem(at, bytes.data(), bytes.size());
}

const uint32_t kNop = UpperNop();
const uint32_t kEnd = UpperNop(true);
uint32_t Iaddiu(int it, int is, int imm) { return Lower(0x08, it, is, uint32_t(imm) >> 11 & 15, imm & 0x7FF); }
uint32_t Ibne(int it, int is, int offset) { return Lower(0x29, it, is, 0, offset); }
// A program that ends: its last bundle has the E bit and a NOP delay slot follows.
Program Ending(Program body) {
  body.push_back({LowerNop(), kEnd});
  body.push_back({LowerNop(), kNop});
  return body;
}

void SetVf(VuUnit& unit, int reg, float x, float y, float z, float w) {
  unit.regs().VF[reg] = VR_reg{{Bits(x), Bits(y), Bits(z), Bits(w)}};
}

TEST(VuInterpreterTest, RunsEndAtZeroBundlesAnEBitAndTheCap) {
  VuInterpreterTier tier(1000000);
  VuUnit zeros(0, nullptr, false, false);
  tier.Run(zeros, 0);
  EXPECT_EQ(zeros.regs().tpc, 0x18u);  // three bundles ran, the fourth ended the run

  VuUnit unit(0, nullptr, false, false);
  Program p(4, {LowerNop(), kNop});
  p.push_back({Iaddiu(1, 1, 1), kEnd});  // 0x20
  p.push_back({Iaddiu(2, 2, 5), kNop});  // 0x28: the delay slot runs
  p.push_back({Iaddiu(3, 3, 7), kNop});  // 0x30: not run
  Load(unit, p);
  tier.Run(unit, 0);
  EXPECT_EQ(unit.regs().tpc, 0x30u);
  EXPECT_EQ(unit.regs().VI[1], 1);
  EXPECT_EQ(unit.regs().VI[2], 5);
  EXPECT_EQ(unit.regs().VI[3], 0);

  VuUnit capped(0, nullptr, false, false);
  Load(capped, Program(10, {Iaddiu(1, 1, 1), kNop}));
  VuInterpreterTier::RunOptions three{3};
  tier.Run(capped, 0, three);
  EXPECT_EQ(capped.regs().VI[1], 3);
  EXPECT_EQ(capped.regs().tpc, 0x18u);
}

TEST(VuInterpreterTest, BranchesTakeTheirDelaySlotAndASpinWaits) {
  VuInterpreterTier tier(1000000);
  VuUnit unit(0, nullptr, false, false);
  unit.regs().VI[1] = 1;
  Load(unit, {{Ibne(1, 2, -1), kNop}, {Iaddiu(3, 3, 1), kNop}});  // IBNE VI01, VI02 to itself
  tier.Run(unit, 0);
  EXPECT_TRUE(unit.run().waiting);
  EXPECT_EQ(unit.run().resume_address, 0u);
  EXPECT_EQ(unit.regs().tpc, 0u);
  EXPECT_EQ(unit.regs().VI[3], 1);  // the delay slot ran once
  unit.regs().VI[2] = 1;            // the wait is over
  tier.ResumeIfWaiting(unit);
  EXPECT_FALSE(unit.run().waiting);
  EXPECT_EQ(unit.regs().VI[3], 2);

  VuUnit loop(0, nullptr, false, false);
  // VI01 = 3; loop: VI01 -= 1, VI02 += 1 (delay slot) while VI01 != 0.
  Load(loop, Ending({{Iaddiu(1, 0, 3), kNop},
                     {Lower(0x09, 1, 1, 0, 1), kNop},
                     {Ibne(1, 0, -2), kNop},
                     {Iaddiu(2, 2, 1), kNop}}));
  tier.Run(loop, 0);
  EXPECT_EQ(loop.regs().VI[1], 0);
  EXPECT_EQ(loop.regs().VI[2], 3);
  EXPECT_FALSE(loop.run().waiting);
  // BAL links the bundle after its delay slot; writes to VI00 are undone.
  VuUnit bal(0, nullptr, false, false);
  Load(bal, Ending({{Iaddiu(0, 0, 9), kNop}, {Lower(0x21, 5, 0, 0, 1), kNop}, {LowerNop(), kNop}, {LowerNop(), kNop}}));
  tier.Run(bal, 0);
  EXPECT_EQ(bal.regs().VI[5], (0x8 >> 3) + 2);
  EXPECT_EQ(bal.regs().VI[0], 0);
}

TEST(VuInterpreterTest, TheLowerHalfSeesRegistersFromBeforeTheBundle) {
  VuInterpreterTier tier(1000000);
  const uint32_t add = Upper(0x28, 1, 2, 3, kXyzw);  // ADD VF01, VF02, VF03
  VuUnit lq(0, nullptr, false, false);
  SetVf(lq, 2, 1, 2, 3, 4);
  SetVf(lq, 3, 10, 20, 30, 40);
  Load(lq, Ending({{Lower(0x00, 1, 0, kXyzw, 4), add}}));  // LQ VF01, 4(VI00)
  tier.Run(lq, 0);
  EXPECT_EQ(lq.regs().VF[1].u[0], Bits(11.0f));  // the ADD result stays
  EXPECT_EQ(lq.regs().VF[1].u[3], Bits(44.0f));

  VuUnit sq(0, nullptr, false, false);
  SetVf(sq, 1, 7, 8, 9, 6);
  SetVf(sq, 2, 1, 2, 3, 4);
  SetVf(sq, 3, 10, 20, 30, 40);
  Load(sq, Ending({{Lower(0x01, 0, 1, kXyzw, 4), add}}));  // SQ VF01, 4(VI00)
  tier.Run(sq, 0);
  EXPECT_EQ(orvo::bytes::Load32(sq.data() + 0x40), Bits(7.0f));  // the old VF01
  EXPECT_EQ(orvo::bytes::Load32(sq.data() + 0x4C), Bits(6.0f));
  EXPECT_EQ(sq.regs().VF[1].u[0], Bits(11.0f));
}

TEST(VuInterpreterTest, DividerResultsAndTheirFlags) {
  struct Case {
    const char* label;
    uint32_t k;  // 0 DIV, 2 RSQRT
    float fs, ft;
    uint32_t q;
    uint16_t status;
  } cases[] = {
      {"DIV 1 / -0", 0, 1.0f, -0.0f, 0xFF7FFFFF, 0x820},
      {"DIV 0 / 0", 0, 0.0f, 0.0f, 0x7F7FFFFF, 0x410},
      {"DIV 6 / 3", 0, 6.0f, 3.0f, 0x40000000, 0},
      {"RSQRT -0 / 0", 2, -0.0f, 0.0f, 0x80000000, 0xC30},
      {"RSQRT 1 / 0", 2, 1.0f, 0.0f, 0x7F7FFFFF, 0x820},
      {"RSQRT 8 / -4", 2, 8.0f, -4.0f, 0x40800000, 0x410},
  };
  VuInterpreterTier tier(1000000);
  for (const Case& c : cases) {
    VuUnit unit(0, nullptr, false, false);
    SetVf(unit, 1, c.fs, 0, 0, 0);
    SetVf(unit, 2, 0, c.ft, 0, 0);
    // DIV Q, VF01.x, VF02.y; WAITQ.
    Load(unit, Ending({{LowerSpecial(14, c.k, 2, 1, 0x1 << 2 | 0x0), kNop}, {LowerSpecial(14, 3, 0, 0, 0), kNop}}));
    tier.Run(unit, 0);
    EXPECT_EQ(Bits(unit.regs().Q), c.q) << c.label;
    EXPECT_EQ(unit.regs().status & 0xC30, c.status) << c.label;
  }
  VuUnit sqrt(0, nullptr, false, false);
  SetVf(sqrt, 2, 0, 0, 0, -9.0f);
  Load(sqrt, Ending({{LowerSpecial(14, 1, 2, 0, 0x3 << 2), kNop}}));
  tier.Run(sqrt, 0);  // the final drain makes Q visible
  EXPECT_EQ(sqrt.regs().Q, 3.0f);
  EXPECT_EQ(sqrt.regs().status & 0xC30, 0x410);
}

TEST(VuInterpreterTest, UpperResultsAndConversions) {
  VuInterpreterTier tier(1000000);
  {
    VuUnit unit(0, nullptr, false, false);
    SetVf(unit, 1, -0.0f, 1, 1, 1);
    SetVf(unit, 2, 0.0f, 1, 1, 1);
    unit.regs().mac = 0x1234;
    Load(unit, Ending({{LowerNop(), Upper(0x2B, 3, 1, 2, kX)}}));  // MAX.x VF03, VF01, VF02
    tier.Run(unit, 0);
    EXPECT_EQ(unit.regs().VF[3].u[0], 0u);  // +0
    EXPECT_EQ(unit.regs().mac, 0x1234);     // no MAC from MAX
  }
  {
    VuUnit unit(0, nullptr, false, false);
    SetVf(unit, 1, 3.0e9f, -3.0e9f, -2.5f, 2.75f);
    unit.regs().VF[2] = VR_reg{{24, uint32_t(-48), 0, 1}};
    Load(unit, Ending({{LowerNop(), UpperSpecial(5, 0, 1, 3, kXyzw)},    // FTOI0 VF03, VF01
                       {LowerNop(), UpperSpecial(4, 1, 2, 4, kXyzw)}}));  // ITOF4 VF04, VF02
    tier.Run(unit, 0);
    EXPECT_EQ(unit.regs().VF[3].u[0], 0x7FFFFFFFu);
    EXPECT_EQ(unit.regs().VF[3].u[1], 0x80000000u);
    EXPECT_EQ(unit.regs().VF[3].u[2], uint32_t(-2));
    EXPECT_EQ(unit.regs().VF[3].u[3], 2u);
    EXPECT_EQ(unit.regs().VF[4].u[0], Bits(1.5f));
    EXPECT_EQ(unit.regs().VF[4].u[1], Bits(-3.0f));
    EXPECT_EQ(unit.regs().VF[4].u[3], Bits(0.0625f));
  }
  {
    VuUnit unit(0, nullptr, false, false);
    unit.regs().R = 0x3F800001;
    Load(unit, Ending({{LowerSpecial(16, 0, 5, 0, kX), kNop}}));  // RNEXT VF05.x
    tier.Run(unit, 0);
    EXPECT_EQ(unit.regs().R, 0x3F800002u);
    EXPECT_EQ(unit.regs().VF[5].u[0], 0x3F800002u);
  }
  {
    // MUL then MADD through ACC, with the MAC flags of the last result.
    VuUnit unit(0, nullptr, false, false);
    SetVf(unit, 1, 1.0f, 2.0f, 3.0f, 4.0f);
    SetVf(unit, 2, -1.0f, 0.5f, 0.0f, 2.0f);
    Load(unit, Ending({{LowerNop(), UpperSpecial(10, 2, 1, 2, kXyzw)},  // MULA ACC, VF01, VF02
                       {LowerNop(), Upper(0x29, 3, 1, 2, kXyzw)}}));    // MADD VF03, VF01, VF02
    tier.Run(unit, 0);
    EXPECT_EQ(unit.regs().VF[3].u[0], Bits(-2.0f));
    EXPECT_EQ(unit.regs().VF[3].u[1], Bits(2.0f));
    EXPECT_EQ(unit.regs().VF[3].u[2], Bits(0.0f));
    EXPECT_EQ(unit.regs().VF[3].u[3], Bits(16.0f));
    EXPECT_EQ(unit.regs().mac, 0x0082);  // sign of x, zero of z
    EXPECT_EQ(unit.regs().VF[0].u[3], Bits(1.0f));
  }
}

TEST(VuInterpreterTest, AStatusReadSeesFlagsFourCyclesLate) {
  VuInterpreterTier tier(1000000);
  for (int gap = 0; gap <= 4; ++gap) {
    VuUnit unit(0, nullptr, false, false);
    SetVf(unit, 1, -1.0f, 1, 1, 1);
    Program p = {{LowerNop(), Upper(0x2A, 2, 1, 1, kX)}};  // MUL.x VF02 = -1 * -1 ... a positive result
    p[0].second = Upper(0x28, 2, 1, 0, kX);               // ADD.x VF02, VF01, VF00: -1, sign set
    for (int i = 0; i < gap; ++i) p.push_back({LowerNop(), kNop});
    p.push_back({Lower(0x16, 5, 0, 0, 0x002), kNop});  // FSAND VI05, S
    Load(unit, Ending(p));
    tier.Run(unit, 0);
    EXPECT_EQ(unit.regs().VI[5], gap >= 3 ? 2 : 0) << gap;  // the read is 4 cycles after the ADD
  }
}

}  // namespace
}  // namespace orvo::vu
