/*
 * Checks memory wrap, saved cases, reset, the GIF packets sent by a kick, and the sine and cosine
 * shortcut. Units are built without an arbiter except in the kick test, which follows a packet
 * from data memory through Arm and Pace to the arbiter's observer and sink. The shortcut's
 * signature is held outside the unit, so its test clears it before and after use.
 */
#include "engine/vu/vu_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/ee/gif_arbiter.h"
#include "engine/ee/gif_parser.h"
#include "tests/engine/ee/gif_test_kit.h"
#include "tests/engine/vu/vu_words.h"

namespace orvo::vu {
namespace {

using test::Bits;
using test::Float;

// A GIF tag: NLOOP, EOP, FLG, NREG (0 means 16).
uint64_t Tag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg) {
  // EOP sits in bit 15, FLG from bit 58 and NREG from bit 60. Nothing is masked, so nloop must
  // stay below 0x8000 or it would spill into EOP.
  return uint64_t(nloop) | uint64_t(eop) << 15 | uint64_t(flg) << 58 | uint64_t(nreg) << 60;
}

// Unit 0 wraps at 0x1000, so the eight bytes from 0xFFC split into four at the end and four at
// address 0. Unit 1 has 16 KiB and wraps at 0x4000. Reading at 0x1FFC works because 0x1FFC & 0xFFF
// is 0xFFC.
TEST(VuUnitTest, MemoriesWrapAtTheUnitsMask) {
  VuUnit unit(0, nullptr, false, false);
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unit.WriteDataMem(0xFFC, bytes, sizeof bytes);
  EXPECT_EQ(unit.data()[0xFFF], 4);
  EXPECT_EQ(unit.data()[0x000], 5);
  EXPECT_EQ(unit.data()[0x003], 8);
  EXPECT_EQ(unit.data()[0x1000], 0);  // unit 0 sees 4 KiB
  uint8_t back[8] = {};
  unit.ReadDataMem(0x1FFC, back, sizeof back);  // the mask also folds the high address
  EXPECT_EQ(std::memcmp(back, bytes, 8), 0);
  const uint64_t epoch = unit.run().micro_epoch;
  unit.WriteMicroMem(0x3FFF, bytes, 0);
  EXPECT_EQ(unit.run().micro_epoch, epoch + 1);  // also for a length of 0
  VuUnit one(1, nullptr, false, false);
  one.WriteDataMem(0x3FFE, bytes, 4);
  EXPECT_EQ(one.data()[0x3FFF], 2);
  EXPECT_EQ(one.data()[0x0001], 4);
  EXPECT_EQ(unit.regs().VF[0].u[3], Bits(1.0f));
  EXPECT_EQ(unit.regs().Q, 1.0f);
}

TEST(VuUnitTest, GifPacketSizes) {
  std::vector<uint8_t> data(16384, 0);
  auto put = [&](uint32_t at, uint64_t tag) { orvo::bytes::Store64(data.data() + at, tag); };
  // Sizes include the 16-byte tag. REGLIST packs 3 x 3 registers of 8 bytes, 72 in all, rounded up
  // to whole quadwords as 80. 1023 quadwords and the tag reach 16 * 1024 bytes, the limit, which
  // is reported as 0.
  struct Case {
    const char* label;
    uint64_t tag;
    uint32_t size;
  } cases[] = {
      {"PACKED 2 x 3", Tag(2, true, 0, 3), (2 * 3 * 16 + 16) | XgKick::kEopBit},
      {"PACKED NREG 0 counts 16", Tag(1, true, 0, 0), (16 * 16 + 16) | XgKick::kEopBit},
      {"REGLIST 3 x 3", Tag(3, true, 1, 3), (80 + 16) | XgKick::kEopBit},
      {"IMAGE 4", Tag(4, true, 2, 1), (64 + 16) | XgKick::kEopBit},
      {"one tag without EOP", Tag(1, false, 2, 1), 32},
      {"a walk of 16 KiB", Tag(1023, true, 2, 1), 0},
  };
  for (const Case& c : cases) {
    put(0x100, c.tag);
    EXPECT_EQ(XgKick::PacketSize(data.data(), 0x100, false), c.size) << c.label;
  }
  put(0x100, Tag(1, false, 2, 1));  // 32 bytes, then the next tag
  put(0x120, Tag(2, true, 2, 1));   // 48 bytes
  // The final argument true follows tags until one has EOP, so the sizes add up to 32 + 48 = 80;
  // with false the walk ended after one tag.
  EXPECT_EQ(XgKick::PacketSize(data.data(), 0x100, true), 80u | XgKick::kEopBit);
  put(0x3FF0, Tag(0, false, 2, 1));  // a whole walk that wraps and finds no EOP stops at 16 KiB
  std::vector<uint8_t> none(16384, 0);
  orvo::bytes::Store64(none.data(), Tag(0, false, 2, 1));
  EXPECT_EQ(XgKick::PacketSize(none.data(), 0, true), 0u);
}

TEST(VuUnitTest, ASavedCaseLoadsBack) {
  VuUnit unit(1, nullptr, false, false);
  unit.regs().VF[5].u[1] = 0x12345678;
  unit.regs().VI[3] = 77;
  const uint8_t code[4] = {9, 8, 7, 6};
  unit.WriteMicroMem(0x40, code, 4);
  unit.WriteDataMem(0x3000, code, 4);
  unit.SetVifTop(0x120, 0x340);
  // Results are pushed with a latency counted from the current cycle, so the clock must be set
  // first: 1000 + 7 gives 1007 for Q and 1000 + 11 gives 1011 for P.
  unit.flags().set_now(1000);
  unit.flags().PushQ(unit.regs(), 3.0f, 7, kStatusD);
  unit.flags().PushP(unit.regs(), 4.0f, 11);
  Vu1Case record;
  unit.SaveCase(record, 0x80);
  EXPECT_EQ(std::memcmp(record.bytes.data(), "VUC1", 4), 0);
  EXPECT_EQ(orvo::bytes::Load32(record.bytes.data() + 8), 0x80u);

  VuUnit copy(1, nullptr, false, false);
  copy.LoadCase(record);
  EXPECT_EQ(copy.regs().VF[5].u[1], 0x12345678u);
  EXPECT_EQ(copy.regs().VI[3], 77);
  EXPECT_EQ(copy.micro()[0x41], 8);
  EXPECT_EQ(copy.data()[0x3003], 6);
  EXPECT_EQ(copy.vif_top(), 0x120);
  EXPECT_EQ(copy.vif_itop(), 0x340);
  EXPECT_TRUE(copy.flags().q_pending());
  EXPECT_EQ(copy.flags().q_due(), 1007u);
  EXPECT_EQ(copy.flags().q_value(), 3.0f);
  EXPECT_EQ(copy.flags().q_status(), kStatusD);
  EXPECT_TRUE(copy.flags().p_pending());
  EXPECT_EQ(copy.flags().p_due(), 1011u);
  EXPECT_EQ(copy.flags().p_value(), 4.0f);
  EXPECT_EQ(copy.cycles(), 1000u);

  // The record holds TOP and ITOP twice each. Spoiling one copy of each shows which one LoadCase
  // reads.
  orvo::bytes::Store32(record.bytes.data() + 0x8274, 0x999);  // second TOP copy
  orvo::bytes::Store32(record.bytes.data() + 0x8278, 0x777);  // first ITOP copy
  copy.LoadCase(record);
  EXPECT_EQ(copy.vif_top(), 0x120);   // the first TOP copy
  EXPECT_EQ(copy.vif_itop(), 0x340);  // the second ITOP copy
}

// Reset drops the pending P, the FMAC stalls and the run state, but leaves registers and a pending
// Q in place. Callers that want Q empty must not rely on it.
TEST(VuUnitTest, ResetKeepsRegistersMemoriesAndAPendingQ) {
  VuUnit unit(0, nullptr, false, false);
  unit.regs().VI[2] = 5;
  unit.flags().PushQ(unit.regs(), 2.0f, 7, 0);
  unit.flags().PushP(unit.regs(), 2.0f, 7);
  unit.stalls().PushFmac(3, 0xF, 0);
  unit.run().waiting = true;
  unit.run().kick_count = 4;
  unit.Reset();
  EXPECT_EQ(unit.regs().VI[2], 5);
  EXPECT_TRUE(unit.flags().q_pending());
  EXPECT_FALSE(unit.flags().p_pending());
  EXPECT_EQ(unit.stalls().fmac_pending(), 0);
  EXPECT_FALSE(unit.run().waiting);
  EXPECT_EQ(unit.run().kick_count, 0u);
  EXPECT_EQ(unit.run().mem_mask, 0x0FFFu);
}

struct Submitted {
  ee::GifPath path;
  std::vector<uint8_t> bytes;
};

void Record(void* user, ee::GifPath path, const uint8_t* bytes, size_t count) {
  static_cast<std::vector<Submitted>*>(user)->push_back({path, std::vector<uint8_t>(bytes, bytes + count)});
}

TEST(XgKickTest, AKickHandsItsPacketToTheArbiterOnPath1) {
  ee::testkit::RecordingGsSink sink;
  ee::GifRegs gif_regs;
  ee::GifParser parser{sink, gif_regs};
  ee::GifArbiter arbiter{parser};
  std::vector<Submitted> seen;
  arbiter.SetSubmitObserver(&Record, &seen);
  for (bool deferred : {false, true}) {
    seen.clear();
    VuUnit unit(1, &arbiter, deferred, false);
    ASSERT_NE(unit.kick(), nullptr);
    std::vector<uint8_t> packet(48, 0);
    orvo::bytes::Store64(packet.data(), Tag(2, true, 2, 1));  // IMAGE of two quadwords
    for (int i = 16; i < 48; ++i) packet[i] = uint8_t(i);
    unit.WriteDataMem(0x200 * 16 % 16384, packet.data(), packet.size());
    uint64_t now = 10;
    // Arm takes a quadword address: 0x200 * 16 = 0x2000, where the packet was written. An
    // immediate kick submits inside this call, while a deferred one only becomes active and waits
    // for Pace.
    unit.kick()->Arm(unit.data(), 0x200, now);
    if (deferred) {
      EXPECT_TRUE(seen.empty());
      EXPECT_TRUE(unit.kick()->active());
      now = 10 + 40;  // past the pacing point: 39 cycles of credit move all three quadwords
      unit.kick()->Pace(unit.data(), now);
    }
    ASSERT_EQ(seen.size(), 1u) << deferred;
    EXPECT_EQ(seen[0].path, ee::kGifPath1);
    EXPECT_EQ(seen[0].bytes, packet);
    EXPECT_FALSE(unit.kick()->active());
    EXPECT_EQ(now, deferred ? 50u : 10u);  // an immediate transfer charges nothing
  }
  arbiter.drain();
  // Both rounds share one arbiter and sink, so two payloads of 32 bytes arrive; the 16-byte tags
  // are not image data.
  EXPECT_EQ(sink.image_bytes.size(), 2 * 32u);
}

TEST(LibVu0SinCosTest, TheShortcutNeedsItsSignature) {
  VuUnit unit(0, nullptr, false, false);
  const std::array<uint32_t, 6> words = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  for (int i = 0; i < 6; ++i) orvo::bytes::Store32(unit.micro() + 0xF0 + 4 * i, words[i]);
  LibVu0SinCos::ClearSignature();
  EXPECT_FALSE(LibVu0SinCos::TryExecute(unit.micro(), 4096, unit.regs(), 0xF0));
  LibVu0SinCos::SetSignature(words);
  EXPECT_FALSE(LibVu0SinCos::Matches(unit.micro(), 4096, 0xF8));
  // Six words from 0xF0 end at 0xF0 + 24 = 264, so a memory of 263 bytes is one too short.
  EXPECT_FALSE(LibVu0SinCos::Matches(unit.micro(), 263, 0xF0));
  ASSERT_TRUE(LibVu0SinCos::Matches(unit.micro(), 4096, 0xF0));

  struct Case {
    float a, b;
  } cases[] = {{0.0f, 1.0f}, {3.0e6f, -2.5f}, {-7.0f, 100.0f}};
  for (const Case& c : cases) {
    unit.regs().VF[20] = VR_reg{{Bits(c.a), 0, Bits(c.b), 0}};
    // The constant 1.0 in VF00.w is spoiled on purpose, so the check below proves that the
    // shortcut writes it back.
    unit.regs().VF[0].u[3] = 0;
    ASSERT_TRUE(LibVu0SinCos::TryExecute(unit.micro(), 4096, unit.regs(), 0xF0));
    // The expected value reduces a first angle of 2^20 or more modulo two pi; of the inputs only
    // 3.0e6 is that large.
    const double ra = std::fabs(c.a) >= 1048576 ? std::fmod(double(c.a), 6.283185307179586) : c.a;
    const double expected[4] = {std::sin(ra), std::cos(ra), std::sin(double(c.b)), std::cos(double(c.b))};
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_NEAR(Float(unit.regs().VF[31].u[lane]), expected[lane], 2e-7) << c.a << " lane " << lane;
    }
    EXPECT_EQ(unit.regs().VF[0].u[3], Bits(1.0f));
    EXPECT_EQ(unit.regs().tpc, 0x1C0u);
  }
  unit.regs().VF[20] = VR_reg{{0, 0, 0, 0}};
  LibVu0SinCos::TryExecute(unit.micro(), 4096, unit.regs(), 0xF0);
  EXPECT_EQ(unit.regs().VF[31].u[0], 0u);
  EXPECT_EQ(unit.regs().VF[31].u[1], Bits(1.0f));
  LibVu0SinCos::ClearSignature();
}

}  // namespace
}  // namespace orvo::vu
