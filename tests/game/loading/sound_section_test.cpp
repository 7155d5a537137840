// Sound sections with a CodeSfxItem over the test disc's packages, the resource table it forwards
// to (a recording table of the test's own), and sound banks read into the product's audio service.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/reader_storage.h"
#include "game/loading/sound_section.h"
#include "game/loading/stream_file.h"
#include "game/sound/game_sound.h"
#include "game/testkit/builders.h"
#include "game/testkit/loading/loading_kit.h"
#include "game/testkit/qtest.h"
#include "tests/game/loading/packages.h"

namespace {

// A 24-byte resource table whose class table (its last word) records operations 3 and 4.
struct ResourceTable {
  u32 words[5];
  u32 table;
};
u32 g_counts[4];
u32 g_ends[4][3];
u32 g_count_calls = 0;
u32 g_end_calls = 0;
void TableCount(ResourceTable*, u32 n) {
  if (g_count_calls < 4) g_counts[g_count_calls] = n;
  g_count_calls += 1;
}
void TableEnd(ResourceTable*, u32 handed, u32 n, u32 end) {
  if (g_end_calls < 4) {
    g_ends[g_end_calls][0] = handed;
    g_ends[g_end_calls][1] = n;
    g_ends[g_end_calls][2] = end;
  }
  g_end_calls += 1;
}
s32 TableReleaseAll(ResourceTable*) { return 77; }

ResourceTable* NewResourceTable() {
  auto* t = qt::NewRecord<ResourceTable>();
  t->table = qt::ClassTable::New(5).Entry(16, &TableReleaseAll).Entry(24, &TableCount).Entry(32, &TableEnd).address();
  return t;
}

// The item's own class table with a reader maker that records its calls (under the product's
// function's name) and hands out nothing: the section's items are counted, none is read.
SectionReaderInterface* NoReader(CodeSfxItem* owner, u32 index, ItemRecord* record, u32* size) {
  return GuestPointer<SectionReaderInterface>(
      static_cast<u32>(qt::NeighbourCall("GetSoundItemSectionReader", 0, owner, index, record, size)));
}
void HandOutNothing(CodeSfxItem* item) {
  item->base.table = qt::ClassTable::New(9)
                         .Entry(owner_slot::kDestroy, &DestroyCodeSfxItem)
                         .Entry(owner_slot::kAcceptsSectionKind, &CodeSfxItemAcceptsSectionKind)
                         .Entry(owner_slot::kGetItemReader, &NoReader)
                         .Entry(owner_slot::kSetItemCount, &CodeSfxItemSetItemCount)
                         .Entry(owner_slot::kEndSection, &CodeSfxItemEndSection)
                         .address();
}

void StartLoading() {
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
}

GameSound* NewSound(s32 id, u32 bank_size, u32 bank_offset) {
  auto* s = qt::NewRecord<GameSound>();
  s->sound_id = id;
  s->bank_size = bank_size;
  s->bank_offset = bank_offset;
  return s;
}

}  // namespace

QT_TEST(SoundSections, OnlyKindOneIsReadAndTheCountsAreForwarded) {
  StartLoading();
  ResourceTable* table = NewResourceTable();
  CodeSfxItem item;
  InitCodeSfxItem(&item, GuestAddress(table), 0);
  QT_EXPECT_EQ(item.base.table, qr::guest::kCodeSfxItemMethods);
  HandOutNothing(&item);
  AddResourcePackageToLoadQueue(&item.base, loading_test::kSound2Name, 0);
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(qt::Calls("GetSoundItemSectionReader"), 0u);
  QT_EXPECT_EQ(g_count_calls, 0u);
  QT_EXPECT_EQ(g_end_calls, 0u);
  // Kind 1: each item is offered to the sound table's reader maker, and the table hears the count
  // and the end; the maker hands out nothing here.
  AddResourcePackageToLoadQueue(&item.base, loading_test::kSound1Name, 0);
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(qt::Calls("GetSoundItemSectionReader"), 2u);
  QT_EXPECT_EQ(qt::CallArg("GetSoundItemSectionReader", 1, 1), 0u);  // nothing handed out before
  QT_ASSERT_EQ(g_count_calls, 1u);
  QT_EXPECT_EQ(g_counts[0], 2u);
  QT_ASSERT_EQ(g_end_calls, 1u);
  QT_EXPECT_EQ(g_ends[0][0], 0u);
  QT_EXPECT_EQ(g_ends[0][1], 2u);
  QT_EXPECT_EQ(g_ends[0][2], 0x24u + 2 * 0x16u);
  QT_EXPECT_EQ(CodeSfxItemAlwaysOne(&item), 1);
  QT_EXPECT_EQ(CodeSfxItemReleaseAll(&item), 77);
  // Without a resource table the count and the end go nowhere.
  CodeSfxItem bare;
  InitCodeSfxItem(&bare, 0, 0);
  CodeSfxItemSetItemCount(&bare, 3);
  CodeSfxItemEndSection(&bare, 1, 3, 9);
  QT_EXPECT_EQ(g_count_calls, 1u);
}

QT_TEST(SoundSections, AMissingBankIsStillReportedLoaded) {
  StartLoading();
  GameSound* sound = NewSound(0x12345, 0x800, 0);
  auto* r = static_cast<SoundBankReader*>(MemoryAllocate(sizeof(SoundBankReader)));
  InitSoundBankReader(r, sound, 0, 0x800);
  ReaderStorage* s0 = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  AddItemReaderToReaderStorage(s0, &r->base, 0);
  u8 started = 0;
  ReadSections_(s0, &started);  // no file is open on the stream: not there
  QT_EXPECT_EQ(SoundBankReaderIsDone(r), 1);
  LoadQueuedSectionsIntoMemory_();
  QT_EXPECT_EQ(qt::Calls("orve_stream_read_sound_bank"), 0u);
  QT_ASSERT_EQ(qt::Calls("orve_audio_sound_bank_loaded"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_sound_bank_loaded", 0, 0), 0x2345u);
  QT_EXPECT_EQ(sound->flags & kSoundSamplesLoaded, kSoundSamplesLoaded);
}

QT_TEST(SoundSections, OnlySoundsWithABankAreQueued) {
  StartLoading();
  ReaderStorage* s0 = GuestPointer<ReaderStorage>(qr::guest::GameReadersStorages()[0]);
  // The bank file is opened first and stays open, as the code section's file does.
  auto* opener = static_cast<SubSectionsReader*>(MemoryAllocate(sizeof(SubSectionsReader)));
  CreateSubItemsReader(opener, "cdrom0:\\SOUND\\BANK.BIN;1", nullptr, 0, 0, 4);
  AddItemReaderToReaderStorage(s0, &opener->base, 0);
  GameSound* silent = NewSound(7, 0, 0x100);
  GameSound* loud = NewSound(8, 0x800, 0x200);
  QT_EXPECT_EQ(QueueSoundBank(silent, 0x400), 0);
  QT_EXPECT_EQ(QueueSoundBank(loud, 0x400), 1);
  QT_EXPECT_EQ(s0->count, 2u);
  LoadQueuedSectionsIntoMemory_();
  QT_ASSERT_EQ(qt::Calls("orve_stream_read_sound_bank"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read_sound_bank", 0, 1), 8u);      // bank id
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read_sound_bank", 0, 3), 0x600u);  // base + bank offset
  QT_EXPECT_EQ(qt::CallArg("orve_stream_read_sound_bank", 0, 4), 0x800u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_sound_bank_loaded"), 1u);
  QT_EXPECT_EQ(loud->flags & kSoundSamplesLoaded, kSoundSamplesLoaded);
  QT_EXPECT_EQ(silent->flags & kSoundSamplesLoaded, 0u);
}
