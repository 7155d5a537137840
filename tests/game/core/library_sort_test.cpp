// The C library's sort: orders of known inputs, equal keys kept in their order, records wider than
// the sort's swap buffer, and the counts that leave memory as it is.
#include "game/libc/stdlib.h"
#include "game/libc/string.h"
#include "game/testkit/qtest.h"

namespace {

int BySigned(const void* a, const void* b) {
  return *static_cast<const s32*>(a) - *static_cast<const s32*>(b);
}

struct Wide {
  s32 key;
  u32 tag;
  u8 filler[92];  // wider than the swap buffer
};
int ByKey(const void* a, const void* b) { return static_cast<const Wide*>(a)->key - static_cast<const Wide*>(b)->key; }

}  // namespace

QT_TEST(LibrarySort, KnownOrders) {
  struct Case {
    const char* label;
    u32 count;
    s32 in[6];
    s32 out[6];
  } cases[] = {
      {"already sorted", 5, {1, 2, 3, 4, 5, 99}, {1, 2, 3, 4, 5, 99}},
      {"reversed", 6, {6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6}},
      {"negatives", 5, {3, -7, 0, -1, 2, 99}, {-7, -1, 0, 2, 3, 99}},
      {"one element", 1, {9, 8, 7, 6, 5, 4}, {9, 8, 7, 6, 5, 4}},
      {"none", 0, {9, 8, 7, 6, 5, 4}, {9, 8, 7, 6, 5, 4}},
  };
  for (Case& c : cases) {
    qsort(c.in, c.count, sizeof c.in[0], &BySigned);
    for (u32 i = 0; i < 6; ++i) QT_EXPECT_EQ(c.in[i], c.out[i]);
  }
}

QT_TEST(LibrarySort, EqualKeysKeepTheirOrderInWideRecords) {
  Wide w[5];
  memset(w, 0, sizeof w);
  const s32 keys[5] = {2, 1, 2, 1, 0};
  for (u32 i = 0; i < 5; ++i) {
    w[i].key = keys[i];
    w[i].tag = 10 + i;
    w[i].filler[91] = static_cast<u8>(i);
  }
  qsort(w, 5, sizeof w[0], &ByKey);
  const u32 tags[5] = {14, 11, 13, 10, 12};
  for (u32 i = 0; i < 5; ++i) {
    QT_EXPECT_EQ(w[i].tag, tags[i]);
    QT_EXPECT_EQ(w[i].filler[91], static_cast<u8>(tags[i] - 10));  // the whole record moved
  }
}
