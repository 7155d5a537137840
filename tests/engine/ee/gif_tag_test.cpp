/*
 * Checks the stateless decoding beneath the parser: splitting a tag into fields, sorting tags by
 * their descriptors, and turning one quadword or one register write into a sink call. The tables
 * give an input and the exact text the recording sink should log, with an empty list where nothing
 * may be called. Inputs often have bits set outside the field under test, so a missing mask shows
 * up as a wrong value.
 */
#include "engine/ee/gif_tag.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "tests/engine/ee/gif_test_kit.h"

namespace orvo::ee {
namespace {

using testkit::RecordingGsSink;
using testkit::XyLow;
using Calls = std::vector<std::string>;

// Widened to 64 bits so that a caller can shift the pattern into the upper half without losing it.
uint64_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(GifTag, ParseReadsEveryField) {
  testkit::PacketWriter w;
  // NLOOP is all ones right below the EOP bit, so a field read one bit too wide or too narrow
  // gives a wrong number. Three descriptors leave the fourth at 0.
  w.Tag({.nloop = 0x7FFF, .eop = true, .flg = kGifImage, .regs = {1, 2, 3}, .pre = true,
         .prim = 0x5A5});
  GifTag tag = GifTag::Parse(w.Low(0), w.High(0));
  EXPECT_EQ(tag.nloop, 0x7FFF);
  EXPECT_EQ(tag.eop, 1);
  EXPECT_EQ(tag.pre, 1);
  EXPECT_EQ(tag.prim, 0x5A5);
  EXPECT_EQ(tag.flg, kGifImage);
  EXPECT_EQ(tag.nreg, 3);
  EXPECT_EQ(tag.regs[0], 1);
  EXPECT_EQ(tag.regs[2], 3);
  EXPECT_EQ(tag.regs[3], 0);
}

TEST(GifTag, NregZeroMeansSixteen) {
  // Descriptor i is the i-th group of four bits counted from the lowest, so this value gives each
  // index its own number and would expose a reversed order.
  GifTag tag = GifTag::Parse(0, 0xFEDCBA9876543210ull);
  EXPECT_EQ(tag.nreg, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(tag.regs[i], i);
  // Bits 16-45 are not part of any field.
  GifTag noise = GifTag::Parse(0x00003FFFFFFF0000ull, 0);
  EXPECT_EQ(noise.nloop, 0);
  EXPECT_EQ(noise.eop, 0);
  EXPECT_EQ(noise.pre, 0);
}

// The ST, RGBAQ, XYZ triple and the plain bulk loop exclude each other: a tag that is a triple has
// `bulk` false. One A+D or undecoded descriptor anywhere in the list clears `all_known` and both
// fast classes.
TEST(GifTag, Classification) {
  struct Case {
    const char* label;
    std::vector<uint8_t> regs;
    GifTagClass expected;  // has_ad, all_known, st_rgbaq_xyz, bulk
  };
  const Case cases[] = {
      {"st rgbaq xyz2", {0x2, 0x1, 0x5}, {false, true, true, false}},
      {"st rgbaq xyzf2", {0x2, 0x1, 0x4}, {false, true, true, false}},
      {"st rgbaq xyz3 is a plain bulk loop", {0x2, 0x1, 0xD}, {false, true, false, true}},
      {"rgbaq xyz2", {0x1, 0x5}, {false, true, false, true}},
      {"every decoded descriptor", {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0xA, 0xC, 0xD, 0xF},
       {false, true, false, true}},
      {"a+d", {0xE}, {true, false, false, false}},
      {"a+d among decoded", {0x1, 0xE, 0x5}, {true, false, false, false}},
      {"tex0 is not decoded", {0x6, 0x5}, {false, false, false, false}},
      {"0xB is not decoded", {0xB}, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    testkit::PacketWriter w;
    w.Tag({.nloop = 1, .regs = c.regs});
    GifTagClass got = ClassifyGifTag(GifTag::Parse(w.Low(0), w.High(0)));
    EXPECT_EQ(got.has_ad, c.expected.has_ad) << c.label;
    EXPECT_EQ(got.all_known, c.expected.all_known) << c.label;
    EXPECT_EQ(got.st_rgbaq_xyz, c.expected.st_rgbaq_xyz) << c.label;
    EXPECT_EQ(got.bulk, c.expected.bulk) << c.label;
  }
  // Descriptors beyond NREG do not count.
  GifTag tag = GifTag::Parse(uint64_t(1) << 60, 0xEEEEEEEEEEEEEEE1ull);
  EXPECT_FALSE(ClassifyGifTag(tag).has_ad);
  EXPECT_TRUE(ClassifyGifTag(tag).bulk);
}

TEST(GifTag, PackedDescriptorTable) {
  const uint64_t xyz_low = XyLow(0x100, 0x80);            // 16, 8 pixels
  // Z takes 24 bits from bit 4 and fog 8 bits from bit 36 of the high half: 0x123456 is logged as
  // 1193046 and 0xAB as 171.
  const uint64_t xyzf_high = (0x123456ull << 4) | (0xABull << 36);
  // Set in the high half, this bit turns kick=1 into kick=0 and changes nothing else in the
  // vertex.
  const uint64_t adc = 1ull << 47;
  struct Case {
    const char* label;
    uint8_t descriptor;
    uint64_t low, high;
    Calls expected;
  };
  // Several inputs overfill their field. Red is 0x11 with 0xAB above it and must come out as 17; V
  // is 0x4001, which cut to 14 bits is 1; the A+D address 0xFF14 must be read as 0x14.
  const Case cases[] = {
      {"prim keeps 11 bits", 0x0, 0xFFFF, 0, {"WriteRegister 0x00 0x7FF"}},
      {"rgbaq", 0x1, 0x11 | (0xAB00ull) | (0x22ull << 32), 0x33 | (0x44ull << 32),
       {"SetRgba 17 34 51 68"}},
      {"st", 0x2, FloatBits(1.5f) | (FloatBits(2.0f) << 32), FloatBits(0.5f),
       {"SetSt 1.5 2 0.5"}},
      {"uv keeps 14 bits", 0x3, 0xFFFF | (0x4001ull << 32), 0, {"SetUv 16383 1"}},
      {"xyzf2", 0x4, xyz_low, xyzf_high, {"Vertex fog=171 kick=1 16 8 1193046"}},
      {"xyzf2 adc", 0x4, xyz_low, xyzf_high | adc, {"Vertex fog=171 kick=0 16 8 1193046"}},
      {"xyz2", 0x5, xyz_low, 0x00ABCDEF, {"Vertex fog=0 kick=1 16 8 11259375"}},
      {"xyz2 adc", 0x5, xyz_low, 0x00ABCDEF | adc, {"Vertex fog=0 kick=0 16 8 11259375"}},
      {"tex0_1", 0x6, 0x1234, 0, {"WriteRegister 0x06 0x1234"}},
      {"clamp_2", 0x9, 0x5, 0, {"WriteRegister 0x09 0x5"}},
      {"fog", 0xA, 0, 0x7Full << 36, {"SetFog 127"}},
      {"0xB goes nowhere", 0xB, 0x1234, 0, {}},
      {"xyzf3 never kicks", 0xC, xyz_low, xyzf_high, {"Vertex fog=171 kick=0 16 8 1193046"}},
      {"xyz3 never kicks", 0xD, xyz_low, 7, {"Vertex fog=0 kick=0 16 8 7"}},
      {"a+d rgbaq as a register", 0xE, 0x99, 0x01, {"WriteRegister 0x01 0x99"}},
      {"a+d xyz2 kicks", 0xE, XyLow(0x100, 0) | (0x80ull << 16) | (7ull << 32), 0x05,
       {"Vertex fog=0 kick=1 16 8 7"}},
      {"a+d 0x1C ignored", 0xE, 0x1, 0x1C, {}},
      {"a+d 0x0B ignored", 0xE, 0x1, 0x0B, {}},
      {"a+d reads the low 8 bits of high", 0xE, 0x2, 0xFF14, {"WriteRegister 0x14 0x2"}},
      {"nop", 0xF, ~0ull, ~0ull, {}},
      {"above 0xF is an address", 0x14, 0x3, 0, {"WriteRegister 0x14 0x3"}},
  };
  for (const Case& c : cases) {
    RecordingGsSink sink;
    DispatchPackedQuadword(sink, c.descriptor, c.low, c.high);
    EXPECT_EQ(sink.calls, c.expected) << c.label;
  }
}

// The same vertices in register form, where all fields share 64 bits. Addresses 0x04 and 0x05
// kick, 0x0C and 0x0D do not, and there is no bit to suppress a kick.
TEST(GifTag, RegisterTable) {
  const uint64_t xyzf = 0x100 | (0x80ull << 16) | (0x123456ull << 32) | (0xABull << 56);
  // Z has all 32 bits set. The log shows it rounded, as 4.2949673e+09, but a Z cut to 24 bits
  // would read 16777215, so the width is still checked.
  const uint64_t xyz = 0x100 | (0x80ull << 16) | (0xFFFFFFFFull << 32);
  struct Case {
    uint8_t address;
    uint64_t value;
    Calls expected;
  };
  const Case cases[] = {
      {0x00, 0xFFFF, {"WriteRegister 0x00 0x7FF"}},
      {0x04, xyzf, {"Vertex fog=171 kick=1 16 8 1193046"}},
      {0x0C, xyzf, {"Vertex fog=171 kick=0 16 8 1193046"}},
      {0x05, xyz, {"Vertex fog=0 kick=1 16 8 4.2949673e+09"}},
      {0x0D, xyz, {"Vertex fog=0 kick=0 16 8 4.2949673e+09"}},
      // Decoded in PACKED form only.
      {0x01, 0x5, {"WriteRegister 0x01 0x5"}},
      {0x02, 0x5, {"WriteRegister 0x02 0x5"}},
      {0x03, 0x5, {"WriteRegister 0x03 0x5"}},
      {0x0A, 0x5, {"WriteRegister 0x0A 0x5"}},
  };
  for (const Case& c : cases) {
    RecordingGsSink sink;
    DispatchGifRegister(sink, c.address, c.value);
    EXPECT_EQ(sink.calls, c.expected) << "address " << int(c.address);
  }
  // These addresses must reach the sink with address and value untouched.
  const uint8_t passed[] = {0x06, 0x07, 0x08, 0x09, 0x14, 0x1B, 0x22, 0x34, 0x37, 0x3B,
                            0x3D, 0x3F, 0x4C, 0x54, 0x60, 0x61, 0x62};
  for (uint8_t a : passed) {
    RecordingGsSink sink;
    DispatchGifRegister(sink, a, 0x42);
    char line[40];
    std::snprintf(line, sizeof line, "WriteRegister 0x%02X 0x42", a);
    EXPECT_EQ(sink.calls, Calls{line}) << "address " << int(a);
  }
  // Several of these lie next to an address that is passed on, such as 0x55 after 0x54 and 0x5F
  // before 0x60, so a range check that is off by one fails here.
  const uint8_t ignored[] = {0x0B, 0x0E, 0x13, 0x1C, 0x21, 0x23, 0x33, 0x38, 0x3A,
                             0x3C, 0x3E, 0x55, 0x5F, 0x63, 0x80, 0xFF};
  for (uint8_t a : ignored) {
    RecordingGsSink sink;
    DispatchGifRegister(sink, a, 0x42);
    EXPECT_TRUE(sink.calls.empty()) << "address " << int(a);
  }
}

}  // namespace
}  // namespace orvo::ee
