// Fixed-width snapshot fields: both directions, the byte limit, bools, counted texts and bytes.
#include "engine/games/slus_20000_zorbi_velkorn/input/snapshot_bytes.h"

#include <gtest/gtest.h>

namespace title {
namespace {

TEST(SnapshotBytes, WritesLittleEndianAndReadsItBack) {
  std::vector<uint8_t> sink = {0xAA};  // bytes held before count against the limit
  SnapshotBytes w(sink, 1 + 1 + 2 + 4 + 4 + 8 + 1 + 3);
  uint8_t u8 = 0x12;
  uint16_t u16 = 0x3456;
  uint32_t u32 = 0x789ABCDE;
  int32_t i32 = -2;
  uint64_t u64 = 0x0102030405060708ull;
  bool flag = true;
  uint8_t raw[3] = {7, 8, 9};
  ASSERT_TRUE(w.U8(u8) && w.U16(u16) && w.U32(u32) && w.I32(i32) && w.U64(u64) &&
              w.Boolean(flag) && w.Raw(raw, 3));
  EXPECT_FALSE(w.U8(u8));  // the limit is reached
  EXPECT_TRUE(w.Done());
  const std::vector<uint8_t> expected = {0xAA, 0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78,
                                         0xFE, 0xFF, 0xFF, 0xFF, 8,    7,    6,    5,
                                         4,    3,    2,    1,    1,    7,    8,    9};
  EXPECT_EQ(sink, expected);

  const std::vector<uint8_t> source(sink.begin() + 1, sink.end());
  SnapshotBytes r(source);
  uint8_t a = 0;
  uint16_t b = 0;
  uint32_t c = 0;
  int32_t d = 0;
  uint64_t e = 0;
  bool f = false;
  uint8_t g[3] = {};
  ASSERT_TRUE(r.U8(a) && r.U16(b) && r.U32(c) && r.I32(d));
  EXPECT_FALSE(r.Done());
  ASSERT_TRUE(r.U64(e) && r.Boolean(f) && r.Raw(g, 3));
  EXPECT_EQ(a, u8);
  EXPECT_EQ(b, u16);
  EXPECT_EQ(c, u32);
  EXPECT_EQ(d, -2);
  EXPECT_EQ(e, u64);
  EXPECT_TRUE(f);
  EXPECT_EQ(g[2], 9);
  EXPECT_TRUE(r.Done());
  EXPECT_TRUE(r.Raw(nullptr, 0));  // nothing at the end still succeeds
  EXPECT_FALSE(r.U8(a));
  EXPECT_EQ(a, 0x12);  // a failed field leaves the value
}

TEST(SnapshotBytes, ABoolByteOtherThanZeroOrOneFails) {
  const std::vector<uint8_t> source = {2};
  SnapshotBytes r(source);
  bool flag = true;
  EXPECT_FALSE(r.Boolean(flag));
  EXPECT_TRUE(flag);
}

TEST(SnapshotBytes, CountedTextAndBytesKeepToTheirMaximum) {
  std::vector<uint8_t> sink;
  SnapshotBytes w(sink, 100);
  std::string four = "four";
  EXPECT_FALSE(w.Text(four, 3));
  EXPECT_TRUE(sink.empty());
  ASSERT_TRUE(w.Text(four, 4));
  std::vector<uint8_t> bytes = {1, 2};
  ASSERT_TRUE(w.Bytes(bytes, 2));
  EXPECT_EQ(sink.size(), 4u + 4 + 4 + 2);

  SnapshotBytes r(sink);
  std::string text = "old";
  EXPECT_FALSE(r.Text(text, 3));  // a stored length of 4
  EXPECT_EQ(text, "old");
  SnapshotBytes r2(sink);
  ASSERT_TRUE(r2.Text(text, 4));
  EXPECT_EQ(text, "four");
  std::vector<uint8_t> back;
  ASSERT_TRUE(r2.Bytes(back, 10));
  EXPECT_EQ(back, bytes);
  EXPECT_TRUE(r2.Done());

  // A length past the bytes left, and one that does not fit the writer's limit.
  const std::vector<uint8_t> short_source = {5, 0, 0, 0, 'a', 'b'};
  SnapshotBytes r3(short_source);
  EXPECT_FALSE(r3.Text(text, 100));
  std::vector<uint8_t> small;
  SnapshotBytes w2(small, 7);
  EXPECT_FALSE(w2.Text(four, 100));
  EXPECT_TRUE(small.empty());
}

TEST(SnapshotBytes, RoomCountsWhatTheSinkHeldBefore) {
  std::vector<uint8_t> sink(10, 0);
  SnapshotBytes w(sink, 8);  // already past its limit
  EXPECT_FALSE(w.Room(0));
  uint8_t b = 1;
  EXPECT_FALSE(w.U8(b));
  EXPECT_EQ(sink.size(), 10u);
}

}  // namespace
}  // namespace title
