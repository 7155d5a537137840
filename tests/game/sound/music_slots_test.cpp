// The music player primitives and the slot commands, and binding players to a bank's stream
// buffers, over the product's music streams and stream service.
#include "game/core/heap.h"
#include "tests/game/sound/music_kit.h"

using namespace music_kit;

namespace {

// Player 0 prepared with the mono track (state 3, in slot 1's prepared table).
MusicPlayer* Prepared(SoundSystem* system) {
  // Only a request is made here. The player is preparing until the one frame passes, and the false
  // keeps it at prepared after that, so each test can start it by itself.
  const MusicRequest r = Request(kMono, false);
  QT_EXPECT_EQ(PlayMusicRequest(1, &r), 1);
  Frames(1);
  MusicPlayer* p = &system->players[0];
  QT_EXPECT_EQ(MusicStateOf(p), kMusicPrepared);
  // Forgets the host calls made while preparing, so that counts and call indexes in the tests
  // begin with the call under test.
  qt::ClearCalls();
  return p;
}

}  // namespace

QT_TEST(MusicSlots, PlayMusicStartsAtOnceOrFadesIn) {
  struct Case {
    const char* label;
    f32 fade_in;
    u32 state;
    s32 level_sent;
  };
  // The level sent is the target on a 16383 scale with the fraction cut off: 0.5 x 16383 = 8191.5
  // gives 8191. A fade sends 0, since it begins at silence.
  const Case cases[] = {{"no fade: the targets at once", 0.0f, kMusicPlaying, 8191},
                        {"a negative time is no fade", -1.0f, kMusicPlaying, 8191},
                        {"a fade: silence first", 2.0f, kMusicFadingIn, 0}};
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic();
    MusicPlayer* p = Prepared(system);
    // What an earlier fade left: a start writes over it.
    p->fade_time = 9.0f;
    p->fade_start_left = p->fade_start_right = 0.75f;
    p->current_left = p->current_right = 0.75f;
    PlayMusic(p, 0.5f, 0.5f, c.fade_in);
    QT_EXPECT_EQ(MusicStateOf(p), c.state);
    // The time is stored as given, even -1. What tells a fade from an immediate start is the
    // state.
    QT_EXPECT_BITS(p->fade_time, __builtin_bit_cast(u32, c.fade_in));
    QT_EXPECT_BITS(p->fade_start_left, 0u);
    QT_EXPECT_BITS(p->fade_start_right, 0u);
    QT_EXPECT_BITS(p->current_right, 0u);
    QT_ASSERT_EQ(qt::Calls("orve_audio_set_voice_volume"), 1u);
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 1), u64(c.level_sent));
    QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 2), u64(c.level_sent));
    // The volume has to reach the voice before the stream starts, or the first samples would sound
    // at whatever level the voice had before.
    QT_EXPECT_TRUE(qt::CalledBefore("orve_audio_set_voice_volume", "orve_audio_play_music"));
    // The current level is 0 even when 8191 was sent. A start without a fade sends the targets
    // straight to the voice, and current_left and current_right catch up at the next UpdateMusic.
    QT_EXPECT_BITS(p->current_left, 0u);
    QT_EXPECT_BITS(p->target_left, 0x3F000000u);
    QT_EXPECT_TRUE(HostPlays(p));
  }
}

QT_TEST(MusicSlots, FadesOutAndTo) {
  struct Case {
    const char* label;
    u32 stop;
    f32 time;
    u32 time_bits;
    bool stops;
  };
  // The expected times are float bits: 0x3E99999A is 0.3, 0x3FC00000 is 1.5 and 0x3F800000 is 1.0.
  // A fade-out time of 0 is replaced, unlike a fade-in time of 0, which means no fade.
  const Case cases[] = {{"time 0 fades over 0.3 s", 1, 0.0f, 0x3E99999Au, true},
                        {"time 1.5 is kept", 1, 1.5f, 0x3FC00000u, true},
                        {"only bit 0 of the flag stops", 2, 1.0f, 0x3F800000u, false}};
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic();
    MusicPlayer* p = Prepared(system);
    PlayMusic(p, 0.5f, 0.25f, 0.0f);
    // Without this update the current levels would still be 0, and the fade-out below would start
    // from silence instead of 0.5 and 0.25.
    UpdateMusic(p, false, 0.1f);  // at the targets
    FadeMusicOut(p, c.stop, c.time);
    QT_EXPECT_EQ(MusicStateOf(p), kMusicFadingOut);
    QT_EXPECT_BITS(p->fade_time, c.time_bits);
    QT_EXPECT_EQ((p->flags & kMusicStopAtFadeEnd) != 0, c.stops);
    // A fade-out starts from the current levels, left 0.5 (0x3F000000) and right 0.25
    // (0x3E800000). The unequal sides show up a swap or a shared value.
    QT_EXPECT_BITS(p->fade_start_left, 0x3F000000u);
    QT_EXPECT_BITS(p->fade_start_right, 0x3E800000u);
    QT_EXPECT_BITS(p->target_left, 0u);
    // A fade to new levels plays again.
    FadeMusicTo(p, 1.0f, 1.0f, 2.0f);
    QT_EXPECT_EQ(MusicStateOf(p), kMusicPlaying);
    QT_EXPECT_BITS(p->fade_time, 0x40000000u);
    QT_EXPECT_BITS(p->target_left, 0x3F800000u);
    QT_EXPECT_BITS(p->fade_start_left, 0x3F000000u);  // from the current levels
    QT_EXPECT_BITS(p->fade_start_right, 0x3E800000u);
  }
  SoundSystem* system = FreshMusic();
  MusicPlayer* p = Prepared(system);
  PlayMusic(p, 1.0f, 1.0f, 1.0f);
  UpdateMusic(p, false, 0.25f);  // part of the way in
  // PlayMusic set the fade starts to 0, so with current levels still at 0 the last two checks
  // would pass even if FadeMusicTo stored nothing.
  QT_ASSERT_TRUE(p->current_right > 0.0f);
  FadeMusicTo(p, 0.5f, 0.5f, 1.0f);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicFadingIn);  // a fade-in goes on to the new targets
  QT_EXPECT_BITS(p->fade_start_left, __builtin_bit_cast(u32, p->current_left));
  QT_EXPECT_BITS(p->fade_start_right, __builtin_bit_cast(u32, p->current_right));
}

QT_TEST(MusicSlots, PlayPreparedMusic) {
  SoundSystem* system = FreshMusic();
  // Still preparing: nothing changes.
  const MusicRequest r = Request(kMono, false);
  QT_EXPECT_EQ(PlayMusicRequest(1, &r), 1);
  MusicPlayer* p = &system->players[0];
  QT_EXPECT_EQ(MusicStateOf(p), kMusicPreparing);
  // A refused start returns 0 and keeps the table entry, so the same slot can be started once its
  // player is prepared.
  QT_EXPECT_EQ(PlayPreparedMusic(1, 1.0f, 1.0f, 0.0f), 0);
  QT_EXPECT_EQ(system->prepared[1], Address(p));
  QT_EXPECT_EQ(MusicSlotPrepared(1), 0);
  Frames(1);
  QT_EXPECT_EQ(MusicSlotPrepared(1), 1);
  QT_EXPECT_EQ(MusicSlotPlaying(1), 0);
  QT_EXPECT_EQ(PlayPreparedMusic(1, 1.0f, 1.0f, 0.0f), 1);
  // Starting moves the player from the slot's prepared entry to its playing entry.
  QT_EXPECT_EQ(system->prepared[1], 0u);
  QT_EXPECT_EQ(MusicSlotPlaying(1), 1);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicPlaying);  // started, not only moved to the playing table
  QT_EXPECT_TRUE(HostPlays(p));
  // None prepared, one playing: 1 without the host.
  qt::ClearCalls();
  // The result says that the slot is playing, not that this call started it. A repeated call
  // therefore returns 1 and sends nothing, while slot 2, with neither player, returns 0.
  QT_EXPECT_EQ(PlayPreparedMusic(1, 1.0f, 1.0f, 0.0f), 1);
  QT_EXPECT_EQ(qt::Calls("orve_audio_play_music"), 0u);
  QT_EXPECT_EQ(PlayPreparedMusic(2, 1.0f, 1.0f, 0.0f), 0);
}

// A slot's playing player counts as playing from prepared to faded: (state) -> playing.
QT_TEST(MusicSlots, APlayingSlotIsOneFromPreparedToFaded) {
  const struct {
    u32 state;
    s32 playing;
  } cases[] = {{kMusicPreparing, 0}, {kMusicPrepared, 1}, {kMusicPlaying, 1},
               {kMusicFaded, 1},     {kMusicStopping, 0}, {kMusicLent, 0}};
  for (const auto& k : cases) {
    SoundSystem* system = FreshMusic();
    MusicPlayer* p = &system->players[0];
    // The table entry and the state are set by hand, so no host stream plays here. An entry alone
    // is not enough: MusicSlotPlaying also looks at the player's state.
    system->playing[1] = Address(p);
    SetMusicState(p, k.state);
    QT_EXPECT_EQ(MusicSlotPlaying(1), k.playing);
  }
}

QT_TEST(MusicSlots, FadeOutMusicSlotPrefersThePreparedPlayer) {
  SoundSystem* system = FreshMusic();
  MusicPlayer* prepared = Prepared(system);
  const MusicRequest r = Request(kLast);
  QT_EXPECT_EQ(PlayMusicRequest(3, &r), 1);
  // Player 0 is taken by the prepared track, so the second request gets player 1. It then stands
  // in the playing table under slots 3 and 1 at once.
  MusicPlayer* playing = &system->players[1];
  system->playing[1] = Address(playing);  // slot 1 has both
  Frames(2);
  QT_EXPECT_EQ(FadeOutMusicSlot(1, 0.0f), 1);
  QT_EXPECT_EQ(MusicStateOf(prepared), kMusicFadingOut);
  QT_EXPECT_BITS(prepared->fade_time, 0x3E99999Au);
  QT_EXPECT_NE(prepared->flags & kMusicStopAtFadeEnd, 0u);
  QT_EXPECT_EQ(MusicStateOf(playing), kMusicPlaying);
  QT_EXPECT_EQ(system->prepared[1], Address(prepared));  // the tables are left to the passes
  // With time 0 a player at full level fades over 0.3 s and then stops.
  QT_EXPECT_EQ(FadeOutMusicSlot(3, 0.0f), 1);
  // 17 frames of 1/60 s are about 0.283 s, just short of the 0.3 s fade. Four more make 0.35 s,
  // past its end with room for the stop to go through to idle.
  Frames(17, 1.0f / 60.0f);
  QT_EXPECT_EQ(MusicStateOf(playing), kMusicFadingOut);
  Frames(4, 1.0f / 60.0f);
  QT_EXPECT_EQ(MusicStateOf(playing), kMusicIdle);
  QT_EXPECT_EQ(system->playing[3], 0u);
  QT_EXPECT_EQ(FadeOutMusicSlot(0, 1.0f), 0);
}

QT_TEST(MusicSlots, SlotsAboveThreeGiveNothing) {
  SoundSystem* system = FreshMusic();
  Prepared(system);
  // Slots 0 to 3 index the tables. 4 is the first number past them, and -1 checks that a negative
  // one is refused as well.
  const s32 slots[] = {4, 7, -1};
  for (const s32 s : slots) {
    QT_EXPECT_EQ(PlayPreparedMusic(s, 1.0f, 1.0f, 0.0f), 0);
    QT_EXPECT_EQ(FadeOutMusicSlot(s, 1.0f), 0);
    QT_EXPECT_EQ(MusicSlotPrepared(s), 0);
    QT_EXPECT_EQ(MusicSlotPlaying(s), 0);
  }
  QT_EXPECT_EQ(qt::Calls("orve_audio_play_music"), 0u);
}

QT_TEST(MusicSlots, LendingAndTakingBack) {
  struct Case {
    const char* label;
    u32 state;
    s32 lend;
    u32 state_after;
    u32 stops;  // host stream stops
  };
  // Lend 0 only takes back a lent player. On a playing one it must change nothing, or giving back
  // a player that was never lent would cut its music.
  const Case cases[] = {{"lend 0 on an idle player", kMusicIdle, 0, kMusicIdle, 0},
                        {"lending an idle player", kMusicIdle, 1, kMusicLent, 0},
                        {"lending a playing player stops it", kMusicPlaying, 1, kMusicLent, 1},
                        {"taking back a lent player", kMusicLent, 0, kMusicIdle, 0},
                        {"lend 0 on a playing player", kMusicPlaying, 0, kMusicPlaying, 0}};
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic();
    MusicPlayer* p = &system->players[2];
    // The state is written directly, so the single stop expected for the playing case comes from
    // LendMusicPlayer acting on the state alone.
    SetMusicState(p, c.state);
    LendMusicPlayer(p, c.lend);
    QT_EXPECT_EQ(MusicStateOf(p), c.state_after);
    QT_EXPECT_EQ(qt::Calls("orve_audio_stop_music"), c.stops);
  }
}

QT_TEST(MusicSlots, SetMusicStereoSkipsIdlePlayers) {
  SoundSystem* system = FreshMusic();
  const MusicRequest r = Request(kStereo);
  QT_EXPECT_EQ(PlayMusicRequest(0, &r), 1);
  // The first frame prepares the track and the second starts it, as this request does not wait at
  // prepared.
  Frames(2);
  MusicPlayer* p = &system->players[0];
  LendMusicPlayer(&system->players[1], 1);  // lent: reached too, with no voices to send to
  qt::ClearCalls();
  SetMusicStereo(0);
  QT_EXPECT_EQ(qr::guest::SoundOutputMode(), 0);
  // Two sends are the stereo track's two voices, one each. The idle players and the lent one add
  // none. Call index 1 below is the right voice's.
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_voice_volume"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 1, 1), 16383u);  // both sides centred
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 1, 2), 16383u);
  QT_EXPECT_EQ(RightVoice(p)->level_left, 16383);
}

QT_TEST(MusicSlots, StopMusicLeavesAnUnboundPlayerUnbound) {
  SoundSystem* system = FreshMusic();
  MusicPlayer* p = &system->players[0];
  // Stale voices and a stale buffer address are planted first, so the zeros below can only come
  // from ConstructMusicPlayer.
  p->voice_left = p->voice_right = GuestAddress(&SoundCores()[0].voices[3]);
  p->buffer = 0x1000u;
  ConstructMusicPlayer(p);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicUnbound);
  QT_EXPECT_EQ(p->voice_left, 0u);
  QT_EXPECT_EQ(p->voice_right, 0u);
  QT_EXPECT_EQ(p->buffer, 0u);
  QT_EXPECT_EQ(MusicStreamNumber(p->stream), -1);  // no host stream, not stream 0
  // Idle is the state of a player bound to buffers. If a stop moved an unbound player there, it
  // would pass for one with a stream.
  StopMusic(p);
  SetMusicPitch(p, 2.0f);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicUnbound);
  QT_EXPECT_EQ(qt::Calls("orve_audio_stop_music"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_pitch"), 0u);
}

QT_TEST(MusicBanks, StreamBuffersOfFourInterleaveBlocks) {
  struct Case {
    const char* label;
    u32 interleave;
    bool bound;
  };
  // The buffer is four blocks: 4 x 0x2000 = 0x8000. In the last case 4 x 0x40000001 is
  // 0x100000004, which wraps to 4 in 32 bits and would seem to fit, so the size must be checked
  // before it wraps.
  const Case cases[] = {{"0x2000 gives 0x8000", 0x2000, true},
                        {"past the free buffer memory", 0x10000000, false},
                        {"four times past 32 bits", 0x40000001, false}};
  for (const Case& c : cases) {
    SoundSystem* system = FreshMusic();
    MusicPlayer* p = &system->players[0];
    ConstructMusicPlayer(p);
    static u32 header[2];
    header[0] = 0;
    header[1] = c.interleave;
    const MusicBank bank = {GuestAddress(header), -1};
    qt::ClearCalls();
    CreateMusicBuffers(p, &bank);
    // A bank whose buffer cannot be had leaves the player unbound with stream 0, not half bound.
    QT_EXPECT_EQ(MusicStateOf(p), c.bound ? kMusicIdle : kMusicUnbound);
    QT_EXPECT_EQ(p->stream != 0, c.bound);
    if (!c.bound) continue;
    QT_ASSERT_EQ(qt::Calls("orve_stream_attach_buffer"), 1u);
    QT_EXPECT_EQ(qt::CallArg("orve_stream_attach_buffer", 0, 1), 0x8000u);
    QT_EXPECT_EQ(qt::CallArg("orve_stream_attach_buffer", 0, 2), u64(p->sound_memory));
    // 0x4000 is half of the 0x8000 buffer, or two interleave blocks.
    QT_EXPECT_EQ(qt::CallArg("orve_stream_attach_buffer", 0, 3), 0x4000u);
    QT_EXPECT_NE(p->buffer, 0u);
    QT_EXPECT_EQ(p->buffer, u32(Platform::Audio::ChannelBufferAddress(HostStream(p))));
    // Bound once: a second bank leaves it.
    const u32 stream = p->stream;
    // A second binding would replace the stream number and lose hold of the first stream and its
    // memory.
    CreateMusicBuffers(p, &bank);
    QT_EXPECT_EQ(p->stream, stream);
  }
}

QT_TEST(MusicBanks, CreateMusicMakesTheSoundSystem) {
  sound_test::FreshSound();
  // The global is emptied first, so the system found below is the one CreateMusic made.
  qr::guest::SoundSystem() = 0;
  CreateMusic();
  SoundSystem* system = TheSoundSystem();
  QT_ASSERT_TRUE(system != nullptr);
  // A table entry of 0 means no player, so a new system must start with every slot at 0.
  for (u32 s = 0; s < kMusicSlots; ++s) QT_EXPECT_EQ(system->playing[s], 0u);
  for (const MusicPlayer& p : system->players) QT_EXPECT_EQ(MusicStateOf(&p), kMusicUnbound);
  // Without a stream service nothing is bound.
  SetMusicBank(kTracks);
  QT_EXPECT_EQ(MusicStateOf(&system->players[0]), kMusicUnbound);
}
