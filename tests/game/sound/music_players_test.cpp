// Music requests on the slots over the product's music streams, reading the test disc's banks:
// replacing, cross-fading, queueing and updating what a slot plays, the levels sent to the
// voices, taking and lending players, and the requests that are refused.
#include "tests/game/sound/music_kit.h"

using namespace music_kit;

namespace {

u32 State(const MusicPlayer* p) { return MusicStateOf(p); }

// The request made to play at once on a free player, and the frames until its stream plays at
// its levels (the first sends the targets, the second takes them as its current levels).
MusicPlayer* Playing(SoundSystem* system, u32 slot, u32 id, f32 fade = 0.0f) {
  const MusicRequest r = Request(id, true, 1.0f, 1.0f, fade);
  QT_EXPECT_EQ(PlayMusicRequest(s32(slot), &r), 1);
  Frames(2);
  return GuestPointer<MusicPlayer>(system->playing[slot]);
}

}  // namespace

QT_TEST(MusicPlayers, TheBanksBindEveryPlayer) {
  SoundSystem* system = FreshMusic();
  for (const MusicPlayer& p : system->players) {
    QT_EXPECT_EQ(State(&p), kMusicIdle);
    QT_EXPECT_NE(p.buffer, 0u);
    QT_EXPECT_NE(p.stream2, 0u);
  }
  // Bound players are left alone by a second load.
  const u32 stream = system->players[0].stream;
  SetMusicBank(kTracks);
  QT_EXPECT_EQ(system->players[0].stream, stream);
}

QT_TEST(MusicPlayers, SlotZeroWithThePlayingIdChangesOnlyTheTargets) {
  SoundSystem* system = FreshMusic();
  MusicPlayer* p = Playing(system, 0, kMono);
  QT_ASSERT_TRUE(p != nullptr);
  QT_EXPECT_EQ(State(p), kMusicPlaying);
  qt::ClearCalls();
  const MusicRequest again = Request(kMono, true, 0.5f, 0.25f);
  QT_EXPECT_EQ(PlayMusicRequest(0, &again), 1);
  QT_EXPECT_EQ(State(p), kMusicPlaying);
  QT_EXPECT_BITS(p->target_left, 0x3F000000u);
  QT_EXPECT_BITS(p->target_right, 0x3E800000u);
  QT_EXPECT_BITS(p->fade_time, 0x40400000u);  // the slot-0 time of the id: 3 s
  QT_EXPECT_BITS(p->fade_start_left, 0x3F800000u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 0u);
  QT_EXPECT_EQ(system->playing[0], Address(p));
}

QT_TEST(MusicPlayers, SlotZeroCrossFadesToANewTrack) {
  struct Case {
    const char* label;
    u32 id;
    u32 fade_bits;    // the new player's fade time and the old one's fade-out (at least 0.3 s)
    u32 old_fade_bits;
    u32 state_after;  // one frame later
  };
  const Case cases[] = {
      {"most ids fade over 3 s", kLast, 0x40400000u, 0x40400000u, kMusicFadingIn},
      {"id 7 starts at full level", 7, 0, 0x3E99999Au, kMusicPlaying},
      {"id 61 fades over 1 s", 61, 0x3F800000u, 0x3F800000u, kMusicFadingIn},
      {"id 30 starts at full level", 30, 0, 0x3E99999Au, kMusicPlaying},
      {"id 62 fades over 1 s", 62, 0x3F800000u, 0x3F800000u, kMusicFadingIn}};
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic();
    MusicPlayer* old = Playing(system, 0, kMono);
    const MusicRequest r = Request(c.id, true, 1.0f, 1.0f, 9.0f);
    QT_EXPECT_EQ(PlayMusicRequest(0, &r), 1);
    QT_EXPECT_EQ(State(old), kMusicFadingOut);
    QT_EXPECT_NE(old->flags & kMusicStopAtFadeEnd, 0u);
    QT_EXPECT_BITS(old->fade_time, c.old_fade_bits);
    MusicPlayer* next = GuestPointer<MusicPlayer>(system->playing[0]);
    QT_ASSERT_TRUE(next != nullptr && next != old);
    QT_EXPECT_BITS(next->fade_time, c.fade_bits);
    Frames(1);
    QT_EXPECT_EQ(State(next), c.state_after);
    if (c.state_after == kMusicPlaying) QT_EXPECT_EQ(LeftVoice(next)->level_left, 0x3FFF);
  }
}

// A start on an empty slot 0 fades in over 1 s for id 27 alone; other slots keep the caller's time.
QT_TEST(MusicPlayers, AFreshStartOnSlotZeroFadesInOnlyForId27) {
  struct Case {
    const char* label;
    s32 slot;
    u32 id;
    u32 fade_bits;
  };
  const Case cases[] = {
      {"id 27 over 1 s", 0, 27, 0x3F800000u},
      {"id 26 at once", 0, 26, 0},
      {"id 28 at once", 0, 28, 0},
      {"slot 1 keeps the caller's 9 s", 1, 27, 0x41100000u},
  };
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic();
    const MusicRequest r = Request(c.id, true, 1.0f, 1.0f, 9.0f);
    QT_EXPECT_EQ(PlayMusicRequest(c.slot, &r), 1);
    const MusicPlayer* p = GuestPointer<MusicPlayer>(system->playing[c.slot]);
    QT_ASSERT_TRUE(p != nullptr);
    QT_EXPECT_BITS(p->fade_time, c.fade_bits);
  }
}

QT_TEST(MusicPlayers, AChangeWithNoFreePlayerIsQueued) {
  SoundSystem* system = FreshMusic();
  MusicPlayer* a = Playing(system, 0, kMono);
  Playing(system, 1, kMono);
  Playing(system, 3, kMono);
  const MusicRequest r = Request(kLast, true, 1.0f, 1.0f, 2.0f);
  QT_EXPECT_EQ(PlayMusicRequest(0, &r), 0);
  QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[0], 1u);
  QT_EXPECT_EQ(State(a), kMusicFadingOut);
  // The old player fades over 3 s, stops on the next pass and goes idle on the one after; the
  // queued request starts on that pass, with the caller's own fade time.
  u32 frames = 0;
  for (; State(a) != kMusicStopping && frames < 400; ++frames) Frames(1);
  QT_EXPECT_GE(frames, 179u);
  QT_EXPECT_LE(frames, 181u);
  QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[0], 1u);
  Frames(1);
  QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[0], 0u);
  QT_EXPECT_EQ(system->playing[0], Address(a));
  QT_EXPECT_EQ(State(a), kMusicPreparing);
  QT_EXPECT_EQ(a->music_id, kLast);
  QT_EXPECT_BITS(a->fade_time, 0x40000000u);
}

QT_TEST(MusicPlayers, AQueuedRequestWithNoPlayerToTakeWaits) {
  SoundSystem* system = FreshMusic();
  MusicPlayer* a = Playing(system, 0, kMono);
  Playing(system, 1, kMono);
  Playing(system, 3, kMono);
  const MusicRequest r = Request(kLast);
  QT_EXPECT_EQ(PlayMusicRequest(0, &r), 0);
  // Slot 0 empties while no player is idle or stopping: the request keeps waiting.
  a->flags &= ~kMusicStopAtFadeEnd;  // its fade ends without a stop
  Frames(200);
  QT_EXPECT_EQ(State(a), kMusicFaded);
  system->prepared[0] = system->playing[0] = 0;
  Frames(2);
  QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[0], 1u);
  StopMusic(a);
  Frames(1);
  QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[0], 0u);
  QT_EXPECT_EQ(system->playing[0], Address(a));
}

QT_TEST(MusicPlayers, SlotOneStopsAndReusesItsPlayer) {
  SoundSystem* system = FreshMusic();
  MusicPlayer* p = Playing(system, 1, kMono);
  const s32 stream = HostStream(p);
  qt::ClearCalls();
  const MusicRequest r = Request(kLast);
  QT_EXPECT_EQ(PlayMusicRequest(1, &r), 1);
  QT_ASSERT_EQ(qt::Calls("orve_audio_stop_music"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_stop_music", 0, 0), u64(stream));
  QT_EXPECT_EQ(system->playing[1], Address(p));
  QT_EXPECT_EQ(p->music_id, kLast);
  QT_EXPECT_EQ(State(&system->players[1]), kMusicIdle);
  // A stereo track on it and then a mono one: the player is mono again.
  const MusicRequest pair = Request(kStereo);
  QT_EXPECT_EQ(PlayMusicRequest(1, &pair), 1);
  QT_EXPECT_NE(p->flags & kMusicStereo, 0u);
  const MusicRequest one = Request(kMono);
  QT_EXPECT_EQ(PlayMusicRequest(1, &one), 1);
  QT_EXPECT_EQ(p->flags & kMusicStereo, 0u);
  QT_EXPECT_EQ(system->playing[1], Address(p));
}

// Slots 2 and 3 with a player on another id: slot 2 fades it out and starts the new request on a
// free player, or queues it; slot 3 leaves it playing and starts beside it, or refuses.
QT_TEST(MusicPlayers, SlotsTwoAndThreeWithAnotherTrack) {
  struct Case {
    const char* label;
    s32 slot;
    bool free;
    s32 result;
    u32 old_state;
    u8 queued;
  };
  const Case cases[] = {
      {"slot 2, a free player", 2, true, 1, kMusicFadingOut, 0},
      {"slot 2, none free: queued", 2, false, 0, kMusicFadingOut, 1},
      {"slot 3, a free player", 3, true, 1, kMusicPlaying, 0},
      {"slot 3, none free: refused", 3, false, 0, kMusicPlaying, 0},
  };
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic();
    MusicPlayer* old = Playing(system, u32(c.slot), kMono);
    if (!c.free) {
      Playing(system, 0, kMono);
      Playing(system, 1, kMono);
    }
    const MusicRequest r = Request(kLast);
    QT_EXPECT_EQ(PlayMusicRequest(c.slot, &r), c.result);
    QT_EXPECT_EQ(State(old), c.old_state);
    QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[c.slot], c.queued);
    const u32 now = system->playing[c.slot];
    if (c.result == 1) {
      QT_EXPECT_TRUE(now != 0 && now != Address(old));
      QT_EXPECT_EQ(GuestPointer<MusicPlayer>(now)->music_id, kLast);
    }
  }
}

// With every player held by slots 0, 1 and 3 (none of which is taken) and no emitter: a fresh
// start on slot 2 and a lend find no player.
QT_TEST(MusicPlayers, WithNoPlayerToHaveAStartAndALendGetNone) {
  SoundSystem* system = FreshMusic();
  Playing(system, 0, kMono);
  Playing(system, 1, kMono);
  Playing(system, 3, kMono);
  const MusicRequest r = Request(kLast);
  QT_EXPECT_EQ(PlayMusicRequest(2, &r), 0);
  QT_EXPECT_EQ(system->playing[2], 0u);
  QT_EXPECT_EQ(LendMusicBuffer(), 0u);
  for (const MusicPlayer& p : system->players) QT_EXPECT_EQ(State(&p), kMusicPlaying);
}

// A queued request on an empty slot starts on the next pass in the playing table; one whose start
// is refused leaves the slot empty; either way it is no longer queued.
QT_TEST(MusicPlayers, AQueuedRequestOnAnEmptySlot) {
  const bool voices[] = {true, false};
  for (bool voice : voices) {
    SoundSystem* system = FreshMusic();
    if (!voice) {
      for (u32 k = 0; k < kSoundCores; ++k) {
        SoundCore* core = &SoundCores()[k];
        core->busy_mask = 0xFFFFFFu;
        for (SoundVoice& v : core->voices) v.flags |= 1u << kVoiceStateShift;  // tracked sounds
      }
    }
    qr::guest::MusicSlotQueued()[3] = 1;
    reinterpret_cast<MusicRequest*>(qr::guest::QueuedMusicRequests())[3] = Request(kLast);
    Frames(1);
    QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[3], 0u);
    QT_EXPECT_EQ(system->prepared[3], 0u);
    QT_EXPECT_EQ(system->playing[3], voice ? Address(&system->players[0]) : 0u);
    QT_EXPECT_EQ(State(&system->players[0]), voice ? kMusicPreparing : kMusicIdle);
  }
}

QT_TEST(MusicPlayers, WithoutPlayWhenReadyARequestWaitsPrepared) {
  SoundSystem* system = FreshMusic();
  const MusicRequest r = Request(kMono, false);
  QT_EXPECT_EQ(PlayMusicRequest(1, &r), 1);
  MusicPlayer* p = GuestPointer<MusicPlayer>(system->prepared[1]);
  QT_ASSERT_TRUE(p != nullptr);
  QT_EXPECT_EQ(system->playing[1], 0u);
  Frames(3);
  QT_EXPECT_EQ(State(p), kMusicPrepared);
  QT_EXPECT_EQ(qt::Calls("orve_audio_play_music"), 0u);
  QT_EXPECT_EQ(MusicSlotPrepared(1), 1);
  QT_EXPECT_EQ(PlayPreparedMusic(1, 1.0f, 1.0f, 0.0f), 1);
  QT_EXPECT_EQ(system->playing[1], Address(p));
  QT_EXPECT_TRUE(HostPlays(p));
  QT_EXPECT_EQ(MusicSlotPlaying(1), 1);
}

QT_TEST(MusicPlayers, APausedPreparingPlayerWaitsForTheFirstUnpausedStep) {
  SoundSystem* system = FreshMusic();
  const MusicRequest r = Request(kMono);
  QT_EXPECT_EQ(PlayMusicRequest(0, &r), 1);
  MusicPlayer* p = GuestPointer<MusicPlayer>(system->playing[0]);
  Frames(3, 1.0f / 60.0f, true);
  QT_EXPECT_EQ(State(p), kMusicPreparing);
  QT_EXPECT_EQ(qt::Calls("orve_audio_play_music"), 0u);
  Frames(1);
  QT_EXPECT_EQ(State(p), kMusicPlaying);
  QT_EXPECT_EQ(qt::Calls("orve_audio_play_music"), 1u);
}

QT_TEST(MusicPlayers, LevelsByOutputMode) {
  struct Case {
    const char* label;
    s32 mode;
    u32 id;
    f32 left, right;
    s32 left_voice[2], right_voice[2];  // levels sent; -1: no right voice
  };
  const Case cases[] = {
      {"stereo stream in mono output", 0, kStereo, 0.5f, 0.25f, {8191, 4095}, {8191, 4095}},
      {"stereo stream in stereo output", 1, kStereo, 0.5f, 0.25f, {8191, 0}, {0, 4095}},
      {"stereo stream in surround output", 2, kStereo, 0.5f, 0.25f, {8191, 0}, {0, 4095}},
      {"mono stream in stereo output", 1, kMono, 0.5f, 0.25f, {8191, 4095}, {-1, -1}},
      {"a negative level is phase-inverted", 1, kMono, -0.5f, 1.0f, {24576, 16383}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic();
    SetMusicStereo(c.mode);
    MusicPlayer* p = Playing(system, 0, c.id);
    qt::ClearCalls();
    (void)SetMusicVolume(p, c.left, c.right);
    const u32 sends = c.right_voice[0] < 0 ? 1u : 2u;
    QT_ASSERT_EQ(qt::Calls("orve_audio_set_voice_volume"), sends);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 0), VoiceNumber(LeftVoice(p)));
    QT_EXPECT_EQ(s16(qt::CallArg("orve_audio_set_voice_volume", 0, 1)), s16(c.left_voice[0]));
    QT_EXPECT_EQ(s16(qt::CallArg("orve_audio_set_voice_volume", 0, 2)), s16(c.left_voice[1]));
    QT_EXPECT_EQ(LeftVoice(p)->level_left, c.left_voice[0]);
    QT_EXPECT_EQ(LeftVoice(p)->level_right, c.left_voice[1]);
    if (sends == 2) {
      QT_EXPECT_EQ(RightVoice(p)->level_left, c.right_voice[0]);
      QT_EXPECT_EQ(RightVoice(p)->level_right, c.right_voice[1]);
      QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 1, 0), VoiceNumber(RightVoice(p)));
      QT_EXPECT_EQ(s16(qt::CallArg("orve_audio_set_voice_volume", 1, 1)), s16(c.right_voice[0]));
      QT_EXPECT_EQ(s16(qt::CallArg("orve_audio_set_voice_volume", 1, 2)), s16(c.right_voice[1]));
    }
  }
}

QT_TEST(MusicPlayers, AStereoTrackBindsBothChannels) {
  SoundSystem* system = FreshMusic();
  MusicPlayer* p = Playing(system, 0, kStereo);
  QT_EXPECT_NE(p->flags & kMusicStereo, 0u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_interleave_music", 0, 1), 2048u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_add_music_channel", 0, 0),
               u64(MusicStreamNumber(p->stream2)));
  QT_EXPECT_EQ(qt::CallArg("orve_audio_add_music_channel", 0, 3), u64(p->sound_memory + 0x4000));
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_music_end", 0, 1), 2048u);
  QT_EXPECT_EQ(State(p), kMusicPlaying);
  QT_EXPECT_TRUE(HostPlays(p));
  QT_EXPECT_NE(LeftVoice(p)->flags & kVoiceHeld, 0u);
  QT_EXPECT_NE(RightVoice(p)->flags & kVoiceHeld, 0u);
  // Stopping lets both channels' voices go.
  SetMusicState(p, kMusicStopping);
  Frames(1);
  QT_EXPECT_EQ(LeftVoice(p)->flags & kVoiceHeld, 0u);
  QT_EXPECT_EQ(RightVoice(p)->flags & kVoiceHeld, 0u);
}

// The voice a start binds: a free one of a core whose reverb serves no kind, else a free one of
// any core, and only then a plain sound's, stolen; held, dry and in the music state.
QT_TEST(MusicPlayers, TheVoiceAStartBinds) {
  constexpr u32 kAll = (1u << kVoicesPerCore) - 1;
  struct Case {
    const char* label;
    s32 core0_reverb;        // core 0's reverb kind; core 1 serves none
    u32 busy0, busy1;        // voices taken by plain sounds
    bool reverb_on_first;    // core 0's voice 0 was left with its reverb on
    u32 core, index;         // the voice bound
    bool stolen;
  };
  const Case cases[] = {
      {"core 0's first", 0, 0, 0, false, 0, 0, false},
      {"the core without reverb first", 1, 0, 0, false, 1, 0, false},
      {"a free voice before a plain sound's", 0, 0x1u, 0, false, 0, 1, false},
      {"all taken: core 0's plain sound stolen", 0, kAll, kAll, false, 0, 0, true},
      {"all taken, core 0 with reverb: core 1's stolen", 1, kAll, kAll, false, 1, 0, true},
      {"a voice left with reverb is made dry", 0, 0, 0, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic();
    SoundCore* cores = SoundCores();
    cores[0].reverb_mode = c.core0_reverb;
    cores[1].reverb_mode = 0;
    cores[0].busy_mask = c.busy0;
    cores[1].busy_mask = c.busy1;
    if (c.reverb_on_first) cores[0].voices[0].flags |= kVoiceReverb;
    qt::ClearCalls();
    const MusicRequest r = Request(kMono, false);
    QT_ASSERT_EQ(PlayMusicRequest(0, &r), 1);
    const SoundVoice* v = LeftVoice(&system->players[0]);
    QT_EXPECT_TRUE(v == &cores[c.core].voices[c.index]);
    QT_EXPECT_NE(v->flags & kVoiceHeld, 0u);
    QT_EXPECT_EQ(v->flags & kVoiceReverb, 0u);
    QT_EXPECT_EQ((v->flags & kVoiceState) >> kVoiceStateShift, 2u);
    QT_EXPECT_EQ((v->flags & kVoiceReleasePending) != 0, c.stolen);
    QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_reverb"), c.reverb_on_first ? 1u : 0u);
    if (c.reverb_on_first) QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_reverb", 0, 1), 0u);
  }
}

QT_TEST(MusicPlayers, TracksAndTheirBanks) {
  struct Case {
    const char* label;
    u32 id;
    u32 offset, size;
    bool loop;
  };
  const Case cases[] = {{"a mono track", kMono, 0, 64, true},
                        {"an id past the last entry plays the last", 200, 12288, 64, true},
                        {"a track of the voice bank", kInVoiceBank, 64, 32, false}};
  for (const Case& c : cases) {
    qt::ClearCalls();
    sound_test::FreshSound();
    QT_EXPECT_EQ(InitStreamSystem(9), 0);
    CreateMusic();
    SetMusicBank(kTracks);
    SetVoiceBank(kVoices);
    const MusicRequest r = Request(c.id, true, 1.0f, 1.0f, 0.0f, c.loop);
    QT_EXPECT_EQ(PlayMusicRequest(2, &r), 1);
    QT_ASSERT_EQ(qt::Calls("orve_audio_read_music"), 1u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_read_music", 0, 1), c.offset);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_read_music", 0, 2), c.size);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_stream_music", 0, 4), c.loop ? 0u : 1u);  // once
    QT_EXPECT_EQ(GuestPointer<MusicPlayer>(TheSoundSystem()->playing[2])->music_id, c.id);
  }
  // The request's group (bits 16-18) is the player's; the stream is prepared on the host.
  SoundSystem* system = FreshMusic();
  MusicRequest grouped = Request(kMono);
  grouped.word |= 7u << kRequestGroupShift;
  QT_EXPECT_EQ(PlayMusicRequest(0, &grouped), 1);
  const MusicPlayer* p = &system->players[0];
  QT_EXPECT_EQ((p->flags & kMusicGroup) >> kMusicGroupShift, 7u);
  QT_ASSERT_EQ(qt::Calls("orve_audio_prepare_music"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_prepare_music", 0, 0), u64(HostStream(p)));
}

QT_TEST(MusicPlayers, TheLastTrackKeysOnAtItsRate) {
  SoundSystem* system = FreshMusic();
  qr::guest::PitchScale() = 0.5f;
  MusicPlayer* p = Playing(system, 0, kLast);
  QT_EXPECT_EQ(p->base_pitch, 2048u);  // 24 kHz
  QT_EXPECT_EQ(qt::CallArg("orve_audio_stream_music", 0, 3), 1024u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_stream_music", 0, 2),
               u64(0x10000u | VoiceNumber(LeftVoice(p))));
  SetMusicPitch(p, 1.5f);
  QT_EXPECT_EQ(LeftVoice(p)->pitch, 3072);
}

QT_TEST(MusicPlayers, RefusedRequests) {
  struct Case {
    const char* label;
    const char* bank;
    s32 slot;
    bool voices;  // a voice can be had
  };
  const Case cases[] = {{"an empty bank", "cdrom0:\\MUSIC\\EMPTY", 0, true},
                        {"a count past the header's bytes", "cdrom0:\\MUSIC\\CLAIMS", 2, true},
                        {"a slot above 3", kTracks, 4, true},
                        {"a negative slot", kTracks, -1, true},
                        {"no voice even by stealing", kTracks, 0, false}};
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic(c.bank);
    if (!c.voices) {
      for (u32 k = 0; k < kSoundCores; ++k) {
        SoundCore* core = &SoundCores()[k];
        core->busy_mask = 0xFFFFFFu;
        for (SoundVoice& v : core->voices) v.flags |= 1u << kVoiceStateShift;  // tracked sounds
      }
    }
    const MusicRequest r = Request(kMono);
    QT_EXPECT_EQ(PlayMusicRequest(c.slot, &r), 0);
    QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 0u);
    for (const MusicPlayer& p : system->players) QT_EXPECT_EQ(State(&p), kMusicIdle);
    for (u32 s = 0; s < kMusicSlots; ++s) QT_EXPECT_EQ(system->playing[s], 0u);
  }
  // A bank without the track's entry starts nothing.
  SoundSystem* system = FreshMusic("cdrom0:\\MUSIC\\EMPTY");
  const MusicRequest r = Request(kMono);
  QT_EXPECT_EQ(StartMusic(&system->players[0],
                          reinterpret_cast<const MusicBank*>(qr::guest::MusicBank()), &r),
               0);
  QT_EXPECT_EQ(State(&system->players[0]), kMusicIdle);
  // A stereo track with one voice to be had: refused, and the voice it bound is let go.
  system = FreshMusic();
  for (u32 k = 0; k < kSoundCores; ++k) {
    SoundCore* core = &SoundCores()[k];
    core->busy_mask = 0xFFFFFFu;
    for (SoundVoice& v : core->voices) v.flags |= 1u << kVoiceStateShift;  // tracked sounds
  }
  SoundVoice* last = &SoundCores()[0].voices[5];
  SoundCores()[0].busy_mask &= ~(1u << 5);
  last->flags = 0;
  const MusicRequest pair = Request(kStereo);
  QT_EXPECT_EQ(PlayMusicRequest(0, &pair), 0);
  QT_EXPECT_EQ(last->flags & (kVoiceHeld | kVoiceState), 0u);
}

QT_TEST(MusicPlayers, TakingAPlayer) {
  SoundSystem* system = FreshMusic();
  MusicPlayer* a = Playing(system, 0, kMono);
  MusicPlayer* b = Playing(system, 2, kMono);
  Playing(system, 3, kMono);
  // No emitter holds one and none is stopping: slot 2's player is taken.
  QT_EXPECT_TRUE(TakeMusicPlayer(0.0f) == b);
  QT_EXPECT_EQ(State(b), kMusicIdle);
  QT_EXPECT_EQ(system->playing[2], 0u);
  // A player fading out without a stop is not taken; one fading out to its stop is.
  FadeMusicOut(a, 0, 1.0f);
  QT_EXPECT_TRUE(TakeMusicPlayer(0.0f) == nullptr);
  QT_EXPECT_EQ(State(a), kMusicFadingOut);
  FadeMusicOut(a, 1, 1.0f);
  QT_EXPECT_TRUE(TakeMusicPlayer(0.0f) == a);
  QT_EXPECT_EQ(system->playing[0], 0u);
  QT_EXPECT_FALSE(HostPlays(a));
  QT_EXPECT_EQ(LeftVoice(a)->flags & kVoiceHeld, 0u);
}

QT_TEST(MusicPlayers, LendingTheBufferTwiceGivesOneBuffer) {
  SoundSystem* system = FreshMusic();
  MusicPlayer* a = Playing(system, 0, kMono);
  const u32 first = LendMusicBuffer();
  QT_EXPECT_NE(first, 0u);
  QT_EXPECT_EQ(first, system->players[1].buffer);
  QT_EXPECT_EQ(State(&system->players[1]), kMusicLent);
  QT_EXPECT_EQ(LendMusicBuffer(), first);
  QT_EXPECT_EQ(State(&system->players[2]), kMusicIdle);
  QT_EXPECT_EQ(State(a), kMusicPlaying);
  ReclaimMusicBuffers();
  QT_EXPECT_EQ(State(&system->players[1]), kMusicIdle);
}

QT_TEST(MusicPlayers, NothingBeforeTheSoundSystemIsMade) {
  sound_test::FreshSound();
  qr::guest::SoundSystem() = 0;
  const MusicRequest r = Request(kMono);
  UpdatePlayingSounds(false, 0.1f);
  QT_EXPECT_EQ(PlayMusicRequest(0, &r), 0);
  QT_EXPECT_TRUE(TakeMusicPlayer(0.0f) == nullptr);
  QT_EXPECT_EQ(LendMusicBuffer(), 0u);
  QT_EXPECT_EQ(FadeOutMusicSlot(0, 1.0f), 0);
  SetMusicStereo(2);
  QT_EXPECT_EQ(qr::guest::SoundOutputMode(), 2);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_volume"), 0u);
}
