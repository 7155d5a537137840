// The object node's contact events over the product's sound requests (the node hears itself in a
// chunk drawn this frame): landing thresholds and the half-second repeat, the hard-contact and
// scrape sounds started once and retuned, water touches and surface messages; and the rides'
// surface sound.
#include "game/camera/camera_shake.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/loading/resource_set.h"
#include "game/physics/contact_events.h"
#include "game/sound/game_pads.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/sound_core.h"
#include "game/sound/sound_pools.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/agent_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/objects/resources_kit.h"
#include "game/testkit/physics/physics_kit.h"
#include "game/testkit/qtest.h"
#include "game/world/collision_data.h"
#include "game/world/collision_surface.h"
#include "tests/game/sound/sound_test_kit.h"

namespace {

constexpr u16 kLanding = 3, kHard = 9, kScrape = 12, kRide = 14;

struct Scene {
  Agent* node;
  InstanceContext* context;
  CollisionSurface* surface;
};

// Sounds 3, 9, 12 and 14 loaded; a surface with landing, hard and scrape sounds and no particles;
// the node near the listener in a chunk drawn this frame, its clock at 0.
Scene Make() {
  Scene s{};
  sound_test::FreshSound();
  qt::SeedLibraryRandom(5);
  GameResourcesPrototype* set = qt::NewResourceSet();
  const u16 ids[] = {kLanding, kHard, kScrape, kRide};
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

}  // namespace

QT_TEST(ContactEvents, LandingThresholdsAndRepeat) {
  const struct {
    const char* label;
    bool sound;
    Vector4 dv;
    s32 result;
  } cases[] = {{"exactly 10", true, V(3.0f, 1.0f, 0.0f), 0},
               {"10.5", true, V(3.0f, 1.0f, 0.70710677f), 1},
               {"no sound", false, V(4.0f, 2.0f, 0.0f), 0}};
  for (const auto& c : cases) {
    Scene s = Make();
    if (!c.sound) s.surface->sounds_0_4_5[0] = kNoSurfaceId;
    if (OnRigidBodyLanded(s.node, s.surface, &kAt, &c.dv) != c.result) QT_FAIL(c.label);
    if ((s.node->landing_tick == 0) != (c.result == 1)) QT_FAIL(c.label);
  }
  // A second landing 0.4 s after the first makes nothing; 0.5 s after it does.
  Scene s = Make();
  const Vector4 dv = V(0.0f, -4.0f, 0.0f);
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
  // A slower scrape retunes the same voice.
  const Vector4 slow = V(1.0f, 0.0f, 0.0f);
  OnRigidBodyScraped(s.node, s.surface, &kAt, &slow);
  QT_EXPECT_EQ(s.node->contact_voice, voice);
  QT_EXPECT_LT(Tracked(voice)->pitch_factor, 1.35f);
  // Below the thresholds nothing sounds: 0.2 for a scrape, 15 for a hard contact.
  const Vector4 still = V(0.4f, 0.0f, 0.0f);
  QT_EXPECT_EQ(OnRigidBodyScraped(s.node, s.surface, &kAt, &still), 0);
  const Vector4 hard = V(3.8f, 0.0f, 0.0f);
  QT_EXPECT_EQ(OnRigidBodyLandedHard(s.node, s.surface, &kAt, &hard), 0);
  s.surface->sounds_0_4_5[0] = kNoSurfaceId;
  QT_EXPECT_EQ(OnRigidBodyScraped(s.node, s.surface, &kAt, &v), 0);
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
  QT_EXPECT_EQ(SendSurfaceContactMessage(s.node, nullptr), 0);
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
}
