// Property lists read from disc: the disc form, replacing earlier arrays, three null arrays and
// what freeing returns, counts that need more bytes than the item has left, and reads by index.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_props.h"
#include "game/loading/binary_reader.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

// Little-endian words of a list's disc form, written into a buffer a reader goes over.
struct Words {
  u32 w[32];
  u32 n = 0;
  Words& Add(u32 v) {
    w[n++] = v;
    return *this;
  }
  Words& AddFloat(f32 v) { return Add(__builtin_bit_cast(u32, v)); }
};

BinaryReader g_reader;
Stream* Over(Words& words) { return AsStream(CreateBinReader(&g_reader, words.w, 4 * words.n, 0, 1)); }

InstancePropsList* NewEmptyList() {
  return static_cast<InstancePropsList*>(MemoryAllocate(sizeof(InstancePropsList)));
}

}  // namespace

QT_TEST(PropsList, ReadsTheDiscForm) {
  Words d;
  d.Add(0x00020301).Add(0x80000021);  // 1 flag, 3 floats, 2 ints; the instance flags
  d.Add(1).Add(0xFFFFC000);           // flag -16,384
  d.Add(3).AddFloat(1.5f).Add(0x3F800007).AddFloat(-2.0f);
  d.Add(2).Add(7).Add(0xFFFFFFFF);
  Stream* s = Over(d);
  InstancePropsList* list = InitInstanceProperties(NewEmptyList(), s);
  QT_EXPECT_EQ(list->table, qr::guest::kInstancePropsListMethods);
  QT_EXPECT_EQ(ListFlagCount(list), 1u);
  QT_EXPECT_EQ(ListFloatCount(list), 3u);
  QT_EXPECT_EQ(ListIntCount(list), 2u);
  QT_EXPECT_EQ(list->instance_flags, 0x80000021u);  // a bit set, the word as it stands
  QT_EXPECT_EQ(list->flag_count, 1u);
  QT_EXPECT_EQ(static_cast<s32>(GetListFlagPropAtIndex(list, 0)), -16384);
  QT_EXPECT_EQ(GetListFloatPropAtIndex(list, 0), 1.5f);
  QT_EXPECT_BITS(GetListFloatPropAtIndex(list, 1), 0x3F800007u);  // floats copied bit for bit
  QT_EXPECT_EQ(GetListFloatPropAtIndex(list, 2), -2.0f);
  QT_EXPECT_EQ(GetIntegerPropAtIndex(list, 0), 7);
  QT_EXPECT_EQ(GetIntegerPropAtIndex(list, 1), -1);
  QT_EXPECT_EQ(StreamGetEOF(s), 1);
  // Past the counts the getters read 0, never the words after an array.
  QT_EXPECT_EQ(GetListFlagPropAtIndex(list, 1), 0u);
  QT_EXPECT_EQ(GetListFloatPropAtIndex(list, 3), 0.0f);
  QT_EXPECT_EQ(GetIntegerPropAtIndex(list, 0xFFFFFFFFu), 0);
}

QT_TEST(PropsList, ReadingAgainReplacesTheArrays) {
  Words a;
  a.Add(0x00010101).Add(0).Add(1).Add(5).Add(1).AddFloat(2.0f).Add(1).Add(9);
  InstancePropsList* list = InitInstanceProperties(NewEmptyList(), Over(a));
  const u32 items = qt::HeapItemsInUse();
  Words b;
  b.Add(0x00000200).Add(4).Add(0).Add(2).AddFloat(3.0f).AddFloat(4.0f).Add(0);
  ReadInstancePropertiesList(list, Over(b));
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 2);  // two arrays freed, one made, one freed: net -2
  QT_EXPECT_EQ(list->flags, 0u);
  QT_EXPECT_EQ(list->flag_count, 0u);
  QT_EXPECT_EQ(list->ints, 0u);
  QT_EXPECT_EQ(list->float_count, 2u);
  QT_EXPECT_EQ(GetListFloatPropAtIndex(list, 1), 4.0f);
  QT_EXPECT_EQ(list->instance_flags, 4u);
}

QT_TEST(PropsList, NoValuesGiveThreeNullArraysAndFreeingReturnsOnlyTheList) {
  const u32 before = qt::HeapItemsInUse();
  Words d;
  d.Add(0).Add(0).Add(0).Add(0).Add(0);
  InstancePropsList* list = InitInstanceProperties(NewEmptyList(), Over(d));
  QT_EXPECT_EQ(list->flags, 0u);
  QT_EXPECT_EQ(list->floats, 0u);
  QT_EXPECT_EQ(list->ints, 0u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before + 1);
  CallClassTableAt(list, 32, kPropsListDestroySlot, 1u);  // the destructor through the table
  QT_EXPECT_EQ(qt::HeapItemsInUse(), before);
}

QT_TEST(PropsList, FreeingWithoutBitZeroKeepsTheList) {
  Words d;
  d.Add(0x00010101).Add(0).Add(1).Add(1).Add(1).AddFloat(1.0f).Add(1).Add(1);
  InstancePropsList* list = InitInstanceProperties(NewEmptyList(), Over(d));
  const u32 items = qt::HeapItemsInUse();
  FreeInstancePropsList_(list, 2);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 3);
  QT_EXPECT_EQ(list->flags, 0u);
  QT_EXPECT_EQ(list->int_count, 0u);
}

// A count that needs more bytes than the item has left gives that array empty and stops the list;
// the stream is put at its end.
QT_TEST(PropsList, CountsPastTheItemStopTheList) {
  struct Case {
    const char* what;
    u32 flag_count, float_count, int_count;  // 0xFFFFFFFF: cut here
    u32 flags, floats, ints;                 // arrays left
  };
  const Case cases[] = {
      {"flags", 3, 1, 1, 0, 0, 0},
      {"floats", 1, 9, 1, 1, 0, 0},
      {"ints", 1, 1, 2, 1, 1, 0},
      {"negative", 0xFFFFFFFFu, 1, 1, 0, 0, 0},
      {"huge", 0x40000001u, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Words d;
    d.Add(0x00010101).Add(0);
    d.Add(c.flag_count);
    if (c.flag_count == 1) d.Add(11);
    if (c.flag_count == 1) {
      d.Add(c.float_count);
      if (c.float_count == 1) d.AddFloat(2.0f);
      if (c.float_count == 1) d.Add(c.int_count);
    }
    // Earlier arrays to be replaced by the failed read.
    Words first;
    first.Add(0x00010101).Add(0).Add(1).Add(5).Add(1).AddFloat(6.0f).Add(1).Add(7);
    InstancePropsList* list = InitInstanceProperties(NewEmptyList(), Over(first));
    Stream* s = Over(d);
    ReadInstancePropertiesList(list, s);
    QT_EXPECT_EQ(list->flag_count != 0, c.flags != 0);
    QT_EXPECT_EQ(list->float_count != 0, c.floats != 0);
    QT_EXPECT_EQ(list->int_count, 0u);
    QT_EXPECT_EQ(list->ints, 0u);
    if (c.floats == 0) QT_EXPECT_EQ(list->floats, 0u);
    if (c.flags == 0) QT_EXPECT_EQ(list->flags, 0u);
    QT_EXPECT_EQ(StreamGetEOF(s), 1);
    if (c.flags != 0) QT_EXPECT_EQ(GetListFlagPropAtIndex(list, 0), 11u);
  }
}
