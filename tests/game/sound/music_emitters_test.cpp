// Music emitters over the product's music streams: their hearing range, the players they take and
// give back as they come and go in range and on screen, and their objects going away.
#include "game/core/clock.h"
#include "game/instances/reference.h"
#include "game/sound/music_emitters.h"
#include "game/sound/sound_pools.h"
#include "game/sound/sound_update.h"
#include "tests/game/sound/music_kit.h"
#include "tests/game/sound/place_kit.h"

using namespace music_kit;

namespace {

MusicEmitter* EmitterAt(s32 slot) {
  return GuestPointer<MusicEmitter>(MusicEmitterPool()->records) + slot;
}
MusicPlayer* PlayerOf(const MusicEmitter* e) { return GuestPointer<MusicPlayer>(e->player); }

// The music, a fresh world in stereo output, and an emitter of `id` at (0, 0, z) of chunk 0.
InstanceContext* World(u32 id, f32 z, f32 range, f32 volume = 1.0f, bool loop = true,
                       const char* bank = kTracks) {
  FreshMusic(bank);
  place_kit::Fresh(1);
  InstanceContext* o = place_kit::Object(&place_kit::TheWorld().chunks[0], 0.0f, 0.0f, z);
  const MusicRequest r = Request(id, false, volume, volume, 5.0f, loop);
  QT_EXPECT_EQ(AddMusicEmitter(o, &r, range), 1);
  qt::ClearCalls();
  return o;
}

}  // namespace

QT_TEST(MusicEmitters, AStereoEmitterIsHeardOverSixty) {
  struct Case {
    const char* label;
    f32 z, range;
    bool audible;
    f32 level;
  };
  const Case cases[] = {{"59.9 away is heard", 59.9f, 0.0f, true, 0.00167f},
                        {"60 away is silent", 60.0f, 0.0f, false, 0.0f},
                        {"30 away plays at half", 30.0f, 0.0f, true, 0.5f},
                        {"its own range is not used", 30.0f, 10.0f, true, 0.5f},
                        {"nor a long one", 30.0f, 500.0f, true, 0.5f}};
  for (const Case& c : cases) {
    World(kStereo, c.z, c.range);
    UpdateMusicEmitters();
    MusicEmitter* e = EmitterAt(0);
    QT_EXPECT_NE(e->id_word & kEmitterStereo, 0u);
    QT_EXPECT_NEAR(e->distance, c.z, 1e-4f);
    QT_EXPECT_EQ((e->id_word & kEmitterHasPlayer) != 0, c.audible);
    if (!c.audible) {
      QT_EXPECT_EQ(e->player, 0u);
      QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 0u);
      continue;
    }
    MusicPlayer* p = PlayerOf(e);
    QT_ASSERT_TRUE(p != nullptr);
    QT_EXPECT_EQ(MusicStateOf(p), kMusicPreparing);
    QT_EXPECT_NE(p->flags & kMusicAutoStart, 0u);
    QT_EXPECT_BITS(p->fade_time, 0u);
    QT_EXPECT_NEAR(p->target_left, c.level, 1e-4f);
    QT_EXPECT_BITS(p->target_left, __builtin_bit_cast(u32, p->target_right));
    QT_EXPECT_TRUE(p->base_pitch != 0);
    QT_EXPECT_EQ(LeftVoice(p)->pitch, s32(p->base_pitch));  // a stereo emitter's factor is 1
  }
  // A reused record starts without a player, at distance 0 and angle 0, looping only when asked.
  const bool loops[] = {true, false};
  for (bool loop : loops) {
    InstanceContext* o = World(kStereo, 30.0f, 0.0f);
    FreeMusicEmitter(MusicEmitterPool(), 0);
    MusicEmitter* e = EmitterAt(0);
    e->player = 0x1234u;
    e->distance = 99.0f;
    e->angle = 2.0f;
    const u32 id = loop ? kStereo : kMono;  // an even id too: nothing but the id in its bits
    const MusicRequest r = Request(id, false, 1.0f, 1.0f, 5.0f, loop);
    QT_ASSERT_EQ(AddMusicEmitter(o, &r, 0.0f), 1);
    QT_EXPECT_EQ(e->player, 0u);
    QT_EXPECT_BITS(e->distance, 0u);
    QT_EXPECT_BITS(e->angle, 0u);
    QT_EXPECT_EQ(e->id_word & kEmitterId, id);
    QT_EXPECT_EQ((e->id_word & kEmitterLoop) != 0, loop);
  }
  // A level of exactly 0.001 is not heard; one above 1 plays at 1.
  const struct {
    f32 z, volume;
    bool audible;
  } edges[] = {{0.0f, 0.001f, false}, {6.0f, 1.5f, true}};
  for (const auto& k : edges) {
    World(kStereo, k.z, 0.0f, k.volume);
    UpdateMusicEmitters();
    const MusicEmitter* e = EmitterAt(0);
    QT_EXPECT_EQ((e->id_word & kEmitterHasPlayer) != 0, k.audible);
    if (k.audible) QT_EXPECT_BITS(PlayerOf(e)->target_left, 0x3F800000u);
  }
}

QT_TEST(MusicEmitters, AMonoEmitterWithRangeZeroUsesSixty) {
  struct Case {
    const char* label;
    f32 range;
    bool audible;
  };
  const Case cases[] = {{"range 0 is 60", 0.0f, true}, {"range 10", 10.0f, false}};
  for (const Case& c : cases) {
    World(kMono, 30.0f, c.range);
    UpdateMusicEmitters();
    MusicEmitter* e = EmitterAt(0);
    QT_EXPECT_EQ(e->id_word & kEmitterStereo, 0u);
    QT_EXPECT_EQ((e->id_word & kEmitterHasPlayer) != 0, c.audible);
    if (!c.audible) continue;
    MusicPlayer* p = PlayerOf(e);
    // Ahead of the listener in stereo output: panned like a positional sound, centred.
    QT_EXPECT_NEAR(p->target_left, 0.4451f, 1e-3f);
    QT_EXPECT_BITS(p->target_left, __builtin_bit_cast(u32, p->target_right));
    QT_EXPECT_EQ(LeftVoice(p)->pitch, 4096);  // the placement's factor 1 on the track's pitch
  }
  // In surround output a mono emitter keeps the angle it was placed at, for the next frame.
  InstanceContext* o = World(kMono, 0.0f, 0.0f);
  qr::guest::SoundOutputMode() = 2;
  place_kit::Move(o, 30.0f, 0.0f, 0.0f);
  UpdateMusicEmitters();
  QT_EXPECT_NEAR(EmitterAt(0)->angle, 1.5707964f, 2e-3f);  // to the right
  // Behind the listener in stereo output it plays at the placement's bent pitch, 1 % lower.
  World(kMono, -30.0f, 0.0f);
  UpdateMusicEmitters();
  QT_ASSERT_TRUE(PlayerOf(EmitterAt(0)) != nullptr);
  QT_EXPECT_EQ(LeftVoice(PlayerOf(EmitterAt(0)))->pitch, 4055);
}

QT_TEST(MusicEmitters, AStartAsksForTheEmittersTrackAndLoop) {
  const bool loops[] = {true, false};
  for (bool loop : loops) {
    World(kMono, 10.0f, 0.0f, 1.0f, loop);
    UpdateMusicEmitters();
    const MusicPlayer* p = PlayerOf(EmitterAt(0));
    QT_ASSERT_TRUE(p != nullptr);
    QT_EXPECT_EQ(p->music_id, kMono);
    QT_EXPECT_EQ((p->flags & kMusicLoop) != 0, loop);
  }
}

QT_TEST(MusicEmitters, ATrackOfTheVoiceBankIsStereoAsThatBankHasIt) {
  struct Case {
    const char* voices;
    bool stereo;
  };
  const Case cases[] = {{kVoices, false}, {"cdrom0:\\MUSIC\\PAIRS", true}};
  for (const Case& c : cases) {
    QT_ASSERT_TRUE(qt::NewSoundSystem(kTracks, c.voices) != nullptr);
    place_kit::Fresh(1);
    InstanceContext* o = place_kit::Object(&place_kit::TheWorld().chunks[0], 0.0f, 0.0f, 10.0f);
    const MusicRequest r = Request(kInVoiceBank);
    QT_ASSERT_EQ(AddMusicEmitter(o, &r, 0.0f), 1);
    QT_EXPECT_EQ((EmitterAt(0)->id_word & kEmitterStereo) != 0, c.stereo);
  }
}

QT_TEST(MusicEmitters, AReusedRecordFollowsItsNewObject) {
  InstanceContext* first = World(kMono, 10.0f, 0.0f);
  ReferenceRecord* kept = AddReference(first);  // the test's own hold keeps the record alive
  const u32 holders = kept->count_flags & kReferenceCountMask;
  InstanceContext* second = place_kit::Object(&place_kit::TheWorld().chunks[0], 0.0f, 0.0f, 20.0f);
  FreeMusicEmitter(MusicEmitterPool(), 0);
  const MusicRequest r = Request(kMono);
  QT_ASSERT_EQ(AddMusicEmitter(second, &r, 0.0f), 1);
  QT_ASSERT_TRUE(EmitterAt(0)->owner != nullptr);
  QT_EXPECT_TRUE(EmitterAt(0)->owner->target == second);
  QT_EXPECT_EQ(kept->count_flags & kReferenceCountMask, holders - 1);  // the old one let go
  UpdateMusicEmitters();
  QT_EXPECT_NEAR(EmitterAt(0)->distance, 20.0f, 1e-4f);
  RemoveReference(&kept);
}

QT_TEST(MusicEmitters, AnEmitterInAnotherChunkIsPlacedThroughItsMatrix) {
  World(kMono, 10.0f, 0.0f);
  ChunkData* other = place_kit::Chunk(1, 5.0f);
  InstanceContext* o = place_kit::Object(other, 0.0f, 0.0f, 0.0f);
  const MusicRequest r = Request(kMono);
  QT_ASSERT_EQ(AddMusicEmitter(o, &r, 0.0f), 1);
  UpdateMusicEmitters();
  QT_EXPECT_NEAR(EmitterAt(1)->distance, 5.0f, 1e-4f);
  QT_EXPECT_EQ(other->particle_view, -1);  // the pass's cache slot is given back
}

QT_TEST(MusicEmitters, ASoundingEmitterFollowsItsObject) {
  InstanceContext* o = World(kStereo, 30.0f, 0.0f);
  UpdateMusicEmitters();
  Frames(1);
  MusicPlayer* p = PlayerOf(EmitterAt(0));
  QT_EXPECT_EQ(MusicStateOf(p), kMusicPlaying);
  place_kit::Move(o, 0.0f, 0.0f, 45.0f);
  qt::ClearCalls();
  UpdateMusicEmitters();
  QT_ASSERT_EQ(qt::Calls("orve_audio_set_voice_volume"), 2u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 0, 1), 4095u);  // 0.25 hard left
  QT_EXPECT_EQ(qt::CallArg("orve_audio_set_voice_volume", 1, 2), 4095u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_pitch"), 2u);
  // Out of range: the player is given back and stops on its next step.
  place_kit::Move(o, 0.0f, 0.0f, 80.0f);
  UpdateMusicEmitters();
  QT_EXPECT_EQ(EmitterAt(0)->player, 0u);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicStopping);
  Frames(1);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicIdle);
  QT_EXPECT_FALSE(HostPlays(p));
}

QT_TEST(MusicEmitters, AnUndrawnChunkGivesThePlayerBackAndKeepsTheRecord) {
  World(kMono, 10.0f, 0.0f);
  UpdateMusicEmitters();
  MusicPlayer* p = PlayerOf(EmitterAt(0));
  QT_ASSERT_TRUE(p != nullptr);
  place_kit::TheWorld().chunks[0].drawing_stamp = place_kit::kFrame - 1;
  UpdateMusicEmitters();
  QT_EXPECT_EQ(MusicStateOf(p), kMusicStopping);
  QT_EXPECT_EQ(EmitterAt(0)->id_word & kEmitterHasPlayer, 0u);
  QT_EXPECT_EQ(MusicEmitterPool()->count, 1);
  Frames(1);
  // Drawn again and in range: the stream starts again from its start.
  place_kit::TheWorld().chunks[0].drawing_stamp = place_kit::kFrame;
  qt::ClearCalls();
  UpdateMusicEmitters();
  QT_EXPECT_NE(EmitterAt(0)->player, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_read_music", 0, 1), 0u);
}

QT_TEST(MusicEmitters, AnObjectThatGoesGivesItsPlayerBack) {
  InstanceContext* o = World(kMono, 10.0f, 0.0f, 1.0f, true);
  TimeClock clock = {1, 0, 0};
  UpdateSound(false, &clock);
  UpdateSound(false, &clock);
  MusicPlayer* p = PlayerOf(EmitterAt(0));
  QT_ASSERT_TRUE(p != nullptr);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicPlaying);
  o->reference->target = nullptr;  // as the object's destruction leaves its record
  UpdateSound(false, &clock);
  UpdateSound(false, &clock);
  QT_EXPECT_EQ(MusicEmitterPool()->count, 0);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicIdle);
  QT_EXPECT_FALSE(HostPlays(p));
}

QT_TEST(MusicEmitters, TheFarthestEmitterGivesUpItsPlayerFirst) {
  World(kMono, 10.0f, 0.0f);
  InstanceContext* far = place_kit::Object(&place_kit::TheWorld().chunks[0], 0.0f, 0.0f, 20.0f);
  const MusicRequest r = Request(kLast, false, 1.0f, 1.0f, 0.0f, true);
  QT_EXPECT_EQ(AddMusicEmitter(far, &r, 0.0f), 1);
  UpdateMusicEmitters();
  MusicPlayer* near_player = PlayerOf(EmitterAt(0));
  MusicPlayer* far_player = PlayerOf(EmitterAt(1));
  QT_ASSERT_TRUE(near_player != nullptr && far_player != nullptr);
  const MusicRequest level = Request(kMono);
  QT_EXPECT_EQ(PlayMusicRequest(0, &level), 1);  // the last idle player
  QT_EXPECT_EQ(PlayMusicRequest(1, &level), 1);  // taken from the farther emitter
  QT_EXPECT_EQ(TheSoundSystem()->playing[1], Address(far_player));
  QT_EXPECT_EQ(EmitterAt(1)->player, 0u);
  QT_EXPECT_EQ(EmitterAt(1)->id_word & kEmitterHasPlayer, 0u);
  QT_EXPECT_TRUE(EmitterAt(0)->player == Address(near_player));
  // With every player taken the farther emitter stays silent: it takes nothing from a nearer one.
  qt::ClearCalls();
  UpdateMusicEmitters();
  UpdateMusicEmitters();
  QT_EXPECT_EQ(EmitterAt(1)->player, 0u);
  QT_EXPECT_EQ(EmitterAt(0)->player, Address(near_player));
  QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 0u);
}

// Which emitter gives up its player when one is taken beyond a distance: the farthest sounding one
// past both 0 and that distance, the first in pool order on a tie.
QT_TEST(MusicEmitters, WhichEmitterGivesUpItsPlayer) {
  struct Case {
    const char* label;
    f32 z[2];
    u32 emitters;
    f32 beyond;
    s32 gives;  // the emitter's slot, -1 for none
  };
  const Case cases[] = {
      {"the farther", {10.0f, 20.0f}, 2, 0.0f, 1},
      {"the farther in the first slot", {20.0f, 10.0f}, 2, 0.0f, 0},
      {"the first of two as far", {10.0f, 10.0f}, 2, 0.0f, 0},
      {"none just as far as asked", {10.0f, 10.0f}, 2, 10.0f, -1},
      {"one half a unit away", {0.5f, 0.0f}, 1, 0.0f, 0},
      {"none at the listener, whatever is asked", {0.0f, 0.0f}, 1, -1.0f, -1},
      {"one out of hearing has none to give", {10.0f, 70.0f}, 2, 0.0f, 0},
  };
  for (const Case& c : cases) {
    World(kMono, c.z[0], 0.0f);
    if (c.emitters > 1) {
      InstanceContext* o = place_kit::Object(&place_kit::TheWorld().chunks[0], 0.0f, 0.0f, c.z[1]);
      const MusicRequest r = Request(kMono);
      QT_ASSERT_EQ(AddMusicEmitter(o, &r, 0.0f), 1);
    }
    UpdateMusicEmitters();
    MusicPlayer* held[2] = {PlayerOf(EmitterAt(0)),
                            c.emitters > 1 ? PlayerOf(EmitterAt(1)) : nullptr};
    MusicPlayer* taken = TakeMusicPlayer(c.beyond);
    if (c.gives < 0) {
      QT_EXPECT_TRUE(taken == nullptr);
      continue;
    }
    QT_ASSERT_TRUE(held[c.gives] != nullptr);
    QT_EXPECT_TRUE(taken == held[c.gives]);
    QT_EXPECT_EQ(MusicStateOf(taken), kMusicIdle);  // stopped at once
    QT_EXPECT_EQ(EmitterAt(c.gives)->player, 0u);
    QT_EXPECT_EQ(EmitterAt(c.gives)->id_word & kEmitterHasPlayer, 0u);
  }
}

// An emitter half a unit away holds a player and slots 0 and 1 the other two: a start on an empty
// slot, a lend and a queued request each take the emitter's player.
QT_TEST(MusicEmitters, ANearEmittersPlayerIsTakenWhenNoneIsIdle) {
  for (int use = 0; use < 3; ++use) {
    World(kMono, 0.5f, 0.0f);
    UpdateMusicEmitters();
    MusicPlayer* held = PlayerOf(EmitterAt(0));
    QT_ASSERT_TRUE(held != nullptr);
    const MusicRequest level = Request(kMono);
    QT_ASSERT_EQ(PlayMusicRequest(0, &level), 1);
    QT_ASSERT_EQ(PlayMusicRequest(1, &level), 1);
    const MusicRequest r = Request(kLast);
    if (use == 0) {
      QT_EXPECT_EQ(PlayMusicRequest(3, &r), 1);
      QT_EXPECT_EQ(TheSoundSystem()->playing[3], Address(held));
    } else if (use == 1) {
      QT_EXPECT_EQ(LendMusicBuffer(), held->buffer);
      QT_EXPECT_EQ(MusicStateOf(held), kMusicLent);
    } else {
      qr::guest::MusicSlotQueued()[3] = 1;
      reinterpret_cast<MusicRequest*>(qr::guest::QueuedMusicRequests())[3] = r;
      Frames(1);
      QT_EXPECT_EQ(TheSoundSystem()->playing[3], Address(held));
    }
    QT_EXPECT_EQ(EmitterAt(0)->player, 0u);
  }
}

QT_TEST(MusicEmitters, StopMusicEmittersStopsThemAllAtOnce) {
  World(kMono, 10.0f, 0.0f);
  StopMusicEmitters();  // before any has a player
  QT_EXPECT_EQ(MusicEmitterPool()->count, 0);
  QT_EXPECT_EQ(qt::Calls("orve_audio_stop_music"), 0u);
  StopMusicEmitters();  // none in use
  InstanceContext* o = place_kit::Object(&place_kit::TheWorld().chunks[0], 0.0f, 0.0f, 5.0f);
  const MusicRequest r = Request(kMono);
  QT_EXPECT_EQ(AddMusicEmitter(o, &r, 0.0f), 1);
  UpdateMusicEmitters();
  MusicPlayer* p = PlayerOf(EmitterAt(0));
  QT_ASSERT_TRUE(p != nullptr);
  StopMusicEmitters();
  QT_EXPECT_EQ(MusicStateOf(p), kMusicIdle);
  QT_EXPECT_EQ(MusicEmitterPool()->count, 0);
  QT_EXPECT_EQ(qt::Calls("orve_audio_stop_music"), 1u);
}

QT_TEST(MusicEmitters, AnEmptyBankStartsNothing) {
  World(kMono, 10.0f, 0.0f, 1.0f, true, "cdrom0:\\MUSIC\\EMPTY");
  UpdateMusicEmitters();
  QT_EXPECT_EQ(EmitterAt(0)->player, 0u);
  for (const MusicPlayer& p : TheSoundSystem()->players) QT_EXPECT_EQ(MusicStateOf(&p), kMusicIdle);
  QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 0u);
}

QT_TEST(MusicEmitters, AFullPoolAddsNothing) {
  World(kMono, 10.0f, 0.0f);
  InstanceContext* o = place_kit::Object(&place_kit::TheWorld().chunks[0], 0.0f, 0.0f, 5.0f);
  const MusicRequest r = Request(kMono);
  while (MusicEmitterPool()->count < MusicEmitterPool()->capacity)
    QT_ASSERT_EQ(AddMusicEmitter(o, &r, 0.0f), 1);
  QT_EXPECT_EQ(AddMusicEmitter(o, &r, 0.0f), 0);
  QT_EXPECT_EQ(MusicEmitterPool()->capacity, 32);
}

QT_TEST(MusicEmitters, AnEndedStreamLeavesThePlayerToOthers) {
  InstanceContext* o = World(kMono, 10.0f, 0.0f, 1.0f, false);
  UpdateMusicEmitters();
  Frames(1);
  MusicPlayer* p = PlayerOf(EmitterAt(0));
  QT_ASSERT_TRUE(p != nullptr);
  Platform::Audio::StopMusic(HostStream(p));  // the stream played to its end
  Frames(2);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicIdle);
  QT_EXPECT_EQ(EmitterAt(0)->player, 0u);
  QT_EXPECT_NE(EmitterAt(0)->id_word & kEmitterHasPlayer, 0u);
  // A request takes the player; the emitter, still in range, neither drives nor restarts it.
  const MusicRequest r = Request(kLast);
  QT_EXPECT_EQ(PlayMusicRequest(0, &r), 1);
  qt::ClearCalls();
  UpdateMusicEmitters();
  QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_volume"), 0u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 0u);
  QT_EXPECT_EQ(MusicStateOf(p), kMusicPreparing);
  // Out of range and back: it plays again.
  place_kit::Move(o, 0.0f, 0.0f, 90.0f);
  UpdateMusicEmitters();
  QT_EXPECT_EQ(EmitterAt(0)->id_word & kEmitterHasPlayer, 0u);
  place_kit::Move(o, 0.0f, 0.0f, 10.0f);
  UpdateMusicEmitters();
  QT_EXPECT_NE(EmitterAt(0)->player, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_stream_music"), 1u);
}
