/*
 * Checks how long an instruction must wait for registers and units that earlier ones still occupy.
 * A decoded slot goes to StallModel::Apply, which moves the FlagPipeline clock forward to the
 * first cycle at which the slot may run and records its own writes for later slots. Tick then
 * steps to the next bundle, so the clock reading shows the stall. The last tests check two other
 * ways in, ApplyClassed and MaterializeFmac, against what Apply does or expects.
 */
#include "engine/vu/stall_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/vu/span_classifier.h"
#include "engine/vu/vu_decoder.h"
#include "tests/engine/vu/vu_words.h"

namespace orvo::vu {
namespace {

using namespace test;

TEST(StallModelTest, TwoDividesInARowWaitForEachOther) {
  FlagPipeline flags(false);
  StallModel stalls;
  VUregs regs{};
  const VuDecodedSlot div = VuDecoder::DecodeVuSlot(LowerSpecial(14, 0, 2, 1, 0), UpperNop());
  flags.set_now(10);
  stalls.Apply(div, regs, flags);
  // Apply handles the waiting but does not queue the quotient, so the test pushes it as the divide
  // itself would. It is due at 10 + 7 = 17, which is where the second divide, arriving at 11, has
  // to wait.
  flags.PushQ(regs, 1.0f, 7, 0);
  flags.Tick();
  stalls.Apply(div, regs, flags);
  EXPECT_EQ(flags.now(), 17u);
  flags.PushQ(regs, 2.0f, 7, 0);
  EXPECT_EQ(flags.q_due(), 24u);
}

TEST(StallModelTest, AReadWaitsOnlyForTheLanesBeingWritten) {
  // Writes x, y and z of VF05 at cycle 10, ready at 14. The readers arrive at 11: w is not being
  // written and costs nothing, while x, or the whole register in a store, waits until 14.
  const VuDecodedSlot add = VuDecoder::DecodeVuSlot(LowerNop(), Upper(0x28, 5, 1, 2, kX | kY | kZ));
  struct Case {
    const char* label;
    VuDecodedSlot reader;
    uint64_t now_after;
  } cases[] = {
      {"MUL reading VF05.w", VuDecoder::DecodeVuSlot(LowerNop(), Upper(0x2A, 6, 5, 5, kW)), 11},
      {"MUL reading VF05.x", VuDecoder::DecodeVuSlot(LowerNop(), Upper(0x2A, 6, 5, 5, kX)), 14},
      {"SQ of VF05", VuDecoder::DecodeVuSlot(Lower(0x01, 0, 5, kXyzw), UpperNop()), 14},
  };
  for (const Case& c : cases) {
    FlagPipeline flags(false);
    StallModel stalls;
    VUregs regs{};
    flags.set_now(10);
    stalls.Apply(add, regs, flags);
    flags.Tick();
    stalls.Apply(c.reader, regs, flags);
    EXPECT_EQ(flags.now(), c.now_after) << c.label;
  }
}

TEST(StallModelTest, ABranchWaitsForALoadedIntegerRegister) {
  FlagPipeline flags(false);
  StallModel stalls;
  VUregs regs{};
  flags.set_now(3);
  // Loaded at cycle 3, so VI02 is ready for a branch at 3 + 4 = 7.
  stalls.Apply(VuDecoder::DecodeVuSlot(Lower(0x04, 2, 1, kX), UpperNop()), regs, flags);  // ILW VI02
  flags.Tick();
  stalls.Apply(VuDecoder::DecodeVuSlot(Lower(0x29, 3, 4, 0, -1), UpperNop()), regs, flags);  // IBNE VI03, VI04
  EXPECT_EQ(flags.now(), 4u);
  // There is no Tick after the first branch, so this one also starts at 4 and the jump to 7 is
  // purely the wait for VI02.
  stalls.Apply(VuDecoder::DecodeVuSlot(Lower(0x29, 2, 4, 0, -1), UpperNop()), regs, flags);  // IBNE VI02, VI04
  EXPECT_EQ(flags.now(), 7u);
}

TEST(StallModelTest, FullQueuesDropTheEntryDueFirst) {
  StallModel stalls;
  // Writes VF01 to VF09 with cycles 100 to 108. Eight fit, so the ninth push drops VF01, the
  // earliest, and its bit must leave the register mask too.
  for (int i = 0; i < 9; ++i) stalls.PushFmac(1 + i, kXyzw, 100 + i);
  EXPECT_EQ(stalls.fmac_pending(), 8);
  EXPECT_EQ(stalls.fmac_reg_mask() & (1u << 1), 0u);
  EXPECT_NE(stalls.fmac_reg_mask() & (1u << 9), 0u);
  for (int i = 0; i < 5; ++i) stalls.PushIalu(1 + i, 10 + i);
  EXPECT_EQ(stalls.ialu_pending(), 4);
  FlagPipeline flags(false);
  stalls.FlushFmacWb(flags);
  // The third argument of PushFmac is the cycle of issue: the last write, issued at 108, completes
  // at 108 + 4 = 112.
  EXPECT_EQ(flags.now(), 112u);
  stalls.FlushIaluWb(flags);
  EXPECT_EQ(stalls.fmac_pending() + stalls.ialu_pending(), 0);
}

TEST(StallModelTest, ClassedStepsMatchTheGeneralStep) {
  // Neighbouring bundles depend on each other on purpose. The first writes VF05 and the fourth
  // reads it three cycles later, one too early; the fifth writes VF08 and the sixth stores it.
  const std::vector<std::pair<uint32_t, uint32_t>> bundles = {
      {LowerNop(), Upper(0x28, 5, 1, 2, kXyzw)},
      {Lower(0x08, 1, 1, 0, 1), UpperNop()},                   // class 6
      {0, UpperNop() | 1u << 31},                              // class 10
      {Lower(0x00, 7, 1, kXyzw), Upper(0x2A, 6, 5, 5, kX)},    // reads VF05
      {Lower(0x04, 2, 1, kX), Upper(0x28, 8, 7, 6, kXyzw)},    // loads VI02, reads VF07, VF06
      {Lower(0x01, 0, 8, kXyzw), UpperNop()},                  // SQ of VF08
      {Lower(0x08, 3, 3, 0, 1), UpperNop()},
  };
  std::vector<VuDecodedSlot> slots;
  for (const auto& [lower, upper] : bundles) {
    slots.push_back(VuDecoder::DecodeVuSlot(lower, upper));
    // ApplyClassed goes by this class, so it has to be filled in before the slots are used.
    slots.back().stall_class = SpanClassifier::StallClassOf(slots.back());
  }
  FlagPipeline general_flags(false), classed_flags(false);
  StallModel general, classed;
  VUregs a{}, b{};
  // Later passes let writes from the end of the list meet readers at its start, a state that the
  // first pass cannot produce.
  for (int pass = 0; pass < 3; ++pass) {
    for (const VuDecodedSlot& slot : slots) {
      general_flags.Tick();
      classed_flags.Tick();
      general.Apply(slot, a, general_flags);
      classed.ApplyClassed(slot, b, classed_flags);
      // ASSERT ends the test at the first difference, since one wrong stall would shift the cycles
      // that follow.
      ASSERT_EQ(general_flags.now(), classed_flags.now());
      ASSERT_EQ(general.fmac_reg_mask(), classed.fmac_reg_mask());
    }
  }
}

TEST(StallModelTest, MaterializeFmacRebuildsTheWritesOfTheLastThreeSlots) {
  std::vector<VuDecodedSlot> slots;
  for (int reg = 1; reg <= 4; ++reg) slots.push_back(VuDecoder::DecodeVuSlot(LowerNop(), Upper(0x28, reg, 9, 9, kXyzw)));
  slots.push_back(VuDecoder::DecodeVuSlot(LowerNop(), Upper(0x2A, 10, 2, 4, kXyzw)));  // reads VF02 and VF04
  StallModel stalls;
  // Index 4 is the slot about to run and 3 is how many slots to look back, so slots 1 to 3 count
  // and the write of VF01 by slot 0 is left out.
  stalls.MaterializeFmac(slots.data(), 4, 3, 50);
  EXPECT_EQ(stalls.fmac_reg_mask(), (1u << 2) | (1u << 3) | (1u << 4));
  FlagPipeline flags(false);
  VUregs regs{};
  flags.set_now(50);
  stalls.Apply(slots[4], regs, flags);
  EXPECT_EQ(flags.now(), 54u);  // VF04, written by the slot just before, is due at now + 4
  StallModel none;
  none.MaterializeFmac(slots.data(), 4, 0, 50);
  EXPECT_EQ(none.fmac_pending(), 0);
}

}  // namespace
}  // namespace orvo::vu
