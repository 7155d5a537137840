// The sound, music, cutscene and rumble commands on a kit agent, over the product's sound requests
// (the agent hears itself in a chunk drawn this frame): DoSound's slot draw, volume and pitch, kept
// voice, unplaced and far plays, surface mode and shake; SetSoundParams and StopSound on the kept
// voice; SetSound's chunk reverb; the music channels; the cutscene controller; the rumble level;
// and the parsers.
#include "game/camera/camera_shake.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/cutscenes/video_controller.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/resource_set.h"
#include "game/objects/game_object.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/effect_commands.h"
#include "game/script/tagged_value.h"
#include "game/sound/game_pads.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/music.h"
#include "game/sound/music_emitters.h"
#include "game/sound/sound_pools.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/script/behaviour_kit.h"
#include "game/testkit/script/token_kit.h"
#include "game/testkit/animation/cutscene_skip_kit.h"
#include "game/world/collision_surface.h"
#include "tests/game/sound/sound_test_kit.h"

namespace {

constexpr u16 kKey = kTokenDesignatorKey;
constexpr u8 kWord = 4;
constexpr u32 kOwned = 1u << 23;
constexpr u32 kUnplaced = 1u << 11;

u32 Bits(f32 v) { return __builtin_bit_cast(u32, v); }

struct Scene {
  Agent* agent;
  InstanceContext* context;
  BehaviourRunner* runner;
};

// Sounds 3, 9 and 12 loaded; the agent's object names them in slots 0-2 and none in slot 3; the
// agent stands near the camera in a chunk drawn this frame and is the listener.
Scene Make() {
  Scene s{};
  sound_test::FreshSound();
  qt::SeedLibraryRandom(5);
  GameResourcesPrototype* set = qt::NewResourceSet();
  const u16 ids[] = {3, 9, 12};
  for (u16 id : ids) qt::PutLoadedSound(set, id);
  GameObject* object = qt::GameObjectSpec(1).Sound(3).Sound(9).Sound(12).Sound(0xFFFF).Build();
  s.agent = qt::NewTestAgent();
  s.agent->prototype.game_object = GuestAddress(object);
  s.context = qt::NewAgentContext(nullptr, s.agent);
  s.context->distance_clock = 0;  // near the camera
  s.context->chunk = qt::NewRecord<ChunkData>();
  InitIdentityMatrix(&s.context->chunk->matrix);
  s.context->chunk->drawing_stamp = qr::guest::FrameCounter();
  InitIdentityMatrix(&s.context->place->matrix);
  s.context->place->position = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
  qr::guest::SoundListener() = GuestAddress(AddReference(s.context));
  s.runner = qt::AgentRunner(s.agent, 0);
  // The shaken camera 10 units behind the agent on z; no rumble queued yet.
  InstanceContext* camera = qt::NewContext(nullptr);
  camera->place->position = Vector4{1.0f, 2.0f, 13.0f, 1.0f};
  camera->place->flags = 0;
  InitCameraShake(TheCameraShake())->camera = AddReference(camera);
  VibrationRequests()[0] = VibrationRequest{0, 0.0f};
  return s;
}

// The rumble word queued for the first pad.
u32 RumbleWord() { return VibrationRequests()[0].word; }

struct Sound {
  u32 word;
  u16 slots[3];
  f32 volume, pitch, pitch_variation, volume_variation;
  f32 shake[4];  // +56, +60, +64, +68
};

void Run(Scene& s, const Sound& d) {
  ScriptCommand* c = qt::NewFactoryCommand(11);
  Payload<u32>(c, 12) = d.word;
  for (u32 i = 0; i < 3; ++i) Payload<u16>(c, 16 + 2 * i) = d.slots[i];
  InitTaggedFloat(&Payload<TaggedValue>(c, 32), d.volume);
  Payload<f32>(c, 40) = d.pitch;
  Payload<f32>(c, 44) = d.pitch_variation;
  Payload<f32>(c, 48) = d.volume_variation;
  for (u32 i = 0; i < 4; ++i) Payload<f32>(c, 56 + 4 * i) = d.shake[i];
  qt::ExecuteCommand(c, s.runner);
  qt::DestroyFactoryCommand(c);
}

constexpr u32 kSlotList = 15u << 19;  // no surface kind: the slot list

InstanceSound* Kept(const Scene& s) {
  return InstanceSoundAt(InstanceSoundPool(), s.agent->sound_voice);
}
u32 Played() { return qt::Calls("orve_audio_play_sound"); }

}  // namespace

QT_TEST(SoundCommands, SlotDraw) {
  struct Case {
    const char* label;
    u32 count;
    u32 seen;  // sound ids that may play
  } cases[] = {{"one", 1, 1u << 3},
               {"three", 3, 1u << 3 | 1u << 9 | 1u << 12},
               {"fifteen: among the eight", 15, 1u << 3 | 1u << 9 | 1u << 12}};
  for (const Case& k : cases) {
    Scene s = Make();
    u32 seen = 0;
    for (u32 i = 0; i < 24; ++i) {
      const u32 before = Played();
      Run(s, {kSlotList | k.count, {0, 1, 2}, 0, 0, 0, 0, {}});
      if (Played() == before + 1) seen |= 1u << qt::CallArg("orve_audio_play_sound", before, 0);
    }
    if (seen != k.seen) QT_FAIL(k.label);
  }
  Scene n = Make();
  Run(n, {kSlotList | 1u, {3}, 0, 0, 0, 0, {}});  // a slot naming no sound
  Run(n, {kSlotList | 1u, {0xFFFF}, 0, 0, 0, 0, {}});
  QT_EXPECT_EQ(Played(), 0u);
}

QT_TEST(SoundCommands, VolumeAndPitchOfAKeptVoice) {
  struct Case {
    const char* label;
    u32 word;
    f32 volume, volume_variation;
    f32 expected;
  } cases[] = {
      {"7.5 plays at 5.0", 1u << 17, 7.5f, 0, 5.0f},
      {"0 is the default", 1u << 17, 0.0f, 0, -1.0f},
      {"none given", 0, 2.0f, 0, -1.0f},
      {"2 given", 1u << 17, 2.0f, 0, 2.0f},
  };
  for (const Case& k : cases) {
    Scene s = Make();
    Run(s, {kSlotList | kOwned | 1u | k.word, {0}, k.volume, 0, 0, k.volume_variation, {}});
    QT_ASSERT_NE(s.agent->sound_voice, kNoVoice);
    if (Kept(s)->volume != k.expected) QT_FAIL(k.label);
    QT_EXPECT_EQ(Kept(s)->pitch_factor, -1.0f);
    QT_EXPECT_EQ(Kept(s)->flags & kTrackedLoop, kTrackedLoop);  // kept: until stopped
  }
  for (u32 i = 0; i < 16; ++i) {
    Scene s = Make();
    Run(s,
        {kSlotList | kOwned | 1u | 1u << 16 | 1u << 14 | 1u << 15, {0}, 0, 1.2f, 0.1f, 0.25f, {}});
    QT_ASSERT_NE(s.agent->sound_voice, kNoVoice);
    QT_EXPECT_GE(Kept(s)->pitch_factor, 1.1f);
    QT_EXPECT_LT(Kept(s)->pitch_factor, 1.3f);
    QT_EXPECT_GE(Kept(s)->volume, 0.75f);  // 1.0 with a variation of 0.25
    QT_EXPECT_LT(Kept(s)->volume, 1.25f);
  }
}

QT_TEST(SoundCommands, WaysToPlay) {
  struct Case {
    const char* label;
    u32 word;
    s32 may_own;
    u32 view;
    u32 plays;
    bool kept;
    u32 loop_limit;  // the host's loop argument: 0 until stopped, 1 once
  } cases[] = {
      {"positioned, once", 0, 1, 0, 1, false, 1},
      {"owned, not allowed", kOwned, 0, 0, 1, false, 1},
      {"owned and unplaced", kOwned | kUnplaced, 1, 0, 1, true, 0},
      {"owned and unplaced, not allowed", kOwned | kUnplaced, 0, 0, 1, false, 1},
      {"unplaced", kUnplaced, 1, 0, 1, false, 1},
      {"too far", 0, 1, 2025, 0, false, 0},
      {"too far, through the instance", 1u << 12, 1, 2025, 1, false, 1},
      {"too far, owned", kOwned, 1, 2025, 1, true, 0},
  };
  for (const Case& k : cases) {
    Scene s = Make();
    qt::SetReturn("AgentMayAttachSound", static_cast<u64>(k.may_own));
    s.context->distance_clock = k.view << 2;
    Run(s, {kSlotList | 1u | k.word, {1}, 0, 0, 0, 0, {}});
    if (Played() != k.plays) QT_FAIL(k.label);
    if ((s.agent->sound_voice != kNoVoice) != k.kept) QT_FAIL(k.label);
    if (k.plays != 0 && qt::CallArg("orve_audio_play_sound", 0, 7) != k.loop_limit)
      QT_FAIL(k.label);
  }
}

QT_TEST(SoundCommands, SurfaceModeAndShake) {
  // Surface kind 0 (bits 19-22) of surface 6; without any contact nothing plays but the shake.
  CollisionSurface* surface = CollisionSurfaceAt(6);
  surface->sounds_0_4_5[0] = 12;
  struct Case {
    const char* label;
    s32 last, current;
    u32 plays;
  } cases[] = {{"current", -1, 6, 1},
               {"last", 6, -1, 1},
               {"none", -1, -1, 0},
               {"outside the table", 128, 999, 0}};
  for (const Case& k : cases) {
    Scene s = Make();
    s.agent->surface_id = k.last;
    s.agent->water_state = k.current;
    Run(s, {1u << 18, {0}, 0, 0, 0, 0, {0.5f, 0, 0, 0.25f}});
    if (Played() != k.plays) QT_FAIL(k.label);
    if (k.plays != 0 && qt::CallArg("orve_audio_play_sound", 0, 0) != 12u) QT_FAIL(k.label);
    // Strength 0.5 falls off to 0.5 / (100 x 0.25 + 1) along +z, scattered by up to 0.2.
    const Vector4& pending = TheCameraShake()->pending;
    QT_EXPECT_NEAR(pending.z, 0.5f / 26.0f, 0.2f * 0.5f / 26.0f + 1e-6f);
    QT_EXPECT_EQ(RumbleWord(), 20u * 128 + 33);
  }
  // The agent check off: the slot list. A directed shake above 0.01.
  Scene s = Make();
  s.agent->water_state = 6;
  qt::SetReturn("AgentMayAct", 0);
  Run(s, {1u | 1u << 18, {0}, 0, 0, 0, 0, {0.5f, 0.02f, 0.0f, 0.25f}});
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 0), 3u);
  // Per axis, no scatter: x and z take the first strength, y the second, each / 26 with the sign
  // of the direction (0 counts as negative).
  const Vector4& pending = TheCameraShake()->pending;
  QT_EXPECT_NEAR(pending.x, -0.02f / 26.0f, 1e-9f);
  QT_EXPECT_BITS(pending.y, -0.0f);
  QT_EXPECT_NEAR(pending.z, 0.02f / 26.0f, 1e-9f);
}

namespace {

// An agent record whose contact query (slot 12) answers `g_contact` and whose surface response
// (slot 18) is recorded.
s32 g_contact;
u32 g_responses, g_response_surface;
Vector4 g_response_vector;
s32 ContactQuery(void*) { return g_contact; }
void SurfaceResponse(void*, CollisionSurface* surface, const Vector4* v) {
  g_responses += 1;
  g_response_surface = GuestAddress(surface);
  g_response_vector = *v;
}

}  // namespace

// Event kind 3 on a surface of kind 10 tells the agent's record of the surface when its contact
// query answers non-zero; the sound is the surface's kind-3 sound either way.
QT_TEST(SoundCommands, SurfaceResponseOfKindThree) {
  CollisionSurface* surface = CollisionSurfaceAt(7);
  surface->sounds_1_2_3[2] = 9;
  struct Case {
    const char* label;
    u16 surface_kind;
    s32 contact;
    u32 responses;
  } cases[] = {
      {"kind 10, in contact", 10, 1, 1}, {"kind 10, no contact", 10, 0, 0}, {"kind 15", 15, 1, 0}};
  for (const Case& k : cases) {
    Scene s = Make();
    surface->kind = k.surface_kind;
    g_contact = k.contact;
    g_responses = 0;
    u8* record = static_cast<u8*>(MemoryAllocate(68));
    *reinterpret_cast<u32*>(record + 64) =
        qt::ClassTable::New(24).Entry(96, &ContactQuery).Entry(144, &SurfaceResponse).address();
    s.agent->prototype.linked_record = GuestAddress(record);
    s.agent->water_state = 7;
    Run(s, {3u << 19 | 1u, {0}, 0, 0, 0, 0, {}});
    if (qt::CallArg("orve_audio_play_sound", 0, 0) != 9u) QT_FAIL(k.label);
    if (g_responses != k.responses) QT_FAIL(k.label);
    if (k.responses == 0) continue;
    QT_EXPECT_EQ(g_response_surface, GuestAddress(surface));
    QT_EXPECT_BITS(g_response_vector.y, 1.0f);
    QT_EXPECT_BITS(g_response_vector.w, 1.0f);
    QT_EXPECT_BITS(g_response_vector.x, 0.0f);
  }
}

QT_TEST(SoundCommands, KeptVoiceChangedAndStopped) {
  Scene s = Make();
  Run(s, {kSlotList | kOwned | 1u, {0}, 0, 0, 0, 0, {}});
  const u8 handle = s.agent->sound_voice;
  QT_ASSERT_NE(handle, kNoVoice);
  const qt::CommandWord params[] = {{12, 3}, {16, Bits(2.0f)}, {20, Bits(0.5f)}};
  qt::SetReturn("AgentMayAct", 0);
  qt::RunFactoryCommand(s.runner, 196, nullptr, 0);
  const SoundVoice* voice = GuestPointer<SoundVoice>(Kept(s)->voice);
  QT_ASSERT_TRUE(voice != nullptr);
  qt::RunFactoryCommand(s.runner, 215, params, 3);
  QT_EXPECT_NE(voice->pitch_factor, 2.0f);  // the agent check off: nothing changes
  QT_EXPECT_EQ(s.agent->sound_voice, handle);
  qt::SetReturn("AgentMayAct", 1);
  qt::RunFactoryCommand(s.runner, 215, params, 3);
  QT_EXPECT_EQ(voice->pitch_factor, 2.0f);
  QT_EXPECT_EQ(voice->volume, 0.5f);
  qt::RunFactoryCommand(s.runner, 196, nullptr, 0);
  QT_EXPECT_EQ(s.agent->sound_voice, kNoVoice);
  QT_EXPECT_EQ(TrackedStateOf(InstanceSoundAt(InstanceSoundPool(), handle)), 3u);
}

QT_TEST(SoundCommands, ChunkReverb) {
  Scene s = Make();
  ChunkData* chunk = s.context->chunk;
  chunk->settings_a.word = 0xABCD0000u | 0xFFu;
  const qt::CommandWord zone[] = {
      {12, 4u | 1u << 8}, {16, Bits(0.5f)}, {20, Bits(0.0f)}, {24, Bits(0.75f)}, {36, 1}};
  qt::RunFactoryCommand(s.runner, 86, zone, 5);
  QT_EXPECT_EQ(chunk->settings_b.word & 0x3FFu, 4u | 1u << 8);
  QT_EXPECT_EQ(chunk->settings_b.a, Bits(0.5f));
  QT_EXPECT_EQ(chunk->settings_b.scale, 0.75f);
  const qt::CommandWord plain[] = {{12, 0xFFFF0000u | 2u | 1u << 9}, {24, Bits(0.25f)}};
  qt::RunFactoryCommand(s.runner, 86, plain, 2);
  QT_EXPECT_EQ(chunk->settings_a.word, 0xABCD0000u | 2u | 1u << 9);  // the rest kept
  QT_EXPECT_EQ(chunk->settings_a.scale, 0.25f);
  s.context->chunk = nullptr;
  qt::RunFactoryCommand(s.runner, 86, plain, 2);  // no chunk: nothing
}

namespace {

// The game's music made, every player busy (none idle to start on) and nothing queued.
SoundSystem* BusyMusic() {
  CreateMusic();
  SoundSystem* system = TheSoundSystem();
  QT_EXPECT_TRUE(system != nullptr);
  for (MusicPlayer& p : system->players) SetMusicState(&p, kMusicPlaying);
  for (u32 i = 0; i < kMusicSlots; ++i) qr::guest::MusicSlotQueued()[i] = 0;
  return system;
}

const MusicRequest& QueuedRequest(u32 slot) {
  return reinterpret_cast<const MusicRequest*>(qr::guest::QueuedMusicRequests())[slot];
}

}  // namespace

// BeginMusic's request on the slot of its channel, which plays another track on player 0 (the
// request waits, the old track fades out) or, on channel 1, the same one (the levels fade to the
// request's).
QT_TEST(SoundCommands, MusicChannels) {
  struct Case {
    const char* label;
    u32 id, channel;
    f32 volume;
    u32 word;
    f32 fade;  // the old track's fade-out, or the fade to the new levels
  } cases[] = {
      {"channel 0, id 59", 59, 0, 0.8f, 59u | 0xA0000u, 3.0f},
      {"channel 0, id 60", 60, 0, 0.75f, 60u | 0xA0000u, 3.0f},
      {"channel 0, id 30", 30, 0, 1.0f, 30u | 0xA0000u, 0.3f},
      {"channel 1 keeps the volume", 60, 1, 0.3f, 60u | 0xA0000u, 2.0f},
      {"channel 2", 0x10061, 2, 0.3f, 0x61u | 0x80000u | 1u << 20, 2.0f},
  };
  for (const Case& k : cases) {
    Scene s = Make();
    SoundSystem* system = BusyMusic();
    MusicPlayer* old = &system->players[0];
    old->music_id = k.channel == 1 ? (k.id & 0xFFFFu) : 99u;
    system->playing[k.channel] = GuestAddress(old);
    TaggedValue id;
    InitTaggedInt(&id, static_cast<s32>(k.id));
    const u32 flag = k.channel == 2 ? 1u << 15 : 0;
    const qt::CommandWord words[] = {
        {12, id}, {16, k.channel << 12 | flag}, {20, Bits(0.3f)}, {24, Bits(2.0f)}};
    qt::RunFactoryCommand(s.runner, 88, words, 4);
    if (old->fade_time != k.fade) QT_FAIL(k.label);
    if (k.channel == 1) {
      if (MusicStateOf(old) != kMusicPlaying) QT_FAIL(k.label);
      if (old->target_left != k.volume || old->target_right != k.volume) QT_FAIL(k.label);
      continue;
    }
    if (MusicStateOf(old) != kMusicFadingOut) QT_FAIL(k.label);
    if (qr::guest::MusicSlotQueued()[k.channel] != 1) QT_FAIL(k.label);
    const MusicRequest& q = QueuedRequest(k.channel);
    if (q.word != k.word) QT_FAIL(k.label);
    if (q.left != k.volume || q.right != k.volume) QT_FAIL(k.label);
    QT_EXPECT_BITS(q.fade_time, 2.0f);  // the caller's fade waits with the request
  }
  // Channel 3: an emitter of the agent's music heard over +28; channel 4 adds and requests nothing.
  Scene s = Make();
  BusyMusic();
  SoundRecordPool* pool = MusicEmitterPool();
  const s16 emitters = pool->count;
  TaggedValue id;
  InitTaggedInt(&id, 0x10007);
  const qt::CommandWord object[] = {
      {12, id}, {16, 3u << 12 | 1u << 15}, {20, Bits(0.5f)}, {28, Bits(4.0f)}};
  qt::RunFactoryCommand(s.runner, 88, object, 4);
  QT_ASSERT_EQ(pool->count, emitters + 1);
  const MusicEmitter* e = nullptr;
  for (s32 i = 0; i < pool->capacity && e == nullptr; ++i) {
    if (SlotInUse(pool, i)) e = GuestPointer<MusicEmitter>(pool->records) + i;
  }
  QT_ASSERT_TRUE(e != nullptr);
  QT_ASSERT_TRUE(e->owner != nullptr);
  QT_EXPECT_EQ(e->owner->target, static_cast<void*>(s.context));
  QT_EXPECT_EQ(e->id_word & 0xFFFFu, 7u);
  QT_EXPECT_NE(e->id_word & kEmitterLoop, 0u);  // the stream flag
  QT_EXPECT_EQ(e->volume, 0.5f);
  QT_EXPECT_BITS(e->range, 4.0f);
  const qt::CommandWord four[] = {{12, id}, {16, 4u << 12}};
  qt::RunFactoryCommand(s.runner, 88, four, 2);
  QT_EXPECT_EQ(pool->count, emitters + 1);
  for (u32 i = 0; i < kMusicSlots; ++i) QT_EXPECT_EQ(qr::guest::MusicSlotQueued()[i], 0u);
}

// EndContextMusic fades slot 1 out and stops it; FadeSoundGroup the slot of bits 0-2 of +16 (slots
// above 3 have no players).
QT_TEST(SoundCommands, MusicSlotFades) {
  struct Case {
    const char* label;
    u32 command, word;
    s32 slot;  // the slot that fades, -1 none
    f32 given, time;
  } cases[] = {
      {"end context music", 89, 0, 1, 1.5f, 1.5f},
      {"a group of bits 0-2", 176, 0xFFFFFFFAu, 2, 1.5f, 1.5f},
      {"a group above the slots", 176, 0xFFFFFFF5u, -1, 1.5f, 1.5f},
      {"no time fades over 0.3 s", 89, 0, 1, 0.0f, 0.3f},
  };
  for (const Case& k : cases) {
    Scene s = Make();
    SoundSystem* system = BusyMusic();
    for (u32 i = 0; i < 3; ++i) system->playing[i] = GuestAddress(&system->players[i]);
    const qt::CommandWord words[] = {{12, Bits(k.given)}, {16, k.word}};
    qt::RunFactoryCommand(s.runner, k.command, words, 2);
    for (s32 i = 0; i < 3; ++i) {
      const MusicPlayer* p = &system->players[i];
      const bool fades = i == k.slot;
      if ((MusicStateOf(p) == kMusicFadingOut) != fades) QT_FAIL(k.label);
      if (!fades) continue;
      if ((p->flags & kMusicStopAtFadeEnd) == 0) QT_FAIL(k.label);
      if (p->fade_time != k.time) QT_FAIL(k.label);
    }
  }
}

QT_TEST(SoundCommands, CutsceneControllerAndRumble) {
  Scene s = Make();
  SoundSystem* system = BusyMusic();
  auto* v = ConstructVideoController(qt::NewRecord<VideoController>(), 0, 1);
  qr::guest::VideoController() = GuestAddress(v);
  TimeClock clock{0, 30, 0};
  const qt::CommandWord queue[] = {{12, 0x42}};
  qt::RunFactoryCommand(s.runner, 180, queue, 1);
  QT_EXPECT_EQ(v->object, s.agent->prototype.game_object);
  QT_EXPECT_EQ(v->director, GuestAddress(s.context));
  QT_EXPECT_TRUE((v->flags & kVideoCancelled) != 0);  // no reader storage: the piece is refused
  // The sound-only video of stream 17, which the cutscene channel already plays: accepted.
  system->playing[kCutsceneChannel] = GuestAddress(&system->players[0]);
  system->players[0].music_id = 17;
  ScriptCommand* video = qt::NewFactoryCommand(185);
  InitTaggedInt(&Payload<TaggedValue>(video, 12), 17);
  Payload<u32>(video, 16) = 1;
  qt::SkipDrives(&s.agent->prototype.base);
  qt::ExecuteCommand(video, s.runner, &clock);
  QT_EXPECT_EQ(v->flags & (kVideoAccepted | kVideoSoundOnly), 0u);
  qt::NoSkip();
  qt::ExecuteCommand(video, s.runner, &clock);
  QT_EXPECT_EQ(v->flags & (kVideoAccepted | kVideoSoundOnly), kVideoAccepted | kVideoSoundOnly);
  QT_EXPECT_EQ(v->state, kVideoQueued);
  QT_EXPECT_EQ(v->clock, GuestAddress(&clock));
  qt::DestroyFactoryCommand(video);
  // Its start and the object video's start wait for a prepared stream (a late frame each), then
  // the cancel and the stop.
  v->late = 0;
  qt::RunFactoryCommand(s.runner, 186, nullptr, 0);
  QT_EXPECT_EQ(v->late, 1);
  QT_EXPECT_TRUE((v->flags & kVideoStartWaits) != 0);
  qt::RunFactoryCommand(s.runner, 181, nullptr, 0);
  QT_EXPECT_EQ(v->late, 2);
  v->flags &= ~kVideoCancelled;
  qt::RunFactoryCommand(s.runner, 182, nullptr, 0);
  QT_EXPECT_TRUE((v->flags & kVideoCancelled) != 0);
  QT_EXPECT_EQ(v->late, 0);
  qt::RunFactoryCommand(s.runner, 195, nullptr, 0);
  QT_EXPECT_EQ(v->state, kVideoIdle);
  QT_EXPECT_EQ(v->playing_number, -1);
  QT_EXPECT_EQ(v->flags & kVideoSoundOnly, 0u);
  // DoSound does nothing while a cutscene skip drives the agent.
  qt::SkipDrives(&s.agent->prototype.base);
  Run(s, {kSlotList | 1u | 1u << 18, {0}, 0, 0, 0, 0, {}});
  QT_EXPECT_EQ(Played() + RumbleWord(), 0u);
  const qt::CommandWord rumble[] = {{12, Bits(0.3f)}};
  qt::RunFactoryCommand(s.runner, 214, rumble, 1);
  QT_EXPECT_EQ(RumbleWord(), 255u * 128 + 33);
  QT_EXPECT_EQ(RumbleLevel(0.01f), 20u);  // 10 is raised to 20
  QT_EXPECT_EQ(RumbleLevel(0.5f), 255u);  // 512 is held to 255
  QT_EXPECT_EQ(RumbleLevel(0.1f), 102u);
}

QT_TEST(SoundCommands, Parsers) {
  ScriptToken nine[9];
  for (u32 i = 0; i < 9; ++i) nine[i] = {22, 0, 0, 40 + i};
  ScriptCommand* c = qt::ParsedFactoryCommand(11, &Cmd11_DoSound_ParseTokens, nine, 9);
  QT_EXPECT_EQ(Payload<u32>(c, 12), 8u);  // the ninth slot has no place
  QT_EXPECT_EQ(Payload<u16>(c, 30), 47u);
  QT_EXPECT_EQ(Payload<u32>(c, 32), 0u);
  qt::DestroyFactoryCommand(c);
  c = qt::ParsedFactoryCommand(11, &Cmd11_DoSound_ParseTokens, nullptr, 0);
  QT_EXPECT_EQ(Payload<u16>(c, 16), 0xFFFFu);
  qt::DestroyFactoryCommand(c);
  const ScriptToken sound[] = {{11, 0, 0, Bits(0.5f)}, {146, kWord, 0, 105},
                               {kKey, kWord, 0, 98},   {kKey, kWord, 0, 232},
                               {kKey, kWord, 0, 12},   {224, 0, 0, Bits(0.2f)},
                               {228, 0, 0, 77},        {151, 0, 0, Bits(0.1f)}};
  c = qt::ParsedFactoryCommand(11, &Cmd11_DoSound_ParseTokens, sound, 8);
  QT_EXPECT_EQ(Payload<u32>(c, 12),
               3u << 8 | 1u << 11 | 1u << 14 | 1u << 17 | 1u << 18 | 2u << 19 | 1u << 23);
  QT_EXPECT_BITS(GetTaggedFloat(&Payload<TaggedValue>(c, 32), nullptr), 0.5f);
  QT_EXPECT_BITS(Payload<f32>(c, 60), 0.2f);
  QT_EXPECT_EQ(Payload<u32>(c, 68), 77u);
  qt::DestroyFactoryCommand(c);
  const ScriptToken params[] = {{152, 0, 0, Bits(1.5f)}, {11, 0, 0, Bits(3.0f)}};
  c = qt::ParsedFactoryCommand(215, &Cmd215_SetSoundParams_ParseTokens, params, 2);
  QT_EXPECT_EQ(Payload<u32>(c, 12), 3u);
  QT_EXPECT_BITS(Payload<f32>(c, 20), 1.0f);
  qt::DestroyFactoryCommand(c);
  const ScriptToken reverb[] = {{kKey, kWord, 0, 256},
                                {47, 0, 0, Bits(0.5f)},
                                {286, 0, 0, Bits(-1.0f)},
                                {kKey, kWord, 0, 266}};
  c = qt::ParsedFactoryCommand(86, &Cmd86_SetSound_ParseTokens, reverb, 4);
  QT_EXPECT_EQ(Payload<u32>(c, 12), 2u | 1u << 8);
  QT_EXPECT_EQ(Payload<u32>(c, 36), 1u);
  qt::DestroyFactoryCommand(c);
  const ScriptToken music[] = {{154, 0, 0, 61},
                               {11, 0, 0, Bits(1.5f)},
                               {kKey, kWord, 0, 294},
                               {kKey, kWord, 0, 273},
                               {20, 0, 0, Bits(2.0f)}};
  c = qt::NewFactoryCommand(88);
  Payload<u32>(c, 16) = 1u << 15;
  Cmd88_BeginMusic_ParseTokens(c, qt::NewTokenList(music, 5));
  QT_EXPECT_EQ(GetTaggedInt(&Payload<TaggedValue>(c, 12), nullptr), 61);
  QT_EXPECT_BITS(Payload<f32>(c, 20), 1.0f);
  QT_EXPECT_EQ(Payload<u32>(c, 16), 2u << 12);
  qt::DestroyFactoryCommand(c);
  const ScriptToken group[] = {{kKey, kWord, 0, 294}};
  c = qt::ParsedFactoryCommand(176, &Cmd176_FadeSoundGroup_ParseTokens, group, 1);
  QT_EXPECT_EQ(Payload<u32>(c, 16), 2u);
  qt::DestroyFactoryCommand(c);
  struct Value {
    f32 given, stored;
  } values[] = {{1.5f, 0.01f}, {0.5f, 0.5f}, {-3.0f, 0.01f}, {1.0f, 1.0f}};
  for (const Value& v : values) {
    const ScriptToken t[] = {{89, 0, 0, Bits(v.given)}, {282, 0, 0, 9}};
    c = qt::ParsedFactoryCommand(180, &Cmd180_QueueObjectVideo_ParseTokens, t, 2);
    QT_EXPECT_BITS(Payload<f32>(c, 16), v.stored);
    QT_EXPECT_EQ(Payload<u32>(c, 12), 9u);
    qt::DestroyFactoryCommand(c);
  }
  const ScriptToken queue[] = {{154, 0, 0, 12}, {kKey, kWord, 0, 273}};
  c = qt::NewFactoryCommand(185);
  Payload<u32>(c, 16) = 1;
  Cmd185_QueueVideo_ParseTokens(c, qt::NewTokenList(queue, 2));
  QT_EXPECT_EQ(GetTaggedInt(&Payload<TaggedValue>(c, 12), nullptr), 12);
  QT_EXPECT_EQ(Payload<u32>(c, 16), 0u);
  qt::DestroyFactoryCommand(c);
}
