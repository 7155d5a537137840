// Host side of the game core's tests: the records read straight from guest memory through the
// shared offsets, as the end-of-run heap line and diagnostics read them.
#include <gtest/gtest.h>

#include "game/core/layout.h"
#include "game/guest_map.h"
#include "tests/game/kit/module_test.h"

namespace layout = qr::core_layout;

QR_MODULE_CHECK("HeapSetUp.LaysOutTheNormalPool") {
  const uint32_t heap = qr::guest::kHeapManagerRecord;
  EXPECT_EQ(run.image.ReadU32(heap + layout::kHeapReady), 1u);
  EXPECT_EQ(run.image.ReadU32(heap + layout::kHeapPool), 0x003F6480u);
  EXPECT_EQ(run.image.ReadU32(heap + layout::kHeapSize), 7960912u);
  EXPECT_EQ(run.image.ReadU32(heap + layout::kHeapUsedBytes), 0u);
  EXPECT_EQ(run.image.ReadU32(heap + layout::kHeapPeakUsed), 0u);
  EXPECT_EQ(run.image.ReadU32(heap + layout::kHeapFreeBytes), 7960912u);
  EXPECT_EQ(run.image.ReadU32(heap + layout::kHeapPageCount), 963u);
  EXPECT_EQ(run.image.ReadU32(heap + layout::kHeapFreePages), 963u);
}

QR_MODULE_CHECK("DiskAllocation.SizesRoundTo64AndIdsComeBackLastFreedFirst") {
  // Ids 0 and 2 are live at the end, id 1 too; each names a node whose data lies in the pool.
  const uint32_t table = qr::guest::kDiskManagerRecord + layout::kDiskNodeTable;
  const uint32_t pool_start = run.image.ReadU32(qr::guest::kDiskManagerRecord);
  for (uint32_t id = 0; id < 3; ++id) {
    const uint32_t node = run.image.ReadU32(table + 4 * id);
    ASSERT_NE(node, 0u) << id;
    EXPECT_GE(run.image.ReadU32(node + layout::kDiskNodeData), pool_start);
    EXPECT_EQ(run.image.ReadU32(node + layout::kDiskNodeSize) % 64, 0u);
  }
  EXPECT_EQ(run.image.ReadU32(table + 4 * 3), 0u);
}
