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
TimeClock g_clock = {1, 0, 0};

// Group g's stored right and left levels.
void StoreGroup(u32 g, u16 right, u16 left) {
  qr::guest::GroupLevels()[g * 2] = right;
  qr::guest::GroupLevels()[g * 2 + 1] = left;
}
}  // namespace

QT_TEST(SoundUpdate, ALentSoundFreezesEverything) {
  FreshSound();
  CreateMusic();
  MusicPlayer* stopping = &TheSoundSystem()->players[0];
  SetMusicState(stopping, kMusicStopping);
  StartOn(TakeVoice(&SoundCores()[0], 0), LoopingSound());
  qt::ClearCalls();
  qr::guest::SoundLentToMovie() = 1;
  qr::guest::SoundCompactCounter() = 35;
  qr::guest::PendingMusicRequest() = 1;
  QT_EXPECT_EQ(UpdateSound(false, &g_clock), 0);
  QT_EXPECT_EQ(qr::guest::SoundCompactCounter(), 35);
  QT_EXPECT_EQ(SoundCores()[0].voices[0].polls, 0);
  QT_EXPECT_EQ(qt::Calls("orve_audio_is_voice_free"), 0u);
  QT_EXPECT_EQ(MusicStateOf(stopping), kMusicStopping);
  QT_EXPECT_EQ(qr::guest::PendingMusicRequest(), 1u);
}

QT_TEST(SoundUpdate, StepsRunInOrderAndCompactionComesEveryThirtySixthCall) {
  FreshSound();
  struct Step {
    int calls;
    u32 compactions;
  };
  const Step steps[] = {{35, 0}, {36, 1}, {71, 1}, {72, 2}};
  int done = 0;
  for (const Step& k : steps) {
    for (; done < k.calls; ++done) UpdateSound(done % 2 == 0, &g_clock);
    QT_EXPECT_EQ(qt::Calls("orve_audio_compact_sound_memory"), k.compactions);
  }
  QT_EXPECT_EQ(qr::guest::SoundCompactCounter(), 0);
}

QT_TEST(SoundUpdate, EmittersWaitWhilePausedAndComeBeforeThePlayers) {
  FreshSound();
  CreateMusic();
  SoundSystem* system = TheSoundSystem();
  const MusicRequest r = {0, 1.0f, 1.0f, 0.0f};
  QT_ASSERT_EQ(AddMusicEmitter(nullptr, &r, 0.0f), 1);  // no object: freed by its first pass
  MusicEmitter* e = GuestPointer<MusicEmitter>(MusicEmitterPool()->records);
  MusicPlayer* p = &system->players[1];
  SetMusicState(p, kMusicFaded);  // plays on at its levels: its own step does nothing
  e->player = GuestAddress(p);
  e->id_word |= kEmitterHasPlayer;
  MusicPlayer* stopping = &system->players[2];
  SetMusicState(stopping, kMusicStopping);
  UpdateSound(true, &g_clock);
  QT_EXPECT_EQ(MusicEmitterPool()->count, 1);
  QT_EXPECT_EQ(MusicStateOf(stopping), kMusicIdle);  // players step while paused
  // The emitter gives its player back and the players' step stops it in the same update.
  UpdateSound(false, &g_clock);
  QT_EXPECT_EQ(MusicEmitterPool()->count, 0);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicIdle);
}

QT_TEST(SoundUpdate, ThePendingRequestIsPlayedOnce) {
  music_kit::FreshMusic();
  qr::guest::PendingMusicRequest() = 1;
  qr::guest::PendingMusicSlot() = 2;
  *reinterpret_cast<MusicRequest*>(qr::guest::PendingMusicRecord()) =
      music_kit::Request(music_kit::kMono);
  QT_EXPECT_EQ(UpdateSound(false, &g_clock), 1);
  QT_EXPECT_EQ(UpdateSound(false, &g_clock), 0);
  QT_EXPECT_EQ(qr::guest::PendingMusicRequest(), 0u);
  QT_EXPECT_EQ(TheSoundSystem()->playing[2], GuestAddress(&TheSoundSystem()->players[0]));
  QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 1u);
}

QT_TEST(SoundUpdate, TheGroupFadeScalesTheStoredLevels) {
  FreshSound();
  SetFullGroupLevels();
  qr::guest::TimeToTicks() = 0.5f;  // seconds a clock unit
  g_clock.delta = 1;
  FadeSoundGroups(2.0f);
  UpdateSound(false, &g_clock);
  g_clock.delta = 0;
  QT_EXPECT_BITS(qr::guest::GroupFadeLevel(), 0x3F400000u);  // 1 - 0.5 / 2
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_group_volume"), 4u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 3, 0), 0x40000u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 3, 1), 3072u);
  QT_EXPECT_EQ(qr::guest::GroupLevels()[0], 4096u);  // stored levels kept
}

QT_TEST(SoundUpdate, CutsceneVolumesGoDownToAQuarter) {
  FreshSound();
  SetFullGroupLevels();
  for (u32 g = 0; g < kSoundGroups; ++g) qr::guest::GroupFadeFactors()[g] = 1.0f;
  FadeToCutsceneVolumes();
  struct Step {
    u32 update;
    f32 factor;
  };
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
  QT_EXPECT_BITS(qr::guest::GroupFadeFactors()[3], 0x3F800000u);  // group 4 keeps its level
  const u32 sent = qt::Calls("orve_audio_set_group_volume");
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", sent - 4, 1), 1024u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", sent - 1, 1), 4096u);
  UpdateCutsceneVolumes(1.0f / 60.0f);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_group_volume"), sent);
  FadeFromCutsceneVolumes();
  for (int i = 0; i < 40; ++i) UpdateCutsceneVolumes(1.0f / 60.0f);
  QT_EXPECT_EQ(qr::guest::CutsceneVolumeMode(), 0);
  QT_EXPECT_BITS(qr::guest::GroupFadeFactors()[0], 0x3F800000u);
}

QT_TEST(SoundUpdate, CutsceneStepsAndStopAllSoundFoldTheBalance) {
  FreshSound();
  StoreGroup(1, 4096, 2048);
  qr::guest::CutsceneVolumeMode() = 3;
  qr::guest::CutsceneVolumeLevel() = 1.0f;
  UpdateCutsceneVolumes(0.0f);
  QT_EXPECT_EQ(qr::guest::GroupLevels()[2], 3072u);
  QT_EXPECT_EQ(qr::guest::GroupLevels()[3], 3072u);
  StoreGroup(1, 4096, 2048);
  const MusicRequest music = {0, 1.0f, 1.0f, 0.0f};
  QT_ASSERT_EQ(AddMusicEmitter(nullptr, &music, 0.0f), 1);
  qt::ClearCalls();
  StopAllSound();
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_group_volume"), 8u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 1, 1), 2048u);  // the fade's end first
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 5, 0), 0x20000u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 5, 1), 3072u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_group_volume", 5, 2), 3072u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 2u);
  QT_EXPECT_EQ(MusicEmitterPool()->count, 0);  // the music emitters stopped
}

QT_TEST(SoundUpdate, StopAllSoundStopsEveryMusicSlot) {
  FreshSound();
  auto* system = static_cast<SoundSystem*>(MemoryAllocate(sizeof(SoundSystem)));
  QT_ASSERT_TRUE(system != nullptr);
  *system = SoundSystem{};
  ConstructMusic(system);
  QT_EXPECT_EQ(qt::Calls("orve_audio_reserve_sound_memory"), 3u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_reserve_sounds", 0, 0), 256u);
  QT_EXPECT_BITS(qr::guest::SoundRange(), 0x42700000u);
  QT_EXPECT_EQ(CoreNumber(&SoundCores()[1]), 1u);
  qr::guest::SoundSystem() = GuestAddress(system);
  system->playing[1] = GuestAddress(&system->players[2]);
  system->prepared[3] = GuestAddress(&system->players[0]);
  SetMusicState(&system->players[2], kMusicFadingIn);
  SetMusicState(&system->players[0], kMusicPrepared);
  qt::ClearCalls();
  StopAllSound();
  QT_EXPECT_EQ(MusicStateOf(&system->players[2]), kMusicIdle);
  QT_EXPECT_EQ(MusicStateOf(&system->players[0]), kMusicIdle);
  QT_EXPECT_EQ(system->playing[1], 0u);
  QT_EXPECT_EQ(system->prepared[3], 0u);
}

QT_TEST(SoundUpdate, UseReverbPicksACoreAndSendsOnce) {
  FreshSound();
  ReverbSettings hall = {2, {}, 1.0f, 0.5f, 0.5f};
  QT_EXPECT_EQ(UseReverb(&hall), 2);
  QT_EXPECT_EQ(UseReverb(&hall), 2);
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 0), 0u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 2), 16383u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 4), 127u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 5), 63u);
  // Core 1 has no reverb: it scores higher than core 0 now.
  ReverbSettings room = {0, {}, 0.0f, 0.0f, 1.0f};
  QT_EXPECT_EQ(UseReverb(&room), 9);
  QT_EXPECT_EQ(SoundCores()[1].reverb_mode, 9);
  QT_EXPECT_EQ(SoundCores()[1].depth_left, 32767);
  ReverbSettings unset = {255, {}, 0.0f, 0.0f, 0.0f};
  QT_EXPECT_EQ(UseReverb(&unset), 0);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 2u);
  QT_EXPECT_EQ(SoundCores()[0].reverb_mode, 2);
}

QT_TEST(SoundUpdate, CoreReverbSetters) {
  FreshSound();
  SoundCore* core = &SoundCores()[1];
  SetReverbDepth(core, 0.5f, 0.25f);
  QT_EXPECT_EQ(core->depth_left, 16383);
  QT_EXPECT_EQ(core->depth_right, 8191);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 0u);
  SetReverb(core, 4, 200, 5);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 4), 200u);
  QT_EXPECT_EQ((core->core_word >> kCoreDelayShift) & 0x7F, 72u);
  QT_EXPECT_EQ(CoreNumber(core), 1u);
  SetReverb(core, 0, 9, 9);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 1u);
  QT_EXPECT_EQ((core->core_word >> kCoreDelayShift) & 0x7F, 72u);  // kept
  QT_EXPECT_EQ(core->reverb_mode, 0);
  SetReverb(&SoundCores()[0], 6, 1, 2);
  qt::ClearCalls();
  RestoreReverbs();
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_reverb"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 1), 6u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_reverb", 0, 5), 2u);
  ClearReverbs();
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 2u);
  QT_EXPECT_EQ(SoundCores()[0].reverb_mode, 6);
}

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
  const Case cases[] = {{"type 0 needs mode 9", 0, 0.5f, 9, 16383, 1},
                        {"type 0 on mode 1", 0, 0.5f, 1, 16383, 0},
                        {"type 255 needs no reverb", 255, 0.5f, 0, 16383, 1},
                        {"type 255 on mode 9", 255, 0.5f, 9, 16383, 0},
                        {"other depth", 3, 0.5f, 3, 16384, 0}};
  for (const Case& k : cases) {
    core->reverb_mode = k.mode;
    core->depth_left = k.depth_left;
    ReverbSettings s = {k.type, {}, 0.0f, 0.0f, k.depth};
    QT_EXPECT_EQ(ReverbMatches(core, &s), k.match);
  }
}
