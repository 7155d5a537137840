// BinaryReader over guest memory: typed reads, the position operations, reads over the end,
// WriteBlock cut and growth, owning and borrowed deletion, and the Stream bodies through the table.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"
#include "tests/game/loading/loading_test.h"

namespace {

// These tests place readers over small blocks of known bytes, call them through the Stream helpers
// and method table, and compare positions, end flags and memory afterwards. Reads, writes and
// moves share one position, so the order of calls within a test decides what each one sees. The
// read tests share this block and only read it; its little-endian bytes make a 32-bit 1, then a
// 16-bit 2 and a 16-bit 3. Tests that write or delete bring blocks of their own.
u8 g_eight[8] = {1, 0, 0, 0, 2, 0, 3, 0};

// With owns left at 0 the block stays the caller's. Static arrays such as g_eight need that, since
// they did not come from the game heap and must not be freed to it.
BinaryReader* Over(void* block, u32 size, u32 owns = 0) {
  return CreateBinReader(static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader))), block, size, owns, 1);
}

}  // namespace

QT_TEST(BinaryReader, ReadsTheEightByteRecord) {
  BinaryReader* r = Over(g_eight, 8);
  Stream* s = AsStream(r);
  QT_EXPECT_EQ(r->table, qr::guest::kBinaryReaderMethods);
  s32 i = 0;
  u16 h = 0;
  StreamReadInt(s, &i);
  StreamReadShort(s, &h);
  QT_EXPECT_EQ(i, 1);
  QT_EXPECT_EQ(h, 2u);
  QT_EXPECT_EQ(StreamGetReadAmount(s), 6u);
  // Two of the eight bytes are left. The next short takes exactly those, and the end flag goes up
  // at once, without a read having to fail first.
  QT_EXPECT_EQ(StreamGetEOF(s), 0);
  u16 u = 0;
  CallClassTable(s, stream_slot::kReadUShort, &u);
  QT_EXPECT_EQ(u, 3u);
  QT_EXPECT_EQ(StreamGetEOF(s), 1);
}

QT_TEST(BinaryReader, PositionOperations) {
  struct Case {
    const char* label;
    void (*step)(Stream*);
    u32 read_amount;
    s32 eof;
  };
  // Each step starts from position 6 of 8. Both relative moves therefore end at 4, one taking a
  // signed offset of -2 and the other a positive distance backwards, while SetPosition counts from
  // the start of the block.
  static const Case cases[] = {
      {"SetEOF", [](Stream* s) { StreamSetEOF(s); }, 8, 1},
      {"ReturnToBeg", [](Stream* s) { StreamReturnToBeg(s); }, 0, 0},
      {"MovePositionBy -2", [](Stream* s) { StreamMovePositionBy(s, -2); }, 4, 0},
      {"MoveCurPositionBackwards 2", [](Stream* s) { StreamMoveBackwards(s, nullptr, 2); }, 4, 0},
      {"SetPosition 3", [](Stream* s) { StreamSetPosition(s, 3); }, 3, 0},
  };
  for (const Case& c : cases) {
    BinaryReader* r = Over(g_eight, 8);
    Stream* s = AsStream(r);
    s32 i = 0;
    u16 h = 0;
    StreamReadInt(s, &i);
    StreamReadShort(s, &h);  // 6 bytes read
    c.step(s);
    if (StreamGetReadAmount(s) != c.read_amount || StreamGetEOF(s) != c.eof) QT_FAIL(c.label);
    QT_EXPECT_EQ(StreamGetBlockSize(s), 8u);
    QT_EXPECT_EQ(StreamGetStatus(s), 0);
  }
}

QT_TEST(BinaryReader, WideAndFloatReadsCopyTheirBytes) {
  // The values 1 to 16 differ in every byte, so a swapped or skipped byte shows in the two 64-bit
  // results. The last four bytes are 1.0f in little-endian order, 0x3F800000.
  static u8 bytes[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x00, 0x00, 0x80, 0x3F};
  BinaryReader* r = Over(bytes, 20);
  Stream* s = AsStream(r);
  u64 l = 0, ul = 0;
  f32 f = 0;
  StreamReadLong(s, &l);
  QT_EXPECT_EQ(StreamGetReadAmount(s), 8u);
  CallClassTable(s, stream_slot::kReadULong, &ul);
  QT_EXPECT_EQ(StreamGetReadAmount(s), 16u);
  StreamReadFloat(s, &f);
  QT_EXPECT_EQ(l, 0x0807060504030201ull);
  QT_EXPECT_EQ(ul, 0x100F0E0D0C0B0A09ull);
  QT_EXPECT_BITS(f, 0x3F800000u);
}

QT_TEST(BinaryReader, ReadsOverTheEndCopyOnlyWhatIsLeft) {
  static u8 block[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  BinaryReader* r = Over(block, 6);
  Stream* s = AsStream(r);
  StreamSetPosition(s, 4);
  // A filler other than zero tells bytes left alone from bytes cleared. From position 4 only 0x55
  // and 0x66 remain, and they land in the low half as 0x6655.
  u32 v = 0xAAAAAAAAu;
  StreamReadUInt(s, &v);  // 2 bytes left: the upper half stays as it was
  QT_EXPECT_EQ(v, 0xAAAA6655u);
  QT_EXPECT_EQ(StreamGetReadAmount(s), 6u);
  u8 into[4] = {9, 9, 9, 9};
  QT_EXPECT_EQ(StreamReadBytes(s, into, 4, 1), 0);  // at the end: nothing copied
  QT_EXPECT_TRUE(loading_test::AllBytes(into, 4, 9));
  StreamSetPosition(s, 100);  // a position past the end reads nothing either
  // The last argument is 0 here and 1 in the read before, and this reader returns 0 for both. A
  // FileStream returns -1 at its end when that argument is 1.
  QT_EXPECT_EQ(StreamReadBytes(s, into, 4, 0), 0);
  QT_EXPECT_TRUE(loading_test::AllBytes(into, 4, 9));
}

QT_TEST(BinaryReader, WriteBlockIsCutToABlockThatCannotGrow) {
  static u8 block[8];
  static const u8 source[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  u8 after = 0x77;
  BinaryReader* r = Over(block, 8);
  // Ten bytes are offered to eight bytes of room. The result is the number really written, so a
  // caller learns of the cut only by comparing it with the length it asked for.
  QT_EXPECT_EQ(StreamWriteBlock(AsStream(r), source, 10), 8);
  QT_EXPECT_EQ(memcmp(block, source, 8), 0);
  QT_EXPECT_EQ(r->size, 8u);
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(r)), 8u);
  QT_EXPECT_EQ(StreamWriteBlock(AsStream(r), source, 1), 0);  // full: nothing more
  QT_EXPECT_EQ(after, 0x77);
}

QT_TEST(BinaryReader, WriteBlockGrowsAGrowableBlock) {
  struct Case {
    const char* label;
    u32 size, held, length, grown, read_amount;
  };
  // The size doubles until held plus length fits: 40 + 100 = 140 takes 64 to 128 and then 256,
  // while 40 + 24 = 64 fits exactly. Doubling 0 would never get anywhere, so an empty block takes
  // the length itself.
  static const Case cases[] = {
      {"100 into 64 holding 40 doubles twice", 64, 40, 100, 256, 140},
      {"fits: no growth", 64, 40, 24, 64, 64},
      {"one byte over doubles once", 64, 64, 1, 128, 65},
      {"an empty block takes the length", 0, 0, 24, 24, 24},
  };
  static u8 source[100];
  // The source runs down from 200 to 101 and the held bytes run up from 1 to at most 64, so
  // neither can pass for the other in the checks.
  for (u32 i = 0; i < 100; ++i) source[i] = static_cast<u8>(200 - i);
  for (const Case& c : cases) {
    BinaryReader* r = static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader)));
    MemoryStream_ConstructAllocated(r, c.size, 1, 64);
    QT_ASSERT_EQ(r->flags, kReaderOwnsBlock | kReaderGrowable);
    u8* held = GuestPointer<u8>(r->start);
    for (u32 i = 0; i < c.held; ++i) held[i] = static_cast<u8>(i + 1);
    // The held bytes were put straight into memory, which does not move the reader, so the
    // position is set to just behind them by hand.
    StreamSetPosition(AsStream(r), c.held);
    const s32 written = StreamWriteBlock(AsStream(r), source, c.length);
    // Growth can move the block, so its address is read again; the pointer in held may be stale
    // after the write.
    const u8* now = GuestPointer<u8>(r->start);
    bool kept = true;
    for (u32 i = 0; i < c.held; ++i) kept = kept && now[i] == static_cast<u8>(i + 1);
    // The modulo test checks that a block that has grown still has the 64-byte alignment asked for
    // at construction.
    if (written != static_cast<s32>(c.length) || r->size != c.grown ||
        StreamGetReadAmount(AsStream(r)) != c.read_amount || !kept ||
        memcmp(now + c.held, source, c.length) != 0 || r->start % 64 != 0) {
      QT_FAIL(c.label);
    }
    DeleteBinaryReader(r, 3);
  }
}

QT_TEST(BinaryReader, DeletionFreesOnlyAnOwnedBlock) {
  void* borrowed = MemoryAllocateAligned(GetHeapManager_(), 8192, 64);
  memset(borrowed, 0x5A, 8192);
  const u32 before = qt::HeapBlocksInUse();
  DeleteBinaryReader(Over(borrowed, 8192, 0), 3);
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), before);  // still in use, bytes untouched
  QT_EXPECT_TRUE(loading_test::AllBytes(borrowed, 8192, 0x5A));

  BinaryReader* owner = Over(borrowed, 8192, 1);
  QT_EXPECT_EQ(owner->flags, kReaderOwnsBlock);
  // The copy lives on the stack, so it is destroyed with flags 2, which runs the destructor
  // without freeing the reader's own memory. Both readers now name the same block and only one of
  // them may free it, so owner is not deleted as well.
  BinaryReader embedded = *owner;
  StreamDestroy(AsStream(&embedded), 2);  // through the table, as an owner of an embedded reader
  QT_EXPECT_EQ(qt::HeapBlocksInUse(), before - 1);
  QT_EXPECT_EQ(embedded.start, 0u);
  QT_EXPECT_EQ(embedded.size, 0u);
  QT_EXPECT_EQ(embedded.table, qr::guest::kStreamMethods);  // the base destructor ran last
}

QT_TEST(BinaryReader, TypedWritesGoThroughWriteBlock) {
  static u8 block[32];
  BinaryReader* r = Over(block, 32);
  Stream* s = AsStream(r);
  CallClassTable(s, stream_slot::kWriteByte, 0x1FFu);   // the low byte only
  CallClassTable(s, stream_slot::kWriteShort, 0x12345u);
  CallClassTable(s, stream_slot::kWriteInt, 0xA1B2C3D4u);
  CallClassTable(s, stream_slot::kWriteLong, 0x0102030405060708ull);
  CallClassTable(s, stream_slot::kWriteFloat, 1.0f);
  // The writes take 1 + 2 + 4 + 8 + 4 = 19 bytes with no padding, lowest byte first. 0x12345 is
  // cut to its low 16 bits and stored as 0x45, 0x23.
  static const u8 expected[19] = {0xFF, 0x45, 0x23, 0xD4, 0xC3, 0xB2, 0xA1, 8, 7, 6,
                                  5,    4,    3,    2,    1,    0,    0,    0x80, 0x3F};
  QT_EXPECT_EQ(memcmp(block, expected, 19), 0);
  QT_EXPECT_EQ(StreamGetReadAmount(s), 19u);
}
