// The context slot table and the pools of a pool set.
#include "game/instances/slot_table.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

QT_TEST(SlotTable, The257thContextGetsNoSlot) {
  ContextSlotTable* table = qt::NewRecord<ContextSlotTable>();
  ClearSlotTable(table);
  InstanceContext* c = nullptr;
  for (u32 i = 0; i < 257; ++i) {
    c = qt::NewContext(nullptr);
    AddContext(table, c);
  }
  QT_EXPECT_EQ(table->count, 256);
  QT_EXPECT_EQ(c->slot, -1);
  QT_EXPECT_EQ(table->entries[255].context->slot, 255);
  QT_EXPECT_EQ(qt::RetailPortIndex(0x00199CA0u), qt::PortIndex(&AddContext));
}

QT_TEST(SlotTable, RemovingMovesTheLastEntryIntoTheGap) {
  ContextSlotTable* table = qt::NewRecord<ContextSlotTable>();
  InstanceContext* c[5];
  for (u32 i = 0; i < 5; ++i) {
    c[i] = qt::NewContext(nullptr);
    AddContext(table, c[i]);
    table->entries[i].word = 100 + i;
  }
  RemoveContext(table, c[2]);
  QT_EXPECT_EQ(table->count, 4);
  QT_EXPECT_EQ(table->entries[2].context, c[4]);
  QT_EXPECT_EQ(table->entries[2].word, 104u);
  QT_EXPECT_EQ(c[4]->slot, 2);
  QT_EXPECT_EQ(c[2]->slot, -1);
  RemoveContext(table, c[3]);  // the last entry: nothing moves
  QT_EXPECT_EQ(table->count, 3);
  QT_EXPECT_EQ(table->entries[2].context, c[4]);
  // Contexts the table does not hold take nothing out: none left, one past the count, one claiming
  // a slot another context holds.
  InstanceContext* stranger = qt::NewContext(nullptr);
  const s32 claims[] = {-1, 3, 1};
  for (s32 claim : claims) {
    stranger->slot = claim;
    RemoveContext(table, stranger);
    QT_EXPECT_EQ(table->count, 3);
    QT_EXPECT_EQ(table->entries[1].context, c[1]);
    QT_EXPECT_EQ(table->entries[2].context, c[4]);
  }
  RemoveContext(table, c[2]);  // removed before
  QT_EXPECT_EQ(table->count, 3);
  QT_EXPECT_EQ(c[4]->slot, 2);
}

QT_TEST(SlotPools, TakingGrowsAFullPoolAndIsEmptyAnswers) {
  PoolSetPool pools[2] = {};
  pools[0].pool.step = 2;
  pools[1].pool.step = 2;
  PoolSet set = {pools};
  QT_EXPECT_EQ(IsPoolEmpty(&set, 1), 1);
  QT_EXPECT_EQ(AddToPool(&set, 1, 0xAAu), 0);
  QT_EXPECT_EQ(IsPoolEmpty(&set, 1), 0);
  QT_EXPECT_EQ(AddCellToPool(&set, 1, 0xBBu), 1);
  QT_EXPECT_EQ(pools[1].pool.capacity, 2);
  const u32 value = 0xCCu;
  QT_EXPECT_EQ(TakeSlot(&pools[1].pool, &value), 2);  // grown first
  QT_EXPECT_EQ(pools[1].pool.capacity, 4);
  QT_EXPECT_EQ(GuestPointer<u32>(pools[1].pool.items)[2], 0xCCu);
  QT_EXPECT_EQ(GuestPointer<s16>(pools[1].pool.chain)[2], -1);
  QT_EXPECT_EQ(TakeSlotB(&pools[1].pool), 3);
  QT_EXPECT_EQ(IsPoolEmpty(&set, 0), 1);
  // A pool that cannot grow answers no slot instead of taking one past its end.
  PoolSetPool stuck = {};
  QT_EXPECT_EQ(TakeSlot(&stuck.pool), -1);
}
