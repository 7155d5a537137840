// The VU1 program helpers: the packet kick (sizes by mode, wrap, the body limit), the division
// into Q with its flags, MAC packing into status, and the data-write list.
#include "engine/games/slus_20000_zorbi_velkorn/vu1/vu1_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace title {
namespace {

using namespace vu1lib;

uint32_t Bits(float f) { return FloatBits(f); }

// A GIF tag at quadword q: NLOOP, FLG and NREG (0 meaning 16).
void Tag(std::vector<uint8_t>& mem, uint32_t q, uint32_t nloop, uint32_t flg, uint32_t nreg) {
  StoreWord(mem.data(), q, 0, nloop | 0x8000);  // EOP too: only the one tag is read anyway
  StoreWord(mem.data(), q, 1, (flg << 26) | (nreg << 28));
}

TEST(Vu1Kick, PacketSizeFollowsTheTagsMode) {
  struct Case {
    const char* label;
    uint32_t nloop, flg, nreg;
    size_t bytes;
  } cases[] = {
      {"packed 8 x 12", 8, 0, 12, 16 + 8 * 12 * 16},
      {"packed NREG 0 counts 16", 2, 0, 0, 16 + 2 * 16 * 16},
      {"packed NLOOP 0: the tag alone", 0, 0, 9, 16},
      {"reglist rounds up to quadwords", 3, 1, 3, 16 + 80},
      {"image", 5, 2, 1, 16 + 5 * 16},
      {"disabled mode as image", 5, 3, 1, 16 + 5 * 16},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> mem(kVu1DataBytes, 0);
    Tag(mem, 100, c.nloop, c.flg, c.nreg);
    Vu1HleOutput out;
    ASSERT_TRUE(KickAt(mem.data(), 100, out)) << c.label;
    ASSERT_EQ(out.kicks.size(), 1u) << c.label;
    EXPECT_EQ(out.kicks[0].size(), c.bytes) << c.label;
  }
}

TEST(Vu1Kick, BodyLimitAndWrapRoundTheImage) {
  std::vector<uint8_t> mem(kVu1DataBytes, 0);
  Tag(mem, 0, 0x3FF, 2, 1);  // 0x3FF0 bytes: the largest body
  Vu1HleOutput out;
  EXPECT_TRUE(KickAt(mem.data(), 0, out));
  ASSERT_EQ(out.kicks.size(), 1u);
  EXPECT_EQ(out.kicks[0].size(), 0x4000u);
  Tag(mem, 0, 0x400, 2, 1);  // one quadword more
  EXPECT_FALSE(KickAt(mem.data(), 0, out));
  EXPECT_EQ(out.kicks.size(), 1u);

  // A packet from quadword 1023 wraps to quadword 0; addresses wrap modulo 1,024.
  std::vector<uint8_t> wrap(kVu1DataBytes, 0);
  Tag(wrap, 1023, 2, 2, 1);
  StoreWord(wrap.data(), 0, 0, 0xAABBCCDD);
  StoreWord(wrap.data(), 1, 3, 0x11223344);
  Vu1HleOutput w;
  ASSERT_TRUE(KickAt(wrap.data(), 1023 + 1024, w));
  ASSERT_EQ(w.kicks[0].size(), 48u);
  uint32_t first, last;
  std::memcpy(&first, w.kicks[0].data() + 16, 4);
  std::memcpy(&last, w.kicks[0].data() + 44, 4);
  EXPECT_EQ(first, 0xAABBCCDDu);
  EXPECT_EQ(last, 0x11223344u);
}

TEST(Vu1Divide, ZeroDivisorsGiveTheLargestFloatAndTheirFlags) {
  struct Case {
    const char* label;
    uint32_t a, b, q;
    uint16_t status_in, status_out;
  } cases[] = {
      {"+0 / -0: invalid", Bits(0.0f), Bits(-0.0f), 0xFF7FFFFF, 0x0000, 0x0410},
      {"1 / +0: divide by zero", Bits(1.0f), Bits(0.0f), 0x7F7FFFFF, 0x0000, 0x0820},
      {"-1 / denormal reads as zero", Bits(-1.0f), 0x00000005, 0xFF7FFFFF, 0x0001, 0x0821},
      {"ordinary: I and D cleared, sticky kept", Bits(1.0f), Bits(4.0f), Bits(0.25f), 0x0C30, 0x0C00},
  };
  for (const Case& c : cases) {
    uint16_t status = c.status_in;
    const float q = DivQ(status, c.a, c.b);
    EXPECT_EQ(FloatBits(q), c.q) << c.label;
    EXPECT_EQ(status, c.status_out) << c.label;
  }
}

TEST(Vu1Flags, MacWordsReplaceTheLiveStatusFlags) {
  uint16_t mac = 0xFFFF, status = 0x0FFF;
  const uint32_t lanes[4] = {Bits(0.0f), Bits(-0.0f), 0x00000001, 0x7F800000};
  EXPECT_EQ(PushMac(mac, status, lanes, 0xF), 0x124E);
  EXPECT_EQ(status, 0x0FFF);
  EXPECT_EQ(PushMac(mac, status, lanes, 0), 0);
  EXPECT_EQ(mac, 0);
  EXPECT_EQ(status, 0x0FF0);  // the live flags cleared, divide and sticky flags kept
  status = 0;
  ApplyMac(mac, status, 0x0008);  // x zero
  EXPECT_EQ(status, 0x0041);
  ApplyMac(mac, status, 0x0080);  // x sign
  EXPECT_EQ(status, 0x00C2);
}

TEST(Vu1Flags, FloatToIntegerSaturates) {
  EXPECT_EQ(Ftoi0(2147483648.0f), 0x7FFFFFFFu);
  EXPECT_EQ(Ftoi0(-2147483648.0f), 0x80000000u);
  EXPECT_EQ(Ftoi0(2147483520.0f), 2147483520u);  // 2^31 less one step converts exactly
  EXPECT_EQ(Ftoi0(-1.75f), uint32_t(-1));
  EXPECT_EQ(Ftoi0(BitsFloat(0x7FC00000)), 0x7FFFFFFFu);
}

TEST(Vu1DataWrites, RunsOfChangedQuadwordsInAddressOrder) {
  std::vector<uint8_t> image(kVu1DataBytes, 0);
  Vu1HleInput in;
  in.dataMemory = image.data();
  uint8_t* working = WorkingCopy(in);
  Vu1HleOutput none;
  EmitDataWrites(working, in, none);
  EXPECT_TRUE(none.dataWrites.empty());
  working[5 * 16] = 1;   // quadword 5
  working[7 * 16 + 15] = 2;  // a gap at 6, then 7 and 8
  working[8 * 16] = 3;
  working[1023 * 16 + 3] = 4;  // the last quadword
  Vu1HleOutput out;
  EmitDataWrites(working, in, out);
  ASSERT_EQ(out.dataWrites.size(), 3u);
  EXPECT_EQ(out.dataWrites[0].address, 80u);
  EXPECT_EQ(out.dataWrites[0].bytes.size(), 16u);
  EXPECT_EQ(out.dataWrites[1].address, 112u);
  EXPECT_EQ(out.dataWrites[1].bytes.size(), 32u);
  EXPECT_EQ(out.dataWrites[2].address, 1023u * 16);
  ApplyDataWrites(out, image.data());
  EXPECT_EQ(std::memcmp(image.data(), working, kVu1DataBytes), 0);

  Vu1HleOutput outside;  // a write past the image's end is dropped
  outside.dataWrites.push_back({kVu1DataBytes - 16, std::vector<uint8_t>(32, 9)});
  ApplyDataWrites(outside, image.data());
  EXPECT_EQ(image[kVu1DataBytes - 16], 0);
}

}  // namespace
}  // namespace title
