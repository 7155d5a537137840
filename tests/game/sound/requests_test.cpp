// The sound requests: by GameSound and by id, tracked handles, the listener and sound slots.
#include "game/core/heap.h"
#include "game/loading/resource_set.h"
#include "game/objects/game_object.h"
#include "game/sound/instance_sounds.h"
#include "tests/game/sound/place_kit.h"
#include "tests/game/sound/sound_test_kit.h"

using namespace sound_test;

namespace {
// The voice tables are built 20 ids longer than this, so id 516 has a slot there but lies past the
// end of the sound table. The lookup test relies on that gap.
inline constexpr u32 kTableCount = 512;

// Requests refuse a sound without the loaded flag, so tests that expect a start take their sound
// from here and not straight from LoopingSound.
GameSound* LoadedSound() {
  GameSound* sound = LoopingSound();
  sound->flags |= kSoundSamplesLoaded;
  return sound;
}

// The level's sound table (512 ids) and the current language's voice table, both empty.
GameResourcesPrototype* Tables() {
  auto* set = static_cast<GameResourcesPrototype*>(MemoryAllocate(sizeof(GameResourcesPrototype)));
  InitResources(set, 2, 0);
  QT_EXPECT_TRUE(InitSoundTable(set, kTableCount) != nullptr);
  QT_EXPECT_TRUE(InitVoiceTables(set, kTableCount + 20) != 0);
  qr::guest::GameResourcesObjectPointer() = GuestAddress(set);
  // This index must match the 1 the tests pass to VoiceTable, or their voice entries would land in
  // a table the lookup doesn't read.
  qr::guest::CurrentLanguageIndex() = 1;
  return set;
}

// Only for handles already checked against kNoVoice, since the handle is used directly as an index
// into the pool.
InstanceSound* RecordOf(u8 handle) { return InstanceSoundAt(InstanceSoundPool(), handle); }
}  // namespace

QT_TEST(SoundRequests, PlaySoundSendsDefaultsAndReverbOnlyWhenItChanges) {
  FreshSound();
  // A volume and pitch factor of 0 ask for the defaults: full level on both sides and the sound's
  // own pitch, not silence.
  QT_EXPECT_EQ(PlaySound(LoadedSound(), 0, 0, 0, 0.0f, 0.0f), 1);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 2), 16383u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 3), 16383u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 4), 4096u);  // the base pitch
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_reverb"), 0u);  // kind 0 on a dry voice
  QT_EXPECT_EQ(PlaySound(LoadedSound(), 1, 4, -1, 0.5f, 1.0f), 1);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 1, 7), 1u);  // once is a loop limit of 1
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_reverb"), 1u);
  QT_EXPECT_EQ(PlaySound(LoopingSound(), 0, 0, 0, 1.0f, 1.0f), 0);  // not loaded
  // FindFreeVoice claims the voice it returns, so the empty loop runs until none is left for the
  // next request.
  while (FindFreeVoice(0, 0) != nullptr) {
  }
  QT_EXPECT_EQ(PlaySound(LoadedSound(), 0, 0, 0, 1.0f, 1.0f), 0);  // no voice
  // Still the two starts from above: neither refused request reached the audio calls.
  QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 2u);
}

QT_TEST(SoundRequests, IdsAreLookedUpInTheSoundThenTheVoiceTable) {
  FreshSound();
  GameResourcesPrototype* set = Tables();
  GameSound* sound = LoadedSound();
  *TableSlot(set->tables[kSoundResources], 2) = GuestAddress(sound);
  *TableSlot(VoiceTable(set, 1), 3) = GuestAddress(sound);
  *TableSlot(VoiceTable(set, 1), kTableCount + 4) = GuestAddress(sound);
  *TableSlot(set->tables[kSoundResources], 7) = GuestAddress(sound);  // 6 stays empty
  struct Case {
    const char* label;
    u32 id;
    s32 result;
  };
  // 0x50002 is looked up as 2 and 0x50007 as 7. Slot 6 is empty, so the latter would fail if the
  // lowest bit were dropped. Id 3 is missing from the sound table and found in the voice table. Id
  // 516 is filled in the voice table yet refused, because the sound table's count of 512 bounds
  // both lookups.
  const Case cases[] = {{"in the sound table", 2, 1},
                        {"the low 16 bits", 0x50002u, 1},
                        {"an odd id above 16 bits", 0x50007u, 1},
                        {"from the voice table", 3, 1},
                        {"in neither", 5, 0},
                        {"past the sound table's count", kTableCount + 4, 0}};
  // Running total of expected starts, 1, 2, 3, 4, 4, 4 over the cases, so a failed lookup that
  // still played something would show.
  u32 played = 0;
  for (const Case& k : cases) {
    QT_EXPECT_EQ(PlaySoundById(k.id, 0, 0, -1, 1.0f, 1.0f), k.result);
    played += u32(k.result);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), played);
  }
  FreeSoundSamples(0, 0x1234);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_release_sound", 0, 0), 0x1234u);
}

QT_TEST(SoundRequests, TrackedRequestsByIdAndSoundFourFortySevenPlaysOnce) {
  FreshSound();
  place_kit::Fresh(0);
  GameResourcesPrototype* set = Tables();
  *TableSlot(set->tables[kSoundResources], 447) = GuestAddress(LoadedSound());
  *TableSlot(set->tables[kSoundResources], 9) = GuestAddress(LoadedSound());
  InstanceContext* object = place_kit::Object(place_kit::Chunk(0), 0.0f, 0.0f, 6.0f);
  // The arguments match those of the request for id 9 below, so the id alone turns this one into a
  // single play without the loop flag.
  const u8 once = PlayInstanceSoundById(447, 0, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(once, kNoVoice);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), 1u);
  QT_EXPECT_EQ(RecordOf(once)->flags & kTrackedLoop, 0u);
  const u8 loop = PlayInstanceSoundById(9, 0, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(loop, kNoVoice);
  QT_EXPECT_EQ(RecordOf(loop)->flags & kTrackedLoop, kTrackedLoop);
  const u8 unplaced = PlayUnplacedSoundById(9, 0, object, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(unplaced, kNoVoice);
  QT_EXPECT_EQ(RecordOf(unplaced)->flags & kTrackedUnplaced, kTrackedUnplaced);
  QT_EXPECT_EQ(PlayInstanceSoundById(5, 0, object, 0, 0, 1.0f, 0.0f), kNoVoice);
  QT_EXPECT_EQ(PlayUnplacedSoundById(5, 0, object, 0, 1.0f, 0.0f), kNoVoice);
  const Vector4 ahead = {0.0f, 0.0f, 6.0f, 1.0f};
  // This request answers 1 or 0 and not with a handle. The second call fails because its chunk was
  // last drawn two frames ago, the third because id 5 is in neither table.
  QT_EXPECT_EQ(PlaySound_(9, 0, place_kit::Chunk(0), &ahead, 0, -1, 1.0f, 0.0f), 1);
  QT_EXPECT_EQ(PlaySound_(9, 0, place_kit::Chunk(1, 0.0f, 2), &ahead, 0, -1, 1.0f, 0.0f), 0);
  QT_EXPECT_EQ(PlaySound_(5, 0, place_kit::Chunk(0), &ahead, 0, -1, 1.0f, 0.0f), 0);
}

QT_TEST(SoundRequests, HandleChangesReachOnlyRecordsInUse) {
  FreshSound();
  place_kit::Fresh(0);
  InstanceContext* object = place_kit::Object(place_kit::Chunk(0), 0.0f, 0.0f, 6.0f);
  // Order matters: this request gets a voice before the loop takes the rest, so the next one still
  // receives a record but has to wait without a voice.
  const u8 sounding = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
  while (FindFreeVoice(0, 0) != nullptr) {
  }
  const u8 waiting = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(sounding, kNoVoice);
  QT_ASSERT_NE(waiting, kNoVoice);
  // For a sounding record the change goes through to its voice; for the waiting one below, the
  // record itself holds the new value.
  SetInstanceSoundVolume(sounding, 0.5f);
  SetInstanceSoundPitch(sounding, 2.0f);
  const SoundVoice* voice = GuestPointer<SoundVoice>(RecordOf(sounding)->voice);
  QT_EXPECT_EQ(voice->volume, 0.5f);
  QT_EXPECT_EQ(voice->pitch_factor, 2.0f);
  SetInstanceSoundVolume(waiting, 0.25f);
  QT_EXPECT_EQ(RecordOf(waiting)->volume, 0.25f);
  qt::ClearCalls();
  StopInstanceSound(waiting);  // only its state
  QT_EXPECT_EQ(TrackedStateOf(RecordOf(waiting)), 3u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_volume"), 0u);
  StopInstanceSound(sounding);  // silenced first
  QT_EXPECT_EQ(TrackedStateOf(RecordOf(sounding)), 3u);
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_voice_volume"), 1u);
  for (u32 arg = 1; arg < 3; ++arg)
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, arg), 0u);
  // Record 2 has not been handed out yet, so this copy shows whether a change through its handle
  // leaks in.
  const InstanceSound before = *RecordOf(2);
  // An unused record, then the first index past the pool among other handles that name no record
  // in use.
  const u32 ignored[] = {2, 127, u32(InstanceSoundPool()->capacity), 255, 0xFFFFFFFFu};
  for (u32 h : ignored) {
    StopInstanceSound(h);
    SetInstanceSoundVolume(h, 0.75f);
    SetInstanceSoundPitch(h, 0.75f);
  }
  QT_EXPECT_EQ(RecordOf(2)->flags, before.flags);
  QT_EXPECT_EQ(RecordOf(2)->volume, before.volume);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_volume"), 1u);
  // A sounding record whose voice has already ended is only marked finished.
  const u8 ended = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(ended, kNoVoice);
  // Builds the state by hand: the record borrows the first one's voice and is marked sounding,
  // then the voice loses its started flag.
  RecordOf(ended)->voice = RecordOf(sounding)->voice;
  SetTrackedState(RecordOf(ended), kTrackedSounding);
  GuestPointer<SoundVoice>(RecordOf(ended)->voice)->flags &= ~kVoiceStarted;
  StopInstanceSound(ended);
  QT_EXPECT_EQ(TrackedStateOf(RecordOf(ended)), 3u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_volume"), 1u);
}

QT_TEST(SoundRequests, TheListenerIsReferencedOnce) {
  FreshSound();
  place_kit::Fresh(0);
  // Drops the listener that the kit set up, so the first SetSoundListener below starts from none.
  qr::guest::SoundListener() = 0;
  InstanceContext* a = place_kit::Object(place_kit::Chunk(0), 0.0f, 0.0f, 0.0f);
  InstanceContext* b = place_kit::Object(place_kit::Chunk(0), 0.0f, 0.0f, 0.0f);
  SetSoundListener(a);
  // Setting the same listener again must leave the count at 1; a second reference would keep it
  // from being let go when b takes over.
  SetSoundListener(a);
  QT_ASSERT_TRUE(a->reference != nullptr);
  QT_EXPECT_EQ(a->reference->count_flags & kReferenceCountMask, 1u);
  // The global holds the address of the reference, not of the object itself.
  QT_EXPECT_EQ(qr::guest::SoundListener(), GuestAddress(a->reference));
  SetSoundListener(b);
  QT_EXPECT_EQ(qr::guest::SoundListener(), GuestAddress(b->reference));
  QT_EXPECT_TRUE(a->reference == nullptr);  // the old listener's reference was let go
  SetSoundListener(nullptr);
  QT_EXPECT_EQ(qr::guest::SoundListener(), 0u);
  SetSoundListener(nullptr);
  QT_EXPECT_EQ(qr::guest::SoundListener(), 0u);
}

QT_TEST(SoundRequests, SoundSlotsAreBoundedByTheObjectsCount) {
  static u16 slots[3] = {0x8123, 0x0044, 0x0055};
  GameObject object{};
  object.sounds.items = GuestAddress(slots);
  // 0x103 gives a count of 3, so slot 3 is refused; taking the whole word, 259, would read past
  // the array.
  object.sounds.count = 0x103;  // the count is the word's low 8 bits
  const struct {
    u32 slot;
    u16 id;
  } cases[] = {{0, 0x8123}, {1, 0x0044}, {2, 0x0055}, {3, 0xFFFF}, {0xFFFFFFFFu, 0xFFFF}};
  // The id starts at 0, so 0xFFFF for a refused slot proves the call wrote it. Slot 0xFFFFFFFF
  // would pass a signed comparison as -1, so the bound has to be unsigned.
  for (const auto& k : cases) {
    u16 id = 0;
    GetSoundID_FromObject(&id, &object, k.slot);
    QT_EXPECT_EQ(id, k.id);
  }
}
