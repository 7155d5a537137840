// The frame memory: sizes rounded to 16, the arena's last byte, the overflow list and its release
// at the frame's end and at a bucket reset, and requests the heap or the 32-bit range refuse.
#include "game/core/heap.h"
#include "game/platform/platform.h"
#include "game/render/frame_memory.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

using Platform::Graphics::AllocFrameMemory;

namespace {

bool InArena(const void* p) {
  const u8* base = FrameMemory().base;
  return p >= base && static_cast<const u8*>(p) < base + kFrameArenaBytes;
}

}  // namespace

QT_TEST(FrameMemory, RoundsEveryRequestUpToSixteenBytes) {
  const struct {
    u32 count, size, bytes;
  } cases[] = {{1, 1, 16}, {3, 10, 32}, {0, 100, 0}, {4, 4, 16}, {1, 17, 32}};
  for (const auto& c : cases) {
    const u32 before = FrameMemory().used;
    void* p = AllocFrameMemory(c.count, c.size);
    QT_EXPECT_TRUE(InArena(p));
    QT_EXPECT_EQ(FrameMemory().used - before, c.bytes);
  }
  QT_EXPECT_EQ(FrameMemory().peak, 96u);
  QT_EXPECT_EQ(FrameMemory().overflows, 0u);
}

// A request ending at the arena's last byte stays in it; one that passes it by a byte goes to the
// overflow list.
QT_TEST(FrameMemory, TheArenasLastByteDecidesWhereARequestGoes) {
  const struct {
    u32 first, second;
    bool second_in_arena;
  } cases[] = {{kFrameArenaBytes - 16, 16, true}, {kFrameArenaBytes - 16, 17, false},
               {kFrameArenaBytes, 1, false}, {0, kFrameArenaBytes, true}};
  for (const auto& c : cases) {
    Platform::Graphics::SubmitBuckets(false);
    const u32 overflows = FrameMemory().overflows;
    AllocFrameMemory(1, c.first);
    void* p = AllocFrameMemory(1, c.second);
    QT_ASSERT_NE(p, nullptr);
    QT_EXPECT_EQ(InArena(p), c.second_in_arena);
    QT_EXPECT_EQ(FrameMemory().overflows - overflows, c.second_in_arena ? 0u : 1u);
    QT_EXPECT_EQ(FrameMemory().overflow != nullptr, !c.second_in_arena);
  }
  QT_EXPECT_EQ(FrameMemory().peak, kFrameArenaBytes);
}

// Overflow blocks live until the frame's end, which frees them and their nodes, the later first,
// and keeps the arena, the high-water mark and the overflow count.
QT_TEST(FrameMemory, TheFramesEndFreesTheOverflowBlocks) {
  AllocFrameMemory(1, kFrameArenaBytes);
  const u32 items = qt::HeapItemsInUse();
  const u8* arena = FrameMemory().base;
  void* a = AllocFrameMemory(2, 40);
  void* b = AllocFrameMemory(1, 100);
  QT_ASSERT_TRUE(FrameMemory().overflow != nullptr);
  QT_EXPECT_EQ(FrameMemory().overflow->block, b);
  QT_ASSERT_TRUE(FrameMemory().overflow->next != nullptr);
  QT_EXPECT_EQ(FrameMemory().overflow->next->block, a);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items + 4);
  Platform::Graphics::SubmitBuckets(false);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
  QT_EXPECT_TRUE(FrameMemory().overflow == nullptr);
  QT_EXPECT_EQ(FrameMemory().used, 0u);
  QT_EXPECT_EQ(FrameMemory().base, arena);
  QT_EXPECT_EQ(FrameMemory().peak, kFrameArenaBytes);
  QT_EXPECT_EQ(FrameMemory().overflows, 2u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_frame_reset"), 0u);
}

// A bucket reset empties the frame memory the same way and tells the host, with the flag.
QT_TEST(FrameMemory, ABucketResetAlsoResetsTheHostsFrame) {
  const bool keeps[] = {false, true};
  for (const bool keep : keeps) {
    AllocFrameMemory(1, kFrameArenaBytes);
    const u32 items = qt::HeapItemsInUse();
    AllocFrameMemory(1, 64);
    const u32 calls = qt::Calls("orve_gfx2_frame_reset");
    Platform::Graphics::ResetBuckets(keep);
    QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
    QT_EXPECT_EQ(FrameMemory().used, 0u);
    QT_EXPECT_TRUE(FrameMemory().overflow == nullptr);
    QT_ASSERT_EQ(qt::Calls("orve_gfx2_frame_reset"), calls + 1);
    QT_EXPECT_EQ(qt::CallArg("orve_gfx2_frame_reset", calls, 0), u64{keep ? 1u : 0u});
  }
  // With nothing on the overflow list only the count goes and the host is told.
  AllocFrameMemory(1, 16);
  Platform::Graphics::ResetBuckets(false);
  QT_EXPECT_EQ(FrameMemory().used, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_gfx2_frame_reset"), 3u);
}

// A product that does not fit 32 bits after rounding answers 0 and changes nothing; a heap that
// refuses an overflow block answers 0 with one notice.
QT_TEST(FrameMemory, RefusedRequestsAnswerZero) {
  AllocFrameMemory(1, 16);
  const struct {
    u32 count, size;
  } huge[] = {{0x10000, 0x10000}, {0xFFFFFFFFu, 1}, {3, 0x55555556u}};
  for (const auto& c : huge) {
    QT_EXPECT_EQ(AllocFrameMemory(c.count, c.size), nullptr);
    QT_EXPECT_EQ(FrameMemory().used, 16u);
    QT_EXPECT_EQ(FrameMemory().overflows, 0u);
  }
  AllocFrameMemory(1, kFrameArenaBytes - 16);
  qt::ExhaustHeapCache();
  const u32 lines = qt::Calls("orve_system_kputs");
  QT_EXPECT_EQ(AllocFrameMemory(1, 32), nullptr);
  QT_EXPECT_EQ(AllocFrameMemory(1, 32), nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_system_kputs"), lines + 1);
  QT_EXPECT_TRUE(FrameMemory().overflow == nullptr);
}

// A heap with room for the block but none for its node refuses the request and keeps nothing, frame
// after frame.
QT_TEST(FrameMemory, AnOverflowBlockWithoutANodeIsGivenBack) {
  void* room = MemoryAllocate(8192);
  QT_ASSERT_TRUE(room != nullptr);
  AllocFrameMemory(1, kFrameArenaBytes);
  qt::ExhaustHeapCache();
  MemoryDeallocate_(room);
  const u32 blocks = qt::HeapBlocksInUse();
  for (u32 frame = 0; frame < 3; ++frame) {
    QT_EXPECT_EQ(AllocFrameMemory(1, 8192), nullptr);
    QT_EXPECT_TRUE(FrameMemory().overflow == nullptr);
    Platform::Graphics::SubmitBuckets(false);
    AllocFrameMemory(1, kFrameArenaBytes);
    QT_EXPECT_EQ(qt::HeapBlocksInUse(), blocks);
  }
  // The room was there: a block of the same size is still handed out.
  QT_EXPECT_TRUE(MemoryAllocate(8192) != nullptr);
}
