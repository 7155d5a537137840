// The object node's contact events over the product's sound requests (the node hears itself in a
// chunk drawn this frame): landing thresholds, the agents that hear a landing and the half-second
// repeat; the landing effect's sound, camera shake and strong hit, and the contact particles; the
// hard-contact and scrape sounds started once and retuned; water touches, water messages and
// surface messages; and the rides' surface sound.
#include "game/camera/camera_shake.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/resource_set.h"
#include "game/physics/contact_events.h"
#include "game/physics/object_rigid_body.h"
#include "game/script/script_events.h"
#include "game/sound/game_pads.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/particles/decal_kit.h"
#include "game/testkit/particles/particle_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/world/world_kit.h"
#include "game/world/collision_data.h"
#include "game/world/collision_surface.h"
#include "tests/game/sound/sound_test_kit.h"

namespace {

constexpr u16 kLanding = 3, kHard = 9, kScrape = 12, kRide = 14, kHit = 5;

struct Scene {
  Agent* node;
  InstanceContext* context;
  CollisionSurface* surface;
};

// Sounds 3, 5, 9, 12 and 14 loaded; a surface with landing, hard and scrape sounds and no
// particles; the node near the listener in a chunk drawn this frame, its clock at 0.
Scene Make() {
  Scene s{};
  qt::InitInstanceFramework();
  sound_test::FreshSound();
  qt::SeedLibraryRandom(5);
  GameResourcesPrototype* set = qt::NewResourceSet();
  const u16 ids[] = {kLanding, kHard, kScrape, kRide, kHit};
  for (u16 id : ids) qt::PutLoadedSound(set, id);
  s.node = qt::NewTestAgent();
  s.context = qt::NewAgentContext(nullptr, s.node);
  s.context->distance_clock = 0;
  s.context->chunk = qt::NewTestChunk();
  InitIdentityMatrix(&s.context->chunk->matrix);
  s.context->chunk->drawing_stamp = qr::guest::FrameCounter();
  InitIdentityMatrix(&s.context->place->matrix);
  qr::guest::SoundListener() = GuestAddress(AddReference(s.context));
  qr::guest::TimeToTicks() = 1.0f / 9000.0f;
  GetContextClock(s.context)->time = 0;
  s.node->landing_tick = -100000;
  // The shaken camera 10 units away; no rumble queued yet.
  InstanceContext* camera = qt::NewContext(nullptr);
  camera->place->position = Vector4{0.0f, 0.0f, 10.0f, 1.0f};
  camera->place->flags = 0;
  InitCameraShake(TheCameraShake())->camera = AddReference(camera);
  VibrationRequests()[0] = VibrationRequest{0, 0.0f};
  s.surface = InitCollisionSurface(qt::NewRecord<CollisionSurface>());
  s.surface->sounds_0_4_5[0] = kLanding;
  s.surface->sounds_0_4_5[1] = kHard;
  s.surface->sounds_0_4_5[2] = kScrape;
  return s;
}

Vector4 V(f32 x, f32 y, f32 z) { return Vector4{x, y, z, 1.0f}; }
const Vector4 kAt{0.0f, 0.0f, 0.0f, 1.0f};

InstanceSound* Tracked(u8 handle) { return InstanceSoundAt(InstanceSoundPool(), handle); }

// The voices of the sound cores that are taken, and the one of them started with `volume` (within
// 1e-4).
u32 VoicesTaken() {
  u32 n = 0;
  for (u32 c = 0; c < kSoundCores; ++c) n += static_cast<u32>(__builtin_popcount(SoundCores()[c].busy_mask));
  return n;
}
const SoundVoice* VoiceOfVolume(f32 volume) {
  for (u32 c = 0; c < kSoundCores; ++c) {
    for (u32 i = 0; i < kVoicesPerCore; ++i) {
      const SoundVoice& v = SoundCores()[c].voices[i];
      const f32 d = v.volume - volume;
      if ((SoundCores()[c].busy_mask >> i & 1u) != 0 && d < 1e-4f && d > -1e-4f) return &v;
    }
  }
  return nullptr;
}

// The byte +341 of the node (bit 0x2: no contact sounds) and the field of bits 2-23 of its
// context's distance word, which sounds need at most 2024.
u8& NodeByte341(Agent* node) { return reinterpret_cast<u8*>(node)[341]; }
void SetDistance(InstanceContext* c, u32 field, u32 other_bits = 0) {
  c->distance_clock = field << 2 | other_bits;
}

// The linked record's table (at its +64) records slot 9, a message: "LinkedMessage" with the
// record, the message's address, its words 0-4 and byte 20, the sender and the flag; and slot 17,
// a strong hit: "StrongHit" with the record and the strength's bits.
void RecordMessage(void* self, u32 message, u32 sender, u32 flag) {
  const u32* m = GuestPointer<u32>(message);
  qt::NeighbourCall("LinkedMessage", 0, self, message, m[0], m[1], m[2], m[3], m[4],
                    static_cast<u32>(GuestPointer<u8>(message)[20]), sender, flag);
}
void RecordStrongHit(void* self, f32 strength) {
  qt::NeighbourCall("StrongHit", 0, self, __builtin_bit_cast(u32, strength));
}
// A linked record with those two entries.
u8* NewListeningRecord() {
  u8* record = qt::NewBlock(80);
  qt::FieldAt<u32>(record, 64) =
      qt::ClassTable::New(18).Entry(9 * 8, &RecordMessage).Entry(17 * 8, &RecordStrongHit).address();
  return record;
}

// A class table whose slot 44 (a motion stopped) records "MotionStopped" with the node.
void RecordMotionStopped(void* self) { qt::NeighbourCall("MotionStopped", 0, self); }
u32 MotionStoppedTable() { return qt::ClassTable::New(45).Entry(44 * 8, &RecordMotionStopped).address(); }

}  // namespace

QT_TEST(ContactEvents, LandingThresholdsAndRepeat) {
  // The effect's excess is e - 10 (its volume 0.06 sqrt(e - 10) + 0.2). Agents within 12 of the
  // point hear a landing above 10, with loudness 1 (3 x e at most 1).
  const struct {
    const char* label;
    bool sound;
    Vector4 dv;
    s32 result;
    f32 volume;  // 0: no sound
    f32 hearer_x;
    bool heard;
  } cases[] = {{"exactly 10", true, V(3.0f, 1.0f, 0.0f), 0, 0.0f, 5.0f, false},
               {"10.5", true, V(3.0f, 1.0f, 0.70710677f), 1, 0.24243f, 5.0f, true},
               {"no sound, still heard", false, V(4.0f, 2.0f, 0.0f), 0, 0.0f, 5.0f, true},
               {"a hearer 11.5 away", true, V(4.0f, 2.0f, 0.0f), 1, 0.38974f, 11.5f, true},
               {"a hearer 12.5 away", true, V(4.0f, 2.0f, 0.0f), 1, 0.38974f, 12.5f, false}};
  for (const auto& c : cases) {
    Scene s = Make();
    InstanceContext* hearer = qt::NewGatheredContext(s.context->chunk, c.hearer_x);
    if (!c.sound) s.surface->sounds_0_4_5[0] = kNoSurfaceId;
    if (OnRigidBodyLanded(s.node, s.surface, &kAt, &c.dv) != c.result) QT_FAIL(c.label);
    if ((s.node->landing_tick == 0) != (c.result == 1)) QT_FAIL(c.label);
    if (VoicesTaken() != (c.volume != 0.0f ? 1u : 0u)) QT_FAIL(c.label);
    if (c.volume != 0.0f && VoiceOfVolume(c.volume) == nullptr) QT_FAIL(c.label);
    if ((hearer->pending_messages != nullptr) != c.heard) QT_FAIL(c.label);
    if (!c.heard) continue;
    const auto* noise = static_cast<NoiseEvent*>(HolderTarget(&hearer->pending_messages->event));
    if (noise->loudness != 1.0f || HolderTarget(&noise->head.sender) != s.context) QT_FAIL(c.label);
  }
  // A second landing 0.4 s after the first makes nothing; 0.5 s after it does.
  Scene s = Make();
  const Vector4 dv = V(0.0f, -4.0f, 0.0f);
  QT_EXPECT_EQ(OnRigidBodyLanded(s.node, nullptr, &kAt, &dv), 0);  // no surface: nothing
  QT_EXPECT_EQ(s.node->landing_tick, -100000);
  OnRigidBodyLanded(s.node, s.surface, &kAt, &dv);
  QT_EXPECT_NE(VibrationRequests()[0].word, 0u);  // the landing shook the camera and the pad
  const f32 ticks = 9000.0f;
  GetContextClock(s.context)->time = static_cast<s32>(0.4f * ticks);
  QT_EXPECT_EQ(OnRigidBodyLanded(s.node, s.surface, &kAt, &dv), 1);
  QT_EXPECT_EQ(s.node->landing_tick, 0);
  GetContextClock(s.context)->time = static_cast<s32>(0.5f * ticks);
  OnRigidBodyLanded(s.node, s.surface, &kAt, &dv);
  QT_EXPECT_EQ(s.node->landing_tick, static_cast<s32>(0.5f * ticks));
}

QT_TEST(ContactEvents, LandingEffectByCase) {
  // s = sqrt(x): pitch 0.3 s + 0.4 held to 2, volume (0.06 s + 0.2) x level (1 for a level of 0 or
  // less) held to 2.5, at most 2024 away and without the node's bit 0x2; the camera shaken by
  // |v| / 1000 (v of 4, seen 10 away with falloff 0.02: a third of it along y). A strong hit
  // (x above 50 on a surface with byte +10 bit 0x10, at most 2024 away) goes to slot 17 of the
  // linked record, and to the node's hit sounds when it has a range.
  constexpr f32 kNone = 0.0f;
  const struct {
    const char* label;
    f32 excess, level;
    u32 distance, other_bits;
    u8 node_byte;
    u32 surface_flags;
    bool linked, hit_range;
    f32 volume, pitch;
    bool strong_hit;
  } cases[] = {
      {"x 4", 4.0f, -1.0f, 0, 0, 0, 0, true, false, 0.32f, 1.0f, false},
      {"x 36: pitch held to 2", 36.0f, -1.0f, 0, 0, 0, 0, true, false, 0.56f, 2.0f, false},
      {"level 5: volume held to 2.5", 36.0f, 5.0f, 0, 0, 0, 0, true, false, 2.5f, 2.0f, false},
      {"level 0.5", 4.0f, 0.5f, 0, 0, 0, 0, true, false, 0.16f, 1.0f, false},
      {"level 0 counts as 1", 4.0f, 0.0f, 0, 0, 0, 0, true, false, 0.32f, 1.0f, false},
      {"level -0.5 counts as 1", 4.0f, -0.5f, 0, 0, 0, 0, true, false, 0.32f, 1.0f, false},
      {"2024 away, other bits set", 4.0f, -1.0f, 2024, 3u | 1u << 24, 0, 0, true, false, 0.32f, 1.0f, false},
      {"2025 away", 4.0f, -1.0f, 2025, 0, 0, 0, true, false, kNone, 0.0f, false},
      {"node bit 0x2", 4.0f, -1.0f, 0, 0, 0x2, 0, true, false, kNone, 0.0f, false},
      {"node bit 0x1 only", 4.0f, -1.0f, 0, 0, 0xFD, 0, true, false, 0.32f, 1.0f, false},
      {"x 51, byte 10 bit 0x10", 51.0f, 0.5f, 0, 0, 0, 0x100000, true, false, 0.31424f, 2.0f, true},
      {"x exactly 50", 50.0f, 0.5f, 0, 0, 0, 0x100000, true, false, 0.31213f, 2.0f, false},
      {"x 51, byte 10 bits 0x20 and 0x08", 51.0f, 0.5f, 0, 0, 0, 0x200000, true, false, 0.31424f, 2.0f, false},
      {"x 51, 2025 away", 51.0f, 0.5f, 2025, 0, 0, 0x100000, true, false, kNone, 0.0f, false},
      {"x 51, no linked record", 51.0f, 0.5f, 0, 0, 0, 0x100000, false, false, 0.31424f, 2.0f, false},
      {"x 100, a hit range", 100.0f, 0.5f, 0, 0, 0, 0x100000, true, true, 0.4f, 2.0f, true},
      {"x 100, a hit range, node bit 0x2", 100.0f, 0.5f, 0, 0, 0x2, 0x100000, true, true, kNone, 0.0f, true},
  };
  const Vector4 v = V(0.0f, -4.0f, 0.0f);
  for (const auto& c : cases) {
    Scene s = Make();
    s.surface->levels[0] = c.level;
    s.surface->flags |= c.surface_flags;
    SetDistance(s.context, c.distance, c.other_bits);
    NodeByte341(s.node) = c.node_byte;
    u8* record = c.linked ? NewListeningRecord() : nullptr;
    s.node->prototype.linked_record = GuestAddress(record);
    if (c.hit_range) {  // the range's only sound, slot 0, is 5
      s.node->sound_range = 0;
      qt::SetNodeResource(&s.node->prototype, GuestAddress(qt::GameObjectSpec(1).Sound(kHit).Build()));
    }
    PlaySurfaceContact_n32(s.node, s.surface, kLandingContact, &kAt, &v, c.excess);
    QT_EXPECT_EQ(s.node->landing_tick, 0);
    const bool sound = c.volume != kNone;
    const f32 hit_volume = __builtin_sqrtf(c.excess) * 0.06f + 0.2f;
    if (VoicesTaken() != (sound ? 1u : 0u) + (c.hit_range ? 1u : 0u)) QT_FAIL(c.label);
    if (sound) {
      const SoundVoice* voice = VoiceOfVolume(c.volume);
      if (voice == nullptr || !(__builtin_fabsf(voice->pitch_factor - c.pitch) < 1e-5f)) QT_FAIL(c.label);
      if (qt::CallArg("orve_audio_play_sound", 0, 7) != 1u) QT_FAIL(c.label);  // played once
      if (qt::CallArg("orve_audio_play_sound", 0, 1) >> 16 != 1u) QT_FAIL(c.label);  // group 0: 0x10000
    }
    if (c.hit_range && VoiceOfVolume(hit_volume) == nullptr) QT_FAIL(c.label);
    const f32 shake = TheCameraShake()->pending.y;
    if (sound ? !(shake < -0.0013332f && shake > -0.0013335f) : shake != 0.0f) QT_FAIL(c.label);
    if (qt::Calls("StrongHit") != (c.strong_hit ? 1u : 0u)) QT_FAIL(c.label);
    if (c.strong_hit && (qt::CallArg("StrongHit", 0, 0) != GuestAddress(record) ||
                         qt::CallArg("StrongHit", 0, 1) != __builtin_bit_cast(u32, c.excess)))
      QT_FAIL(c.label);
  }
  // The shake's strength is held to 0.3 (|v| of 400 would give 0.4).
  Scene s = Make();
  const Vector4 fast = V(0.0f, -400.0f, 0.0f);
  PlaySurfaceContact_n32(s.node, s.surface, kLandingContact, &kAt, &fast, 4.0f);
  QT_EXPECT_NEAR(TheCameraShake()->pending.y, -0.1f, 1e-6f);
}

QT_TEST(ContactEvents, ScrapeAndHardContactSounds) {
  Scene s = Make();
  s.node->radius = 2.0f;
  // Scrape excess 100: the velocity's squared length is 100.2.
  const Vector4 v = V(__builtin_sqrtf(100.2f), 0.0f, 0.0f);
  QT_EXPECT_EQ(OnRigidBodyScraped(s.node, s.surface, &kAt, &v), 1);
  QT_ASSERT_NE(s.node->contact_voice, kNoVoice);
  const u8 voice = s.node->contact_voice;
  QT_EXPECT_NEAR(Tracked(voice)->pitch_factor, 1.35f, 1e-5f);
  QT_EXPECT_NEAR(Tracked(voice)->volume, 1.25f, 1e-5f);
  // A slower scrape retunes the same voice: s = sqrt(0.8), pitch 0.055 s + 0.8, volume 0.05 s + 0.75.
  const Vector4 slow = V(1.0f, 0.0f, 0.0f);
  OnRigidBodyScraped(s.node, s.surface, &kAt, &slow);
  QT_EXPECT_EQ(s.node->contact_voice, voice);
  QT_EXPECT_NEAR(Tracked(voice)->pitch_factor, 0.84919f, 1e-5f);
  QT_EXPECT_NEAR(Tracked(voice)->volume, 0.79472f, 1e-5f);
  // Below the thresholds nothing sounds: 0.2 for a scrape, 15 for a hard contact.
  const Vector4 still = V(0.4f, 0.0f, 0.0f);
  QT_EXPECT_EQ(OnRigidBodyScraped(s.node, s.surface, &kAt, &still), 0);
  const Vector4 hard = V(3.8f, 0.0f, 0.0f);
  QT_EXPECT_EQ(OnRigidBodyLandedHard(s.node, s.surface, &kAt, &hard), 0);
  s.surface->sounds_0_4_5[0] = kNoSurfaceId;
  QT_EXPECT_EQ(OnRigidBodyScraped(s.node, s.surface, &kAt, &v), 0);
}

QT_TEST(ContactEvents, ContactParticles) {
  // A one-shot emitter of the surface's particle kind (system kind + 1) at the point, its Z row the
  // direction of v, made by a landing (even one too far away to sound) and by a hard contact, not
  // by a landing within half a second of the last one.
  constexpr u16 kParticle = 6;
  const Vector4 q = V(1.0f, 2.0f, 3.0f);
  const Vector4 v = V(0.0f, -4.0f, 3.0f);
  const struct {
    const char* label;
    u32 kind;
    u32 distance;
    s32 last_landing;
    bool made;
  } cases[] = {{"a landing", kLandingContact, 0, -100000, true},
               {"a landing 2025 away", kLandingContact, 2025, -100000, true},
               {"a landing 0.4 s after the last", kLandingContact, 0, -3600, false},
               {"a hard contact", kHardContact, 0, 0, true}};
  for (const auto& c : cases) {
    Scene s = Make();
    qt::StartParticles();
    qt::AddParticleSystem(kParticle + 1);
    s.surface->particles[c.kind == kLandingContact ? 0 : 1] = kParticle;
    SetDistance(s.context, c.distance);
    s.node->landing_tick = c.last_landing;
    if (c.kind == kLandingContact) {
      PlaySurfaceContact_n32(s.node, s.surface, c.kind, &q, &v, 4.0f);
    } else {
      PlaySurfaceContactHard_n32(s.node, s.surface, c.kind, &q, &v, 4.0f);
    }
    if (qr::guest::ParticleEmitterSlotsUsed() != (c.made ? 1 : 0)) QT_FAIL(c.label);
    if (!c.made) continue;
    const EmitterRuntime* e = EmitterAt(0);
    if (e->system != kParticle + 1 || e->cycles_left != 1 || e->frozen != 1u) QT_FAIL(c.label);
    if (e->position[0] != 1.0f || e->position[1] != 2.0f || e->position[2] != 3.0f) QT_FAIL(c.label);
    const f32 z_row[4] = {0.0f, -0.8f, 0.6f, 0.0f};
    for (u32 i = 0; i < 4; ++i) {
      if (!(__builtin_fabsf(e->frame.m[8 + i] - z_row[i]) < 1e-6f)) QT_FAIL(c.label);
    }
    if (e->frame.m[15] != 1.0f) QT_FAIL(c.label);
  }
}

QT_TEST(ContactEvents, ContactSoundsByCase) {
  // Hard contact above 15: volume 0.4 s + 0.3, pitch 0.06 s + 0.2 held to 2; scrape above 0.2:
  // volume 0.05 s + 0.75, pitch 0.055 s + 1 - 0.1 x radius (2) held to 2.8; the volume times the
  // level (1 for 0 or less) held to 1.5; a sound at most 2024 away and without the node's bit 0x2
  // (the event is answered 1 either way).
  const f32 root6 = __builtin_bit_cast(f32, 0x401CC471u);      // 9 + its square is exactly 15
  const f32 root02 = __builtin_bit_cast(f32, 0x3EE4F92Eu);     // its square is 0.2 less an ulp;
  // with 1.5e-4 beside it the squared length is 0.2 (0x3E4CCCCD), with 2e-4 an ulp above
  const struct {
    const char* label;
    bool scrape;
    Vector4 v;
    f32 level;
    u32 distance, other_bits;
    u8 node_byte;
    s32 result;
    f32 volume, pitch;  // volume 0: no sound
  } cases[] = {
      {"hard at exactly 15", false, V(3.0f, root6, 0.0f), -1.0f, 0, 0, 0, 0, 0.0f, 0.0f},
      {"hard at 16", false, V(4.0f, 0.0f, 0.0f), -1.0f, 0, 0, 0, 1, 0.7f, 0.26f},
      {"hard at 10000: held", false, V(100.0f, 0.0f, 0.0f), -1.0f, 0, 0, 0, 1, 1.5f, 2.0f},
      {"hard, level 0.5", false, V(4.0f, 0.0f, 0.0f), 0.5f, 0, 0, 0, 1, 0.35f, 0.26f},
      {"hard, level 0 counts as 1", false, V(4.0f, 0.0f, 0.0f), 0.0f, 0, 0, 0, 1, 0.7f, 0.26f},
      {"hard, 2024 away, other bits set", false, V(4.0f, 0.0f, 0.0f), -1.0f, 2024, 3u | 1u << 24, 0, 1, 0.7f, 0.26f},
      {"hard, 2025 away", false, V(4.0f, 0.0f, 0.0f), -1.0f, 2025, 0, 0, 1, 0.0f, 0.0f},
      {"hard, node bit 0x2", false, V(4.0f, 0.0f, 0.0f), -1.0f, 0, 0, 0x2, 1, 0.0f, 0.0f},
      {"hard, node bits but 0x2", false, V(4.0f, 0.0f, 0.0f), -1.0f, 0, 0, 0xFD, 1, 0.7f, 0.26f},
      {"scrape at exactly 0.2", true, V(root02, 1.5e-4f, 0.0f), -1.0f, 0, 0, 0, 0, 0.0f, 0.0f},
      {"scrape an ulp above 0.2", true, V(root02, 2e-4f, 0.0f), -1.0f, 0, 0, 0, 1, 0.75f, 0.8f},
      {"scrape at 10000: held", true, V(100.0f, 0.0f, 0.0f), -1.0f, 0, 0, 0, 1, 1.5f, 2.8f},
  };
  {
    Scene s = Make();
    const Vector4 v = V(4.0f, 0.0f, 0.0f);
    QT_EXPECT_EQ(OnRigidBodyLandedHard(s.node, nullptr, &kAt, &v), 0);  // no surface: nothing
    QT_EXPECT_EQ(OnRigidBodyScraped(s.node, nullptr, &kAt, &v), 0);
  }
  for (const auto& c : cases) {
    Scene s = Make();
    s.surface->levels[c.scrape ? 2 : 1] = c.level;
    SetDistance(s.context, c.distance, c.other_bits);
    NodeByte341(s.node) = c.node_byte;
    const s32 r = c.scrape ? OnRigidBodyScraped(s.node, s.surface, &kAt, &c.v)
                           : OnRigidBodyLandedHard(s.node, s.surface, &kAt, &c.v);
    if (r != c.result) QT_FAIL(c.label);
    if ((s.node->contact_voice != kNoVoice) != (c.volume != 0.0f)) QT_FAIL(c.label);
    if (c.volume == 0.0f) continue;
    const InstanceSound* voice = Tracked(s.node->contact_voice);
    if (!(__builtin_fabsf(voice->volume - c.volume) < 1e-5f)) QT_FAIL(c.label);
    if (!(__builtin_fabsf(voice->pitch_factor - c.pitch) < 1e-5f)) QT_FAIL(c.label);
    // Group 0 (the word 0x10000), playing until stopped.
    if (qt::CallArg("orve_audio_play_sound", 0, 1) >> 16 != 1u) QT_FAIL(c.label);
    if (qt::CallArg("orve_audio_play_sound", 0, 7) != 0u) QT_FAIL(c.label);
  }
}

QT_TEST(ContactEvents, WaterTouchesAndSurfaceMessages) {
  Scene s = Make();
  CollisionTriangle t{};
  t.points[0] = V(0, 1, 0);
  t.points[1] = V(1, 1, 0);
  t.points[2] = V(0, 1, 1);
  t.surface = 12;
  CollisionSurface* water = CollisionSurfaceAt(12);
  InitCollisionSurface(water);
  water->kind = 7;  // not water: nothing
  s.node->water_state = -1;
  qt::WatchWaterReactions(s.node);
  const Vector4 p = V(0.25f, 0.5f, 0.25f);
  QT_EXPECT_EQ(OnRigidBodyTouchedWater(s.node, &t, &p), 0);
  QT_EXPECT_EQ(s.node->water_state, -1);
  QT_EXPECT_EQ(qt::Calls("WaterVelocityAsked"), 0u);
  water->kind = 12;
  OnRigidBodyTouchedWater(s.node, &t, &p);
  QT_EXPECT_EQ(s.node->water_state, 12);
  QT_EXPECT_NEAR(s.node->water_point.y, 1.0f, 1e-6f);  // projected onto the water plane
  QT_EXPECT_EQ(qt::Calls("WaterVelocityAsked"), 1u);  // the water entry
  QT_EXPECT_EQ(qt::Calls("WaterEffectsAsked"), 0u);
  OnRigidBodyTouchedWater(s.node, &t, &p);
  QT_EXPECT_EQ(qt::Calls("WaterEffectsAsked"), 1u);  // the in-water reaction
  // A rigid body with bit 0x2000000 of its +144 asks for a water message: to slot 9 of the linked
  // record, the water point, 0, the word at 0x30ACB0 and the byte 1, from the node's context, flag 1.
  u8* handler = GuestPointer<u8>(s.node->prototype.linked_record);
  qt::ClassTable(qt::FieldAt<u32>(handler, 64)).Entry(9 * 8, &RecordMessage);
  auto* body = qt::NewRecord<ObjectRigidBody>();
  s.node->rigid_body = body;
  qr::guest::WaterMessageWord() = 0x5A5A1234u;
  const struct {
    const char* label;
    u32 flags;
    u32 sent;
  } asks[] = {{"bits 0x1000000 and 0x4000000", 0x5000000u, 0}, {"bit 0x2000000", 0x2000000u, 1}};
  for (const auto& a : asks) {
    qt::ClearCalls();
    body->flags_g = a.flags;
    QT_EXPECT_EQ(OnRigidBodyTouchedWater(s.node, &t, &p), 0);
    if (qt::Calls("LinkedMessage") != a.sent) QT_FAIL(a.label);
  }
  const u64 expected[] = {GuestAddress(handler), 0, __builtin_bit_cast(u32, 0.25f), __builtin_bit_cast(u32, 1.0f),
                          __builtin_bit_cast(u32, 0.25f), 0, 0x5A5A1234u, 1, GuestAddress(s.context), 1};
  for (u32 i = 0; i < 10; ++i) {
    if (i != 1) QT_EXPECT_EQ(qt::CallArg("LinkedMessage", 0, i), expected[i]);
  }
  // Without a linked record the message goes nowhere; without a node nothing happens.
  s.node->prototype.linked_record = 0;
  QT_EXPECT_EQ(OnRigidBodyTouchedWater(s.node, &t, &p), 0);
  QT_EXPECT_EQ(OnRigidBodyTouchedWater(nullptr, &t, &p), 0);
  // A surface message: slot 9 of the receiver's table at +64 with the surface's +64, the
  // receiver's word 0 and 1; nothing for no surface.
  u8* receiver = NewListeningRecord();
  qt::FieldAt<u32>(receiver, 0) = 0x00123450u;
  qt::ClearCalls();
  QT_EXPECT_EQ(SendSurfaceContactMessage(receiver, nullptr), 0);
  QT_EXPECT_EQ(qt::Calls("LinkedMessage"), 0u);
  QT_EXPECT_EQ(SendSurfaceContactMessage(receiver, water), 0);
  QT_ASSERT_EQ(qt::Calls("LinkedMessage"), 1u);
  QT_EXPECT_EQ(qt::CallArg("LinkedMessage", 0, 0), GuestAddress(receiver));
  QT_EXPECT_EQ(qt::CallArg("LinkedMessage", 0, 1), GuestAddress(water) + 64u);
  QT_EXPECT_EQ(qt::CallArg("LinkedMessage", 0, 8), 0x00123450u);
  QT_EXPECT_EQ(qt::CallArg("LinkedMessage", 0, 9), 1u);
}

QT_TEST(ContactEvents, RideSurfaceSound) {
  Scene s = Make();
  auto* ride = qt::NewRecord<u8[1024]>();
  auto word = [&](u32 offset) -> u32& { return *reinterpret_cast<u32*>(&(*ride)[offset]); };
  word(4) = GuestAddress(s.node);
  auto* ids = reinterpret_cast<s16*>(&(*ride)[32]);
  ids[0] = static_cast<s16>(kRide);
  ids[1] = static_cast<s16>(kHard);
  ids[2] = -1;
  ids[3] = static_cast<s16>(kScrape);
  s.node->contact_voice = kNoVoice;
  CollisionSurface* ground = InitCollisionSurface(qt::NewRecord<CollisionSurface>());
  ground->kind = 0;
  const Vector4 still = V(0.0f, 0.0f, 0.0f);
  SetCharacterSurface(ride, ground, &still);
  QT_EXPECT_EQ(word(992), GuestAddress(ground));
  QT_ASSERT_NE(s.node->contact_voice, kNoVoice);
  const u8 voice = s.node->contact_voice;
  QT_EXPECT_EQ(Tracked(voice)->pitch_factor, 0.5f);
  QT_EXPECT_EQ(Tracked(voice)->volume, 0.1f);
  // A surface whose kind chooses another sound: the playing voice is retuned, not restarted.
  CollisionSurface* water = InitCollisionSurface(qt::NewRecord<CollisionSurface>());
  water->kind = 12;
  const Vector4 fast = V(10.0f, 0.0f, 0.0f);
  SetCharacterSurface(ride, water, &fast);
  QT_EXPECT_EQ(s.node->contact_voice, voice);
  QT_EXPECT_NEAR(Tracked(voice)->pitch_factor, 1.0f, 1e-6f);
  QT_EXPECT_NEAR(Tracked(voice)->volume, 0.2f, 1e-6f);
  QT_EXPECT_EQ(Tracked(voice)->sound, GuestAddress(GetSoundAddress(kRide)));
  // Mode bit 0x2: the fourth sound, louder, even with no surface.
  (*ride)[14] = 0x2;
  SetCharacterSurface(ride, nullptr, &fast);
  QT_EXPECT_EQ(word(992), 0u);
  QT_EXPECT_EQ(s.node->contact_voice, voice);
  QT_EXPECT_NEAR(Tracked(voice)->volume, 0.95f, 1e-6f);
  QT_EXPECT_NEAR(Tracked(voice)->pitch_factor, 0.6f, 1e-6f);
  // Without the bit and without a surface, or on a surface whose id is -1, the playing voice is
  // left as it is.
  (*ride)[14] = 0;
  SetCharacterSurface(ride, nullptr, &still);
  QT_EXPECT_NEAR(Tracked(voice)->volume, 0.95f, 1e-6f);
  QT_EXPECT_NEAR(Tracked(voice)->pitch_factor, 0.6f, 1e-6f);
  ids[0] = -1;
  SetCharacterSurface(ride, ground, &still);
  QT_EXPECT_NEAR(Tracked(voice)->volume, 0.95f, 1e-6f);
  QT_EXPECT_NEAR(Tracked(voice)->pitch_factor, 0.6f, 1e-6f);
}

QT_TEST(ContactEvents, RideSurfaceNoticesAndTheStartedSound) {
  // The node (slot 44) is told when the surface changes, and at every call when the mode's bits
  // 0x6 together equal 0x2, whatever bit 0 holds.
  Scene s = Make();
  auto* ride = qt::NewRecord<u8[1024]>();
  *reinterpret_cast<u32*>(&(*ride)[4]) = GuestAddress(s.node);
  auto* ids = reinterpret_cast<s16*>(&(*ride)[32]);
  for (u32 i = 0; i < 4; ++i) ids[i] = static_cast<s16>(kRide);
  s.node->contact_voice = kNoVoice;
  CollisionSurface* ground = InitCollisionSurface(qt::NewRecord<CollisionSurface>());
  CollisionSurface* other = InitCollisionSurface(qt::NewRecord<CollisionSurface>());
  const Vector4 v = V(2.0f, 0.0f, 0.0f);
  const struct {
    const char* label;
    u8 mode;
    bool same_surface;
    u32 told;
  } rows[] = {{"a new surface", 0x0, false, 1},        {"the same surface", 0x0, true, 0},
              {"the same surface, mode 0x2", 0x2, true, 1}, {"the same surface, mode 0x3", 0x3, true, 1},
              {"the same surface, mode 0x6", 0x6, true, 0}, {"the same surface, mode 0x4", 0x4, true, 0},
              {"the same surface, mode 0x1", 0x1, true, 0}};
  for (const auto& r : rows) {
    SetCharacterSurface(ride, ground, &v);
    (*ride)[14] = r.mode;
    qt::ClearCalls();
    SetCharacterSurface(ride, r.same_surface ? ground : other, &v);
    if (qt::Calls("AgentMotionStopped") != r.told) QT_FAIL(r.label);
    (*ride)[14] = 0;
    SetCharacterSurface(ride, ground, &v);
  }
  // The first call starts the voice at the node's instance, in group 0, looping (loops 0), from a
  // place whose stale position is first brought up to date from its matrix, flags 0x1 and 0x4
  // cleared.
  StopInstanceSound(s.node->contact_voice);
  s.node->contact_voice = kNoVoice;
  ObjectPlace* place = s.context->place;
  place->matrix.m[12] = 4.0f, place->matrix.m[13] = 5.0f, place->matrix.m[14] = 6.0f;
  place->flags = kPlaceTranslationNewer | kPlacePositionNewer | 0x100u;
  qt::ClearCalls();
  SetCharacterSurface(ride, other, &v);
  QT_ASSERT_NE(s.node->contact_voice, kNoVoice);
  QT_EXPECT_EQ(place->position.x, 4.0f);
  QT_EXPECT_EQ(place->position.z, 6.0f);
  QT_EXPECT_EQ(place->flags, 0x100u);
  QT_ASSERT_EQ(qt::Calls("orve_audio_play_sound"), 1u);
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 1) & 0xFFFF0000u, 0x10000u);  // group 0's word
  QT_EXPECT_EQ(qt::CallArg("orve_audio_play_sound", 0, 7), 0u);
  // The voice playing, it is retuned: the stale place is brought up to date all the same.
  place->matrix.m[12] = 7.0f;
  place->flags = kPlaceTranslationNewer | 0x100u;
  SetCharacterSurface(ride, other, &v);
  QT_EXPECT_EQ(place->position.x, 7.0f);
  QT_EXPECT_EQ(place->flags, 0x100u);
}

QT_TEST(ContactEvents, SurfaceImpactSound) {
  // The surface's landing sound at the point, at the surface's landing level as its volume; 0xFFFF
  // for a surface without one and 0 for a sound not loaded, nothing started either way.
  const struct {
    const char* label;
    u16 id;
    f32 level;
    s32 result;  // -1: a voice's handle
  } cases[] = {{"a loaded sound, level 0.7", kLanding, 0.7f, -1},
               {"a loaded sound, level 1.25", kHard, 1.25f, -1},
               {"no sound", kNoSurfaceId, 0.7f, kNoSurfaceId},
               {"a sound not loaded", 40, 0.7f, 0}};
  for (const auto& c : cases) {
    Scene s = Make();
    s.surface->sounds_0_4_5[0] = c.id;
    s.surface->levels[0] = c.level;
    const s32 r = PlaySurfaceImpactSound(s.node, s.surface, &kAt);
    if (c.result != -1) {
      if (r != c.result || VoicesTaken() != 0u) QT_FAIL(c.label);
      continue;
    }
    const SoundVoice* voice = VoiceOfVolume(c.level);
    if (VoicesTaken() != 1u || voice == nullptr) QT_FAIL(c.label);
    if (r < 0 || r == kNoSurfaceId) QT_FAIL(c.label);
    // The sound's own pitch (-1), group 0 (the word 0x10000), played once.
    if (voice->pitch_factor != -1.0f) QT_FAIL(c.label);
    if (qt::CallArg("orve_audio_play_sound", 0, 1) != 0x10000u) QT_FAIL(c.label);
    if (qt::CallArg("orve_audio_play_sound", 0, 7) != 1u) QT_FAIL(c.label);
  }
}

QT_TEST(ContactEvents, SurfaceImpactMarks) {
  // Six upright decals within 0.4 of the point along x and z, 0.09 above it; with a particle for landings,
  // six one-shot bursts of its kind on a ring of radius 0.9 around the point, 0.2 below it, each
  // 60 degrees on from the last; without one, the decals alone.
  constexpr u16 kParticle = 6;
  const Vector4 q = V(1.0f, 2.0f, 3.0f);
  const bool with_particle[] = {true, false};
  for (const bool particle : with_particle) {
    const char* label = particle ? "with a particle" : "without a particle";
    Scene s = Make();
    GuestPointer<Vector4>(qr::guest::kUnitAxes)[1] = Vector4{0.0f, 1.0f, 0.0f, 1.0f};  // the turn's axis
    qt::StartParticles(16, 8);
    qt::AddParticleSystem(kParticle + 1);
    DecalData* decals = qt::StartDecals();
    qt::UseDecalView(s.context->chunk);
    if (particle) s.surface->particles[0] = kParticle;
    s.surface->particles[1] = s.surface->particles[2] = 2;  // other contacts' particles: unused
    SpawnSurfaceImpactParticles(s.context, s.surface, &q);
    const DecalBlock& b = decals->blocks[0];
    if (b.count != 6) QT_FAIL(label);
    // A decal of the identity frame at the point, for the marks' axes.
    Matrix4x4 upright;
    InitIdentityMatrix(&upright);
    upright.m[12] = q.x, upright.m[13] = q.y, upright.m[14] = q.z;
    AddDecalFromDescriptor(&upright, s.context->chunk);
    f32 widest[2] = {0.0f, 0.0f};
    for (s16 i = 0; i < 6; ++i) {
      const DecalPlace& p = b.places[i];
      const f32 dx = __builtin_fabsf(p.x - q.x), dz = __builtin_fabsf(p.z - q.z);
      if (!(dx < 0.4f && dz < 0.4f && dx > 0.0f && dz > 0.0f)) QT_FAIL(label);
      widest[0] = dx > widest[0] ? dx : widest[0];
      widest[1] = dz > widest[1] ? dz : widest[1];
      if (!(__builtin_fabsf(p.y - (q.y + 0.09f)) < 1e-6f)) QT_FAIL(label);
      for (u32 k = 0; k < 8; ++k) {
        if (b.frames[i][k] != b.frames[6][k]) QT_FAIL(label);
      }
    }
    if (!(widest[0] > 0.2f && widest[1] > 0.2f)) QT_FAIL(label);  // scattered across the 0.4
    if (qr::guest::ParticleEmitterSlotsUsed() != (particle ? 6 : 0)) QT_FAIL(label);
    if (!particle) continue;
    f32 last[2] = {0.0f, 0.0f};
    for (u32 i = 0; i < 6; ++i) {
      const EmitterRuntime* e = EmitterAt(i);
      if (e->system != kParticle + 1 || e->frozen != 1u || e->cycles_left != 1) QT_FAIL(label);
      const f32 dx = e->position[0] - q.x, dz = e->position[2] - q.z;
      if (!(__builtin_fabsf(e->position[1] - (q.y - 0.2f)) < 1e-5f)) QT_FAIL(label);
      if (!(__builtin_fabsf(__builtin_sqrtf(dx * dx + dz * dz) - 0.9f) < 1e-4f)) QT_FAIL(label);
      // The first on the x axis; each the ring's sixth on (a chord as long as the radius).
      if (i == 0 && !(__builtin_fabsf(dx - 0.9f) < 1e-5f)) QT_FAIL(label);
      if (i > 0) {
        const f32 cx = dx - last[0], cz = dz - last[1];
        if (!(__builtin_fabsf(__builtin_sqrtf(cx * cx + cz * cz) - 0.9f) < 2e-3f)) QT_FAIL(label);
      }
      last[0] = dx, last[1] = dz;
    }
  }
}

QT_TEST(ContactEvents, RideSoundByCase) {
  // The ride's sound by its mode and the surface's kind (8: the third id; 12 and 17: the second;
  // any other the first; bit 0x2 the fourth, with or without a surface; -1 silent), started at
  // pitch 0.06 s + 0.4 held to [0.5, 3] and volume 0.01 s + 0.1 held to [0.05, 1.5] (bit 0x2:
  // 0.4 lower and 0.75 louder). The node hears of the surface when it changes, and at every call
  // when the mode's bits 0x6 are 0x2.
  constexpr s32 kNone = -2;
  constexpr s32 kNoSurface = -1;
  const struct {
    const char* label;
    u8 mode;
    s32 kind;  // kNoSurface: none
    bool same_surface;
    f32 speed;
    s32 sound;  // the id's slot, kNone: nothing started
    f32 pitch, volume;
    bool told;
  } cases[] = {
      {"kind 0", 0, 0, false, 10.0f, 0, 1.0f, 0.2f, true},
      {"kind 7", 0, 7, false, 10.0f, 0, 1.0f, 0.2f, true},
      {"kind 8", 0, 8, false, 10.0f, 2, 1.0f, 0.2f, true},
      {"kind 9", 0, 9, false, 10.0f, 0, 1.0f, 0.2f, true},
      {"kind 11", 0, 11, false, 10.0f, 0, 1.0f, 0.2f, true},
      {"kind 12", 0, 12, false, 10.0f, 1, 1.0f, 0.2f, true},
      {"kind 13", 0, 13, false, 10.0f, 0, 1.0f, 0.2f, true},
      {"kind 16", 0, 16, false, 10.0f, 0, 1.0f, 0.2f, true},
      {"kind 17", 0, 17, false, 10.0f, 1, 1.0f, 0.2f, true},
      {"kind 18", 0, 18, false, 10.0f, 0, 1.0f, 0.2f, true},
      {"no surface", 0, kNoSurface, false, 10.0f, kNone, 0.0f, 0.0f, true},
      {"no surface, bit 0x2", 0x2, kNoSurface, false, 10.0f, 3, 0.6f, 0.95f, true},
      {"kind 8, bit 0x2", 0x2, 8, false, 10.0f, 3, 0.6f, 0.95f, true},
      {"kind 0, bit 0x4", 0x4, 0, false, 10.0f, 0, 1.0f, 0.2f, true},
      {"kind 0, bits but 0x2", 0xFD, 0, false, 10.0f, 0, 1.0f, 0.2f, true},
      {"a silent kind 5", 0, 5, false, 10.0f, kNone, 0.0f, 0.0f, true},
      {"speed 200: held", 0, 0, false, 200.0f, 0, 3.0f, 1.5f, true},
      {"bit 0x2, still", 0x2, 0, false, 0.0f, 3, 0.5f, 0.85f, true},
      {"bit 0x2, speed 200: held", 0x2, 0, false, 200.0f, 3, 3.0f, 1.5f, true},
      {"the same surface", 0, 0, true, 10.0f, 0, 1.0f, 0.2f, false},
      {"the same surface, bit 0x2", 0x2, 0, true, 10.0f, 3, 0.6f, 0.95f, true},
      {"the same surface, bits 0x6", 0x6, 0, true, 10.0f, 3, 0.6f, 0.95f, false},
      {"the same surface, bits 0x4", 0x4, 0, true, 10.0f, 0, 1.0f, 0.2f, false},
      {"no surface again", 0, kNoSurface, true, 10.0f, kNone, 0.0f, 0.0f, false},
  };
  const u16 ids[4] = {kRide, kHard, kScrape, kLanding};
  const u32 table = MotionStoppedTable();
  for (const auto& c : cases) {
    Scene s = Make();
    auto* ride = qt::NewRecord<u8[1024]>();
    qt::FieldAt<u32>(ride, 4) = GuestAddress(s.node);
    auto* sounds = reinterpret_cast<s16*>(&(*ride)[32]);
    for (u32 i = 0; i < 4; ++i) sounds[i] = static_cast<s16>(ids[i]);
    (*ride)[14] = c.mode;
    // Sound 0 loaded too: a silent choice must not become sound 0.
    qt::PutLoadedSound(GuestPointer<GameResourcesPrototype>(qr::guest::GameResourcesObjectPointer()), 0);
    qt::FieldAt<u32>(s.node, 20) = table;
    s.node->contact_voice = kNoVoice;
    CollisionSurface* ground = nullptr;
    if (c.kind != kNoSurface) {
      ground = InitCollisionSurface(qt::NewRecord<CollisionSurface>());
      ground->kind = static_cast<s16>(c.kind);
      if (c.kind == 5) sounds[0] = -1;
    }
    // The ride was on this surface or on another.
    CollisionSurface* before = c.same_surface ? ground : InitCollisionSurface(qt::NewRecord<CollisionSurface>());
    qt::FieldAt<u32>(ride, 992) = GuestAddress(before);
    qt::ClearCalls();
    const Vector4 v = V(0.0f, 0.0f, c.speed);
    SetCharacterSurface(ride, ground, &v);
    if (qt::FieldAt<u32>(ride, 992) != GuestAddress(ground)) QT_FAIL(c.label);
    if (qt::Calls("MotionStopped") != (c.told ? 1u : 0u)) QT_FAIL(c.label);
    if (c.told && qt::CallArg("MotionStopped", 0, 0) != GuestAddress(s.node)) QT_FAIL(c.label);
    if ((s.node->contact_voice != kNoVoice) != (c.sound != kNone)) QT_FAIL(c.label);
    if (c.sound == kNone) continue;
    const InstanceSound* voice = Tracked(s.node->contact_voice);
    if (voice->sound != GuestAddress(GetSoundAddress(ids[c.sound]))) QT_FAIL(c.label);
    if (!(__builtin_fabsf(voice->pitch_factor - c.pitch) < 1e-6f)) QT_FAIL(c.label);
    if (!(__builtin_fabsf(voice->volume - c.volume) < 1e-6f)) QT_FAIL(c.label);
  }
}

QT_TEST(ContactEvents, RideSoundBringsThePlaceUpToDate) {
  // A place whose translation is newer than its position has the position taken from the matrix
  // and both staleness bits cleared before the sound starts; other bits are kept. A newer position
  // alone is left to the sound's start, which takes the matrix from it.
  const struct {
    const char* label;
    u64 flags, after;
    bool moved;
  } cases[] = {{"translation newer", kPlaceTranslationNewer | kPlacePositionNewer | 0x8, 0x8, true},
               {"translation newer alone", kPlaceTranslationNewer, 0, true},
               {"position newer only", kPlacePositionNewer | 0x8, 0x8, false}};
  for (const auto& c : cases) {
    Scene s = Make();
    auto* ride = qt::NewRecord<u8[1024]>();
    qt::FieldAt<u32>(ride, 4) = GuestAddress(s.node);
    reinterpret_cast<s16*>(&(*ride)[32])[0] = static_cast<s16>(kRide);
    s.node->contact_voice = kNoVoice;
    ObjectPlace* place = s.context->place;
    place->matrix.m[12] = 3.0f, place->matrix.m[13] = 4.0f, place->matrix.m[14] = 5.0f;
    place->position = Vector4{7.0f, 8.0f, 9.0f, 1.0f};
    place->flags = c.flags;
    CollisionSurface* ground = InitCollisionSurface(qt::NewRecord<CollisionSurface>());
    const Vector4 v = V(0.0f, 0.0f, 0.0f);
    SetCharacterSurface(ride, ground, &v);
    if (place->flags != c.after) QT_FAIL(c.label);
    const f32 x = c.moved ? 3.0f : 7.0f, z = c.moved ? 5.0f : 9.0f;
    if (place->position.x != x || place->position.z != z) QT_FAIL(c.label);
  }
}
