// Tracked sounds: their starts and the per-frame pass that re-places, restarts and frees them.
#include "game/core/clock.h"
#include "game/instances/reference.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/sound_update.h"
#include "tests/game/sound/place_kit.h"
#include "tests/game/sound/sound_test_kit.h"

using namespace sound_test;

namespace {
InstanceSound* RecordOf(u8 handle) {
  return GuestPointer<InstanceSound>(InstanceSoundPool()->records) + handle;
}
u32 StateOf(u8 handle) { return (RecordOf(handle)->flags & kTrackedState) >> kTrackedStateShift; }
bool InUse(u8 handle) {
  return GuestPointer<s16>(InstanceSoundPool()->links)[handle] == kSlotInUse;
}

GameSound* LoadedSound() {
  GameSound* sound = LoopingSound();
  sound->flags |= kSoundSamplesLoaded;
  return sound;
}

// Every voice of both cores taken; answers the last one.
SoundVoice* TakeAllVoices() {
  SoundVoice* last = nullptr;
  while (SoundVoice* v = FindFreeVoice(0, 0)) last = v;
  return last;
}

// The camera's chunk 0 in mono and an object 6 units ahead in chunk `chunk`, drawn `frames_ago`.
InstanceContext* Scene(int chunk = 0, u32 frames_ago = 0) {
  FreshSound();
  place_kit::Fresh(0);
  return place_kit::Object(place_kit::Chunk(chunk, 0.0f, frames_ago), 0.0f, 0.0f, 6.0f);
}
}  // namespace

QT_TEST(TrackedSounds, ALoopWithoutAFreeVoiceWaitsAndStartsLater) {
  InstanceContext* object = Scene();
  SoundVoice* last = TakeAllVoices();
  RecordOf(0)->voice = GuestAddress(last);  // what an earlier sound left in the record
  const u8 h = PlayInstanceSoundAt(LoadedSound(), 1, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_EQ(h, 0);
  QT_EXPECT_EQ(StateOf(h), 2u);
  QT_EXPECT_EQ(RecordOf(h)->voice, 0u);
  QT_EXPECT_EQ(RecordOf(h)->owner, object->reference);
  UpdateInstanceSounds();
  QT_EXPECT_EQ(StateOf(h), 2u);  // still no voice
  ReleaseVoice(last);
  UpdateInstanceSounds();
  QT_ASSERT_EQ(StateOf(h), 1u);
  QT_EXPECT_EQ(RecordOf(h)->voice, GuestAddress(last));
  QT_EXPECT_EQ((last->flags & kVoiceState) >> kVoiceStateShift, 1u);  // owned: never stolen
  QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 1), u64(0x20000u | VoiceNumber(last)));
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), 0u);  // until stopped
}

QT_TEST(TrackedSounds, AOneShotNeedsAChunkDrawnLately) {
  struct Case {
    u32 frames_ago;
    bool tracked;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, false}};
  for (const Case& k : cases) {
    InstanceContext* object = Scene(2, k.frames_ago);
    const u8 h = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, -1, 1.0f, 0.0f);
    QT_EXPECT_EQ(h != kNoVoice, k.tracked);
    QT_EXPECT_EQ(InstanceSoundPool()->count, k.tracked ? 1 : 0);
  }
  InstanceContext* object = Scene();
  QT_EXPECT_EQ(PlayInstanceSoundAt(LoopingSound(), 0, object, 0, 0, 1.0f, 0.0f), kNoVoice);
}

QT_TEST(TrackedSounds, WhenTheObjectGoesALoopIsSilencedAndAOneShotPlaysOut) {
  InstanceContext* object = Scene();
  const u8 loop = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
  const u8 once = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, -1, 1.0f, 0.0f);
  QT_ASSERT_NE(loop, kNoVoice);
  QT_ASSERT_NE(once, kNoVoice);
  SoundVoice* loop_voice = GuestPointer<SoundVoice>(RecordOf(loop)->voice);
  SoundVoice* once_voice = GuestPointer<SoundVoice>(RecordOf(once)->voice);
  object->reference->target = nullptr;  // the instance was destroyed
  qt::ClearCalls();
  UpdateInstanceSounds();
  QT_EXPECT_FALSE(InUse(loop));
  QT_EXPECT_EQ(loop_voice->level_left, 0);
  QT_EXPECT_EQ(loop_voice->flags & kVoiceReleasePending, kVoiceReleasePending);
  QT_ASSERT_TRUE(InUse(once));
  QT_EXPECT_EQ(StateOf(once), 1u);
  QT_EXPECT_NE(once_voice->level_left, 0);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_volume"), 2u);  // the loop's silence and mute
  const u64 silence[] = {VoiceNumber(loop_voice), 0, 0};
  for (u32 arg = 0; arg < 3; ++arg)
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, arg), silence[arg]);
}

QT_TEST(TrackedSounds, ReplacingFollowsTheObjectAndAnInaudibleLoopWaits) {
  InstanceContext* object = Scene();
  const u8 h = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(h, kNoVoice);
  SoundVoice* voice = GuestPointer<SoundVoice>(RecordOf(h)->voice);
  QT_EXPECT_EQ(voice->level_left, 14744);  // 0.9 in mono
  place_kit::Move(object, 0.0f, 0.0f, 30.0f);
  UpdateInstanceSounds();
  QT_EXPECT_EQ(voice->level_left, 8191);  // 0.5
  QT_EXPECT_EQ(RecordOf(h)->frames, 1);
  place_kit::Move(object, 0.0f, 0.0f, 90.0f);
  UpdateInstanceSounds();
  QT_EXPECT_EQ(voice->level_left, 0);
  QT_EXPECT_EQ(voice->level_right, 0);
  QT_EXPECT_EQ(StateOf(h), 2u);
  // Still out of range: the old voice is muted and let go, and the loop waits on.
  const s32 frames = RecordOf(h)->frames;
  UpdateInstanceSounds();
  QT_EXPECT_EQ(StateOf(h), 2u);
  QT_EXPECT_EQ(RecordOf(h)->voice, 0u);
  QT_EXPECT_EQ(RecordOf(h)->frames, frames + 1);
  QT_EXPECT_EQ(voice->flags & kVoiceReleasePending, kVoiceReleasePending);
  place_kit::Move(object, 0.0f, 0.0f, 6.0f);
  qt::ClearCalls();
  UpdateInstanceSounds();  // the old voice muted, the sound started again
  QT_EXPECT_EQ(StateOf(h), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 1u);
  QT_EXPECT_EQ(RecordOf(h)->frames, 0);
}

QT_TEST(TrackedSounds, AFinishedRecordWhoseVoiceHadNoFrameWaitsAPass) {
  InstanceContext* object = Scene();
  const u8 h = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(h, kNoVoice);
  InstanceSound* r = RecordOf(h);
  r->flags = (r->flags & ~kTrackedState) | (3u << kTrackedStateShift);
  r->frames = -1;  // the pass's count brings it to 0
  UpdateInstanceSounds();
  QT_EXPECT_TRUE(InUse(h));
  UpdateInstanceSounds();
  QT_EXPECT_FALSE(InUse(h));
  QT_EXPECT_EQ(InstanceSoundPool()->count, 0);
}

QT_TEST(TrackedSounds, SoundsInFifteenChunksAreAllPlacedAndScratchWordsReset) {
  Scene();
  u8 handles[15];
  for (int i = 0; i < 15; ++i) {
    ChunkData* chunk = place_kit::Chunk(i + 1, f32(i));
    InstanceContext* object = place_kit::Object(chunk, -f32(i), 0.0f, 6.0f);
    handles[i] = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
    QT_ASSERT_NE(handles[i], kNoVoice);
    place_kit::Move(object, -f32(i), 0.0f, 30.0f);
  }
  UpdateInstanceSounds();
  for (int i = 0; i < 15; ++i) {
    const SoundVoice* v = GuestPointer<SoundVoice>(RecordOf(handles[i])->voice);
    QT_EXPECT_EQ(v->level_left, 8191);
    QT_EXPECT_EQ(place_kit::TheWorld().chunks[i + 1].particle_view, -1);
  }
}

QT_TEST(TrackedSounds, NoListenerFinishesEverythingAndNoCameraTouchesNothing) {
  InstanceContext* object = Scene();
  const u8 h = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(h, kNoVoice);
  const u32 renderer = qr::guest::MainRenderer();
  qr::guest::MainRenderer() = 0;
  qr::guest::SoundListener() = 0;
  UpdateInstanceSounds();
  QT_EXPECT_TRUE(InUse(h));
  QT_EXPECT_EQ(RecordOf(h)->frames, 0);
  qr::guest::MainRenderer() = renderer;
  UpdateInstanceSounds();
  QT_EXPECT_FALSE(InUse(h));
}

QT_TEST(TrackedSounds, AnUnplacedSoundIsFreedWhenItsVoiceEnds) {
  InstanceContext* object = Scene();
  GameSound* sound = LoadedSound();
  const u8 h = PlayInstanceSound(sound, 2, object, 3, 0.5f, 2.0f);
  QT_ASSERT_NE(h, kNoVoice);
  QT_EXPECT_EQ(RecordOf(h)->flags & (kTrackedUnplaced | kTrackedLoop),
               kTrackedUnplaced | kTrackedLoop);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 2), 8191u);  // unplaced: the level asked
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), 0u);     // no loop limit
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_reverb"), 1u);       // voice kind 3
  // The record follows its object and keeps what was asked.
  QT_EXPECT_TRUE(RecordOf(h)->owner == object->reference);
  QT_EXPECT_EQ(RecordOf(h)->sound, GuestAddress(sound));
  QT_EXPECT_BITS(RecordOf(h)->volume, 0x3F000000u);
  QT_EXPECT_BITS(RecordOf(h)->pitch_factor, 0x40000000u);
  QT_EXPECT_EQ((RecordOf(h)->flags & kTrackedGroup) >> kTrackedGroupShift, 2u);
  QT_EXPECT_EQ((RecordOf(h)->flags & kTrackedKind) >> kTrackedKindShift, 3u);
  UpdateInstanceSounds();
  QT_EXPECT_EQ(RecordOf(h)->frames, 1);
  QT_EXPECT_TRUE(InUse(h));  // its object is still there
  QT_EXPECT_EQ(StateOf(h), 1u);
  GuestPointer<SoundVoice>(RecordOf(h)->voice)->flags &= ~kVoiceStarted;
  UpdateInstanceSounds();
  QT_EXPECT_FALSE(InUse(h));
  // One whose object went is silenced and freed.
  const u8 gone = PlayInstanceSound(LoadedSound(), 0, object, 0, 0.0f, 0.0f);
  QT_ASSERT_NE(gone, kNoVoice);
  SoundVoice* voice = GuestPointer<SoundVoice>(RecordOf(gone)->voice);
  object->reference->target = nullptr;
  UpdateInstanceSounds();
  QT_EXPECT_FALSE(InUse(gone));
  QT_EXPECT_EQ(voice->level_left, 0);
  QT_EXPECT_EQ(voice->flags & kVoiceReleasePending, kVoiceReleasePending);
}

// An unplaced start takes only a free voice: with every voice playing a plain sound it is refused
// and nothing is taken away.
QT_TEST(TrackedSounds, AnUnplacedStartStealsNoVoice) {
  InstanceContext* object = Scene();
  GameSound* plain = LoopingSound();
  while (SoundVoice* v = FindFreeVoice(0, 0)) StartOn(v, plain);
  qt::ClearCalls();
  QT_EXPECT_EQ(PlayInstanceSound(LoadedSound(), 0, object, 0, 1.0f, 0.0f), kNoVoice);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_volume"), 0u);
  QT_EXPECT_EQ(InstanceSoundPool()->count, 0);
}

// An unplaced sound whose voice ended before its first pass is freed by that pass.
QT_TEST(TrackedSounds, AnUnplacedSoundEndedAtOnceIsFreedOnItsFirstPass) {
  InstanceContext* object = Scene();
  const u8 h = PlayInstanceSound(LoadedSound(), 0, object, 0, 0.0f, 0.0f);
  QT_ASSERT_NE(h, kNoVoice);
  QT_EXPECT_EQ(RecordOf(h)->frames, 0);
  GuestPointer<SoundVoice>(RecordOf(h)->voice)->flags &= ~kVoiceStarted;
  UpdateInstanceSounds();
  QT_EXPECT_FALSE(InUse(h));
  QT_EXPECT_EQ(RecordOf(h)->voice, 0u);
}

// A loop that waited for a voice starts with the volume and pitch factor it was asked with.
QT_TEST(TrackedSounds, AWaitingLoopRestartsWithItsOwnVolumeAndPitch) {
  InstanceContext* object = Scene();
  SoundVoice* last = TakeAllVoices();
  const u8 h = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 0.5f, 2.0f);
  QT_ASSERT_NE(h, kNoVoice);
  QT_EXPECT_BITS(RecordOf(h)->volume, 0x3F000000u);
  QT_EXPECT_BITS(RecordOf(h)->pitch_factor, 0x40000000u);
  ReleaseVoice(last);
  qt::ClearCalls();
  UpdateInstanceSounds();
  QT_ASSERT_EQ(StateOf(h), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_audio_play_sound"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 2), 6553u);  // 0.5 less 6 / 60, in mono
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 4), 8192u);  // twice the base pitch
}

QT_TEST(TrackedSounds, TheSoundUpdateRunsThePassOnlyWhileNotPaused) {
  InstanceContext* object = Scene();
  const u8 h = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(h, kNoVoice);
  TimeClock clock = {1, 0, 0};
  UpdateSound(true, &clock);
  QT_EXPECT_EQ(RecordOf(h)->frames, 0);
  UpdateSound(false, &clock);
  QT_EXPECT_EQ(RecordOf(h)->frames, 1);
}

// A start while the pool is full: (loop count) -> whether the sound is heard. No record is made
// and the pool does not grow; a one-shot still plays, untracked.
QT_TEST(TrackedSounds, AFullPoolTracksNoNewSound) {
  struct Case {
    const char* label;
    s32 loops;
    u32 plays;
  };
  const Case cases[] = {{"a loop", 0, 0}, {"a loop limit", 3, 0}, {"a one-shot", -1, 1}};
  for (const Case& k : cases) {
    InstanceContext* object = Scene();
    SoundRecordPool* pool = InstanceSoundPool();
    while (pool->count < pool->capacity) AllocateInstanceSound(pool);
    const s16 capacity = pool->capacity;
    qt::ClearCalls();
    QT_EXPECT_EQ(PlayInstanceSoundAt(LoadedSound(), 0, object, 0, k.loops, 1.0f, 0.0f), kNoVoice);
    QT_EXPECT_EQ(PlayInstanceSound(LoadedSound(), 0, object, 0, 1.0f, 0.0f), kNoVoice);
    QT_EXPECT_EQ(pool->capacity, capacity);
    QT_EXPECT_EQ(pool->count, capacity);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), k.plays);
  }
}

// The owner a start gives a reused record: (the record's owner before) -> it follows the new
// object, holding one reference, and lets the old one go.
QT_TEST(TrackedSounds, AStartFollowsItsObjectWhateverTheRecordHeldBefore) {
  enum Before { kNone, kSame, kOther };
  const Before cases[] = {kNone, kSame, kOther};
  for (Before before : cases) {
    InstanceContext* object = Scene();
    InstanceContext* other = place_kit::Object(place_kit::Chunk(0), 0.0f, 0.0f, 6.0f);
    InstanceSound* r = RecordOf(0);
    // A freed record keeps its owner's reference until it is taken again.
    if (before != kNone) r->owner = AddReference(before == kSame ? object : other);
    const u8 h = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
    QT_ASSERT_EQ(h, 0);
    QT_ASSERT_TRUE(object->reference != nullptr);
    QT_EXPECT_TRUE(r->owner == object->reference);
    QT_EXPECT_EQ(object->reference->count_flags & kReferenceCountMask, 1u);
    QT_EXPECT_TRUE(other->reference == nullptr);
  }
}

// One pass over a tracked loop sounding 6 units ahead, after a change: (the change) -> the
// record kept, its state and whether it still holds a voice. Its sound gone, its object gone
// while it waits, its chunk not drawn this frame, or its voice ended.
QT_TEST(TrackedSounds, OnePassOverALoopAfterAChange) {
  enum Change { kNoSound, kGoneWhileWaiting, kChunkNotDrawn, kVoiceEnded, kOneShotWaiting };
  struct Case {
    const char* label;
    Change change;
    bool kept;
    u32 state;
    bool voice;
    u32 silenced;  // set_voice_volume calls with levels 0 before any mute
  };
  const Case cases[] = {{"no sound", kNoSound, false, 3, true, 1},
                        {"object gone while waiting", kGoneWhileWaiting, false, 3, false, 0},
                        {"chunk not drawn", kChunkNotDrawn, false, 3, true, 1},
                        {"voice ended", kVoiceEnded, true, 2, false, 0},
                        {"a one-shot left waiting", kOneShotWaiting, false, 3, false, 0}};
  for (const Case& k : cases) {
    InstanceContext* object = Scene();
    const u8 h = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
    QT_ASSERT_NE(h, kNoVoice);
    InstanceSound* r = RecordOf(h);
    SoundVoice* voice = GuestPointer<SoundVoice>(r->voice);
    r->frames = 1;
    switch (k.change) {
      case kNoSound: r->sound = 0; break;
      case kGoneWhileWaiting:
        MuteVoice(voice);
        ReleaseVoice(voice);
        r->voice = 0;
        SetTrackedState(r, kTrackedWaiting);
        object->reference->target = nullptr;
        break;
      case kChunkNotDrawn: object->chunk->drawing_stamp = place_kit::kFrame - 1; break;
      case kVoiceEnded: voice->flags &= ~kVoiceStarted; break;
      case kOneShotWaiting:
        r->voice = 0;
        r->flags &= ~kTrackedLoop;
        SetTrackedState(r, kTrackedWaiting);
        break;
    }
    qt::ClearCalls();
    UpdateInstanceSounds();
    QT_EXPECT_EQ(InUse(h), k.kept);
    QT_EXPECT_EQ(StateOf(h), k.state);
    QT_EXPECT_EQ(r->voice != 0, k.voice);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 0u);
    u32 silenced = 0;
    for (u32 c = 0; c < qt::Calls("orve_audio_set_voice_volume"); ++c) {
      if (qt::CallArg("orve_audio_set_voice_volume", c, 1) == 0 &&
          qt::CallArg("orve_audio_set_voice_volume", c, 2) == 0)
        ++silenced;
    }
    // A freed record whose voice still played is muted as well: one more call at levels 0.
    QT_EXPECT_EQ(silenced, k.silenced + (k.voice && !k.kept ? 1u : 0u));
  }
}

// Each pass sends the voice the pitch its factor asks for, and in surround output the angle the
// placement found is kept for the next pass.
QT_TEST(TrackedSounds, APassSendsThePitchAndKeepsTheSurroundAngle) {
  FreshSound();
  place_kit::Fresh(2);
  InstanceContext* object = place_kit::Object(place_kit::Chunk(0), 6.0f, 0.0f, 0.0f);
  const u8 h = PlayInstanceSoundAt(LoadedSound(), 0, object, 0, 0, 1.0f, 0.0f);
  QT_ASSERT_NE(h, kNoVoice);
  SoundVoice* voice = GuestPointer<SoundVoice>(RecordOf(h)->voice);
  SetInstanceSoundPitch(h, 2.0f);
  voice->angle = 0.0f;
  qt::ClearCalls();
  UpdateInstanceSounds();
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_voice_pitch"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_pitch", 0, 1), 8192u);
  QT_EXPECT_NEAR(voice->angle, 1.5707964f, 2e-3f);  // to the right
}
