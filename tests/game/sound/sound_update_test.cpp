// The per-frame sound update in its order, cutscene volumes, the group fade, stopping everything,
// and the reverb choice of the cores.
#include "game/sound/sound_update.h"

#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/sound/chunk_change.h"
#include "game/sound/sound_groups.h"
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"
#include "tests/game/sound/music_kit.h"
#include "tests/game/sound/sound_test_kit.h"

using namespace sound_test;

namespace {
// The clock handed to UpdateSound. A test that needs time to pass sets delta for one update and
// puts it back to 0, so that the updates of later tests don't move a fade along.
TimeClock g_clock = {1, 0, 0};

// Group g's stored right and left levels.
void StoreGroup(u32 g, u16 right, u16 left) {
  // The levels lie in pairs, right before left: group 1 takes entries 2 and 3.
  qr::guest::GroupLevels()[g * 2] = right;
  qr::guest::GroupLevels()[g * 2 + 1] = left;
}
}  // namespace

// While the sound is lent to a movie, UpdateSound answers 0 and leaves its work undone. The test
// first gives several steps something to do, a stopping player, a busy voice, a due compaction and
// a pending request, and then expects each of them untouched.
QT_TEST(SoundUpdate, ALentSoundFreezesEverything) {
  FreshSound();
  CreateMusic();
  MusicPlayer* stopping = &TheSoundSystem()->players[0];
  SetMusicState(stopping, kMusicStopping);
  StartOn(TakeVoice(&SoundCores()[0], 0), LoopingSound());
  qt::ClearCalls();
  qr::guest::SoundLentToMovie() = 1;
  // One short of the 36th call: an update that ran its steps would compact the sound memory and
  // bring the counter back to 0, so a counter still at 35 shows that it did not even count.
  qr::guest::SoundCompactCounter() = 35;
  qr::guest::PendingMusicRequest() = 1;
  QT_EXPECT_EQ(UpdateSound(false, &g_clock), 0);
  QT_EXPECT_EQ(qr::guest::SoundCompactCounter(), 35);
  QT_EXPECT_EQ(SoundCores()[0].voices[0].polls, 0);
  QT_EXPECT_EQ(qt::Calls("orve_audio_is_voice_free"), 0u);
  QT_EXPECT_EQ(MusicStateOf(stopping), kMusicStopping);
  QT_EXPECT_EQ(qr::guest::PendingMusicRequest(), 1u);
}

// The counter starts at 0 and the 36th update compacts and resets it, so compactions fall on calls
// 36 and 72. The rows check the call just before each of them as well, to catch a count that is
// off by one.
QT_TEST(SoundUpdate, StepsRunInOrderAndCompactionComesEveryThirtySixthCall) {
  FreshSound();
  struct Step {
    int calls;
    u32 compactions;
  };
  // The calls are running totals: the second row makes one more update after the first 35, the
  // third another 35.
  const Step steps[] = {{35, 0}, {36, 1}, {71, 1}, {72, 2}};
  int done = 0;
  for (const Step& k : steps) {
    // Paused and unpaused updates alternate, so the count has to advance in both.
    for (; done < k.calls; ++done) UpdateSound(done % 2 == 0, &g_clock);
    QT_EXPECT_EQ(qt::Calls("orve_audio_compact_sound_memory"), k.compactions);
  }
  QT_EXPECT_EQ(qr::guest::SoundCompactCounter(), 0);
}

// Pausing holds back the emitters but not the players. In an unpaused update the emitters go
// first, so a player that an emitter lets go of is stopped by the players' step of that same
// update; the other order would leave it for the next one.
QT_TEST(SoundUpdate, EmittersWaitWhilePausedAndComeBeforeThePlayers) {
  FreshSound();
  CreateMusic();
  SoundSystem* system = TheSoundSystem();
  const MusicRequest r = {0, 1.0f, 1.0f, 0.0f};
  QT_ASSERT_EQ(AddMusicEmitter(nullptr, &r, 0.0f), 1);  // no object: freed by its first pass
  MusicEmitter* e = GuestPointer<MusicEmitter>(MusicEmitterPool()->records);
  MusicPlayer* p = &system->players[1];
  SetMusicState(p, kMusicFaded);  // plays on at its levels: its own step does nothing
  // The link between emitter and player is made by hand here: the address names the player and the
  // flag says that the emitter has one, so both have to be set.
  e->player = GuestAddress(p);
  e->id_word |= kEmitterHasPlayer;
  MusicPlayer* stopping = &system->players[2];
  SetMusicState(stopping, kMusicStopping);
  UpdateSound(true, &g_clock);
  // The emitter has no object and would be freed by a pass, so its staying in the pool shows that
  // the paused update skipped it.
  QT_EXPECT_EQ(MusicEmitterPool()->count, 1);
  QT_EXPECT_EQ(MusicStateOf(stopping), kMusicIdle);  // players step while paused
  // The emitter gives its player back and the players' step stops it in the same update.
  UpdateSound(false, &g_clock);
  QT_EXPECT_EQ(MusicEmitterPool()->count, 0);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicIdle);
}

// A request left in the pending statics is started by the next update, which answers 1 and clears
// the flag. The update after it finds nothing pending and answers 0, so the music is streamed
// once.
QT_TEST(SoundUpdate, ThePendingRequestIsPlayedOnce) {
  music_kit::FreshMusic();
  qr::guest::PendingMusicRequest() = 1;
  qr::guest::PendingMusicSlot() = 2;
  *reinterpret_cast<MusicRequest*>(qr::guest::PendingMusicRecord()) =
      music_kit::Request(music_kit::kMono);
  QT_EXPECT_EQ(UpdateSound(false, &g_clock), 1);
  QT_EXPECT_EQ(UpdateSound(false, &g_clock), 0);
  QT_EXPECT_EQ(qr::guest::PendingMusicRequest(), 0u);
  // The request names slot 2, while the player comes from the free ones: the slot ends up holding
  // the address of player 0.
  QT_EXPECT_EQ(TheSoundSystem()->playing[2], GuestAddress(&TheSoundSystem()->players[0]));
  QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 1u);
}

// One update of a group fade started by FadeSoundGroups (time): (fade time, clock units of 0.5 s)
// -> the fade level and the level sent to every group, whose stored levels stay 4,096.
QT_TEST(SoundUpdate, TheGroupFadeScalesTheStoredLevels) {
  struct Case {
    const char* label;
    f32 time;
    s32 units;
    u32 level;  // the fade level's bits after the update
    u32 sends;  // group volumes sent
    u32 sent;   // the level each of them gets
  };
  // A quarter of a 2 s fade: one unit is 0.5 s, and 0.5 / 2 leaves a fade level of 0.75, so 4,096
  // x 0.75 = 3,072 is sent. In the last row 2 units are 1 s, twice the fade's length, and the
  // level stops at 0 instead of going negative. Without a fade the level stays 1 and nothing is
  // sent.
  const Case cases[] = {{"no fade", 0.0f, 1, 0x3F800000u, 0, 0},
                        {"a quarter of a 2 s fade", 2.0f, 1, 0x3F400000u, 4, 3072},
                        {"half of a 1 s fade", 1.0f, 1, 0x3F000000u, 4, 2048},
                        {"a fade run past its end", 0.5f, 2, 0u, 4, 0}};
  for (const Case& k : cases) {
    FreshSound();
    SetFullGroupLevels();
    // With the cutscene volumes at rest, the sends counted below come from the group fade alone.
    qr::guest::CutsceneVolumeMode() = 0;
    qr::guest::TimeToTicks() = 0.5f;  // seconds a clock unit
    g_clock.delta = k.units;
    FadeSoundGroups(k.time);
    UpdateSound(false, &g_clock);
    g_clock.delta = 0;
    QT_EXPECT_BITS(qr::guest::GroupFadeLevel(), k.level);
    QT_ASSERT_EQ(qt::Calls("orve_audio_set_group_volume"), k.sends);
    for (u32 g = 0; g < k.sends; ++g) {
      // The host is given a group as its number from 1 in the upper 16 bits: 0x10000 for group 0,
      // 0x40000 for group 3.
      QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", g, 0), u64(g + 1) << 16);
      QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", g, 1), u64(k.sent));
      QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", g, 2), u64(k.sent));
    }
    QT_EXPECT_EQ(qr::guest::GroupLevels()[0], 4096u);  // stored levels kept
  }
  // The fade time is a static that outlives the test, so it is put back to 0 and later updates
  // have no fade to step.
  qr::guest::GroupFadeTime() = 0.0f;
}

// One update polls each core's voices once, core 0 then core 1, and steps the cutscene volumes.
QT_TEST(SoundUpdate, OneUpdatePollsBothCoresOnceAndStepsTheCutsceneVolumes) {
  FreshSound();
  GameSound* sound = LoopingSound();
  SoundVoice* first = StartOn(TakeVoice(&SoundCores()[0], 0), sound);
  SoundVoice* second = StartOn(TakeVoice(&SoundCores()[1], 0), sound);
  SetFullGroupLevels();
  // No group fade runs, so the four group volumes counted at the end are those of the cutscene
  // step, one for each group.
  qr::guest::GroupFadeTime() = 0.0f;
  FadeToCutsceneVolumes();
  qr::guest::TimeToTicks() = 1.0f / 60.0f;
  g_clock.delta = 1;
  qt::ClearCalls();
  UpdateSound(false, &g_clock);
  g_clock.delta = 0;
  QT_EXPECT_EQ(first->polls, 1);
  QT_EXPECT_EQ(second->polls, 1);
  QT_ASSERT_EQ(qt::Calls("orve_audio_is_voice_free"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_is_voice_free", 0, 0), 0u);
  // The host numbers the voices of both cores in one row with 24 to a core, so voice 0 of core 1
  // is its voice 24.
  QT_EXPECT_EQ(qt::CallArg("orve_audio_is_voice_free", 1, 0), 24u);
  QT_EXPECT_NEAR(qr::guest::GroupFadeFactors()[0], 0.9875f, 0.0001f);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_group_volume"), 4u);
  qr::guest::CutsceneVolumeMode() = 0;
}

// The way down takes 32 updates of 1/60 s, in mode 1 until the last one sets the exact quarter and
// mode 2. Mode 2 holds the volumes without sending them again, and FadeFromCutsceneVolumes leads
// back to mode 0 with the factors at exactly 1.
QT_TEST(SoundUpdate, CutsceneVolumesGoDownToAQuarter) {
  FreshSound();
  SetFullGroupLevels();
  for (u32 g = 0; g < kSoundGroups; ++g) qr::guest::GroupFadeFactors()[g] = 1.0f;
  FadeToCutsceneVolumes();
  struct Step {
    u32 update;
    f32 factor;
  };
  // The fall is not linear: the first three updates take off 0.0125, 0.0127 and 0.0129. The factor
  // 0 in the row for update 31 is a mark, not an expected value: that row checks the mode alone,
  // one update before the end.
  const Step steps[] = {{1, 0.9875f}, {2, 0.9748f}, {3, 0.9619f}, {31, 0.0f}, {32, 0.25f}};
  u32 done = 0;
  for (const Step& s : steps) {
    while (done < s.update) {
      UpdateCutsceneVolumes(1.0f / 60.0f);
      ++done;
    }
    if (s.factor > 0.0f) QT_EXPECT_NEAR(qr::guest::GroupFadeFactors()[1], s.factor, 0.0001f);
    if (s.update == 31) QT_EXPECT_EQ(qr::guest::CutsceneVolumeMode(), 1);
  }
  QT_EXPECT_EQ(qr::guest::CutsceneVolumeMode(), 2);
  QT_EXPECT_BITS(qr::guest::GroupFadeFactors()[2], 0x3E800000u);  // groups 1-3 at a quarter
  QT_EXPECT_BITS(qr::guest::GroupFadeFactors()[3], 0x3F800000u);  // group 4 keeps its level
  const u32 sent = qt::Calls("orve_audio_set_group_volume");
  // The last four sends are the final update's, groups 1 to 4 in order. Groups 1 and 3 get 4,096 x
  // 0.25 = 1,024, and group 4, whose factor stayed 1, gets its full 4,096.
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", sent - 4, 1), 1024u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", sent - 2, 1), 1024u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", sent - 1, 1), 4096u);
  UpdateCutsceneVolumes(1.0f / 60.0f);
  // Once the quarter is reached, a further update sends nothing.
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_group_volume"), sent);
  FadeFromCutsceneVolumes();
  // Forty updates are more than the 32 the way down took, so the way back has time to finish.
  for (int i = 0; i < 40; ++i) UpdateCutsceneVolumes(1.0f / 60.0f);
  QT_EXPECT_EQ(qr::guest::CutsceneVolumeMode(), 0);
  QT_EXPECT_BITS(qr::guest::GroupFadeFactors()[0], 0x3F800000u);
}

// A cutscene step and StopAllSound both replace a group's unequal right and left levels by their
// average, in the stored levels or in what is sent. For 4,096 and 2,048 that is 3,072 on both
// sides.
QT_TEST(SoundUpdate, CutsceneStepsAndStopAllSoundFoldTheBalance) {
  FreshSound();
  StoreGroup(1, 4096, 2048);
  qr::guest::CutsceneVolumeMode() = 3;
  qr::guest::CutsceneVolumeLevel() = 1.0f;
  // No time passes in this step, yet the stored pair is averaged: the folding does not depend on
  // the fade moving.
  UpdateCutsceneVolumes(0.0f);
  QT_EXPECT_EQ(qr::guest::GroupLevels()[2], 3072u);
  QT_EXPECT_EQ(qr::guest::GroupLevels()[3], 3072u);
  // The step above made the pair equal, so it is set apart again for StopAllSound to fold.
  StoreGroup(1, 4096, 2048);
  const MusicRequest music = {0, 1.0f, 1.0f, 0.0f};
  QT_ASSERT_EQ(AddMusicEmitter(nullptr, &music, 0.0f), 1);
  qt::ClearCalls();
  StopAllSound();
  // Two rounds of four groups: ending the group fade sends the levels once, and the folded levels
  // follow. Calls 0 to 3 are the first round, so call 1 is group 2 with its 2,048 not yet
  // averaged, and call 5 is the same group in the second round.
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_group_volume"), 8u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 1, 1), 2048u);  // the fade's end first
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 5, 0), 0x20000u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 5, 1), 3072u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 5, 2), 3072u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 2u);
  QT_EXPECT_EQ(MusicEmitterPool()->count, 0);  // the music emitters stopped
}

// StopAllSound has to reach players through the playing slots and through the prepared ones. Three
// players are placed in different slots and states, and each must end idle with its slot emptied.
QT_TEST(SoundUpdate, StopAllSoundStopsEveryMusicSlot) {
  FreshSound();
  auto* system = static_cast<SoundSystem*>(MemoryAllocate(sizeof(SoundSystem)));
  QT_ASSERT_TRUE(system != nullptr);
  *system = SoundSystem{};
  ConstructMusic(system);
  QT_EXPECT_EQ(qt::Calls("orve_audio_reserve_sound_memory"), 3u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_reserve_sounds", 0, 0), 256u);
  // The bits of 60.0.
  QT_EXPECT_BITS(qr::guest::SoundRange(), 0x42700000u);
  QT_EXPECT_EQ(CoreNumber(&SoundCores()[1]), 1u);
  // StopAllSound takes no argument and works on the system this static names, so the new block has
  // to be put there before its slots are filled.
  qr::guest::SoundSystem() = GuestAddress(system);
  // Slots and players are numbered differently on purpose: slot 0 holds player 1, slot 1 player 2
  // and prepared slot 3 player 0, so clearing a slot by its player's number would show.
  system->playing[0] = GuestAddress(&system->players[1]);
  system->playing[1] = GuestAddress(&system->players[2]);
  system->prepared[3] = GuestAddress(&system->players[0]);
  SetMusicState(&system->players[2], kMusicFadingIn);
  SetMusicState(&system->players[0], kMusicPrepared);
  SetMusicState(&system->players[1], kMusicPlaying);
  qt::ClearCalls();
  StopAllSound();
  QT_EXPECT_EQ(MusicStateOf(&system->players[1]), kMusicIdle);
  QT_EXPECT_EQ(system->playing[0], 0u);
  QT_EXPECT_EQ(MusicStateOf(&system->players[2]), kMusicIdle);
  QT_EXPECT_EQ(MusicStateOf(&system->players[0]), kMusicIdle);
  QT_EXPECT_EQ(system->playing[1], 0u);
  QT_EXPECT_EQ(system->prepared[3], 0u);
}

// Everything StopAllSound leaves: both cores silenced and without reverb (core 0 first), no tracked
// sounds, the group fade ended and every cutscene factor back at 1; the cutscene mode as it was.
QT_TEST(SoundUpdate, StopAllSoundSilencesBothCoresAndEndsTheFades) {
  FreshSound();
  // Both cores start with a reverb, so that a mode of 0 afterwards is the work of StopAllSound.
  SoundCores()[0].reverb_mode = 3;
  SoundCores()[1].reverb_mode = 5;
  SoundVoice* v = StartOn(TakeVoice(&SoundCores()[1], 0), LoopingSound());
  QT_ASSERT_TRUE(AllocateInstanceSound(InstanceSoundPool()) >= 0);
  SetFullGroupLevels();
  FadeSoundGroups(2.0f);
  for (u32 g = 0; g < kSoundGroups; ++g) qr::guest::GroupFadeFactors()[g] = 0.25f;
  qr::guest::CutsceneVolumeMode() = 2;
  qt::ClearCalls();
  StopAllSound();
  QT_EXPECT_EQ(SoundCores()[0].reverb_mode, 0);
  QT_EXPECT_EQ(SoundCores()[1].reverb_mode, 0);
  QT_ASSERT_EQ(qt::Calls("orve_audio_clear_reverb"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_clear_reverb", 0, 0), 0u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_clear_reverb", 1, 0), 1u);
  // One voice is busy, the first of core 1, so a single volume goes out: host voice 24 at 0. The
  // voice is marked as waiting for its release at the same time.
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_voice_volume"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 0), 24u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 1), 0u);
  QT_EXPECT_EQ(v->flags & kVoiceReleasePending, kVoiceReleasePending);
  QT_EXPECT_EQ(InstanceSoundPool()->count, 0);
  QT_EXPECT_BITS(qr::guest::GroupFadeTime(), 0u);
  for (u32 g = 0; g < kSoundGroups; ++g)
    QT_EXPECT_BITS(qr::guest::GroupFadeFactors()[g], 0x3F800000u);
  QT_EXPECT_EQ(qr::guest::CutsceneVolumeMode(), 2);
  // The next update sends no group level: no fade is left to step.
  qr::guest::TimeToTicks() = 0.5f;
  // One clock unit is half a second here, enough to move the 2 s fade by a quarter if it were
  // still running.
  g_clock.delta = 1;
  qt::ClearCalls();
  UpdateSound(false, &g_clock);
  g_clock.delta = 0;
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_group_volume"), 0u);
  qr::guest::CutsceneVolumeMode() = 0;
}

// ConstructMusic over a block and statics an earlier run left: every field it owns is set afresh.
QT_TEST(SoundUpdate, ConstructMusicSetsEveryFieldOverStaleValues) {
  FreshSound();
  auto* block = static_cast<SoundSystem*>(MemoryAllocate(sizeof(SoundSystem)));
  QT_ASSERT_TRUE(block != nullptr);
  // A fill that is neither 0 nor a usual value makes a field that was not written stand out, and
  // shows which bits of a packed word were kept.
  __builtin_memset(block, 0xCC, sizeof(SoundSystem));
  for (u32 i = 0; i < kSoundGroups * 2; ++i) qr::guest::GroupLevels()[i] = 1000;
  for (u32 g = 0; g < kSoundGroups; ++g) qr::guest::GroupFadeFactors()[g] = 0.25f;
  for (u32 s = 0; s < kMusicSlots; ++s) qr::guest::MusicSlotQueued()[s] = 1;
  SoundCores()[0].core_word = 0x12340007u;
  SoundCores()[1].core_word = 0x0ABC00F0u;
  qt::ClearCalls();
  QT_EXPECT_TRUE(ConstructMusic(block) == block);
  for (u32 i = 0; i < kSoundGroups * 2; ++i) QT_EXPECT_EQ(qr::guest::GroupLevels()[i], 4096u);
  for (const MusicPlayer& p : block->players) {
    QT_EXPECT_EQ(p.voice_left, 0u);
    QT_EXPECT_EQ(p.voice_right, 0u);
    QT_EXPECT_EQ(p.stream, 0u);
    QT_EXPECT_EQ(p.stream2, 0u);
    QT_EXPECT_EQ(p.buffer, 0u);
    QT_EXPECT_EQ(p.flags, 0xCCCCCCC0u);  // mono, state 0; the upper bits kept
    QT_EXPECT_NE(p.sound_memory, 0xCCCCCCCCu);
  }
  for (u32 s = 0; s < kMusicSlots; ++s) {
    QT_EXPECT_EQ(block->prepared[s], 0u);
    QT_EXPECT_EQ(block->playing[s], 0u);
    QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[s], 0u);
  }
  // The core's number replaces the stale low bits and the upper half of the word is kept:
  // 0x0ABC00F0 becomes 0x0ABC0001 on core 1.
  QT_EXPECT_EQ(SoundCores()[0].core_word, 0x12340000u);
  QT_EXPECT_EQ(SoundCores()[1].core_word, 0x0ABC0001u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_reset"), 1u);
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_group_volume"), 4u);
  for (u32 g = 0; g < kSoundGroups; ++g) {
    QT_EXPECT_BITS(qr::guest::GroupFadeFactors()[g], 0x3F800000u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", g, 0), u64(g + 1) << 16);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", g, 1), 4096u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", g, 2), 4096u);
  }
  // The host is reset before the group volumes are sent, and the volumes go out before the sounds
  // are reserved.
  QT_EXPECT_TRUE(qt::CalledBefore("orve_audio_reset", "orve_audio_set_group_volume"));
  QT_EXPECT_TRUE(qt::CalledBefore("orve_audio_set_group_volume", "orve_audio_reserve_sounds", 3));
  QT_ASSERT_EQ(qt::Calls("orve_audio_reserve_sound_memory"), 3u);
  for (u32 i = 0; i < kMusicPlayers; ++i)
    QT_EXPECT_EQ(qt::CallArg("orve_audio_reserve_sound_memory", i, 0), 0x8000u);
  MemoryDeallocate_(block);
}

// UseReverb sends a reverb to the host when no core has it yet, and answers its mode. Asking again
// for settings a core already holds sends nothing, and type 255 stands for no reverb: it answers 0
// and leaves the cores as they are.
QT_TEST(SoundUpdate, UseReverbPicksACoreAndSendsOnce) {
  FreshSound();
  ReverbSettings hall = {2, {}, 1.0f, 0.5f, 0.5f};
  QT_EXPECT_EQ(UseReverb(&hall), 2);
  QT_EXPECT_EQ(UseReverb(&hall), 2);
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 0), 0u);
  // The fractions are scaled and cut, not rounded: depth 0.5 x 32,767 = 16,383.5 gives 16,383, and
  // feedback 0.5 x 127 = 63.5 gives 63. The delay of 1 becomes 127.
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 2), 16383u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 4), 127u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 5), 63u);
  // Core 1 has no reverb: it scores higher than core 0 now.
  ReverbSettings room = {0, {}, 0.0f, 0.0f, 1.0f};
  // Type 0 is kept as mode 9, since mode 0 already means that a core has no reverb.
  QT_EXPECT_EQ(UseReverb(&room), 9);
  QT_EXPECT_EQ(SoundCores()[1].reverb_mode, 9);
  QT_EXPECT_EQ(SoundCores()[1].depth_left, 32767);
  ReverbSettings unset = {255, {}, 0.0f, 0.0f, 0.0f};
  QT_EXPECT_EQ(UseReverb(&unset), 0);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 2u);
  QT_EXPECT_EQ(SoundCores()[0].reverb_mode, 2);
  // At full depth too: the second call matches the depth the first one stored.
  FreshSound();
  ReverbSettings full = {3, {}, 0.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(UseReverb(&full), 3);
  QT_EXPECT_EQ(UseReverb(&full), 3);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
}

// The core UseReverb gives a new reverb and what it sends: (both cores' modes and busy voices,
// the settings) -> the mode answered and the core set, or none. A core without reverb scores
// 10,000, one with a reverb its free voices; core 1 only when it scores more.
QT_TEST(SoundUpdate, UseReverbChoosesTheCoreWithTheMostFreeVoices) {
  struct Case {
    const char* label;
    s32 mode0, mode1;
    u32 busy0, busy1;
    u8 type;
    s32 mode;  // answered
    s32 core;  // set, -1 none
  };
  // With 24 voices to a core, one busy voice leaves 23. In the first row core 1 scores 24 against
  // 23 and is taken; in the third both score 23, and the tie goes to core 0. The fourth is a tie
  // as well, 10,000 each, as neither core has a reverb.
  const Case cases[] = {{"voice 0 busy on core 0: core 1", 3, 5, 0x1u, 0, 2, 2, 1},
                        {"voice 0 busy on core 1: core 0", 3, 5, 0, 0x1u, 2, 2, 0},
                        {"as many free: core 0", 3, 5, 0x10u, 0x800000u, 2, 2, 0},
                        {"type 6, the last reverb", 0, 0, 0, 0, 6, 6, 0},
                        {"type 7 is none", 3, 5, 0, 0, 7, 0, -1}};
  for (const Case& k : cases) {
    FreshSound();
    SoundCores()[0].reverb_mode = k.mode0;
    SoundCores()[1].reverb_mode = k.mode1;
    SoundCores()[0].busy_mask = k.busy0;
    SoundCores()[1].busy_mask = k.busy1;
    const ReverbSettings s = {k.type, {}, 0.25f, 1.0f, 0.5f};  // delay, feedback, depth
    QT_EXPECT_EQ(UseReverb(&s), k.mode);
    if (k.core < 0) {
      QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 0u);
      QT_EXPECT_EQ(SoundCores()[0].reverb_mode, k.mode0);
      QT_EXPECT_EQ(SoundCores()[1].reverb_mode, k.mode1);
      continue;
    }
    const SoundCore* core = &SoundCores()[k.core];
    QT_EXPECT_EQ(core->reverb_mode, k.mode);
    QT_EXPECT_EQ(core->depth_left, 16383);
    QT_EXPECT_EQ(core->depth_right, 16383);
    // The core that was not chosen keeps the reverb it had.
    QT_EXPECT_EQ(SoundCores()[1 - k.core].reverb_mode, k.core == 0 ? k.mode1 : k.mode0);
    QT_ASSERT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
    // In the order sent: core, mode, left and right depth, delay and feedback. The delay is 0.25 x
    // 127 = 31.75, cut to 31.
    const u64 sent[] = {u64(k.core), u64(k.mode), 16383, 16383, 31, 127};
    for (u32 arg = 0; arg < 6; ++arg)
      QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, arg), sent[arg]);
  }
}

// SetReverbFromSettings on a given core: type 6 is the last it applies, type 7 changes nothing.
QT_TEST(SoundUpdate, SetReverbFromSettingsAppliesTypesUpToSix) {
  FreshSound();
  SoundCore* core = &SoundCores()[1];
  const ReverbSettings six = {6, {}, 0.0f, 0.0f, 0.5f};
  SetReverbFromSettings(core, &six);
  QT_EXPECT_EQ(core->reverb_mode, 6);
  QT_EXPECT_EQ(core->depth_right, 16383);
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 0), 1u);
  const ReverbSettings seven = {7, {}, 0.0f, 0.0f, 1.0f};
  SetReverbFromSettings(core, &seven);
  QT_EXPECT_EQ(core->reverb_mode, 6);
  QT_EXPECT_EQ(core->depth_left, 16383);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
  // Type 7 does not clear the reverb either: the core goes on with type 6 at its old depth.
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 0u);
}

// The setters of one core, then the two calls that work on both. SetReverbDepth stores its values
// without setting the host's reverb, while SetReverbVolume stores and sends. SetReverb packs delay
// and feedback into the word that also holds the core's number, which must survive it.
QT_TEST(SoundUpdate, CoreReverbSetters) {
  FreshSound();
  SoundCore* core = &SoundCores()[1];
  // Depths and reverb volumes are stored in units of 1/32,767.
  SetReverbDepth(core, 1.0f, 1.0f);
  QT_EXPECT_EQ(core->depth_left, 32767);
  QT_EXPECT_EQ(core->depth_right, 32767);
  SetReverbDepth(core, 0.5f, 0.25f);
  QT_EXPECT_EQ(core->depth_left, 16383);
  QT_EXPECT_EQ(core->depth_right, 8191);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 0u);
  qt::ClearCalls();
  SetReverbVolume(core, 0.75f, 1.0f);
  QT_EXPECT_EQ(core->reverb_volume_left, 24575);
  QT_EXPECT_EQ(core->reverb_volume_right, 32767);
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_reverb_volume"), 1u);
  const u64 volume_sent[] = {1, 24575, 32767};
  for (u32 arg = 0; arg < 3; ++arg)
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb_volume", 0, arg), volume_sent[arg]);
  core->idle_frames = 50;
  // The delay has 7 bits in the core's word, so 200 is stored as 200 - 128 = 72, while the host is
  // sent the whole 200.
  SetReverb(core, 4, 200, 5);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 4), 200u);
  QT_EXPECT_EQ((core->core_word >> kCoreDelayShift) & 0x7F, 72u);
  QT_EXPECT_EQ((core->core_word >> kCoreFeedbackShift) & 0x7F, 5u);
  QT_EXPECT_EQ(core->idle_frames, 0);  // a new reverb starts its idle count over
  QT_EXPECT_EQ(CoreNumber(core), 1u);
  // Mode 0 clears the host's reverb instead of setting one, and the delay and feedback given with
  // it are not stored: the delay stays 72 and does not become 9.
  SetReverb(core, 0, 9, 9);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 1u);
  QT_EXPECT_EQ((core->core_word >> kCoreDelayShift) & 0x7F, 72u);  // kept
  QT_EXPECT_EQ(core->reverb_mode, 0);
  SetReverb(&SoundCores()[0], 6, 1, 3);
  qt::ClearCalls();
  RestoreReverbs();
  // Core 1 was left at mode 0 above, so RestoreReverbs has one reverb to send, that of core 0 with
  // its stored delay and feedback.
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 1), 6u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 4), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 5), 3u);
  ClearReverbs();
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 2u);
  // ClearReverbs silences the host's reverbs but leaves the stored mode, which is what
  // RestoreReverbs sends from.
  QT_EXPECT_EQ(SoundCores()[0].reverb_mode, 6);
}

// A core matches when its mode is the one the type maps to and its stored depth equals the scaled
// depth. Type 0 maps to mode 9, types 1 to 6 to their own number, and the higher types tried, 7
// and 255, to mode 0.
QT_TEST(SoundUpdate, ReverbMatchesByModeAndDepth) {
  FreshSound();
  SoundCore* core = &SoundCores()[0];
  struct Case {
    const char* label;
    u8 type;
    f32 depth;
    s32 mode;
    s32 depth_left;
    s32 match;
  };
  // The depth has to match exactly in stored units: 0.5 is cut to 16,383, so a core at 16,384 is
  // refused although its mode fits.
  const Case cases[] = {{"type 0 needs mode 9", 0, 0.5f, 9, 16383, 1},
                        {"type 0 on mode 1", 0, 0.5f, 1, 16383, 0},
                        {"type 1 needs mode 1", 1, 0.5f, 1, 16383, 1},
                        {"type 2 needs mode 2", 2, 0.5f, 2, 16383, 1},
                        {"type 3 needs mode 3", 3, 0.5f, 3, 16383, 1},
                        {"type 4 needs mode 4", 4, 0.5f, 4, 16383, 1},
                        {"type 5 needs mode 5", 5, 0.5f, 5, 16383, 1},
                        {"type 6 needs mode 6", 6, 0.5f, 6, 16383, 1},
                        {"type 7 needs no reverb", 7, 0.5f, 0, 16383, 1},
                        {"type 7 on mode 6", 7, 0.5f, 6, 16383, 0},
                        {"type 255 needs no reverb", 255, 0.5f, 0, 16383, 1},
                        {"type 255 on mode 9", 255, 0.5f, 9, 16383, 0},
                        {"other depth", 3, 0.5f, 3, 16384, 0},
                        {"full depth", 3, 1.0f, 3, 32767, 1}};
  for (const Case& k : cases) {
    core->reverb_mode = k.mode;
    // The right depth is not set for the rows. Rows at 16,383 and at 32,767 both match all the
    // same, so the left depth is the one compared.
    core->depth_left = k.depth_left;
    ReverbSettings s = {k.type, {}, 0.0f, 0.0f, k.depth};
    QT_EXPECT_EQ(ReverbMatches(core, &s), k.match);
  }
}
