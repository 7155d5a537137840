// Chunk records: construction, counted chunk references, the chunk list, the start of the chunks'
// clocks and the grouped id cursors.
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/run_state.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/builders.h"
#include "game/testkit/heap_census.h"
#include "game/testkit/qtest.h"

namespace {

ChunkData* NewChunk(const char* name, ChunkList* list = nullptr) {
  auto* block = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
  return CreateChunkData(block, list != nullptr ? list : GetChunkListData_(), name);
}

// Puts a chunk at the head of a list, as the world adds one.
void AddAtHead(ChunkList* list, ChunkData* c) {
  c->next = list->head;
  c->previous = nullptr;
  if (list->head != nullptr) list->head->previous = c;
  list->head = c;
}

u32 Holders(const ChunkData* c) { return c->reference->count_flags & kReferenceCountMask; }

}  // namespace

QT_TEST(ChunkData, AFreshChunk) {
  ChunkList* list = GetChunkListData_();
  ChunkData* c = NewChunk("Cave_02", list);
  QT_EXPECT_EQ(c->reference, nullptr);
  QT_EXPECT_EQ(c->matrix.m[0], 1.0f);
  QT_EXPECT_EQ(c->matrix.m[1], 0.0f);
  QT_EXPECT_EQ(c->matrix.m[15], 1.0f);
  QT_EXPECT_EQ(c->particle_view, -1);
  QT_EXPECT_EQ(c->drawing_stamp, 0x10101015u);
  QT_EXPECT_EQ(c->flags, 0u);
  QT_EXPECT_EQ(c->list, list);
  QT_EXPECT_EQ(StringsNotEqual(&c->name, "Cave_02"), 0u);
  QT_EXPECT_EQ(StringsNotEqual(&c->file_name, "Cave_02"), 0u);
  QT_EXPECT_NE(c->name.text, c->file_name.text);  // two texts
  QT_EXPECT_EQ(c->third_name.text, 0u);
  QT_EXPECT_EQ(c->update_mask, 0xFFFFFFFFu);
  QT_EXPECT_EQ(c->node_lists, nullptr);
  QT_EXPECT_EQ(c->clocks, nullptr);
  QT_EXPECT_EQ(c->settings_a.word & 0x3FFu, 255u);
  QT_EXPECT_EQ(c->settings_b.scale, 1.0f);
  QT_EXPECT_EQ(c->particle_section & 0xFFu, 255u);
  QT_EXPECT_EQ(c->scenery_word, 1u);
  ChunkData* unnamed = NewChunk(nullptr);
  QT_EXPECT_EQ(unnamed->name.length, 0);
  QT_EXPECT_EQ(unnamed->file_name.text, 0u);
}

QT_TEST(ChunkData, SettingAHolder) {
  struct Case {
    const char* label;
    bool start_with_a;  // the holder names chunk a first (else it is 0)
    bool tear_down_a;   // a is torn down before the set
    int set_to;         // 0 null, 1 chunk a, 2 chunk b
    u32 a_holders;      // left on a's record (the record may be orphaned)
    bool holder_on_a;   // the holder still names a's record
  };
  const Case cases[] = {
      {"its own chunk", true, false, 1, 2, true},
      {"null", true, false, 0, 1, false},
      {"another chunk", true, false, 2, 1, false},
      {"a torn-down chunk to null", true, true, 0, 2, true},
      {"a torn-down chunk to another", true, true, 2, 1, false},
      {"an empty holder to a chunk", false, false, 1, 2, true},
  };
  for (const Case& k : cases) {
    ChunkData* a = NewChunk("a");
    ChunkData* b = NewChunk("b");
    ReferenceRecord* keeper = AddChunkDataReference(a);  // a second holder keeps the record alive
    ReferenceRecord* holder = k.start_with_a ? AddChunkDataReference(a) : nullptr;
    ReferenceRecord* a_record = keeper;
    if (k.tear_down_a) a_record->target = nullptr;  // as the world's teardown leaves it
    ChunkData* target = k.set_to == 0 ? nullptr : k.set_to == 1 ? a : b;
    QT_EXPECT_EQ(AssignChunkData(&holder, target), &holder);
    if ((a_record->count_flags & kReferenceCountMask) != k.a_holders) QT_FAIL(k.label);
    if ((holder == a_record) != k.holder_on_a) QT_FAIL(k.label);
    if (k.set_to == 2 && (holder != b->reference || Holders(b) != 1)) QT_FAIL(k.label);
    if (k.set_to == 0 && !k.holder_on_a && holder != nullptr) QT_FAIL(k.label);
  }
}

QT_TEST(ChunkData, TheLastHolderFreesTheRecord) {
  ChunkData* c = NewChunk("a");
  ReferenceRecord* one = AddChunkDataReference(c);
  ReferenceRecord* two = AddChunkDataReference(c);
  QT_ASSERT_EQ(one, two);
  QT_EXPECT_EQ(Holders(c), 2u);
  const u32 items = qt::HeapItemsInUse();
  AssignChunkData(&one, nullptr);
  QT_EXPECT_EQ(one, nullptr);
  QT_EXPECT_EQ(c->reference, two);
  ReleaseChunkDataReference(&two);
  QT_EXPECT_EQ(two, nullptr);
  QT_EXPECT_EQ(c->reference, nullptr);  // the chunk lives on without a record
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
}

QT_TEST(ChunkData, ATornDownChunksRecordCountsOnAndGoesWithItsLastHolder) {
  ChunkData* c = NewChunk("a");
  ChunkData* other = NewChunk("b");
  ReferenceRecord* h[3] = {AddChunkDataReference(c), AddChunkDataReference(c), AddChunkDataReference(c)};
  ReferenceRecord* record = h[0];
  record->target = nullptr;  // the world tore the chunk down
  c->reference = record;     // the chunk block is reused: its word must not be touched
  const u32 items = qt::HeapItemsInUse();
  ReleaseChunkDataReference(&h[0]);
  QT_EXPECT_EQ(record->count_flags & kReferenceCountMask, 2u);
  QT_EXPECT_EQ(h[0], record);  // a holder that was not the last keeps pointing at the record
  AssignChunkData(&h[1], other);
  QT_EXPECT_EQ(record->count_flags & kReferenceCountMask, 1u);
  ReleaseChunkDataReference(&h[2]);
  QT_EXPECT_EQ(h[2], nullptr);
  QT_EXPECT_EQ(c->reference, record);  // freed without touching any chunk
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);  // one record freed, one made for `other`
}

// The last holder of an owning record tears the chunk down: the chunk, its names and the record
// all go back to the heap.
QT_TEST(ChunkData, AnOwningRecordTearsItsChunkDown) {
  const u32 items = qt::HeapItemsInUse();
  ChunkData* c = NewChunk("a");
  ReferenceRecord* holder = AddChunkDataReference(c);
  holder->count_flags |= kReferenceOwning;
  ReleaseChunkDataReference(&holder);
  QT_EXPECT_EQ(holder, nullptr);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);
}

QT_TEST(ChunkList, LookUpByName) {
  ChunkList* list = GetChunkListData_();
  QT_EXPECT_EQ(GuestAddress(list), qr::guest::kChunkList);
  QT_EXPECT_EQ(list->head, nullptr);
  GameString name;
  CopyToString(&name, "room");
  QT_EXPECT_EQ(GetChunkData_(list, &name), nullptr);  // empty list
  ChunkData* older = NewChunk("room");
  ChunkData* middle = NewChunk("hall");
  ChunkData* newer = NewChunk("room");
  AddAtHead(list, older);
  AddAtHead(list, middle);
  AddAtHead(list, newer);
  QT_EXPECT_EQ(GetChunkData_(list, &name), newer);  // the one nearer the head
  CreateStringFromChar(&name, "hall");
  QT_EXPECT_EQ(GetChunkData_(list, &name), middle);
  CreateStringFromChar(&name, "Hall");
  QT_EXPECT_EQ(GetChunkData_(list, &name), nullptr);
  QT_EXPECT_EQ(GetChunkListData_(), list);  // made once
  QT_EXPECT_EQ(list->head, newer);
}

QT_TEST(ChunkList, Unlinking) {
  struct Case {
    const char* label;
    int which;  // index of the chunk taken out of a, b, c (head first)
    const char* left;
  };
  const Case cases[] = {{"the head", 0, "bc"}, {"the middle", 1, "ac"}, {"the tail", 2, "ab"}};
  for (const Case& k : cases) {
    ChunkList list{};
    ChunkData* chunks[3] = {NewChunk("a", &list), NewChunk("b", &list), NewChunk("c", &list)};
    for (int i = 2; i >= 0; --i) AddAtHead(&list, chunks[i]);
    UnloadChunk_(chunks[k.which], &list.head);
    if (chunks[k.which]->next != nullptr || chunks[k.which]->previous != nullptr) QT_FAIL(k.label);
    char seen[4] = {};
    int n = 0;
    for (ChunkData* c = list.head; c != nullptr && n < 3; c = c->next) {
      if (c->next != nullptr && c->next->previous != c) QT_FAIL(k.label);
      seen[n++] = TextOf(&c->name)[0];
    }
    if (list.head->previous != nullptr || seen[0] != k.left[0] || seen[1] != k.left[1] || n != 2) QT_FAIL(k.label);
  }
  ChunkList single{};
  ChunkData* only = NewChunk("o", &single);
  AddAtHead(&single, only);
  UnloadChunk_(only, &single.head);
  QT_EXPECT_EQ(single.head, nullptr);
}

QT_TEST(ChunkList, ItsEndUnlinksEveryChunkAndDropsTheFocus) {
  ChunkList list{};
  ChunkData* a = NewChunk("a", &list);
  ChunkData* b = NewChunk("b", &list);
  AddAtHead(&list, a);
  AddAtHead(&list, b);
  AssignChunkData(&list.focus, a);
  ReferenceRecord* other = AddChunkDataReference(a);
  const u32 items = qt::HeapItemsInUse();
  DestroyChunkList(&list, 0);
  QT_EXPECT_EQ(list.head, nullptr);
  QT_EXPECT_EQ(list.focus, nullptr);
  QT_EXPECT_EQ(a->next, nullptr);
  QT_EXPECT_EQ(b->next, nullptr);
  QT_EXPECT_EQ(other->count_flags & kReferenceCountMask, 1u);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items);  // unlinked, not destroyed
}

QT_TEST(ChunkList, StartChunksStartsTheClocksAndAsksToResume) {
  struct Case {
    u32 before, after;
  };
  const Case cases[] = {{kRunPauseRequested, kRunRunning}, {kRunPaused, kRunResumeRequested},
                        {kRunRunning, kRunRunning}, {kRunBoot, kRunBoot}, {kRunExit, kRunExit}};
  ChunkList* list = GetChunkListData_();
  ChunkData* with_clocks = NewChunk("clocks");
  ChunkData* without = NewChunk("none");
  auto* clocks = static_cast<TimeClock*>(MemoryAllocate(8 * sizeof(TimeClock)));
  for (int j = 0; j < 8; ++j) clocks[j] = TimeClock{0, 0, 0};
  with_clocks->clocks = clocks;
  AddAtHead(list, with_clocks);
  AddAtHead(list, without);
  for (const Case& k : cases) {
    qr::guest::GameState() = k.before;
    StartChunks();
    QT_EXPECT_EQ(qr::guest::GameState(), k.after);
  }
  for (int j = 0; j < 8; ++j) QT_EXPECT_EQ(clocks[j].flags & kClockRunning, kClockRunning);
}

QT_TEST(GroupedIdCursor, FirstAndNext) {
  struct Case {
    const char* label;
    u16 entries[8];
    u16 entry_count, group_count;
    u16 first;          // position after first
    u16 next_position;  // after one next
    u16 next_group;
  };
  const Case cases[] = {
      {"two groups", {4, 5, 0xFFFF, 6, 0xFFFF}, 5, 2, 2, 4, 1},
      {"a leading marker", {0xFFFF, 1, 0xFFFF}, 3, 2, 0, 2, 1},
      {"no marker", {1, 2, 3}, 3, 1, 2, 2, 1},
      {"one group: next ends", {1, 0xFFFF}, 2, 1, 1, 1, 1},
      {"a last group without its marker", {1, 0xFFFF, 2, 3}, 4, 3, 1, 3, 1},
      {"no entries", {}, 0, 0, 0, 0, 0},
  };
  for (const Case& k : cases) {
    u16* entries = static_cast<u16*>(MemoryAllocate(16));
    for (int i = 0; i < 8; ++i) entries[i] = k.entries[i];
    GroupedIdList list{k.entry_count, k.group_count, GuestAddress(entries)};
    GroupedIdCursor cursor{0, 77, 9, &list};
    GroupedIdCursorFirst(&cursor);
    if (cursor.position != k.first || cursor.group != 0) QT_FAIL(k.label);
    GroupedIdCursorNext(&cursor);
    if (cursor.position != k.next_position || cursor.group != k.next_group) QT_FAIL(k.label);
    GroupedIdCursor copy{};
    GroupedIdCursorCopy(&copy, &cursor);
    if (copy.position != cursor.position || copy.group != cursor.group || copy.list != &list) QT_FAIL(k.label);
  }
}
