// Taking, starting, polling and freeing voices, on the product's audio service: busy voices are
// sounds the test started there, free ones sounds it refused or stopped.
#include "game/sound/chunk_change.h"
#include "tests/game/sound/sound_test_kit.h"

using namespace sound_test;

namespace {
// Every voice of both cores taken and started with a plain looping sound.
void FillBothCores(GameSound* sound) {
  for (u32 i = 0; i < kVoicesPerCore * kSoundCores; ++i) {
    SoundVoice* v = FindFreeVoice(0, 0);
    QT_ASSERT_TRUE(v != nullptr);
    StartOn(v, sound);
  }
}
}  // namespace

QT_TEST(SoundVoices, StealingTakesOnlyPlainSounds) {
  FreshSound();
  GameSound* sound = LoopingSound();
  FillBothCores(sound);
  UpdateSoundCore(&SoundCores()[0]);
  QT_EXPECT_EQ(SoundCores()[0].busy_mask, 0xFFFFFFu);  // the host still plays them all
  qt::ClearCalls();
  QT_EXPECT_TRUE(FindFreeVoice(0, 0) == nullptr);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_volume"), 0u);
  SoundVoice* taken = FindFreeVoice(0, 1);
  QT_EXPECT_TRUE(taken == &SoundCores()[0].voices[0]);
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_voice_volume"), 1u);
  for (u32 arg = 0; arg < 3; ++arg)
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, arg), 0u);
  QT_EXPECT_EQ(taken->flags & kVoiceReleasePending, kVoiceReleasePending);
  QT_EXPECT_EQ(taken->level_left, 0);  // the levels it now has on the host
  QT_EXPECT_EQ(taken->level_right, 0);
  // Voices owned by tracked sounds or music players are never taken away.
  for (u32 c = 0; c < kSoundCores; ++c) {
    for (SoundVoice& v : SoundCores()[c].voices) v.flags |= 1u << kVoiceStateShift;
  }
  QT_EXPECT_TRUE(FindFreeVoice(0, 1) == nullptr);
}

QT_TEST(SoundVoices, AKindLandsOnTheCoreCarryingItsReverb) {
  FreshSound();
  SoundCores()[1].reverb_mode = 5;
  SoundVoice* v = FindFreeVoice(5, 0);
  QT_EXPECT_TRUE(v == &SoundCores()[1].voices[0]);
  QT_EXPECT_EQ(VoiceNumber(v), 24u);
  // A dry sound goes to the core without reverb, a kind no core carries too.
  QT_EXPECT_TRUE(FindFreeVoice(0, 0) == &SoundCores()[0].voices[0]);
  QT_EXPECT_TRUE(FindFreeVoice(3, 0) == &SoundCores()[0].voices[1]);
  // With the reverb on the first core, a dry sound passes over its free voices to the second.
  FreshSound();
  SoundCores()[0].reverb_mode = 5;
  SoundVoice* dry = FindFreeVoice(0, 0);
  QT_EXPECT_TRUE(dry == &SoundCores()[1].voices[0]);
  QT_EXPECT_EQ(VoiceNumber(dry), 24u);
}

// Which core's voice FindFreeVoice takes: (reverb modes and busy masks of the cores, kind) -> core
// and voice index, or none. The kind's core first, then a core without reverb, then any core,
// core 0 first every time.
QT_TEST(SoundVoices, FindFreeVoicePrefersTheKindsCoreThenADryCoreThenCoreZero) {
  struct Case {
    const char* label;
    s32 mode0, mode1;
    u32 busy0, busy1;
    s32 kind;
    s32 core;  // -1: no voice
    u32 index;
  };
  const Case cases[] = {
      {"a dry core whose only free voice is voice 0", 0, 0, 0xFFFFFEu, 0, 0, 0, 0},
      {"the kind's core full: the dry core", 0, 5, 0, 0xFFFFFFu, 5, 0, 0},
      {"kind 1 on core 1", 0, 1, 0, 0, 1, 1, 0},
      {"the kind on core 0", 5, 0, 0, 0, 5, 0, 0},
      {"both cores carry other reverbs: core 0", 3, 5, 0x3u, 0, 0, 0, 2},
      {"other reverbs, core 1 full: core 0", 3, 5, 0, 0xFFFFFFu, 0, 0, 0},
      {"other reverbs, core 0 full: core 1", 3, 5, 0xFFFFFFu, 0x1u, 0, 1, 1},
      {"the kind's core full, the other carries another reverb", 3, 5, 0, 0xFFFFFFu, 5, 0, 0},
      {"other reverbs, both full", 3, 5, 0xFFFFFFu, 0xFFFFFFu, 0, -1, 0},
  };
  for (const Case& k : cases) {
    FreshSound();
    SoundCores()[0].reverb_mode = k.mode0;
    SoundCores()[1].reverb_mode = k.mode1;
    SoundCores()[0].busy_mask = k.busy0;
    SoundCores()[1].busy_mask = k.busy1;
    SoundVoice* v = FindFreeVoice(k.kind, 0);
    if (k.core < 0) {
      QT_EXPECT_TRUE(v == nullptr);
      continue;
    }
    QT_EXPECT_TRUE(v == &SoundCores()[k.core].voices[k.index]);
    QT_EXPECT_EQ(SoundCores()[k.core].busy_mask & (1u << k.index), 1u << k.index);
  }
}

// Taking a free voice sets its index, hold and core bits afresh and keeps started, reverb, state
// and a pending key-off, whatever an earlier owner left in the record.
QT_TEST(SoundVoices, TakingAVoiceRewritesItsIndexHoldAndCoreBits) {
  struct Case {
    const char* label;
    u32 core;
    u32 stale;  // the flags before the take
    u32 taken;  // after it
  };
  const u32 kept = kVoiceStarted | kVoiceReverb | (2u << kVoiceStateShift) | kVoiceReleasePending;
  const Case cases[] = {
      {"core 0, stale index, hold and core bits", 0, 5u | kVoiceHeld | kVoiceCore | kept, kept},
      {"core 1, stale index and hold", 1, 3u | kVoiceHeld, kVoiceCore},
  };
  for (const Case& k : cases) {
    FreshSound();
    SoundVoice* v = &SoundCores()[k.core].voices[0];
    v->flags = k.stale;
    QT_ASSERT_TRUE(TakeVoice(&SoundCores()[k.core], 0) == v);
    QT_EXPECT_EQ(v->flags, k.taken);
    QT_EXPECT_EQ(VoiceNumber(v), k.core * 24);
    QT_EXPECT_EQ(SoundCores()[k.core].busy_mask, 1u);
  }
}

QT_TEST(SoundVoices, StartsSendLevelPitchAndLoopLimit) {
  struct Case {
    const char* label;
    f32 volume;
    s32 loops;
    f32 pitch_factor;
    u32 level, loop_limit, pitch;
  };
  const Case cases[] = {{"volume 0 is full", 0.0f, 0, 1.0f, 16383, 0, 4096},
                        {"half volume", 0.5f, 0, 0.5f, 8191, 0, 2048},
                        {"loop -1 sends 1", 1.0f, -1, 0.0f, 16383, 1, 4096},
                        {"loop 3", 1.0f, 3, 2.0f, 16383, 3, 8192}};
  FreshSound();
  GameSound* sound = LoopingSound();
  u32 call = 0;
  for (const Case& k : cases) {
    SoundVoice* v = FindFreeVoice(0, 0);
    QT_ASSERT_TRUE(v != nullptr);
    // What an older sound left in the record: a start writes every field over it.
    v->pitch_factor = -1.0f;
    v->volume = -1.0f;
    v->polls = 7;
    v->pitch = 1;
    v->angle = 0.5f;
    v->flags |= 1u << kVoiceStateShift;
    const u32 number = PlaySoundOnVoice(v, sound, 0x20000, k.loops, k.volume, k.pitch_factor);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", call, 0), u64(kLoopingBank));
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", call, 1), u64(0x20000 | number));
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", call, 2), u64(k.level));
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", call, 3), u64(k.level));
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", call, 4), u64(k.pitch));
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", call, 6), u64(kReleaseRate));
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", call, 7), u64(k.loop_limit));
    QT_EXPECT_EQ(v->flags & (kVoiceStarted | kVoiceState), kVoiceStarted);
    QT_EXPECT_EQ(v->polls, 0);
    QT_EXPECT_BITS(v->angle, 0u);
    QT_EXPECT_EQ(u32(v->pitch), k.pitch);
    QT_EXPECT_EQ(u32(v->level_left), k.level);
    QT_EXPECT_EQ(u32(v->level_right), k.level);
    QT_EXPECT_BITS(v->volume, __builtin_bit_cast(u32, k.volume));
    QT_EXPECT_BITS(v->pitch_factor, __builtin_bit_cast(u32, k.pitch_factor));
    ++call;
  }
}

// Steps of the core update after a stop: (update after the stop, releases sent by then, busy).
QT_TEST(SoundVoices, AStopAtPollThreeIsKeyedOffOnTheEighthUpdate) {
  FreshSound();
  GameSound* sound = LoopingSound();
  SoundVoice* v = StartOn(TakeVoice(&SoundCores()[0], 0), sound);
  for (int i = 0; i < 3; ++i) UpdateSoundCore(&SoundCores()[0]);
  QT_EXPECT_EQ(v->polls, 3);
  StopAllSound();
  struct Step {
    u32 update;
    u32 releases;
  };
  const Step steps[] = {{1, 0}, {7, 0}, {8, 1}, {12, 1}};
  u32 done = 0;
  for (const Step& s : steps) {
    while (done < s.update) {
      UpdateSoundCore(&SoundCores()[0]);
      ++done;
    }
    QT_EXPECT_EQ(qt::Calls("orve_audio_release_voice"), s.releases);
  }
  QT_EXPECT_EQ(qt::CallArg("orve_audio_release_voice", 0, 0), 0u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_release_voice", 0, 1), u64(kReleaseRate));
}

// A key-off pending when the host reports the voice free goes with the old sound.
QT_TEST(SoundVoices, AFreedVoiceDropsItsPendingKeyOff) {
  FreshSound();
  GameSound* sound = LoopingSound();
  SoundCore* core = &SoundCores()[0];
  SoundVoice* v = StartOn(TakeVoice(core, 0), sound);
  for (int i = 0; i < 3; ++i) UpdateSoundCore(core);
  MuteVoice(v);
  Platform::Audio::Reset();  // the host voice ends
  UpdateSoundCore(core);
  QT_EXPECT_EQ(core->busy_mask, 0u);
  QT_EXPECT_BITS(v->volume, 0xBF800000u);
  QT_EXPECT_EQ(v->flags & kVoiceReleasePending, 0u);
  QT_EXPECT_TRUE(TakeVoice(core, 0) == v);
  StartOn(v, sound);
  for (int i = 0; i < 12; ++i) UpdateSoundCore(core);
  QT_EXPECT_EQ(qt::Calls("orve_audio_release_voice"), 0u);
  QT_EXPECT_EQ(v->flags & kVoiceStarted, kVoiceStarted);
}

QT_TEST(SoundVoices, ARefusedStartIsFreedByTheNextUpdate) {
  FreshSound();
  GameSound silent{};
  silent.sound_id = kUnloadedBank;
  SoundVoice* v = TakeVoice(&SoundCores()[1], 0);
  PlaySoundOnVoice(v, &silent, 0x10000, 0, 1.0f, 1.0f);
  UpdateSoundCore(&SoundCores()[1]);
  QT_EXPECT_EQ(SoundCores()[1].busy_mask, 0u);
  // A held voice is not polled.
  SoundVoice* held = TakeVoice(&SoundCores()[1], 0);
  held->flags |= kVoiceHeld;
  qt::ClearCalls();
  UpdateSoundCore(&SoundCores()[1]);
  QT_EXPECT_EQ(qt::Calls("orve_audio_is_voice_free"), 0u);
  QT_EXPECT_EQ(SoundCores()[1].busy_mask, 1u);
}

QT_TEST(SoundVoices, ReverbIsDroppedOnTheThreeHundredAndSecondIdleUpdate) {
  FreshSound();
  GameSound* sound = LoopingSound();
  SoundCore* core = &SoundCores()[0];
  core->reverb_mode = 3;
  SoundVoice* v = StartOn(TakeVoice(core, 0), sound);
  SetVoiceReverb(v, 3);
  for (int i = 0; i < 400; ++i) UpdateSoundCore(core);
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 0u);  // a reverb voice keeps it
  Platform::Audio::Reset();
  for (int i = 0; i < 301; ++i) UpdateSoundCore(core);
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 0u);
  QT_EXPECT_EQ(core->reverb_mode, 3);
  UpdateSoundCore(core);
  QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 1u);
  QT_EXPECT_EQ(core->reverb_mode, 0);
  QT_EXPECT_EQ(core->idle_frames, 0);
}

// The idle count of a core's reverb: (mode, a plain sound playing on it all along, updates before a
// reverb voice plays one update, quiet updates) -> reverb cleared by the next update. Only a started
// voice with its reverb send on keeps the reverb, a core without one counts nothing, and the count
// starts over whenever a reverb voice plays.
QT_TEST(SoundVoices, WhatKeepsACoresReverb) {
  struct Case {
    const char* label;
    s32 mode;
    bool plain;
    u32 idle_before;
    u32 quiet;
    u32 cleared;
  };
  const Case cases[] = {{"a plain voice does not keep it", 3, true, 0, 301, 1},
                        {"mode 1 is dropped too", 1, false, 0, 301, 1},
                        {"a core without reverb sends no clear", 0, false, 0, 400, 0},
                        {"a reverb voice starts the count over", 3, false, 200, 301, 1}};
  for (const Case& k : cases) {
    FreshSound();
    GameSound* sound = LoopingSound();
    SoundCore* core = &SoundCores()[0];
    core->reverb_mode = k.mode;
    if (k.plain) StartOn(TakeVoice(core, 0), sound);
    if (k.idle_before != 0) {
      for (u32 i = 0; i < k.idle_before; ++i) UpdateSoundCore(core);
      QT_EXPECT_EQ(core->idle_frames, s32(k.idle_before));
      SoundVoice* v = StartOn(TakeVoice(core, 0), sound);
      SetVoiceReverb(v, k.mode);
      UpdateSoundCore(core);
      QT_EXPECT_EQ(core->idle_frames, 0);
      Platform::Audio::Reset();  // the reverb voice ends: the next update frees it
    }
    for (u32 i = 0; i < k.quiet; ++i) UpdateSoundCore(core);
    QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), 0u);
    QT_EXPECT_EQ(core->reverb_mode, k.mode);
    UpdateSoundCore(core);
    QT_EXPECT_EQ(qt::Calls("orve_audio_clear_reverb"), k.cleared);
    QT_EXPECT_EQ(core->reverb_mode, 0);
    QT_EXPECT_EQ(core->idle_frames, 0);
  }
}

QT_TEST(SoundVoices, VoicePrimitives) {
  FreshSound();
  struct Group {
    s32 game;
    u32 word;
  };
  const Group groups[] = {{0, 0x10000}, {1, 0x20000}, {2, 0x30000},
                          {3, 0x40000}, {4, 0x10000}, {-1, 0x10000}};
  for (const Group& g : groups) QT_EXPECT_EQ(SoundGroupOf(g.game), g.word);
  QT_EXPECT_TRUE(VoiceOfNumber(23) == &SoundCores()[0].voices[23]);
  QT_EXPECT_TRUE(VoiceOfNumber(24) == &SoundCores()[1].voices[0]);
  QT_EXPECT_TRUE(VoiceOfNumber(48) == nullptr);
  SoundVoice* v = TakeVoice(&SoundCores()[1], 0);
  SetVoiceVolume(v, 1.0f, -0.5f);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 0), 24u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 1), 16383u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 2), 24576u);
  qr::guest::PitchScale() = 0.5f;
  SetVoicePitch(v, 4000);
  QT_EXPECT_EQ(v->pitch, 4000);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_pitch", 0, 1), 2000u);
  SetVoiceReverb(v, 3);
  SetVoiceReverb(v, 1);  // already on: nothing sent
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_reverb"), 1u);
  SetVoiceReverb(v, 0);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_reverb", 1, 1), 0u);
  // A mute zeroes both levels here and on the host, lets a music player's hold go and asks for
  // the key-off.
  v->flags |= kVoiceHeld;
  qt::ClearCalls();
  MuteVoice(v);
  QT_EXPECT_EQ(v->level_left, 0);
  QT_EXPECT_EQ(v->level_right, 0);
  QT_EXPECT_EQ(v->flags & (kVoiceHeld | kVoiceReleasePending), kVoiceReleasePending);
  const u64 muted[] = {24, 0, 0};
  for (u32 arg = 0; arg < 3; ++arg)
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, arg), muted[arg]);
  v->pitch_factor = 2.0f;
  v->volume = 0.5f;
  v->flags |= 3u << kVoiceStateShift;
  ReleaseVoice(v);
  QT_EXPECT_EQ(SoundCores()[1].busy_mask, 0u);
  QT_EXPECT_BITS(v->pitch_factor, 0xBF800000u);  // -1: no factor
  QT_EXPECT_BITS(v->volume, 0xBF800000u);
  QT_EXPECT_EQ(v->flags & (kVoiceState | kVoiceReleasePending), 0u);
}

// One poll of a voice: (pending key-off, polls so far, host still playing) -> key-off sent, still
// started. The host's answer is real: a looping sound it plays, or one whose bank it never had.
QT_TEST(SoundVoices, OnePollOfAVoice) {
  struct Case {
    const char* label;
    bool pending;
    s32 polls;
    bool playing;
    u32 releases;
    bool started;
  };
  const Case cases[] = {{"young, pending, playing", true, 4, true, 0, true},
                        {"pending at ten", true, 10, true, 1, true},
                        {"pending at ten, host free", true, 10, false, 1, false},
                        {"nothing pending, host free", false, 12, false, 0, false},
                        {"nothing pending, playing", false, 0, true, 0, true}};
  FreshSound();
  GameSound* looping = LoopingSound();
  GameSound refused{};
  refused.sound_id = kUnloadedBank;
  for (const Case& k : cases) {
    Platform::Audio::Reset();
    SoundVoice* v = TakeVoice(&SoundCores()[0], 0);
    StartOn(v, k.playing ? looping : &refused);
    v->polls = k.polls;
    v->flags = k.pending ? v->flags | kVoiceReleasePending : v->flags & ~kVoiceReleasePending;
    qt::ClearCalls();
    QT_EXPECT_EQ(UpdateVoice(v), k.started ? 1u : 0u);
    QT_EXPECT_EQ(qt::Calls("orve_audio_release_voice"), k.releases);
    QT_EXPECT_EQ(v->polls, k.polls + 1);
    QT_EXPECT_EQ(v->flags & kVoiceReleasePending,
                 k.pending && k.releases == 0 ? kVoiceReleasePending : 0u);
    ReleaseVoice(v);
  }
}
