/*
 * Round-trips fields through StateBytes: the static Put calls append to a byte vector, and a
 * reader built over that vector takes the fields back in turn. The bytes hold no type marks, so
 * reads must follow the order of the writes. A refused read returns false and leaves the caller's
 * variable as it was.
 */
#include "engine/games/slus_20000_zorbi_velkorn/state_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace title {
namespace {

TEST(StateBytes, FieldsAreWholeLittleEndianWords) {
  std::vector<uint8_t> out;
  StateBytes::Put(out, 0x11223344u);
  StateBytes::Put64(out, 0x0102030405060708ull);
  StateBytes::PutFloat(out, 1.0f);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0x80, 0x3F}));
  StateBytes in(out);
  uint32_t a = 0;
  uint64_t b = 0;
  float c = 0;
  ASSERT_TRUE(in.Get(a) && in.Get64(b) && in.GetFloat(c));
  EXPECT_EQ(a, 0x11223344u);
  EXPECT_EQ(b, 0x0102030405060708ull);
  EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(in.left(), 0u);
  EXPECT_FALSE(in.Get(a));
}

TEST(StateBytes, NarrowReadsRefuseWordsThatDoNotFit) {
  std::vector<uint8_t> out;
  // The first three words are one past the limit of 16 bits, 8 bits and a bool; the last three are
  // the largest values that fit.
  for (uint32_t w : {0x10000u, 0x100u, 2u, 0xFFFFu, 0xFFu, 1u}) StateBytes::Put(out, w);
  StateBytes in(out);
  uint16_t u16 = 7;
  uint8_t u8 = 7;
  bool flag = false;
  EXPECT_FALSE(in.Get16(u16));
  EXPECT_FALSE(in.Get8(u8));
  EXPECT_FALSE(in.GetBool(flag));
  EXPECT_EQ(in.position(), 12u);  // the failed reads moved over their words
  EXPECT_EQ(u16, 7);
  ASSERT_TRUE(in.Get16(u16) && in.Get8(u8) && in.GetBool(flag));
  EXPECT_EQ(u16, 0xFFFF);
  EXPECT_EQ(u8, 0xFF);
  EXPECT_TRUE(flag);
}

TEST(StateBytes, ShortReads) {
  const std::vector<uint8_t> six = {1, 0, 0, 0, 2, 0};
  StateBytes in(six);
  uint64_t v = 9;
  EXPECT_FALSE(in.Get64(v));
  EXPECT_EQ(v, 9u);
  std::vector<uint8_t> bytes = {5};
  StateBytes again(six);
  EXPECT_FALSE(again.GetBytes(7, bytes));
  EXPECT_EQ(bytes, std::vector<uint8_t>{5});
  // On the same reader, so the refused 7-byte request must have consumed nothing.
  ASSERT_TRUE(again.GetBytes(6, bytes));
  EXPECT_EQ(bytes, six);
}

}  // namespace
}  // namespace title
