/*
 * Checks when flag, clip, Q and P results become visible to a program. The tests play the part of
 * the VU: they move the pipeline's clock with set_now, push results, and then read through the
 * Retire and Visible calls, which expose a result once its due cycle is reached. Flush calls empty
 * a queue regardless of the current cycle, and for Q and P they also move the clock to the due
 * cycle. MAC tests run in eager and lazy mode, because both must show a reader the same flags.
 */
#include "engine/vu/flag_pipeline.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/engine/vu/vu_words.h"

namespace orvo::vu {
namespace {

using namespace test;

VR_reg Vec(float x, float y, float z, float w) { return VR_reg{{Bits(x), Bits(y), Bits(z), Bits(w)}}; }

TEST(FlagPipelineTest, MacAndStatusAppearFourCyclesLate) {
  for (bool lazy : {false, true}) {
    FlagPipeline flags(lazy);
    VUregs regs{};
    flags.set_now(10);
    // The result is due at 10 + 4 = 14, so a reader at 13 is one cycle too early.
    flags.UpdateMACFlags(regs, Vec(-1.0f, 0.0f, 2.0f, 3.0f), kXyzw);  // a MUL at cycle 10
    flags.set_now(13);
    flags.RetireMacStatus(regs);  // an FSAND at 13 sees the old status
    EXPECT_EQ(regs.mac, 0) << lazy;
    EXPECT_EQ(regs.status, 0) << lazy;
    flags.set_now(14);
    flags.RetireMacStatus(regs);
    // Within each group of four bits x is the highest and w the lowest. Zero flags fill the low
    // group and sign flags the next, so sign of x is 0x80 and zero of y is 0x04.
    EXPECT_EQ(regs.mac, 0x0084) << lazy;  // sign of x, zero of y
    // The copies shifted left by 6 are the sticky forms of the same two flags.
    EXPECT_EQ(regs.status, kStatusZ | kStatusS | (kStatusZ | kStatusS) << 6) << lazy;
  }
}

TEST(FlagPipelineTest, ANinthMacResultRetiresTheOldestAtOnce) {
  for (bool lazy : {false, true}) {
    FlagPipeline flags(lazy);
    VUregs regs{};
    flags.set_now(100);
    flags.UpdateMACFlags(regs, Vec(0.0f, 1.0f, 1.0f, 1.0f), kXyzw);
    // With these seven the queue holds its full eight entries. The first result alone has a zero
    // lane, so 0x0008 identifies it wherever it turns up.
    for (int i = 0; i < 7; ++i) flags.UpdateMACFlags(regs, Vec(1.0f, 1.0f, 1.0f, 1.0f), kXyzw);
    EXPECT_EQ(flags.mac_pending(), 8);
    EXPECT_EQ(flags.PackPendingMac(0), 0x0008);
    EXPECT_EQ(flags.mac_retire(0), 104u);
    // The clock still reads 100 and the oldest entry is due at 104, so it is the lack of room that
    // pushes it out, not time.
    flags.UpdateMACFlags(regs, Vec(1.0f, 1.0f, 1.0f, 1.0f), kXyzw);
    EXPECT_EQ(flags.mac_pending(), 8) << lazy;
    if (lazy) flags.MaterializeMacStatus(regs);  // a lazy result waits for its reader
    EXPECT_EQ(regs.mac, 0x0008) << lazy;
    EXPECT_EQ(regs.status & kStatusZ, kStatusZ) << lazy;
  }
}

TEST(FlagPipelineTest, LazyAndNonLazyGiveTheSameFlagsOverAProgram) {
  // (cycle, result, mask, whether a reader looks at the flags at that cycle)
  struct Step {
    uint64_t cycle;
    VR_reg result;
    uint8_t mask;
    bool read;
  };
  // The rows mix partial masks, a denormal, an infinity, a negative zero and two results in cycle
  // 6, so merging and ordering are exercised as well as timing.
  const std::vector<Step> program = {
      {1, Vec(1.0f, -1.0f, 0.0f, 5.0f), kXyzw, false},
      {2, VR_reg{{0x00000001, 0x7F800000, 0, 0}}, kX | kY, false},
      {3, Vec(-0.0f, 2.0f, 2.0f, 2.0f), kX, true},
      {5, Vec(4.0f, 4.0f, 4.0f, 4.0f), kXyzw, true},
      {6, Vec(-4.0f, 0.0f, 0.0f, 0.0f), kXyzw, false},
      {6, Vec(1.0f, 1.0f, 1.0f, -1.0f), kW, false},
      {12, Vec(1.0f, 1.0f, 1.0f, 1.0f), kXyzw, true},
      {13, Vec(0.0f, 0.0f, 0.0f, 0.0f), kXyzw, false},
      {20, Vec(0.0f, 0.0f, 0.0f, 0.0f), kXyzw, true},
  };
  FlagPipeline eager(false), lazy(true);
  VUregs a{}, b{};
  for (const Step& step : program) {
    eager.set_now(step.cycle);
    lazy.set_now(step.cycle);
    // Readers look before the result of the same cycle is pushed. At cycle 5, for example, the
    // result of cycle 1 is due (1 + 4) and that of cycle 2 is not.
    if (step.read) {
      eager.RetireMacStatus(a);
      lazy.RetireMacStatus(b);
      EXPECT_EQ(a.mac, b.mac) << step.cycle;
      EXPECT_EQ(a.status, b.status) << step.cycle;
    }
    eager.UpdateMACFlags(a, step.result, step.mask);
    lazy.UpdateMACFlags(b, step.result, step.mask);
  }
  // The result pushed at cycle 20 is not due until 24, so the flush is what brings it into the
  // comparison.
  eager.FlushMacPipe(a);
  lazy.FlushMacPipe(b);
  EXPECT_EQ(a.mac, b.mac);
  EXPECT_EQ(a.status, b.status);
}

TEST(FlagPipelineTest, ClipFlagsQueueAndFlush) {
  FlagPipeline flags(false);
  VUregs regs{};
  flags.set_now(1);
  flags.PushClip(regs, 0x1000001);  // kept to 24 bits
  EXPECT_EQ(flags.latest_clip(), 0x000001u);
  EXPECT_EQ(flags.VisibleClip(regs), 0u);
  flags.set_now(5);
  EXPECT_EQ(flags.VisibleClip(regs), 1u);
  // The pushes are 0x10 to 0x18; afterwards 0x11 to 0x18 are pending, and the flush leaves the
  // newest of them in regs.clip.
  for (int i = 0; i < 9; ++i) flags.PushClip(regs, 0x10 + i);
  EXPECT_EQ(regs.clip, 0x10u);  // the ninth push retired the oldest
  EXPECT_EQ(flags.clip_pending(), 8);
  flags.FlushClipPipe(regs);
  EXPECT_EQ(regs.clip, 0x18u);
  flags.SetClipImmediate(regs, 0xFFABCDEF);
  EXPECT_EQ(regs.clip, 0xABCDEFu);
  EXPECT_EQ(flags.clip_pending(), 0);
}

TEST(FlagPipelineTest, QWaitsForTheDividerAndPForTheEfu) {
  FlagPipeline flags(false);
  VUregs regs{};
  regs.Q = 5.0f;
  flags.set_now(10);
  // Due at 10 + 7 = 17. The divide flags travel with the quotient and reach status together with
  // it.
  flags.PushQ(regs, 2.0f, 7, kStatusD | kStatusDS);
  flags.set_now(16);
  EXPECT_EQ(flags.VisibleQ(regs), 5.0f);
  flags.set_now(17);
  EXPECT_EQ(flags.VisibleQ(regs), 2.0f);
  EXPECT_EQ(regs.status, kStatusD | kStatusDS);
  // Pushed at 17 with latency 7, so the flush has to advance the clock to 24.
  flags.PushQ(regs, std::numeric_limits<float>::infinity(), 7, 0);  // an infinity is held at the largest float
  flags.FlushQPipe(regs);
  EXPECT_EQ(flags.now(), 24u);
  EXPECT_EQ(Bits(regs.Q), 0x7F7FFFFFu);

  regs.P = 1.0f;
  flags.set_now(30);
  // Due at 30 + 11 = 41; the early release stops the clock one cycle before that, at 40.
  flags.PushP(regs, 9.0f, 11);
  flags.set_now(35);
  EXPECT_EQ(flags.VisibleP(regs), 1.0f);  // too early: the previous P
  flags.ReleasePEarly(regs);
  EXPECT_EQ(flags.now(), 40u);
  EXPECT_EQ(regs.P, 9.0f);
  // Pushed at 40 and due at 52, so the next push releases it at 51. That second value is then due
  // at 51 + 12 = 63, and a plain flush waits for the full time.
  flags.PushP(regs, 3.0f, 12);
  flags.PushP(regs, 4.0f, 12);  // the first is released one cycle before its due
  EXPECT_EQ(regs.P, 3.0f);
  EXPECT_EQ(flags.now(), 51u);
  flags.FlushPPipe(regs);
  EXPECT_EQ(flags.now(), 63u);
  EXPECT_EQ(regs.P, 4.0f);
}

}  // namespace
}  // namespace orvo::vu
