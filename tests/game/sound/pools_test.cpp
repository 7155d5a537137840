// The sound record pools and their iterators, game sounds read from item data, the sound item
// builder, the lookup of sounds by id, group volumes and the sound-zone test.
#include "game/core/heap.h"
#include "game/core/math/vector.h"
#include "game/instances/reference.h"
#include "game/loading/binary_reader.h"
#include "game/loading/resource_set.h"
#include "game/objects/model_instances.h"
#include "game/sound/sound_groups.h"
#include "game/testkit/heap_census.h"
#include "tests/game/sound/sound_test_kit.h"

using namespace sound_test;

namespace {
// Builds a separate pool on the game heap rather than using InstanceSoundPool, so a test can pick
// the capacity and reach the growth limit with few allocations.
SoundRecordPool* NewPool(s32 capacity) {
  auto* pool = static_cast<SoundRecordPool*>(MemoryAllocate(sizeof(SoundRecordPool)));
  return ConstructInstanceSounds(pool, capacity);
}
}  // namespace

// The expected capacities are the asked count rounded up to even, with 2 as the least and 0x7FFE
// as the most. The steps fit asked / 4 + 10, also rounded up to even: 5 gives 1 + 10 = 11, so 12,
// and 128 gives 32 + 10 = 42. The step follows the asked count, not the rounded one: 3 gives 10,
// where its capacity 4 would give 12.
QT_TEST(SoundPools, CapacityAndGrowthStep) {
  struct Case {
    s32 asked;
    s16 capacity;
    s16 step;
  };
  const Case cases[] = {{5, 6, 12},   {12, 12, 14}, {128, 128, 42},
                        {32, 32, 18}, {0, 2, 10},   {1, 2, 10},
                        {2, 2, 10},   {3, 4, 10},   {0x7FFF, 0x7FFE, 8202}};
  for (const Case& k : cases) {
    SoundRecordPool* pool = NewPool(k.asked);
    QT_EXPECT_EQ(pool->capacity, k.capacity);
    QT_EXPECT_EQ(pool->step, k.step);
    // A new pool's free list runs through its slots in order, so the last slot's link must hold
    // the end mark.
    QT_EXPECT_EQ(GuestPointer<s16>(pool->links)[k.capacity - 1], kFreeListEnd);
    // The records pointer points past a header of kPoolBlockHeader bytes, and the header's first
    // word holds the number of records in the block.
    QT_EXPECT_EQ(GuestPointer<u32>(pool->records - kPoolBlockHeader)[0], u32(k.capacity));
    DestroyInstanceSounds(pool, 1);
  }
}

// Fills the shared pool to its 128 records, then takes one more. Growth adds the step, 128 + 42 =
// 170, and the slot returned is 128, the first of the new ones.
QT_TEST(SoundPools, AFullPoolGrowsAndKeepsItsRecords) {
  FreshSound();
  SoundRecordPool* pool = InstanceSoundPool();
  for (s32 i = 0; i < 128; ++i) {
    const s32 slot = AllocateInstanceSound(pool);
    QT_ASSERT_EQ(slot, i);
    // A different value in each record lets the check after the growth tell a copied record from a
    // blank or misplaced one: slot 127 must still hold 1127.
    GuestPointer<InstanceSound>(pool->records)[slot].frames = 1000 + i;
  }
  // Items and blocks are added together, so the total stays level when each new allocation is
  // matched by a release, whichever of the two counts it falls under.
  const u32 held = qt::HeapItemsInUse() + qt::HeapBlocksInUse();
  QT_EXPECT_EQ(AllocateInstanceSound(pool), 128);
  QT_EXPECT_EQ(qt::HeapItemsInUse() + qt::HeapBlocksInUse(), held);  // the old table and block went
  QT_EXPECT_TRUE(qt::HeapItemBytes(GuestPointer<void>(pool->links)) >= 170 * 2);  // the new table
  for (s32 i = 0; i <= 128; ++i) QT_EXPECT_EQ(GuestPointer<s16>(pool->links)[i], kSlotInUse);
  QT_EXPECT_EQ(pool->capacity, 170);
  // Slot 128 went to the allocation that caused the growth, so the free list now starts at 129 and
  // runs to the new last slot, 169.
  QT_EXPECT_EQ(pool->free_head, 129);
  QT_EXPECT_EQ(pool->count, 129);
  QT_EXPECT_EQ(GuestPointer<InstanceSound>(pool->records)[127].frames, 1127);
  QT_EXPECT_EQ(GuestPointer<s16>(pool->links)[169], kFreeListEnd);
}

// Growth copies the records in use: their references move (counted once), and only the record's
// own flag bits are copied.
QT_TEST(SoundPools, GrowthMovesTheReferences) {
  // Capacity 2 has a step of 10, so the third allocation forces the growth to 12.
  SoundRecordPool* pool = NewPool(2);
  ReferenceRecord* record = nullptr;
  u32 target = 0;
  for (int i = 0; i < 2; ++i) {
    auto* r = GuestPointer<InstanceSound>(pool->records) + AllocateInstanceSound(pool);
    // Both records share one reference record: the call made while `record` is null fills it in,
    // and the next one only raises its count.
    r->owner = AddRecordReference(&record, &target);
    // Sets the 19 bits above the low 13 as well, giving 0xFFFFFABD. After the growth only 0x1ABD
    // may be left, which shows that the upper bits were not carried over.
    r->flags = 0xFFFFE000u | 0x1ABDu;
    r->frames = 40 + i;
  }
  QT_ASSERT_TRUE(record != nullptr);
  AddRecordReference(&record, &target);  // the test's own holder keeps the record alive
  QT_EXPECT_EQ(record->count_flags & kReferenceCountMask, 3u);
  QT_EXPECT_EQ(AllocateInstanceSound(pool), 2);
  QT_EXPECT_EQ(pool->capacity, 12);
  // Still two owners and the test's holder. A copy that added references without dropping the old
  // ones would give 5, and one that only dropped them would give 1.
  QT_EXPECT_EQ(record->count_flags & kReferenceCountMask, 3u);
  const InstanceSound* moved = GuestPointer<InstanceSound>(pool->records);
  QT_EXPECT_TRUE(moved[1].owner == record);
  QT_EXPECT_EQ(moved[1].flags, 0x1ABDu);
  QT_EXPECT_EQ(moved[1].frames, 41);
  QT_EXPECT_TRUE(moved[2].owner == nullptr);
  DestroyInstanceSounds(pool, 1);
  // Destroying the pool gives back the references of both records in use. Reading the count here
  // is possible only because the test's own holder is left.
  QT_EXPECT_EQ(record->count_flags & kReferenceCountMask, 1u);
}

// Growth stops at the largest even capacity of 16 bits.
QT_TEST(SoundPools, GrowthEndsAtTheLargestEvenCapacity) {
  SoundRecordPool* pool = NewPool(0x7FF0);
  QT_ASSERT_EQ(pool->capacity, 0x7FF0);
  // Replaces the step worked out from the capacity, so that the first growth lands exactly on the
  // limit: 0x7FF0 + 14 = 0x7FFE. The second then has no room and must report failure without
  // changing the capacity.
  pool->step = 14;
  QT_EXPECT_TRUE(GrowInstanceSounds(pool));
  QT_EXPECT_EQ(pool->capacity, 0x7FFE);
  QT_EXPECT_FALSE(GrowInstanceSounds(pool));
  QT_EXPECT_EQ(pool->capacity, 0x7FFE);
  DestroyInstanceSounds(pool, 1);
}

// Growth of the emitters' pool copies an emitter's id and its three flag bits, and keeps the new
// record's other bits.
QT_TEST(SoundPools, GrowthCopiesAnEmittersIdAndFlags) {
  auto* pool = static_cast<SoundRecordPool*>(MemoryAllocate(sizeof(SoundRecordPool)));
  ConstructMusicEmitters(pool, 2);
  for (int i = 0; i < 2; ++i) {
    auto* e = GuestPointer<MusicEmitter>(pool->records) + AllocateMusicEmitter(pool);
    // With all 32 bits set, the result shows which ones growth copies: 0x7FFFF is the low 19 bits,
    // 16 of the id and 3 flags.
    e->id_word = 0xFFFFFFFFu;
    e->player = 0x100u + u32(i);
  }
  QT_EXPECT_EQ(AllocateMusicEmitter(pool), 2);
  const MusicEmitter* moved = GuestPointer<MusicEmitter>(pool->records);
  QT_EXPECT_EQ(moved[1].id_word, 0x7FFFFu);
  QT_EXPECT_EQ(moved[1].player, 0x101u);
  DestroyMusicEmitters(pool, 1);
}

// The free list works as a stack. With slots 0 to 9 taken its head is 10; freeing 3 and then 7
// makes it 7, 3, 10, which is the order the next three allocations must return.
QT_TEST(SoundPools, FreedSlotsComeBackLastFreedFirst) {
  SoundRecordPool* pool = NewPool(12);
  for (int i = 0; i < 10; ++i) AllocateInstanceSound(pool);
  FreeInstanceSound(pool, 3);
  FreeInstanceSound(pool, 7);
  // Linking a free slot in a second time would make the list loop and hand one slot to two owners.
  // The count shows that both ignored calls changed nothing: 10 - 2 = 8.
  FreeInstanceSound(pool, 7);   // not in use any more: ignored
  FreeInstanceSound(pool, 40);  // outside the pool: ignored
  QT_EXPECT_EQ(pool->count, 8);

  QT_EXPECT_EQ(AllocateInstanceSound(pool), 7);
  QT_EXPECT_EQ(AllocateInstanceSound(pool), 3);
  QT_EXPECT_EQ(AllocateInstanceSound(pool), 10);
  ClearInstanceSounds(pool);
  QT_EXPECT_EQ(pool->count, 0);
  QT_EXPECT_EQ(AllocateInstanceSound(pool), 0);
  QT_EXPECT_EQ(AllocateInstanceSound(pool), 1);  // the free list is rebuilt in slot order
  // A pool with one record in use is cleared as well.
  SoundRecordPool* single = NewPool(6);
  AllocateInstanceSound(single);
  AllocateInstanceSound(single);
  FreeInstanceSound(single, 0);
  ClearInstanceSounds(single);
  QT_EXPECT_EQ(single->count, 0);
  QT_EXPECT_EQ(single->free_head, 0);
  QT_EXPECT_EQ(AllocateInstanceSound(single), 0);
  // This second allocation proves the rebuild. Freeing slot 0 alone would have left the list as 0,
  // 2, and so on, since slot 1 was still in use; only a cleared pool gives 1 here.
  QT_EXPECT_EQ(AllocateInstanceSound(single), 1);
  DestroyInstanceSounds(single, 1);
  // Clearing a pool with nothing in use keeps its free list's order.
  SoundRecordPool* other = NewPool(6);
  FreeInstanceSound(other, AllocateInstanceSound(other));
  const s32 head = other->free_head;
  ClearMusicEmitters(other);
  QT_EXPECT_EQ(other->free_head, head);
}

QT_TEST(SoundPools, IteratorsWalkTheRecordsInUse) {
  SoundRecordPool* pool = NewPool(8);
  SoundPoolIterator it;
  MusicEmitterIterator(&it, pool);
  SoundPoolIteratorFirst(&it);
  QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 1);
  QT_EXPECT_EQ(SoundPoolIteratorIndex(&it), 7);  // with none in use the index ends on the last slot
  // A walk of slots 0 and 1, and a finished iterator started again.
  AllocateInstanceSound(pool);
  AllocateInstanceSound(pool);
  // The second pass starts from an iterator that has already finished, so SoundPoolIteratorFirst
  // must reset the whole state of the walk and not just the index.
  for (int walk = 0; walk < 2; ++walk) {
    SoundPoolIteratorFirst(&it);
    QT_EXPECT_EQ(SoundPoolIteratorIndex(&it), 0);
    QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 0);
    SoundPoolIteratorNext(&it);
    QT_EXPECT_EQ(SoundPoolIteratorIndex(&it), 1);
    QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 0);
    SoundPoolIteratorNext(&it);
    QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 1);
  }
  FreeInstanceSound(pool, 1);
  FreeInstanceSound(pool, 0);
  // Slots 1 and 0 were freed in that order, so these six allocations take 0 to 5. Freeing 0 to 4
  // then leaves slot 5 alone in use, and the walk has to skip the free slots before it.
  for (int i = 0; i < 6; ++i) AllocateInstanceSound(pool);
  for (s32 slot = 0; slot < 5; ++slot) FreeInstanceSound(pool, slot);
  SoundPoolIteratorFirst(&it);
  QT_EXPECT_EQ(SoundPoolIteratorIndex(&it), 5);
  // The current record is given as a guest address, and records lie 28 bytes apart, so slot 5 is
  // 140 bytes into the block.
  QT_EXPECT_EQ(SoundPoolIteratorCurrent(&it), pool->records + 5 * 28);
  QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 0);
  SoundPoolIteratorNext(&it);
  QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 1);
  // Slots 1, 4 and 7 in use: visited in order, each once.
  SoundRecordPool* sparse = NewPool(8);
  // Eight allocations fill the pool exactly without growing it, so the five frees leave 1, 4 and
  // 7.
  for (int i = 0; i < 8; ++i) AllocateInstanceSound(sparse);
  const s32 freed[] = {0, 2, 3, 5, 6};
  for (s32 slot : freed) FreeInstanceSound(sparse, slot);
  InstanceSoundIterator(&it, sparse);
  s32 seen[3] = {};
  u32 n = 0;
  // The limit on n ends the loop even if the iterator never reports done, and the test inside
  // keeps a fourth visit from writing past `seen`.
  for (SoundPoolIteratorFirst(&it); SoundPoolIteratorDone(&it) == 0 && n < 4;
       SoundPoolIteratorNext(&it)) {
    if (n < 3) seen[n] = SoundPoolIteratorIndex(&it);
    ++n;
  }
  QT_EXPECT_EQ(n, 3u);
  QT_EXPECT_EQ(seen[0], 1);
  QT_EXPECT_EQ(seen[1], 4);
  QT_EXPECT_EQ(seen[2], 7);
  // The walk counts the records it passed: freeing the current one makes it end a record early.
  SoundPoolIteratorFirst(&it);
  // Two records are left in use, 4 and 7, but the walk still counts slot 1 as passed. Moving to 4
  // and then past it makes two passed, which equals the records in use, so the walk ends before 7.
  FreeInstanceSound(sparse, 1);
  SoundPoolIteratorNext(&it);
  QT_EXPECT_EQ(SoundPoolIteratorIndex(&it), 4);
  QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 0);
  SoundPoolIteratorNext(&it);
  QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 1);
  QT_EXPECT_EQ(SoundPoolIteratorIndex(&it), 4);  // slot 7 is not reached
  QT_EXPECT_EQ(AllocateInstanceSound(sparse), 1);
  auto* copy = static_cast<SoundPoolIterator*>(MemoryAllocate(sizeof(SoundPoolIterator)));
  MusicEmitterIterator(copy, pool);
  SoundPoolIteratorAssign(copy, &it);
  // Slot 1 was just taken again, so `sparse` holds three records while `pool`, on which the copy
  // was built, holds only slot 5. The 3 shows that the assignment took over the source's state.
  QT_EXPECT_EQ(SoundPoolIteratorCount(copy), 3);
  QT_EXPECT_NE(copy->table, it.table);  // the class is not copied
  const u32 items = qt::HeapItemsInUse();
  // The argument 1 also releases the iterator's own memory, hence one heap item fewer.
  SoundPoolIteratorDestroy(copy, 1);
  QT_EXPECT_EQ(qt::HeapItemsInUse(), items - 1);
  // A pool emptied under a walk ends it.
  SoundPoolIteratorFirst(&it);
  ClearInstanceSounds(sparse);
  for (s32 i = 0; i < 2; ++i) AllocateInstanceSound(sparse);
  // The iterator stood on slot 1 when the pool was cleared, and slots 0 and 1 have been taken
  // since. The search finds no later record, so it reports done and leaves the index at 1; a
  // further step must keep it done.
  SoundPoolIteratorNext(&it);  // nothing in use past slot 1: done at once
  QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 1);
  QT_EXPECT_EQ(SoundPoolIteratorIndex(&it), 1);
  SoundPoolIteratorNext(&it);
  QT_EXPECT_EQ(SoundPoolIteratorDone(&it), 1);
}

QT_TEST(GameSounds, ReadTakesTheParametersAndWordsLittleEndian) {
  u8* bytes = static_cast<u8*>(MemoryAllocate(kSoundItemBytes));
  // Each byte holds its own offset, so a field's value tells where it was read from: base_pitch
  // 0x0504 comes from bytes 4 and 5, low byte first, and bank_size 0x11100F0E from bytes 14 to 17.
  for (u32 i = 0; i < kSoundItemBytes; ++i) bytes[i] = u8(i);
  BinaryReader reader;
  CreateBinReader(&reader, bytes, kSoundItemBytes, 0, 1);
  GameSound sound{};
  sound.header = 0xFFFFFFFFu;
  sound.sound_id = 44;
  GameSoundConstruct(&sound, AsStream(&reader));
  // The header started as all ones, so this shows that construction clears the low 18 bits and
  // leaves the upper 14 as they were.
  QT_EXPECT_EQ(sound.header, 0xFFFC0000u);
  QT_EXPECT_EQ(sound.sound_id, -1);
  QT_EXPECT_EQ(sound.base_pitch, 0x0504u);
  QT_EXPECT_EQ(sound.attack_rate, 0x0706u);
  QT_EXPECT_EQ(sound.parameters[2], 0x0D0Cu);
  QT_EXPECT_EQ(sound.bank_size, 0x11100F0Eu);
  QT_EXPECT_EQ(sound.bank_offset, 0x15141312u);
  sound.sound_id = 3;
  // Construction has already consumed the data, so the reader must go back to the start before the
  // plain read. Unlike construction, that read leaves sound_id alone.
  BinaryReaderReturnToBeg(&reader);
  GameSoundRead(&sound, AsStream(&reader));
  QT_EXPECT_EQ(sound.sound_id, 3);  // nothing cleared
  QT_EXPECT_EQ(sound.base_pitch, 0x0504u);
}

QT_TEST(GameSounds, DestroyReleasesTheSamplesAndTheBuilderMakesOnlyItsKind) {
  QT_EXPECT_EQ(MakeSoundItem(nullptr, 0x1E01), 0u);
  // A null stream still gives a sound, with id -1 and no samples marked as loaded.
  auto* sound = GuestPointer<GameSound>(MakeSoundItem(nullptr, kSoundItemKind));
  QT_ASSERT_TRUE(sound != nullptr);
  QT_EXPECT_EQ(sound->sound_id, -1);
  QT_EXPECT_EQ(sound->flags & kSoundSamplesLoaded, 0u);
  sound->sound_id = 0x1234;
  qt::ClearCalls();
  // The samples-loaded bit was never set here, yet one release call carrying the sound's id is
  // expected.
  GameSoundDestroy(sound, 1);
  QT_ASSERT_EQ(qt::Calls("orve_audio_release_sound"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_release_sound", 0, 0), 0x1234u);
}

QT_TEST(GameSounds, LookupIsBoundedByTheSoundTable) {
  auto* set = static_cast<GameResourcesPrototype*>(MemoryAllocate(sizeof(GameResourcesPrototype)));
  InitResources(set, 2, 0);
  QT_ASSERT_TRUE(InitSoundTable(set, 8) != nullptr);
  // The voice tables are larger than the sound table's 8 entries, and voice slots 8 and 12 are
  // filled below. A null for those ids therefore comes from the sound table's bound and not from
  // an empty voice slot.
  QT_ASSERT_TRUE(InitVoiceTables(set, 20) != 0);
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  qr::guest::CurrentLanguageIndex() = 1;
  GameSound a{}, b{};
  *TableSlot(set->tables[kSoundResources], 2) = GuestAddress(&a);
  *TableSlot(VoiceTable(set, 1), 3) = GuestAddress(&b);
  *TableSlot(VoiceTable(set, 1), 12) = GuestAddress(&b);
  *TableSlot(VoiceTable(set, 1), 8) = GuestAddress(&b);
  QT_EXPECT_TRUE(GetSoundAddress(2) == &a);
  // Slot 3 of the sound table is empty, so the lookup goes on to the voice table of the current
  // language, 1.
  QT_EXPECT_TRUE(GetSoundAddress(3) == &b);
  QT_EXPECT_TRUE(GetSoundAddress(4) == nullptr);
  QT_EXPECT_TRUE(GetSoundAddress(12) == nullptr);  // past the sound table: the voices not asked
  QT_EXPECT_TRUE(GetSoundAddress(8) == nullptr);   // the first id past it too
  QT_EXPECT_TRUE(GetSoundAddress(0xFFFFFFFFu) == nullptr);
  qr::guest::CurrentLanguageIndex() = 9;  // no such voice table
  QT_EXPECT_TRUE(GetSoundAddress(3) == nullptr);
}

QT_TEST(SoundGroups, StoredLevelsFactorsAndReset) {
  FreshSound();
  for (u32 g = 0; g < kSoundGroups; ++g) qr::guest::GroupFadeFactors()[g] = 1.0f;
  SetGroupVolume(2, 0.5f, 0.5f);
  // Levels are stored in 1/4,096, two words to a group with the right one first: group 2 uses
  // words 4 and 5, and 0.5 becomes 2048.
  QT_EXPECT_EQ(qr::guest::GroupLevels()[4], 2048u);
  QT_EXPECT_EQ(qr::guest::GroupLevels()[5], 2048u);
  // The host's group word is the game group plus one in the upper half: group 2 gives 0x30000.
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 0, 0), 0x30000u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 0, 1), 2048u);
  qr::guest::GroupFadeFactors()[2] = 0.25f;
  SetGroupVolume(2, 0.5f, 0.5f);
  // The fade factor scales only what is sent, 2048 * 0.25 = 512. The stored level stays unscaled,
  // so the volume can be restored once the fade is over.
  QT_EXPECT_EQ(qr::guest::GroupLevels()[4], 2048u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 1, 1), 512u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 1, 2), 512u);
  SetGroupVolume(0, 1.0f, 0.5f);
  // The level of a group is the mean of its two sides, (1.0 + 0.5) / 2.
  QT_EXPECT_BITS(GroupVolumeLevel(0), 0x3F400000u);  // 0.75
  // Groups outside 0 to 3 are dropped before the host call, so the count stays at 3, and asking
  // for the level of such a group gives 0.
  SetGroupVolume(4, 1.0f, 1.0f);
  SetGroupVolume(-1, 1.0f, 1.0f);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_group_volume"), 3u);
  QT_EXPECT_BITS(GroupVolumeLevel(7), 0u);
  qt::ClearCalls();
  ResetSound();
  QT_EXPECT_EQ(qt::Calls("orve_audio_reset"), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_group_volume"), 4u);
  // The reset puts the fade factors back to 1 and sends the stored levels again, so group 2 goes
  // out at its full 2048 and not the earlier 512.
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 2, 1), 2048u);
  QT_EXPECT_BITS(qr::guest::GroupFadeFactors()[2], 0x3F800000u);
  // 0.02 / 2.0 = 0.01 is taken off 1.0.
  QT_EXPECT_NEAR(RemainingShare(0.02f, 2.0f, 1.0f), 0.99f, 0.000001f);
  PauseSound();
  ResumeSound();
  QT_EXPECT_TRUE(qt::CalledBefore("orve_audio_pause_all", "orve_audio_resume_all"));
}

// SetGroupVolume: (game group, left, right, the group's cutscene factor) -> stored left and right
// in 1/4,096, the host group word and the scaled levels sent.
QT_TEST(SoundGroups, SetGroupVolumeStoresTheLevelsAndSendsThemScaled) {
  struct Case {
    const char* label;
    s32 group;
    f32 left, right, factor;
    u32 stored_left, stored_right, word, sent_left, sent_right;
  };
  const Case cases[] = {
      {"full right", 1, 0.5f, 1.0f, 1.0f, 2048, 4096, 0x20000, 2048, 4096},
      {"full left", 3, 1.0f, 0.25f, 1.0f, 4096, 1024, 0x40000, 4096, 1024},
      {"a quarter factor", 0, 1.0f, 1.0f, 0.25f, 4096, 4096, 0x10000, 1024, 1024},
  };
  for (const Case& k : cases) {
    FreshSound();
    for (u32 g = 0; g < kSoundGroups; ++g) qr::guest::GroupFadeFactors()[g] = 1.0f;
    qr::guest::GroupFadeFactors()[k.group] = k.factor;
    SetGroupVolume(k.group, k.left, k.right);
    // The left level is in the odd word and the right in the even one. The cases with unequal
    // sides would fail if the two were swapped.
    QT_EXPECT_EQ(qr::guest::GroupLevels()[k.group * 2 + 1], k.stored_left);
    QT_EXPECT_EQ(qr::guest::GroupLevels()[k.group * 2], k.stored_right);
    QT_ASSERT_EQ(qt::Calls("orve_audio_set_group_volume"), 1u);
    const u32 sent[] = {k.word, k.sent_left, k.sent_right};
    for (u32 arg = 0; arg < 3; ++arg)
      QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 0, arg), u64(sent[arg]));
  }
}

// Full levels are the eight stored words at 4,096, and nothing past them.
QT_TEST(SoundGroups, FullLevelsFillTheEightStoredLevelsOnly) {
  FreshSound();
  // A filler other than 4096 makes a word that was skipped show up.
  for (u32 i = 0; i < kSoundGroups * 2; ++i) qr::guest::GroupLevels()[i] = 7;
  const u32 after = qr::guest::InstanceContextCache()[0];  // the guest word after the levels
  // A marker in the next word catches a write past the eighth level. The word belongs to a cache,
  // so its old value is put back at the end.
  qr::guest::InstanceContextCache()[0] = 0x12345678u;
  SetFullGroupLevels();
  for (u32 i = 0; i < kSoundGroups * 2; ++i) QT_EXPECT_EQ(qr::guest::GroupLevels()[i], 4096u);
  QT_EXPECT_EQ(qr::guest::InstanceContextCache()[0], 0x12345678u);
  qr::guest::InstanceContextCache()[0] = after;
}

// The starts of the cutscene volume changes: each sets its mode and the level back to 1 whatever
// an unfinished change left.
QT_TEST(SoundGroups, CutsceneChangesStartAtLevelOne) {
  struct Case {
    const char* label;
    void (*start)();
    s32 mode;
  };
  const Case cases[] = {{"to cutscene volumes", FadeToCutsceneVolumes, 1},
                        {"from cutscene volumes", FadeFromCutsceneVolumes, 3}};
  for (const Case& k : cases) {
    // Mode 2 and level 0.25 stand for a change that was cut short, so a start that kept the old
    // level would be noticed.
    qr::guest::CutsceneVolumeMode() = 2;
    qr::guest::CutsceneVolumeLevel() = 0.25f;
    k.start();
    QT_EXPECT_EQ(qr::guest::CutsceneVolumeMode(), k.mode);
    QT_EXPECT_BITS(qr::guest::CutsceneVolumeLevel(), 0x3F800000u);
  }
  qr::guest::CutsceneVolumeMode() = 0;
}

QT_TEST(SoundBoxes, FacesCountAndTheSphereComesFirst) {
  auto* box = static_cast<TriggerVolume*>(MemoryAllocate(sizeof(TriggerVolume)));
  *box = TriggerVolume{};
  box->minimum = {-1.0f, -2.0f, -3.0f, 1.0f};
  box->maximum = {1.0f, 2.0f, 3.0f, 1.0f};
  box->position = {10.0f, 0.0f, 0.0f, 1.0f};
  // Steps of five floats run down the diagonal of the 4x4 matrix, making it the identity before
  // the translation is set.
  for (int i = 0; i < 4; ++i) reinterpret_cast<f32*>(&box->inverse)[i * 5] = 1.0f;
  reinterpret_cast<f32*>(&box->inverse)[12] = -10.0f;  // world to local: x - 10
  // 1 + 4 + 9 = 14 is the squared distance from the centre to a corner, so the sphere just
  // encloses the box and the faces alone decide these cases. The maximum corner lies exactly on
  // the sphere and must count as inside.
  box->radius_squared = 14.0f;
  struct Case {
    const char* label;
    Vector4 p;
    s32 in;
  };
  const Case cases[] = {{"centre", {10.0f, 0.0f, 0.0f, 1.0f}, 1},
                        {"on the maximum face", {11.0f, 2.0f, 3.0f, 1.0f}, 1},
                        {"on the minimum face", {9.0f, -2.0f, 0.0f, 1.0f}, 1},
                        {"on the minimum z face", {10.0f, 0.0f, -3.0f, 1.0f}, 1},
                        {"past the minimum z face", {10.0f, 0.0f, -3.25f, 1.0f}, 0},
                        {"past a face", {11.5f, 0.0f, 0.0f, 1.0f}, 0}};
  for (const Case& k : cases) QT_EXPECT_EQ(SoundBox_Contains(box, &k.p), k.in);
  box->radius_squared = 0.5f;  // the corner region now lies outside the sphere
  // In local space this is (0.9, 0.9, 0), within every face, but its squared distance of 1.62 is
  // over 0.5, so the sphere test rejects it.
  const Vector4 corner = {10.9f, 0.9f, 0.0f, 1.0f};
  QT_EXPECT_EQ(SoundBox_Contains(box, &corner), 0);
}
