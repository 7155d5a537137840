// Placement of sounds in listener space, the chunk-to-listener matrices of a pass and the starts of
// positional sounds.
#include "game/sound/positional_sounds.h"

#include "tests/game/sound/place_kit.h"
#include "tests/game/sound/sound_test_kit.h"

using namespace sound_test;

namespace {
inline constexpr f32 kPi = 3.14159265f;
inline constexpr f32 kEdge = 0.70710677f;

struct Placement {
  const char* label;
  s32 mode;
  f32 x, y, z, volume, range;
  s32 audible;
  f32 left, right, pitch;
};

void ExpectPlacement(const Placement& k) {
  qr::guest::SoundOutputMode() = k.mode;
  PlaceResult out = {-9.0f, -9.0f, -9.0f, -9.0f, -9.0f};
  QT_EXPECT_EQ(SoundAtPlace(4096, k.x, k.y, k.z, &out, k.volume, k.range, 0.0f), k.audible);
  if (k.audible == 0) {
    QT_EXPECT_EQ(out.left, -9.0f);  // only the distance is written
    QT_EXPECT_NEAR(out.distance, k.x + k.y + k.z, 1e-4f);
    return;
  }
  QT_EXPECT_NEAR(out.left, k.left, 1e-3f);
  QT_EXPECT_NEAR(out.right, k.right, 1e-3f);
  QT_EXPECT_NEAR(out.pitch, k.pitch, 0.01f);
  if (k.mode != 2) QT_EXPECT_BITS(out.angle, 0u);  // only surround turns
}

// An empty cache of the kit's frame, the camera in a chunk of its own.
ListenerCache CacheOfThisFrame() {
  ListenerCache cache;
  cache.count = 0;
  cache.frame = s32(place_kit::kFrame);
  cache.camera_chunk = place_kit::Chunk(0);
  return cache;
}

}  // namespace

QT_TEST(Positional, LevelsPanAndPitchByOutputMode) {
  // A volume of 1.1 six units away gives level 1.0; 1.5 gives 1.4.
  const Placement cases[] = {
      {"range 0 fades over 60: 59.8 is inaudible", 0, 59.8f, 0, 0, 1.0f, 0.0f, 0, 0, 0, 0},
      {"a level of exactly 0.005 is inaudible", 0, 0, 0, 0, 0.005f, 60.0f, 0, 0, 0, 0},
      {"range 0 fades over 60: 59 is heard faintly", 0, 59.0f, 0, 0, 1.0f, 0.0f, 1, 0.01667f,
       0.01667f, 4096.0f},
      {"mono at half the range", 0, 0, 0, 30.0f, 1.0f, 60.0f, 1, 0.5f, 0.5f, 4096.0f},
      {"mono levels are clamped to 1", 0, 0, 0, 0, 1.5f, 60.0f, 1, 1.0f, 1.0f, 4096.0f},
      {"stereo to the right", 1, 6.0f, 0, 0, 1.1f, 60.0f, 1, 0.360f, 0.890f, 4096.0f},
      {"stereo ahead", 1, 0, 0, 6.0f, 1.1f, 60.0f, 1, 0.890f, 0.890f, 4096.0f},
      {"stereo behind bends the pitch 1 % down", 1, 0, 0, -6.0f, 1.1f, 60.0f, 1, 0.360f, 0.360f,
       4055.04f},
      {"stereo overflow of the right goes left", 1, 6.0f, 0, 0, 1.5f, 60.0f, 1, 0.750f, 1.0f,
       4096.0f},
      {"stereo overflow of the left goes right", 1, -6.0f, 0, 0, 1.5f, 60.0f, 1, 1.0f, 0.750f,
       4096.0f},
      {"stereo overflow to the right past both sides", 1, 6.0f, 0, 0, 2.0f, 60.0f, 1, 1.0f, 1.0f,
       4096.0f},
      {"stereo overflow to the left past both sides", 1, -6.0f, 0, 0, 2.0f, 60.0f, 1, 1.0f, 1.0f,
       4096.0f},
      {"stereo straight above has no direction", 1, 0, 6.0f, 0, 1.1f, 60.0f, 1, 0.625f, 0.625f,
       4096.0f},
      {"surround straight above is behind", 2, 0, 6.0f, 0, 1.1f, 60.0f, 1, -kEdge, kEdge,
       4096.0f},
      {"an unknown mode is placed as stereo", 5, 6.0f, 0, 0, 1.1f, 60.0f, 1, 0.360f, 0.890f,
       4096.0f},
  };
  for (const Placement& k : cases) {
    ExpectPlacement(k);
  }
  // The pan's axes are at 0.70710677 to the bit: the far side of a stereo sound to the right.
  qr::guest::SoundOutputMode() = 1;
  PlaceResult out;
  QT_ASSERT_EQ(SoundAtPlace(4096, 6.0f, 0.0f, 0.0f, &out, 1.1f, 60.0f, 0.0f), 1);
  QT_EXPECT_BITS(out.left, 0x3EB83C4Au);  // 0.35983497
}

// The volume and pitch a positional start or pass places with: (volume asked) -> volume placed,
// at most 1.5 and 1 for none; (pitch factor) -> pitch of a sound of base pitch 4,096.
QT_TEST(Positional, StartVolumesAndPitchFactors) {
  FreshSound();
  struct Volume {
    f32 asked, placed;
  };
  const Volume volumes[] = {{0.5f, 0.5f}, {1.5f, 1.5f}, {1.6f, 1.5f}, {0.0f, 1.0f}, {-1.0f, 1.0f}};
  for (const Volume& k : volumes) QT_EXPECT_EQ(PositionalVolume(k.asked), k.placed);
  struct Pitch {
    f32 factor;
    s32 pitch;
  };
  const Pitch pitches[] = {{0.0f, 4096}, {-1.0f, 4096}, {0.5f, 2048}, {2.0f, 8192}};
  GameSound* sound = LoopingSound();
  for (const Pitch& k : pitches) QT_EXPECT_EQ(FactoredPitch(sound, k.factor), k.pitch);
}

QT_TEST(Positional, ACirclingSoundTurnsSmoothlyThroughTheWrap) {
  qr::guest::SoundOutputMode() = 2;
  struct Step {
    f32 x, z, previous, angle, left, right;
  };
  const Step steps[] = {
      {0, 6, 0, 0, kEdge, kEdge},
      {6, 0, 0, kPi / 2, 0, 1},
      {0, -6, kPi / 2, kPi, -kEdge, kEdge},
      {-6, 0, kPi, 3 * kPi / 2, -1, 0},
      {0, 6, 3 * kPi / 2, 2 * kPi, -kEdge, -kEdge},  // one turn on: both sides inverted
      {6, 0, 2 * kPi, 5 * kPi / 2, 0, -1},
      {0, -6, 5 * kPi / 2, 3 * kPi, kEdge, -kEdge},
      {-0.1f, -6, 3 * kPi, -kPi + 0.0167f, 0.713f, -0.701f},  // wrapped by 4 pi, just above -pi
  };
  // The unwrap's edges: the previous angle taken back by 2 pi from pi on, a quarter turn on each
  // side of the axis (the raw angle and the previous one exactly at a quarter turn count as not
  // past it), and an angle of exactly -pi wrapped up to 3 pi.
  const Step edges[] = {
      {-6, -6, 3.5f, 5 * kPi / 4, -0.8856f, 0.3668f},
      {6, -6, -2.5f, 11 * kPi / 4, 0.3668f, -0.8856f},
      {-6, 0, 2.0f, -kPi / 2, 1, 0},
      {-6, -1, kPi / 2, -1.7359f, 0.9952f, -0.0824f},
      {6, 0, -2.0f, kPi / 2, 0, 1},
      {6, -1, -kPi / 2, 1.7359f, -0.0824f, 0.9952f},
      {0, -6, -2.0f, 3 * kPi, kEdge, -kEdge},
  };
  Step all[sizeof(steps) / sizeof(Step) + sizeof(edges) / sizeof(Step)];
  u32 n = 0;
  for (const Step& k : steps) all[n++] = k;
  for (const Step& k : edges) all[n++] = k;
  for (const Step& k : all) {
    PlaceResult out;
    QT_ASSERT_EQ(SoundAtPlace(4096, k.x, 0.0f, k.z, &out, 1.1f, 60.0f, k.previous), 1);
    QT_EXPECT_NEAR(out.angle, k.angle, 2e-3f);
    QT_EXPECT_NEAR(out.left, k.left, 2e-3f);
    QT_EXPECT_NEAR(out.right, k.right, 2e-3f);
    QT_EXPECT_EQ(out.pitch, 4096.0f);  // no bend in surround
  }
}

QT_TEST(Positional, ChunkMatricesAreCachedThroughTheScratchWord) {
  place_kit::Fresh(1);
  ListenerCache cache = CacheOfThisFrame();
  Matrix4x4 l, out;
  InitIdentityMatrix(&l);
  l.m[13] = 2.0f;
  QT_EXPECT_EQ(ChunkToListener(&cache, nullptr, &l, &out), 0);
  QT_EXPECT_EQ(ChunkToListener(&cache, place_kit::Chunk(1, 5.0f, 1), &l, &out), 0);  // last frame
  QT_ASSERT_EQ(ChunkToListener(&cache, cache.camera_chunk, &l, &out), 1);
  QT_EXPECT_EQ(out.m[13], 2.0f);
  QT_EXPECT_EQ(cache.count, 0);
  ChunkData* chunks[15];
  for (int i = 0; i < 15; ++i) {
    chunks[i] = place_kit::Chunk(i + 1, f32(i + 1));
    QT_ASSERT_EQ(ChunkToListener(&cache, chunks[i], &l, &out), 1);
    QT_EXPECT_EQ(out.m[12], f32(i + 1));  // chunk matrix first, then the listener's
    QT_EXPECT_EQ(out.m[13], 2.0f);
  }
  QT_EXPECT_EQ(cache.count, kListenerCacheMatrices);
  QT_EXPECT_EQ(chunks[3]->particle_view, 3);
  QT_EXPECT_EQ(chunks[14]->particle_view, -1);  // past the room: formed, never cached
  chunks[3]->matrix.m[12] = 99.0f;         // a second meeting reads the cached copy
  QT_ASSERT_EQ(ChunkToListener(&cache, chunks[3], &l, &out), 1);
  QT_EXPECT_EQ(out.m[12], 4.0f);
  ResetListenerCache(&cache);
  for (ChunkData* c : chunks) QT_EXPECT_EQ(c->particle_view, -1);
}

QT_TEST(Positional, APositionalStartNeedsTheListenerAndARecentlyDrawnChunk) {
  FreshSound();
  place_kit::Fresh(1);
  GameSound* sound = LoopingSound();
  sound->flags |= kSoundSamplesLoaded;
  const Vector4 ahead = {-5.0f, 0.0f, 6.0f, 1.0f};  // 5 to the right of chunk 1's origin at x 5
  struct Case {
    const char* label;
    u32 frames_ago;
    bool listener, loaded;
    s32 started;
  };
  const Case cases[] = {
      {"drawn this frame", 0, true, true, 1},      {"drawn last frame", 1, true, true, 1},
      {"drawn two frames ago", 2, true, true, 0},  {"no listener", 0, false, true, 0},
      {"samples not loaded", 0, true, false, 0},
  };
  for (const Case& k : cases) {
    FreshSound();
    place_kit::Fresh(1);
    if (!k.listener) qr::guest::SoundListener() = 0;
    sound->flags = k.loaded ? kSoundSamplesLoaded : 0;
    const s32 r =
        PlaySoundAtPosition(sound, 2, place_kit::Chunk(1, 5.0f, k.frames_ago), &ahead, 3, -1,
                            1.1f, 0.0f);
    QT_EXPECT_EQ(r != -1, k.started == 1);
    QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), u32(k.started));
    if (k.started == 0) continue;
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 1), u64(0x30000u | u32(r)));
    for (u32 side = 2; side <= 3; ++side) {  // 0.890 on both sides
      QT_EXPECT_NEAR(f32(qt::CallArg("orve_audio_play_sound", 0, side)), 14583.0f, 3.0f);
    }
    QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), 1u);  // once
    QT_EXPECT_EQ(qt::Calls("orve_audio_set_voice_reverb"), 1u);
  }
}

// A positional start over a voice's stale words: the volume and pitch factor asked, the state
// plain, no polls yet, the surround angle of its placement.
QT_TEST(Positional, AStartOverAUsedVoice) {
  FreshSound();
  place_kit::Fresh(1);
  GameSound* sound = LoopingSound();
  sound->flags |= kSoundSamplesLoaded;
  for (u32 n = 0; n < kVoicesPerCore * kSoundCores; ++n) {
    SoundVoice* v = VoiceOfNumber(n);
    v->volume = 9.0f;
    v->pitch_factor = 9.0f;
    v->angle = 9.0f;
    v->polls = 7;
    v->flags |= 3u << kVoiceStateShift;
  }
  qr::guest::SoundOutputMode() = 2;
  const Vector4 aside = {-2.0f, 0.0f, 6.0f, 1.0f};
  const s32 r = PlaySoundAtPosition(sound, 2, place_kit::Chunk(1, 5.0f, 0), &aside, 3, -1, 1.1f, 0.0f);
  QT_ASSERT_NE(r, -1);
  const SoundVoice* v = VoiceOfNumber(u32(r));
  QT_EXPECT_EQ(v->volume, 1.1f);
  QT_EXPECT_EQ(v->pitch_factor, 0.0f);
  QT_EXPECT_EQ(v->polls, 0);
  QT_EXPECT_EQ(v->flags & kVoiceState, 0u);
  QT_EXPECT_NE(v->angle, 0.0f);
  QT_EXPECT_NE(v->angle, 9.0f);
}

QT_TEST(Positional, AnInaudibleStartGivesItsVoiceBack) {
  FreshSound();
  place_kit::Fresh(0);
  GameSound* sound = LoopingSound();
  sound->flags |= kSoundSamplesLoaded;
  const Vector4 far = {0.0f, 0.0f, 200.0f, 1.0f};
  QT_EXPECT_EQ(PlaySoundAtPosition(sound, 0, place_kit::Chunk(0), &far, 0, 0, 1.0f, 0.0f), -1);
  QT_EXPECT_EQ(SoundCores()[0].busy_mask | SoundCores()[1].busy_mask, 0u);
  QT_EXPECT_EQ(qt::Calls("orve_audio_play_sound"), 0u);
}

// Slot 0 is a cached slot like any other; a scratch word of 14 (past the matrices) names no slot,
// so its chunk is cached afresh.
QT_TEST(Positional, TheCacheSlotsRunFromZeroToThirteen) {
  place_kit::Fresh(1);
  ListenerCache cache = CacheOfThisFrame();
  Matrix4x4 l, out;
  InitIdentityMatrix(&l);
  ChunkData* first = place_kit::Chunk(1, 1.0f);
  QT_ASSERT_EQ(ChunkToListener(&cache, first, &l, &out), 1);
  QT_EXPECT_EQ(first->particle_view, 0);
  first->matrix.m[12] = 99.0f;  // a second meeting reads slot 0's copy
  QT_ASSERT_EQ(ChunkToListener(&cache, first, &l, &out), 1);
  QT_EXPECT_EQ(out.m[12], 1.0f);
  QT_EXPECT_EQ(cache.count, 1);
  ChunkData* stale = place_kit::Chunk(2, 7.0f);
  stale->particle_view = kListenerCacheMatrices;
  QT_ASSERT_EQ(ChunkToListener(&cache, stale, &l, &out), 1);
  QT_EXPECT_EQ(out.m[12], 7.0f);
  QT_EXPECT_EQ(stale->particle_view, 1);
  QT_EXPECT_EQ(cache.count, 2);
}

// The listener's and an object's placements are brought up to date from a newer position before
// use; the listener's matrix is the inverse of its placement.
QT_TEST(Positional, TheListenerAndAnObjectArePlacedFromTheirNewerPositions) {
  InstanceContext* listener = place_kit::Fresh(1);
  listener->place->position = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
  listener->place->flags |= kPlacePositionNewer;
  Matrix4x4 l;
  QT_ASSERT_TRUE(ListenerMatrix(&l));
  QT_EXPECT_EQ(l.m[12], 0.0f);
  QT_EXPECT_EQ(l.m[14], -10.0f);  // a listener 10 ahead takes the world 10 back
  ListenerCache cache = CacheOfThisFrame();
  InstanceContext* o = place_kit::Object(place_kit::Chunk(1, 5.0f), 0.0f, 0.0f, 0.0f);
  o->place->position = Vector4{1.0f, 0.0f, 3.0f, 1.0f};
  o->place->flags |= kPlacePositionNewer;
  Vector4 q = {-9.0f, -9.0f, -9.0f, -9.0f};
  QT_ASSERT_TRUE(ObjectToListener(&cache, o, &l, &q));
  QT_EXPECT_EQ(q.x, 6.0f);  // 1 in a chunk at x 5
  QT_EXPECT_EQ(q.y, 0.0f);
  QT_EXPECT_EQ(q.z, -7.0f);  // 3 ahead of the chunk, the listener 10 ahead
  QT_EXPECT_EQ(q.w, 1.0f);
}

// A start at a place writes its voice: the volume and factor asked (not the ones placed), the
// surround angle, the state cleared, started and no polls yet; an inaudible one leaves angle 0.
QT_TEST(Positional, AStartAtAPlaceWritesItsVoice) {
  FreshSound();
  place_kit::Fresh(2);
  GameSound* sound = LoopingSound();
  SoundVoice* voice = FindFreeVoice(0, 0);
  QT_ASSERT_TRUE(voice != nullptr);
  voice->flags |= kVoiceState;
  voice->volume = -9.0f;
  voice->pitch_factor = -9.0f;
  voice->polls = 7;
  voice->angle = 5.0f;
  const Vector4 right = {6.0f, 0.0f, 0.0f, 1.0f};
  QT_EXPECT_TRUE(PlaySoundAt(voice, sound, 0x10000, &right, 0, 1.6f, 0.5f) != -1);
  QT_EXPECT_EQ(voice->volume, 1.6f);
  QT_EXPECT_EQ(voice->pitch_factor, 0.5f);
  QT_EXPECT_NEAR(voice->angle, kPi / 2, 2e-3f);
  QT_EXPECT_EQ(voice->flags & kVoiceState, 0u);
  QT_EXPECT_EQ(voice->flags & kVoiceStarted, kVoiceStarted);
  QT_EXPECT_EQ(voice->polls, 0);
  QT_EXPECT_EQ(voice->pitch, 2048);
  voice->angle = 5.0f;
  voice->flags |= kVoiceState;
  const Vector4 far = {0.0f, 0.0f, 200.0f, 1.0f};
  QT_EXPECT_EQ(PlaySoundAt(voice, sound, 0x10000, &far, 0, 1.0f, 0.0f), -1);
  QT_EXPECT_BITS(voice->angle, 0u);
  QT_EXPECT_EQ(voice->volume, 1.0f);
  QT_EXPECT_EQ(voice->pitch_factor, 0.0f);
  QT_EXPECT_EQ(voice->flags & kVoiceState, 0u);
}
