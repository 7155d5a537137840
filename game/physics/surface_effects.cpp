// Surface touches outside the rigid-body events (contact_events.h): a surface's one-shot impact
// sound, its six impact decals with their ring of particle bursts, and a ride's surface sound.
#include "game/agents/agent_sounds.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/math/rotation.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/particles/decals.h"
#include "game/physics/body_math.h"
#include "game/physics/contact_events.h"
#include "game/platform/ports.h"
#include "game/script/particle_helpers.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/positional_sounds.h"
#include "game/sound/sound_core.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kImpactMarks = 6;
constexpr f32 kMarkScatter = 0.4f;
constexpr f32 kBurstRadius = 0.9f;
constexpr f32 kBurstDrop = 0.2f;
constexpr f32 kBurstTurnDegrees = 60.0f;

// The ride record's fields (the vehicles' record).
constexpr u32 kRideNode = 4;
constexpr u32 kRideMode = 14;
constexpr u32 kRideSounds = 32;  // four s16: ordinary, kinds 12 and 17, kind 8, mode bit 0x2
constexpr u32 kRideSurface = 992;
constexpr u8 kRideLoud = 0x2;
constexpr u32 kNodeVoice = 344;

template <typename T>
T& At(void* record, u32 offset) {
  return *GuestPointer<T>(GuestAddress(record) + offset);
}

// The loud bit is tested before the surface, so a loud ride has a sound even with no surface;
// otherwise a missing surface gives -1, no sound. Offsets are in bytes: kind 8 reads the third
// s16, at 32 + 4 = 36.
s16 RideSound(void* ride, CollisionSurface* s, bool loud) {
  if (loud) return At<s16>(ride, kRideSounds + 6);
  if (s == nullptr) return -1;
  if (s->kind == 8) return At<s16>(ride, kRideSounds + 4);
  if (s->kind == 12 || s->kind == 17) return At<s16>(ride, kRideSounds + 2);
  return At<s16>(ride, kRideSounds);
}

}  // namespace

// Returns kNoSurfaceId when the surface has no landing sound, 0 when the id has no sound record,
// and otherwise what PlaySoundAtPosition returns. k is passed on as -1 unless GetSurfaceSound
// replaces it.
s32 PlaySurfaceImpactSound(InstanceNodeType0* node, CollisionSurface* s, const Vector4* q) {
  f32 k = -1.0f;
  const u16 id = GetSurfaceSound(s, kLandingContact, &k);
  if (id == kNoSurfaceId) return kNoSurfaceId;
  const GameSound* sound = GetSoundAddress(id);
  if (sound == nullptr) return 0;
  InstanceContext* context = node->prototype.base.owner;
  return PlaySoundAtPosition(sound, 0, context->chunk, q,
                             static_cast<s32>(GetListenerAcousticSetting()), -1, k, -1.0f);
}

void SpawnSurfaceImpactParticles(InstanceContext* instance, CollisionSurface* s, const Vector4* q) {
  const u16 pid = GetSurfaceParticle(s, kLandingContact);
  Vector4 o{kBurstRadius, 0.0f, 0.0f, 1.0f};
  for (u32 i = 0; i < kImpactMarks; ++i) {
    Matrix4x4 m;
    InitIdentityMatrix(&m);
    Vector4 jitter{0.0f, 0.0f, 0.0f, 1.0f};
    AddVectorNoise(&jitter, kMarkScatter, 0.0f, 1.0f, 1.0f);
    m.m[12] = q->x + jitter.x;
    m.m[13] = q->y + jitter.y;
    m.m[14] = q->z + jitter.z;
    AddDecalFromDescriptor(&m, instance->chunk);
    // The decal needs no particle id, so only the burst is left out. The turn is skipped too,
    // which changes nothing, since o serves the bursts alone.
    if (pid == kNoSurfaceId) continue;
    // o starts 0.9 along x and turns 60 degrees about y after each burst, so six bursts close the
    // circle. The first lies at q + (0.9, -0.2, 0), without the decal's jitter.
    const Vector4 at{q->x + o.x, q->y + o.y - kBurstDrop, q->z + o.z, 1.0f};
    SpawnInstanceParticles(instance, pid, 1, &at);
    s32 turn = 0;
    AngleFrom(&turn, 1, kBurstTurnDegrees);
    TurnAboutAxis(&o, gm::AxisY(), &turn, 1);
  }
}

void SetCharacterSurface(void* ride, CollisionSurface* s, const Vector4* v) {
  auto* old = GuestPointer<CollisionSurface>(At<u32>(ride, kRideSurface));
  At<u32>(ride, kRideSurface) = GuestAddress(s);
  const u8 mode = At<u8>(ride, kRideMode);
  void* node = GuestPointer<void>(At<u32>(ride, kRideNode));
  // The old surface was read before the new one was stored, so a change shows here. With bit 0x2
  // set and 0x4 clear the slot is called each time, changed or not.
  if (old != s || (mode & 0x6u) == kRideLoud)
    CallClassTableAt(node, GameNode::kTableWord, object_node_slot::kMotionStopped);
  const bool loud = (mode & kRideLoud) != 0;
  const s16 id = RideSound(ride, s, loud);
  if (id == -1) return;
  const f32 speed = physics::Length3(*v);
  // At speed 10 an ordinary ride gets pitch 1.0 and volume 0.2, a loud one 0.6 and 0.95. At rest
  // both pitches fall below the range and are held at 0.5.
  const f32 pitch = ClampFloat(0.06f * speed + 0.4f - (loud ? 0.4f : 0.0f), 0.5f, 3.0f);
  const f32 volume = ClampFloat(0.01f * speed + 0.1f + (loud ? 0.75f : 0.0f), 0.05f, 1.5f);
  auto* context = GuestPointer<InstanceContext>(At<u32>(node, 0));
  ObjectPlace* place = context->place;
  // The matrix has the newer translation, so position is brought up to date before the sound is
  // played for this context.
  if ((place->flags & kPlaceTranslationNewer) != 0) {
    place->position = *reinterpret_cast<const Vector4*>(&place->matrix.m[12]);
    place->flags &= ~(kPlacePositionNewer | kPlaceTranslationNewer);
  }
  u8& voice = At<u8>(node, kNodeVoice);
  // A node holds one voice. While it has one, the running sound is only retuned and id goes
  // unused.
  if (voice == kNoVoice) {
    voice = PlayInstanceSoundById(static_cast<u16>(id), 0, context,
                                  static_cast<s32>(GetListenerAcousticSetting()), 0, volume, pitch);
  } else {
    SetInstanceSoundPitch(voice, pitch);
    SetInstanceSoundVolume(voice, volume);
  }
}

QR_RETAIL_PORT(0x00225058, PlaySurfaceImpactSound);
QR_RETAIL_PORT(0x0021AD40, SpawnSurfaceImpactParticles);
QR_RETAIL_PORT(0x00119948, SetCharacterSurface);
