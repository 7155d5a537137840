// Section containers read by the loading pass over the product's stream service, from the test
// disc's packages (tests/game/loading/packages.h), with the kit's recording owner: what the owner
// is told and in which order, nested sections, kinds, skipped items, files cut short, and what the
// readers do with their destinations.
#include "game/core/disk_pool.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/load_failures.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/libc/string.h"
#include "game/loading/stream_file.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/loading/loading_test.h"
#include "tests/game/loading/packages.h"

namespace {

using qt::LoadEvent;
using qt::LoadLogEntry;

void StartLoading() {
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
}

ReaderStorage* Storage0() { return GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]); }

u32 PatternHash(u32 n, u8 seed, u32 from = 0) {
  static u8 bytes[0x200];
  for (u32 i = 0; i < n; ++i) bytes[i] = loading_test::PatternByte(from + i, seed);
  return qt::Fnv1a(bytes, n);
}

// The example section's header words.
u32 ExampleHeaderHash() {
  const u32 words[3] = {1, 2, 0x33};
  return qt::Fnv1a(words, sizeof words);
}

// The owner's calls in order (item loads included, source destructions left out).
u32 OwnerCalls(LoadLogEntry* out, u32 max) {
  u32 n = 0;
  for (u32 i = 0; i < qt::LoadLogCount(); ++i) {
    const LoadLogEntry& e = qt::LoadLog()[i];
    if (e.event == LoadEvent::kSourceDestroyed) continue;
    if (n < max) out[n] = e;
    n += 1;
  }
  return n;
}

struct Expected {
  LoadEvent event;
  u32 a, b, c, d;
};

// Whether the owner's calls are exactly `expected` (d of an item load is not compared).
template <u32 N>
bool CallsAre(const Expected (&expected)[N]) {
  LoadLogEntry calls[64];
  const u32 n = OwnerCalls(calls, 64);
  QT_EXPECT_EQ(n, N);
  if (n != N) return false;
  bool same = true;
  for (u32 i = 0; i < N; ++i) {
    const Expected& x = expected[i];
    const LoadLogEntry& c = calls[i];
    const bool ok = c.event == x.event && c.a == x.a && c.b == x.b && c.c == x.c &&
                    (x.event == LoadEvent::kItemLoaded || c.d == x.d);
    QT_EXPECT_TRUE(ok);
    if (!ok) {
      QT_EXPECT_EQ(i, N);  // names the entry that differs
      QT_EXPECT_EQ(static_cast<u32>(c.event), static_cast<u32>(x.event));
      QT_EXPECT_EQ(c.a, x.a);
      QT_EXPECT_EQ(c.b, x.b);
      QT_EXPECT_EQ(c.c, x.c);
    }
    same = same && ok;
  }
  return same;
}

void LoadPackage(qt::RecordingOwner* owner, const char* name) {
  AddResourcePackageToLoadQueue(&owner->base, name, 0);
  LoadQueuedSectionsIntoMemory_();
}

}  // namespace

QT_TEST(Sections, APackageIsReadHeaderTableItemsThenEnd) {
  StartLoading();
  auto* owner = qt::NewRecordingOwner(1);
  LoadPackage(owner, loading_test::kExampleName);
  const Expected expected[] = {
      {LoadEvent::kAccepts, 1, 0, 0, 0},
      {LoadEvent::kSetItemCount, 2, 0, 0, 0},
      {LoadEvent::kGetItemReader, 0, 0x20, 0x10, 0xA0},
      {LoadEvent::kGetItemReader, 1, 0x40, 0x08, loading_test::kExampleSecondWord},
      {LoadEvent::kItemLoaded, 0, 0x10, PatternHash(0x10, 7), 0},
      {LoadEvent::kItemLoaded, 1, 0x08, PatternHash(0x08, 9), 0},
      {LoadEvent::kEndSection, 2, 2, 0x48, 0},
  };
  QT_EXPECT_TRUE(CallsAre(expected));
  // Every reader and source was destroyed, and the queue is empty with the file closed.
  QT_EXPECT_EQ(Storage0()->count, 0u);
  QT_EXPECT_TRUE(Storage0()->current == nullptr);
  QT_EXPECT_EQ(Storage0()->stream->file_id, -1);
}

QT_TEST(SectionsInstant, ANestedSectionIsReadCompletelyInItsPlace) {
  StartLoading();
  auto* owner = qt::NewRecordingOwner(1);
  owner->nested_word = 0xB0;  // the top section's item is a section
  LoadPackage(owner, loading_test::kNestedName);
  const Expected expected[] = {
      {LoadEvent::kAccepts, 1, 0, 0, 0},
      {LoadEvent::kSetItemCount, 1, 0, 0, 0},
      {LoadEvent::kGetItemReader, 0, 0x1000, 0x48, 0xB0},
      {LoadEvent::kItemLoaded, 0, 12, ExampleHeaderHash(), 0},
      // The nested section at 0x1000: absolute offsets, before the top section's end.
      {LoadEvent::kAccepts, 1, 0, 0, 0},
      {LoadEvent::kSetItemCount, 2, 0, 0, 0},
      {LoadEvent::kGetItemReader, 0, 0x1020, 0x10, 0xA0},
      {LoadEvent::kGetItemReader, 1, 0x1040, 0x08, loading_test::kExampleSecondWord},
      {LoadEvent::kItemLoaded, 0, 0x10, PatternHash(0x10, 7), 0},
      {LoadEvent::kItemLoaded, 1, 0x08, PatternHash(0x08, 9), 0},
      {LoadEvent::kEndSection, 2, 2, 0x1048, 0},
      {LoadEvent::kEndSection, 1, 1, 0x1048, 0},
  };
  QT_EXPECT_TRUE(CallsAre(expected));
}

QT_TEST(Sections, KindsAndEmptySections) {
  StartLoading();
  // 0x10001 is offered as kind 1; with no items the end follows the count at once.
  auto* wide = qt::NewRecordingOwner(1);
  LoadPackage(wide, loading_test::kWideKindName);
  const Expected wide_calls[] = {
      {LoadEvent::kAccepts, 1, 0, 0, 0},
      {LoadEvent::kSetItemCount, 0, 0, 0, 0},
      {LoadEvent::kEndSection, 0, 0, 0, 0},
  };
  QT_EXPECT_TRUE(CallsAre(wide_calls));
  QT_EXPECT_TRUE(TakeLoadFailure(wide) == LoadFailure::kNone);  // a section of no items is no failure
}

QT_TEST(Sections, ASkippedItemKeepsTheIndicesConsecutive) {
  StartLoading();
  auto* owner = qt::NewRecordingOwner(1);
  owner->skip_mask = 1;
  LoadPackage(owner, loading_test::kExampleName);
  const Expected expected[] = {
      {LoadEvent::kAccepts, 1, 0, 0, 0},
      {LoadEvent::kSetItemCount, 2, 0, 0, 0},
      {LoadEvent::kGetItemReader, 0, 0x20, 0x10, 0xA0},
      {LoadEvent::kGetItemReader, 0, 0x40, 0x08, loading_test::kExampleSecondWord},
      {LoadEvent::kItemLoaded, 0, 0x08, PatternHash(0x08, 9), 0},
      {LoadEvent::kEndSection, 1, 2, 0x48, 0},
  };
  QT_EXPECT_TRUE(CallsAre(expected));
}

// A package that cannot be read, one fault a row: the owner is told the section ended with
// nothing handed out (so nothing waits for it) and its load failed, and nothing more is queued. An
// owner that passes over the file's kind is not told of an end (it chose not to read it), only
// that the load failed.
QT_TEST(Sections, AnUnreadablePackageEndsAtItsOwnerAsAFailure) {
  struct Case {
    const char* label;
    const char* name;
    u32 accepts;
    Expected calls[2];
    u32 count;
    LoadFailure how;  // the failure kept for the owner
  };
  const Case cases[] = {
      {"a missing file", "cdrom0:\\PACK\\NONE.BIN;1", 1, {{LoadEvent::kEndSection, 0, 0, 0, 0}}, 1,
       LoadFailure::kEnded},
      {"a header cut short", loading_test::kShortHeaderName, 1, {{LoadEvent::kEndSection, 0, 0, 0, 0}}, 1,
       LoadFailure::kEnded},
      {"a kind past 0x1FFFF: the owner is not asked", loading_test::kBigKindName, 1,
       {{LoadEvent::kEndSection, 0, 0, 0, 0}}, 1,
       LoadFailure::kEnded},
      {"a table the file cannot hold", loading_test::kHugeTableName, 1,
       {{LoadEvent::kAccepts, 1, 0, 0, 0}, {LoadEvent::kEndSection, 0, 0, 0, 0}}, 2,
       LoadFailure::kEnded},
      {"a kind the owner passes over", loading_test::kExampleName, 0, {{LoadEvent::kAccepts, 1, 0, 0, 0}},
       1, LoadFailure::kOpen},
  };
  StartLoading();
  for (const Case& c : cases) {
    qt::ClearLoadLog();
    auto* owner = qt::NewRecordingOwner(1);
    owner->accepts = c.accepts;
    const u32 refused_before = qr_disk_refused_requests;
    LoadPackage(owner, c.name);
    LoadLogEntry calls[8];
    const u32 n = OwnerCalls(calls, 8);
    bool ok = n == c.count;
    for (u32 i = 0; ok && i < n; ++i) {
      ok = calls[i].event == c.calls[i].event && calls[i].a == c.calls[i].a &&
           calls[i].b == c.calls[i].b && calls[i].c == c.calls[i].c;
    }
    ok = ok && TakeLoadFailure(owner) == c.how;
    ok = ok && TakeLoadFailure(owner) == LoadFailure::kNone;  // asked once
    ok = ok && qr_disk_refused_requests == refused_before;  // every read was cut to its file first
    ok = ok && Storage0()->count == 0;
    if (!ok) QT_FAIL(c.label);
  }
}

// A package or a nested section the heap has no room to queue ends at its owner as a file that
// cannot be read: one line naming the file, the owner told the section ended with nothing handed
// out, the failure kept for its waiter, and nothing more queued. Three ways: the heap refuses the
// package's readers; it refuses a nested section's readers; the readers are made but the full ring
// cannot grow, so the reader is dropped.
namespace {

enum class QueueFault { kPackage, kNested, kRingFull };

bool QueueingFailsAtTheOwner(QueueFault fault) {
  StartLoading();
  auto* owner = qt::NewRecordingOwner(1);
  ReaderStorage* s0 = Storage0();
  const bool nested = fault == QueueFault::kNested;
  // A nested section is queued while its file is open on storage 0's stream: the line names it.
  if (nested && StreamOpenFile(s0->stream, loading_test::kExampleName) == 0) return false;
  if (fault == QueueFault::kRingFull) {
    while (s0->count < kRingCapacity) AddItemReaderToReaderStorage(s0, &qt::NewRecordingReader(9)->base, 0);
  }
  // Room for the readers alone: blocks of their sizes kept through the fill and given back.
  void* room[3] = {MemoryAllocate(sizeof(PackageSecReader)), MemoryAllocate(sizeof(SubSectionsReader)),
                   MemoryAllocate(sizeof(CloseFileReader))};
  qt::FillHeap();
  if (fault == QueueFault::kRingFull) {
    for (void* r : room) MemoryDeallocate_(r);
  }
  const u32 queued = s0->count;
  const u32 lines = qt::Calls("orve_system_kputs");
  qt::ClearLoadLog();
  if (nested) {
    if (AddSectionToLoadQueue(&owner->base, 0x40) != nullptr) return false;
  } else {
    AddResourcePackageToLoadQueue(&owner->base, loading_test::kExampleName, 0);
  }
  const char* expected =
      "[quillrun] loading: \"cdrom0:\\x5CPACK\\x5CEXAMPLE.BIN;1\": no room in the game heap to queue it; it is not read\n";
  bool said = false;
  for (u32 i = lines; i < qt::Calls("orve_system_kputs"); ++i) {
    said = said || strcmp(GuestPointer<const char>(static_cast<u32>(qt::CallArg("orve_system_kputs", i, 0))),
                          expected) == 0;
  }
  const Expected end[] = {{LoadEvent::kEndSection, 0, 0, nested ? 0x40u : 0u, 0}};
  return said && CallsAre(end) && TakeLoadFailure(owner) == LoadFailure::kEnded && s0->count == queued;
}

}  // namespace

QT_TEST(Sections, APackageWhoseReadersTheHeapRefusesEndsAtItsOwnerAsAFailure) {
  QT_EXPECT_TRUE(QueueingFailsAtTheOwner(QueueFault::kPackage));
}
QT_TEST(Sections, ANestedSectionWhoseReadersTheHeapRefusesEndsAtItsOwnerAsAFailure) {
  QT_EXPECT_TRUE(QueueingFailsAtTheOwner(QueueFault::kNested));
}
QT_TEST(Sections, APackageDroppedByAFullRingEndsAtItsOwnerAsAFailure) {
  QT_EXPECT_TRUE(QueueingFailsAtTheOwner(QueueFault::kRingFull));
}

// An owner queued again starts with no failure: one kept from its last load is forgotten.
QT_TEST(Sections, AnOwnerQueuedAgainForgetsItsLastFailure) {
  StartLoading();
  auto* owner = qt::NewRecordingOwner(1);
  LoadPackage(owner, loading_test::kShortHeaderName);
  LoadPackage(owner, loading_test::kExampleName);
  QT_EXPECT_TRUE(TakeLoadFailure(owner) == LoadFailure::kNone);
}

QT_TEST(Sections, AnItemPastTheFilesEndIsCutToIt) {
  StartLoading();
  auto* owner = qt::NewRecordingOwner(1);
  LoadPackage(owner, loading_test::kCutName);
  const Expected expected[] = {
      {LoadEvent::kAccepts, 1, 0, 0, 0},
      {LoadEvent::kSetItemCount, 2, 0, 0, 0},
      {LoadEvent::kGetItemReader, 0, 0x20, 0x10, 0xA0},
      {LoadEvent::kGetItemReader, 1, 0x40, 0x100, loading_test::kExampleSecondWord},
      {LoadEvent::kItemLoaded, 0, 0x10, PatternHash(0x10, 7), 0},
      {LoadEvent::kItemLoaded, 1, 0x08, PatternHash(0x08, 9), 0},
      {LoadEvent::kEndSection, 2, 2, 0x140, 0},
  };
  QT_EXPECT_TRUE(CallsAre(expected));
}

// Readers queued by hand on a file a first reader opens (and a last one closes).
namespace {

constexpr const char* kClampName = "cdrom0:\\DATA\\CLAMP.BIN;1";

void OpenFirst() {
  auto* opener = static_cast<SubSectionsReader*>(MemoryAllocate(sizeof(SubSectionsReader)));
  CreateSubItemsReader(opener, kClampName, nullptr, 0, 0, 4);
  AddItemReaderToReaderStorage(Storage0(), &opener->base, 0);
}

void CloseLast() {
  auto* closer = static_cast<CloseFileReader*>(MemoryAllocate(sizeof(CloseFileReader)));
  AddItemReaderToReaderStorage(Storage0(), &InitCloseFileReader(closer, nullptr)->base, 0);
}

}  // namespace

QT_TEST(Sections, RangesAreClampedToTheFilesEnd) {
  StartLoading();
  auto* owner = qt::NewRecordingOwner(1);
  struct Case {
    u32 flags;  // CreateSubItemsReader's: 32 asks for the clamp, 8 a disk-data node
    u32 offset, size, read;
  };
  const Case cases[] = {{32, 400, 400, 100}, {0, 400, 400, 100}, {8 | 32, 400, 400, 100}, {0, 600, 10, 0},
                        {0, 100, 50, 50}};
  OpenFirst();
  u32 index = 0;
  for (const Case& c : cases) {
    auto* r = static_cast<SubSectionsReader*>(MemoryAllocate(sizeof(SubSectionsReader)));
    CreateUnnamedSubItemsReader(r, &qt::NewRecordingSource(owner, index++, 0, 0)->base, c.flags, c.offset, c.size);
    AddItemReaderToReaderStorage(Storage0(), &r->base, 0);
  }
  CloseLast();
  LoadQueuedSectionsIntoMemory_();
  LoadLogEntry loads[8];
  QT_ASSERT_EQ(qt::LoadLogOf(LoadEvent::kItemLoaded, loads, 8), 5u);
  for (u32 i = 0; i < 5; ++i) {
    QT_EXPECT_EQ(loads[i].a, i);
    QT_EXPECT_EQ(loads[i].b, cases[i].read);
  }
  QT_EXPECT_EQ(loads[0].c, PatternHash(100, 4, 400));  // the file's last 100 bytes
  QT_EXPECT_EQ(loads[4].c, PatternHash(50, 4, 100));
}

QT_TEST(Sections, TemporaryNodesAreFreedAndItemDataNodesKept) {
  StartLoading();
  DiskManager* pool = GetDiskManager_();
  const u32 ids_before = pool->ids_in_use;
  static s32 kept = -1;
  kept = -1;
  OpenFirst();
  auto* temporary = static_cast<SubSectionsReader*>(MemoryAllocate(sizeof(SubSectionsReader)));
  CreateUnnamedSubItemsReader(temporary, nullptr, 8, 0, 64);
  AddItemReaderToReaderStorage(Storage0(), &temporary->base, 0);
  auto* data = static_cast<SubSectionsReader*>(MemoryAllocate(sizeof(SubSectionsReader)));
  CreateItemDataReader(data, &kept, 0, 32, 16);
  AddItemReaderToReaderStorage(Storage0(), &data->base, 0);
  CloseLast();
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(pool->ids_in_use, ids_before + 1);  // only the item data's node is left
  QT_ASSERT_GE(kept, 0);
  void* bytes = GetReadDiskDataPosition_(pool, &kept);  // complete: the node counts as loaded
  QT_ASSERT_TRUE(bytes != nullptr);
  QT_EXPECT_TRUE(loading_test::HoldsPattern(bytes, 32, 16, 4));
}

QT_TEST(Sections, ResetGivesTheDestinationBack) {
  StartLoading();
  DiskManager* pool = GetDiskManager_();
  const u32 ids_before = pool->ids_in_use;
  OpenFirst();
  LoadQueuedSectionsIntoMemory_();  // the opener leaves the file open
  auto* r = static_cast<SubSectionsReader*>(MemoryAllocate(sizeof(SubSectionsReader)));
  CreateUnnamedSubItemsReader(r, nullptr, 8, 0, 64);
  SubSectionsReaderStartReading(r, Storage0()->stream);
  QT_EXPECT_EQ(pool->ids_in_use, ids_before + 1);
  StreamWait(Storage0()->stream);
  SubSectionsReaderReset(r);
  QT_EXPECT_EQ(pool->ids_in_use, ids_before);
  QT_EXPECT_EQ(r->own_handle, -2);
  QT_EXPECT_EQ(r->destination, 0u);
  SubSectionsReaderStartReading(r, Storage0()->stream);  // and it can start again
  QT_EXPECT_NE(r->destination, 0u);
  StreamWait(Storage0()->stream);
  DestroyReader(&r->base, 3);
}

QT_TEST(Sections, TheItemRecordAndTheAccessors) {
  const u32 entry[3] = {0x20, 0x10, 0xA0};
  ItemRecord record{};
  SetNextItem(&record, entry, 0x1000);
  QT_EXPECT_EQ(record.offset, 0x1020u);
  QT_EXPECT_EQ(record.size, 0x10u);
  QT_EXPECT_EQ(record.word, 0xA0u);
  const u32 item[3] = {0, 7, 9};
  QT_EXPECT_EQ(GetItemsAmountInItem(reinterpret_cast<const ItemInterface*>(item)), 7u);
  QT_EXPECT_EQ(GetSectionSize(reinterpret_cast<const ItemInterface*>(item)), 9u);
}

QT_TEST(Sections, ConstructorsMapTheirFlags) {
  struct Case {
    u32 which;  // 0 named, 1 sub-items, 2 item data
    u32 flags;
    u32 mode;
  };
  const Case cases[] = {
      {0, 13, kReaderNamed | kReaderKeptFlag | kReaderCloseFirst | kReaderDiskNode | kReaderTemporary},
      {0, 12, kReaderNamed | kReaderCloseFirst | kReaderDiskNode | kReaderTemporary},
      {0, 5, kReaderNamed | kReaderKeptFlag | kReaderCloseFirst},
      {0, 6, kReaderNamed | kReaderInTable},  // flag 4 with flag 2 does not close
      {1, 8 | 32, kReaderDiskNode | kReaderTemporary | kReaderClamp},
      {2, 1, kReaderDiskNode | kReaderKeptFlag},
      {2, 5 | 8 | 32, kReaderDiskNode | kReaderKeptFlag | kReaderCloseFirst | kReaderTemporary | kReaderClamp},
  };
  s32 place = 0;
  for (const Case& c : cases) {
    SubSectionsReader r;
    if (c.which == 0) InitNamedSubSectionsReader(&r, "A.BIN", nullptr, c.flags);
    if (c.which == 1) CreateSubItemsReader(&r, "A.BIN", nullptr, c.flags, 4, 8);
    if (c.which == 2) CreateItemDataReader(&r, &place, c.flags, 4, 8);
    QT_EXPECT_EQ(r.mode, c.mode);
    QT_EXPECT_EQ(r.own_handle, -1);
    QT_EXPECT_EQ(r.base.table, qr::guest::kSubSectionsReaderMethods);
    const u32 own = GuestAddress(&r.own_handle);
    if (c.which == 2) {
      QT_EXPECT_EQ(r.handle_place, GuestAddress(&place));
    } else {
      QT_EXPECT_EQ(r.handle_place, (c.flags & 8) != 0 ? own : 0u);
    }
    StringDelete(&r.name);
  }
}
