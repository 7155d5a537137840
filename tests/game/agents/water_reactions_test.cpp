// The agents' water reactions: splashes at most every half second, the skipping stone (spin,
// steepness, the sized body's lower threshold), and the wake's sound only when moving faster than 2
// and not suppressed by the handler; the sounds and particles they make, and the node's random
// impact sound from its range of sound slots.
#include "game/agents/agent_sounds.h"
#include "game/agents/surface_reactions.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/resource_set.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/particles/decal_kit.h"
#include "game/testkit/particles/particle_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_surface.h"
#include "tests/game/sound/sound_test_kit.h"

namespace {

constexpr s32 kTicksPerSecond = 9000;
constexpr s32 kStart = 10 * kTicksPerSecond;

bool Near(f32 a, f32 b) { return a - b < 1e-4f && b - a < 1e-4f; }

s32 NotSized(void*) { return 0; }
s32 Sized(void*) { return 1; }

// An agent in a chunk touching water at (1, 0.5, 2), its clock at ten seconds, its last splash long
// ago.
struct Pond {
  Agent* agent;
  InstanceContext* c;
  CollisionSurface* water;
  TimeClock* clock;
  Pond() {
    qt::InitInstanceFramework();
    qt::SeedLibraryRandom(4);
    qr::guest::TimeToTicks() = 1.0f / kTicksPerSecond;
    agent = qt::NewTestAgent();
    c = qt::NewAgentContext(qt::NewTestChunk(), agent);
    c->distance_clock = 0;
    clock = GetContextClock(c);
    clock->flags = kClockRunning;
    clock->time = kStart;
    water = CollisionSurfaceAt(12);
    InitCollisionSurface(water);
    water->kind = 12;
    agent->water_point = Vector4{1.0f, 0.5f, 2.0f, 1.0f};
    agent->motion_word = 0;
  }
  // A body under physics at (3, -1, 4) moving at v and spinning at `spin` about y.
  RigidBody* Body(const Vector4& v, f32 spin, bool sized) {
    auto* body = qt::NewRecord<RigidBody>();
    body->node.table = qt::ClassTable::New(16).Entry(120, sized ? &Sized : &NotSized).address();
    body->mass = 1.0f;
    body->inverse_mass = 1.0f;
    InitIdentityMatrix(&body->body_to_world);
    body->body_to_world.m[12] = 3.0f;
    body->body_to_world.m[13] = -1.0f;
    body->body_to_world.m[14] = 4.0f;
    body->velocity = v;
    body->angular_velocity = Vector4{0.0f, spin, 0.0f, 0.0f};
    agent->rigid_body = qt::NewRecord<ObjectRigidBody>();
    agent->rigid_body->dynamic_body = GuestAddress(body);
    return body;
  }
  void At(s32 time) { clock->time = time; }
};

constexpr u16 kSplash = 0, kHitA = 5, kHitB = 9;  // loaded sounds (the splash the first id)
constexpr u16 kUnloaded = 12;                     // in no resource set
constexpr u16 kParticle = 6;                      // the water's particle kind (system 7)

// The pond heard: sounds loaded, the chunk drawn this frame and the agent's instance the listener;
// the water's kind-0 sound the splash, its particle kind 6 ready.
struct HeardPond : Pond {
  HeardPond() {
    sound_test::FreshSound();
    GameResourcesPrototype* set = qt::NewResourceSet();
    const u16 ids[] = {kSplash, kHitA, kHitB};
    for (u16 id : ids) qt::PutLoadedSound(set, id);
    InitIdentityMatrix(&c->chunk->matrix);
    c->chunk->drawing_stamp = qr::guest::FrameCounter();
    InitIdentityMatrix(&c->place->matrix);
    qr::guest::SoundListener() = GuestAddress(AddReference(c));
    water->sounds_0_4_5[0] = kSplash;
    water->levels[0] = 0.75f;
    qt::StartParticles();
    qt::AddParticleSystem(kParticle + 1);
    water->particles[0] = kParticle;
  }
};

u32 VoicesTaken() {
  u32 n = 0;
  for (u32 k = 0; k < kSoundCores; ++k) n += static_cast<u32>(__builtin_popcount(SoundCores()[k].busy_mask));
  return n;
}
// Whether every voice taken was started with `volume` and, unless low is above high, a pitch factor
// within [low, high).
bool VoicesStartedWith(f32 volume, f32 low = 1.0f, f32 high = 0.0f) {
  for (u32 k = 0; k < kSoundCores; ++k) {
    for (u32 i = 0; i < kVoicesPerCore; ++i) {
      if ((SoundCores()[k].busy_mask >> i & 1u) == 0) continue;
      const SoundVoice& v = SoundCores()[k].voices[i];
      if (!Near(v.volume, volume)) return false;
      if (low <= high && !(v.pitch_factor >= low && v.pitch_factor < high)) return false;
    }
  }
  return true;
}

}  // namespace

// Two entries 0.4 s apart splash once (the splash time stays the first's); 0.6 s after, again.
// The skip runs on every entry.
QT_TEST(WaterReactions, SplashesHalfASecondApart) {
  Pond p;
  RigidBody* body = p.Body(Vector4{10.0f, -2.0f, 0.0f, 0.0f}, 10.0f, false);
  FUN_0022f6a8(p.agent, p.water);
  QT_EXPECT_EQ(p.agent->motion_word, static_cast<u32>(kStart));
  QT_EXPECT_NEAR(body->velocity.y, 1.74f, 1e-4f);
  const s32 soon = kStart + 4 * kTicksPerSecond / 10;
  p.At(soon);
  body->velocity = Vector4{10.0f, -2.0f, 0.0f, 0.0f};
  FUN_0022f6a8(p.agent, p.water);
  QT_EXPECT_EQ(p.agent->motion_word, static_cast<u32>(kStart));
  QT_EXPECT_NEAR(body->velocity.y, 1.74f, 1e-4f);
  const s32 later = kStart + 6 * kTicksPerSecond / 10;
  p.At(later);
  FUN_0022f6a8(p.agent, p.water);
  QT_EXPECT_EQ(p.agent->motion_word, static_cast<u32>(later));
}

// The stone: only a body under physics that sinks and spins faster than 9 about y skips; it is
// held at the water's height, and its sinking is turned back by min(0.01 U + 0.05 + 3 r, 0.87) of
// itself once r (along / down) reaches the threshold (2.5 for a sized body, else 3.5), else stopped.
QT_TEST(WaterReactions, SkippingStone) {
  struct Case {
    const char* label;
    Vector4 v;
    f32 spin;
    bool sized;
    bool skips;
    f32 vy;  // after
  } cases[] = {
      {"flat and fast-spinning: r 5", {10.0f, -2.0f, 0.0f, 0.0f}, 10.0f, false, true, 1.74f},
      {"spinning the other way", {0.0f, -2.0f, 10.0f, 0.0f}, -12.0f, false, true, 1.74f},
      {"spin of 9", {10.0f, -2.0f, 0.0f, 0.0f}, 9.0f, false, false, -2.0f},
      {"too steep: stops sinking", {1.0f, -2.0f, 0.0f, 0.0f}, 10.0f, false, true, 0.0f},
      {"r 3, not sized", {6.0f, -2.0f, 0.0f, 0.0f}, 10.0f, false, true, 0.0f},
      {"r 3, sized", {6.0f, -2.0f, 0.0f, 0.0f}, 10.0f, true, true, 1.74f},
      {"r 2.6, sized, spin 9.5", {5.2f, -2.0f, 0.0f, 0.0f}, 9.5f, true, true, 1.74f},
      {"rising", {10.0f, 2.0f, 0.0f, 0.0f}, 10.0f, false, false, 2.0f},
      {"moving level", {10.0f, 0.0f, 0.0f, 0.0f}, 10.0f, false, false, 0.0f},
      {"r exactly 3.5, not sized", {7.0f, -2.0f, 0.0f, 0.0f}, 10.0f, false, true, 1.74f},
      {"rising slowly", {10.0f, 0.5f, 0.0f, 0.0f}, 10.0f, false, false, 0.5f},
  };
  for (const Case& k : cases) {
    Pond p;
    RigidBody* body = p.Body(k.v, k.spin, k.sized);
    FUN_0022f6a8(p.agent, p.water);
    if (!Near(body->velocity.y, k.vy) || !Near(body->velocity.x, k.v.x)) QT_FAIL(k.label);
    const f32 height = body->body_to_world.m[13];
    if (!Near(height, k.skips ? 0.5f : -1.0f)) QT_FAIL(k.label);
    // Held at the water's height where it is: its x and z stay, its position's w 1.
    if (body->body_to_world.m[12] != 3.0f || body->body_to_world.m[14] != 4.0f ||
        body->body_to_world.m[15] != 1.0f)
      QT_FAIL(k.label);
  }
  // No body under physics: nothing skips (the Mover's velocity only places the splash).
  Pond p;
  p.agent->mover->velocity = Vector4{10.0f, -2.0f, 0.0f, 0.0f};
  FUN_0022f6a8(p.agent, p.water);
  QT_EXPECT_EQ(p.agent->mover->velocity.y, -2.0f);
  QT_EXPECT_EQ(p.agent->motion_word, static_cast<u32>(kStart));
}

// Moving in water: the wake sounds (and stamps its time) only faster than 2, at most every half
// second, and not while the handler's water-effects test answers non-zero.
QT_TEST(WaterReactions, WakeOnlyWhenFast) {
  struct Case {
    const char* label;
    f32 speed;
    s32 last;  // the last splash's time
    bool watched;  // the kit's handler, which suppresses the wake
    bool sounds;
  } cases[] = {
      {"slow", 2.0f, 0, false, false},
      {"fast", 2.5f, 0, false, true},
      {"just past 2 (4.41 squared)", 2.1f, 0, false, true},
      {"fast, 0.4 s after a splash", 2.5f, kStart - 4 * kTicksPerSecond / 10, false, false},
      {"fast, suppressed", 2.5f, 0, true, false},
  };
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  for (const Case& k : cases) {
    Pond p;
    if (k.watched) qt::WatchWaterReactions(p.agent);
    p.agent->mover->velocity = Vector4{k.speed, 0.0f, 0.0f, 0.0f};
    p.agent->motion_word = static_cast<u32>(k.last);
    QT_EXPECT_EQ(FUN_0022f9b0(p.agent, p.water, &up), 0);
    const bool stamped = p.agent->motion_word == static_cast<u32>(kStart);
    if (stamped != k.sounds) QT_FAIL(k.label);
  }
}

// The splash and the wake heard and seen: the water's kind-0 sound at its own volume when due, the
// impact particles with an entry's splash even without a sound, and with the wake's sound only
// when the velocity's product with the contact plane's vector (its x, y, z) is above 36.
QT_TEST(WaterReactions, SplashAndWakeSoundsAndParticles) {
  struct Case {
    const char* label;
    bool entry;      // else moving in the water
    Vector4 v;       // the mover's velocity
    s32 last;        // the last splash's time
    bool no_sound;   // the water has none for kind 0
    bool watched;    // the handler suppresses the wake
    u32 voices;
    bool particles;
  } cases[] = {
      {"entry", true, {1.0f, 0.0f, 0.0f, 0.0f}, 0, false, false, 1, true},
      {"entry 0.4 s after a splash", true, {1.0f, 0.0f, 0.0f, 0.0f}, kStart - 3600, false, false, 0, false},
      {"entry, the water without a sound", true, {1.0f, 0.0f, 0.0f, 0.0f}, 0, true, false, 0, true},
      {"wake across the normal", false, {2.5f, 0.0f, 0.0f, 0.0f}, 0, false, false, 1, false},
      {"wake 37 along the normal", false, {0.0f, 37.0f, 0.0f, 0.0f}, 0, false, false, 1, true},
      {"wake exactly 36 along the normal", false, {0.0f, 36.0f, 0.0f, 0.0f}, 0, false, false, 1, false},
      {"wake 37 along, 0.4 s after a splash", false, {0.0f, 37.0f, 0.0f, 0.0f}, kStart - 3600, false, false, 0, false},
      {"wake 37 along, suppressed", false, {0.0f, 37.0f, 0.0f, 0.0f}, 0, false, true, 0, false},
      {"wake 37 along, the water without a sound", false, {0.0f, 37.0f, 0.0f, 0.0f}, 0, true, false, 0, true},
  };
  const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
  for (const Case& k : cases) {
    HeardPond p;
    if (k.no_sound) p.water->sounds_0_4_5[0] = 0xFFFF;
    if (k.watched) qt::WatchWaterReactions(p.agent);
    p.agent->mover->velocity = k.v;
    p.agent->motion_word = static_cast<u32>(k.last);
    const s32 answer = k.entry ? FUN_0022f6a8(p.agent, p.water) : FUN_0022f9b0(p.agent, p.water, &up);
    if (answer != 0) QT_FAIL(k.label);
    // Played once, in group 0 (the host's group word 0x10000), with the default pitch (-1).
    if (VoicesTaken() != k.voices || !VoicesStartedWith(0.75f, -1.0f, -0.99f)) QT_FAIL(k.label);
    if (k.voices != 0 && (qt::CallArg("orve_audio_play_sound", 0, 7) != 1u ||
                          qt::CallArg("orve_audio_play_sound", 0, 1) >> 16 != 1u))
      QT_FAIL(k.label);
    if ((qr::guest::ParticleEmitterSlotsUsed() != 0) != k.particles) QT_FAIL(k.label);
  }
}

// The impact sound: only with a negative gate, one of the node's sound slots first..last (low bytes
// of the range) picked at random, at volume sqrt(impact) 0.06 + 0.2 and pitch 1 + up to 0.07 either
// way. The node's sounds: slots 0 and 3 name an unloaded sound, 1 and 2 loaded ones; eight impacts
// each, after seeds 1 to 8, so a range of one loaded and one unloaded slot sounds some of them.
QT_TEST(WaterReactions, ImpactSoundFromTheNodesRange) {
  struct Case {
    const char* label;
    u32 first, last;
    f32 gate;
    u32 fewest, most;  // voices started
  } cases[] = {
      {"slot 1 only", 1, 1, -1.0f, 8, 8},
      {"slot 2 only, given with high bits", 0x302, 0x1202, -0.5f, 8, 8},
      {"slots 1 and 2", 1, 2, -1.0f, 8, 8},
      {"slots 0 and 1", 0, 1, -1.0f, 1, 7},
      {"slots 2 and 3", 2, 3, -1.0f, 1, 7},
      {"gate 0: silent", 1, 1, 0.0f, 0, 0},
      {"gate positive", 1, 2, 2.0f, 0, 0},
      {"slot 0: not loaded", 0, 0, -1.0f, 0, 0},
      {"slot 4: past the slots", 4, 4, -1.0f, 0, 0},
  };
  for (const Case& k : cases) {
    HeardPond p;
    qt::SetNodeResource(&p.agent->prototype,
                        GuestAddress(qt::GameObjectSpec(1).Sound(kUnloaded).Sound(kHitA).Sound(kHitB)
                                         .Sound(kUnloaded).Build()));
    SetNodeSoundRange(&p.agent->prototype.base, k.first, k.last, k.gate);
    if (p.agent->float_16c != k.gate) QT_FAIL(k.label);
    if (static_cast<u16>(p.agent->sound_range) != ((k.first & 0xFFu) | (k.last & 0xFFu) << 8))
      QT_FAIL(k.label);
    for (u32 i = 0; i < 8; ++i) {
      qt::SeedLibraryRandom(i + 1);
      FUN_00230a28_n32(p.agent, 100.0f);
    }
    const u32 voices = VoicesTaken();
    if (voices < k.fewest || voices > k.most || !VoicesStartedWith(0.8f, 0.93f, 1.07f))
      QT_FAIL(k.label);
    if (voices != 0 && (qt::CallArg("orve_audio_play_sound", 0, 7) != 1u ||
                        qt::CallArg("orve_audio_play_sound", 0, 1) >> 16 != 1u))
      QT_FAIL(k.label);  // played once, in group 0
  }
  // The sound is placed at the instance's position synced from its matrix: a stale position 5,000
  // away is not where it plays, so it sounds as one at the listener does.
  s32 levels[2] = {};
  for (u32 stale = 0; stale < 2; ++stale) {
    HeardPond p;
    qt::SetNodeResource(&p.agent->prototype, GuestAddress(qt::GameObjectSpec(1).Sound(kHitA).Build()));
    SetNodeSoundRange(&p.agent->prototype.base, 0, 0, -1.0f);
    if (stale != 0) {
      p.c->place->position = Vector4{5000.0f, 0.0f, 0.0f, 1.0f};
      p.c->place->flags |= kPlaceTranslationNewer;
    }
    FUN_00230a28_n32(p.agent, 100.0f);
    QT_ASSERT_EQ(VoicesTaken(), 1u);
    const SoundVoice& v = SoundCores()[0].voices[__builtin_ctz(SoundCores()[0].busy_mask)];
    levels[stale] = v.level_left + v.level_right;
  }
  QT_EXPECT_GT(levels[0], 0);
  QT_EXPECT_EQ(levels[1], levels[0]);
}

// The velocity the reactions take: the body's under physics, else the mover's, else none at all.
QT_TEST(WaterReactions, TheNodesVelocity) {
  Pond p;
  p.agent->mover->velocity = Vector4{1.0f, 2.0f, 3.0f, 0.0f};
  Vector4 v{9.0f, 9.0f, 9.0f, 9.0f};
  ObjectNodeVelocity(p.agent, &v);
  QT_EXPECT_EQ(v.x, 1.0f);
  QT_EXPECT_EQ(v.z, 3.0f);
  p.Body(Vector4{-4.0f, 5.0f, 6.0f, 0.0f}, 0.0f, false);
  ObjectNodeVelocity(p.agent, &v);
  QT_EXPECT_EQ(v.x, -4.0f);
  QT_EXPECT_EQ(v.y, 5.0f);
  p.agent->rigid_body = nullptr;
  p.agent->mover = nullptr;
  ObjectNodeVelocity(p.agent, &v);
  QT_EXPECT_EQ(v.x, 0.0f);
  QT_EXPECT_EQ(v.y, 0.0f);
  QT_EXPECT_EQ(v.z, 0.0f);
}

// Moving in the water drops a decal around the wake point with the chance |v|^2 0.001 + 0.01, held
// to 0.5: of eight wakes at speed 37 (seeds 1 to 8) some leave one and some do not.
QT_TEST(WaterReactions, WakeDecalsByChance) {
  u32 dropped = 0;
  for (u32 i = 0; i < 8; ++i) {
    Pond p;
    qt::StartDecals(1u);
    qt::UseDecalView(p.c->chunk);
    qt::SeedLibraryRandom(i + 1);
    p.agent->mover->velocity = Vector4{37.0f, 0.0f, 0.0f, 0.0f};
    const Vector4 up{0.0f, 1.0f, 0.0f, 1.0f};
    FUN_0022f9b0(p.agent, p.water, &up);
    dropped += LevelDecals()->live_count;
  }
  QT_EXPECT_GT(dropped, 0u);
  QT_EXPECT_LT(dropped, 8u);
}
