// The readers' shared routines: the variable-length integer, copying one stream into another
// through the scratch in pieces, the comparison of records through pointers, the 32-bit read, and
// the abstract-call guard with its exit.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/binary_reader.h"
#include "game/loading/loading_helpers.h"
#include "game/platform/vt_thunks.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

BinaryReader* Over(void* block, u32 size) {
  return CreateBinReader(static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader))), block, size, 0, 1);
}

// A destination that records the length of every WriteBlock and keeps the bytes in order.
constexpr u32 kMostPieces = 8;
struct PieceSink {
  u32 table;
  u32 pieces;
  u32 lengths[kMostPieces];
  u32 written;
  u8* bytes;
};
s32 SinkWrite(PieceSink* sink, const void* source, u32 length) {
  if (sink->pieces < kMostPieces) sink->lengths[sink->pieces] = length;
  ++sink->pieces;
  memcpy(sink->bytes + sink->written, source, length);
  sink->written += length;
  return static_cast<s32>(length);
}
PieceSink* NewSink(u32 room) {
  auto* sink = qt::NewRecord<PieceSink>();
  sink->table = qt::ClassTable::New(34).Entry(stream_slot::kWriteBlock, &SinkWrite).address();
  sink->bytes = static_cast<u8*>(MemoryAllocate(room + 1));
  return sink;
}

u8* Pattern(u32 size) {
  auto* bytes = static_cast<u8*>(MemoryAllocate(size + 1));
  for (u32 i = 0; i < size; ++i) bytes[i] = static_cast<u8>(i * 7 + (i >> 8));
  return bytes;
}

void AbstractHandler() { qt::NeighbourCall("AbstractHandler", 0); }

}  // namespace

QT_TEST(DecodeVarUInt, ValuesAndTheirLengths) {
  struct Case {
    u8 bytes[6];
    u32 value;
    u32 length;
  } cases[] = {
      {{0x05}, 5, 1},
      {{0x96, 0x01}, 150, 2},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
      {{0x80, 0x00}, 0, 2},
      // A run of continuation bytes ends after the fifth byte: the longest form of 32 bits.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu, 5},
  };
  for (const Case& c : cases) {
    u32 value = 0xDEADBEEFu;
    const u8* end = DecodeVarUInt(c.bytes, &value);
    QT_EXPECT_EQ(value, c.value);
    QT_EXPECT_EQ(static_cast<u32>(end - c.bytes), c.length);
  }
}

QT_TEST(CopyStreamInto, CopiesTheWholeSourceInPiecesAndKeepsItsPosition) {
  u8* data = Pattern(5000);
  BinaryReader* source = Over(data, 5000);
  StreamSetPosition(AsStream(source), 100);
  PieceSink* sink = NewSink(5000);
  CopyStreamInto(AsStream(source), reinterpret_cast<Stream*>(sink));
  QT_ASSERT_EQ(sink->pieces, 3u);
  QT_EXPECT_EQ(sink->lengths[0], 2048u);
  QT_EXPECT_EQ(sink->lengths[1], 2048u);
  QT_EXPECT_EQ(sink->lengths[2], 904u);
  QT_EXPECT_EQ(memcmp(sink->bytes, data, 5000), 0);
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(source)), 100u);

  // Into the game's own growable reader: the same bytes, the whole source.
  BinaryReader* grown = MemoryStream_ConstructAllocated(
      static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader))), 0, 1, 1);
  CopyStreamInto(AsStream(source), AsStream(grown));
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(grown)), 5000u);
  QT_EXPECT_EQ(memcmp(GuestPointer<u8>(grown->start), data, 5000), 0);
}

QT_TEST(CopyStreamInto, AnEmptySourceWritesNothing) {
  u8 none[1] = {0};
  BinaryReader* source = Over(none, 0);
  PieceSink* sink = NewSink(16);
  CopyStreamInto(AsStream(source), reinterpret_cast<Stream*>(sink));
  QT_EXPECT_EQ(sink->pieces, 0u);
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(source)), 0u);
}

QT_TEST(CompareFirstWords, DifferenceOfTheRecordsFirstWords) {
  u32 seven[2] = {7, 99};
  u32 three[2] = {3, 1};
  struct Case {
    u32 a;
    u32 b;
    s32 result;
  } cases[] = {
      {GuestAddress(seven), GuestAddress(three), 4},
      {GuestAddress(three), GuestAddress(seven), -4},
      {GuestAddress(seven), 0, 7},
      {0, GuestAddress(three), -3},
      {0, 0, 0},
  };
  for (const Case& c : cases) QT_EXPECT_EQ(CompareFirstWords(&c.a, &c.b), c.result);
}

QT_TEST(ReadUIntFromStream, ReadsOneLittleEndianWord) {
  u8 bytes[6] = {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
  BinaryReader* r = Over(bytes, 6);
  u32 value = 0;
  ReadUIntFromStream(&value, AsStream(r));
  QT_EXPECT_EQ(value, 0x12345678u);
  QT_EXPECT_EQ(StreamGetReadAmount(AsStream(r)), 4u);
}

// Both ways to the registered handler say so on one line first, and the handler runs.
QT_TEST(AbstractCall, SaysSoAndCallsTheRegisteredHandler) {
  qr::guest::PureVirtualHandler() = qt::PortIndex(&AbstractHandler);
  void (*const ways[])() = {&CallAbstractCallHandler, &AbstractMethodCallException};
  for (u32 i = 0; i < 2; ++i) {
    const u32 lines = qt::Calls("orve_system_kputs");
    const u32 handled = qt::Calls("AbstractHandler");
    ways[i]();
    QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
    QT_EXPECT_EQ(qt::Calls("AbstractHandler"), handled + 1);
  }
}

QT_TEST_EXITS(AbstractCall, ExitProgramNowEndsTheRunWithStatusZero, 0) {
  qr::guest::PureVirtualHandler() = qt::PortIndex(&ExitProgramNow);
  CallAbstractCallHandler();
  QT_FAIL("the handler returned");
}
