// What an object does audibly and visibly when its body meets water or hits something hard: the
// splash and the stone's skip on entering water, the wake while moving in it, and the random
// impact sound from the node's own sound range.
#include "game/agents/agent_sounds.h"
#include "game/agents/place_sync.h"
#include "game/agents/surface_reactions.h"
#include "game/core/clock.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/motion_records.h"
#include "game/objects/object_instance_context.h"
#include "game/physics/contact_events.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/object_rigid_body.h"
#include "game/physics/rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/particle_helpers.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/positional_sounds.h"
#include "game/sound/sound_core.h"
#include "game/world/collision_surface.h"

namespace {

constexpr f32 kSplashInterval = 0.5f;  // seconds between two splashes or wake sounds
constexpr u16 kNoSound = 0xFFFF;
constexpr u32 kWaterContactKind = 0;

f32 Min(f32 a, f32 b) { return b < a ? b : a; }

// Null when the node has no physics record or the record has no dynamic body; callers then use
// another source or do nothing.
RigidBody* BodyUnderPhysics(InstanceNodeType0* node) {
  ObjectRigidBody* record = node->rigid_body;
  return record != nullptr && record->dynamic_body != 0
             ? GuestPointer<RigidBody>(record->dynamic_body)
             : nullptr;
}

// The surface's water sound (contact kind 0) at `p`, with its own volume factor.
void PlayWaterSound(InstanceContext* context, CollisionSurface* surface, const Vector4* p) {
  // The -1 is passed on as the volume unless GetSurfaceSound writes a factor over it.
  f32 volume = -1.0f;
  const u16 id = GetSurfaceSound(surface, kWaterContactKind, &volume);
  if (id == kNoSound) return;
  if (const GameSound* sound = GetSoundAddress(id)) {
    PlaySoundAtPosition(sound, 0, context->chunk, p, static_cast<s32>(GetListenerAcousticSetting()),
                        -1, volume, -1.0f);
  }
}

// True once half a second has passed since the node's last splash or wake sound (node +336).
bool SplashDue(const InstanceNodeType0* node, s32 now) {
  // The times are subtracted as integers before the conversion to float, which keeps short
  // intervals exact even when the clock value is large. Splash and wake share this one stamp, so
  // either delays the other.
  return qr::guest::TimeToTicks() * static_cast<f32>(now - static_cast<s32>(node->motion_word)) >
         kSplashInterval;
}

// A flat, fast-spinning body skims off the water like a stone: held at the surface, its sinking
// turned back by up to 0.87 of itself; one that falls too steeply just stops sinking.
void SkipLikeAStone(InstanceNodeType0* node, Vector4 v) {
  RigidBody* body = BodyUnderPhysics(node);
  // Past this test v.y is below 0, which the division by -v.y further down relies on.
  if (body == nullptr || !(v.y < 0.0f)) return;
  // Only the spin beyond 9 counts, in either direction.
  const f32 spin = gm::Abs(body->angular_velocity.y) - 9.0f;
  if (!(spin > 0.0f)) return;
  // The body is put at water height, keeping its x and z. This happens before the steepness test,
  // so a body that does not bounce is held at the surface too.
  const Vector4 at{body->body_to_world.m[12], node->water_point.y, body->body_to_world.m[14], 1.0f};
  FUN_00291d08(body, &at);
  const f32 along = gm::Sqrt(v.x * v.x + v.z * v.z);
  // Horizontal speed per unit of sinking: 8 along and 2 down gives 4, a shallow approach.
  const f32 ratio = along / -v.y;
  const f32 threshold =
      CallClassTableAt(body, GameNode::kTableWord, body_slot::kSizedQuery) != 0 ? 2.5f : 3.5f;
  // With angular_velocity.y 12, spin is 3; at ratio 4 the sum is 0.03 + 0.05 + 12, capped to 0.87,
  // so a v.y of -2 becomes 1.74 upward. Below the threshold f is 0 and the vertical speed ends at
  // 0. The horizontal speed is kept in both cases.
  const f32 f = ratio < threshold ? 0.0f : Min(0.01f * spin + 0.05f + 3.0f * ratio, 0.87f);
  v.y = -f * v.y;
  SetLinearVelocity(body, &v);
}

}  // namespace

void ObjectNodeVelocity(InstanceNodeType0* node, Vector4* out) {
  Vector4 v{0.0f, 0.0f, 0.0f, 1.0f};
  const u32 handler = node->prototype.linked_record;
  // The linked record is asked first. Only when there is none, or it answers 0, does the velocity
  // come from the rigid body, and failing that from the mover; a node with none of these gets
  // zero.
  const s32 answered = handler != 0 ? CallClassTableAt(GuestPointer<void>(handler),
                                                       ObjectInstanceContextBase::kTableWord,
                                                       agent_op::kGetPoint, &v)
                                    : 0;
  if (answered == 0) {
    if (const RigidBody* body = BodyUnderPhysics(node)) {
      v = body->velocity;
    } else if (node->mover != nullptr) {
      v = node->mover->velocity;
    }
  }
  *out = v;
}

s32 FUN_0022f6a8(InstanceNodeType0* node, CollisionSurface* surface) {
  InstanceContext* context = AgentContext(node);
  Vector4 v;
  ObjectNodeVelocity(node, &v);
  const Vector4& contact = node->water_point;
  // The effect is placed 0.12 seconds ahead along the horizontal motion, so a body moving at 5
  // along x splashes 0.6 in front of the contact. The height stays that of the water.
  const Vector4 p{contact.x + 0.12f * v.x, contact.y, contact.z + 0.12f * v.z, contact.w};
  const s32 now = GetContextClock(context)->time;
  if (SplashDue(node, now)) {
    SpawnSurfaceImpactParticles(context, surface, &p);
    PlayWaterSound(context, surface, &p);
    // Stamped only when a splash is made; stamping every contact would keep pushing the next one
    // back while the body stays in the water.
    node->motion_word = static_cast<u32>(now);
  }
  // Outside the interval test on purpose of motion: the bounce has to act on every contact, even
  // when the splash is held back.
  SkipLikeAStone(node, v);
  return 0;
}

s32 FUN_0022f9b0(InstanceNodeType0* node, CollisionSurface* surface, const Vector4* normal) {
  InstanceContext* context = AgentContext(node);
  Vector4 v;
  ObjectNodeVelocity(node, &v);
  const Vector4& contact = node->water_point;
  const Vector4 p{contact.x + 0.14f * v.x, contact.y, contact.z + 0.14f * v.z, contact.w};
  const f32 speed2 = gm::LengthSquared3(&v);
  // Made on each call, with no interval. The last argument grows with the squared speed: 0.11 at
  // speed 10, reaching its cap of 0.5 at about 22.
  DropJitteredDecal(context, 0, &p, Min(speed2 * 0.001f + 0.01f, 0.5f));
  const u32 handler = node->prototype.linked_record;
  // A linked record that answers this query gets the decal only, with no wake sound or particles.
  if (handler != 0 &&
      CallClassTableAt(GuestPointer<void>(handler), ObjectInstanceContextBase::kTableWord,
                       agent_op::kGetCharacterHelper) != 0) {
    return 0;
  }
  const s32 now = GetContextClock(context)->time;
  // Squared speed, so the sound needs a speed above 2.
  if (speed2 > 4.0f && SplashDue(node, now)) {
    PlayWaterSound(context, surface, &p);
    node->motion_word = static_cast<u32>(now);
    // The particles need a velocity along the normal above 36, and sit inside the interval test,
    // so they appear only together with an attempted sound.
    if (v.x * normal->x + v.y * normal->y + v.z * normal->z > 36.0f)
      SpawnSurfaceImpactParticles(context, surface, &p);
  }
  return 0;
}

void FUN_00230a28_n32(InstanceNodeType0* node, f32 impact) {
  // A negative gate lets impacts sound; zero, a positive value or not-a-number keeps the node
  // silent.
  if (!(node->float_16c < 0.0f)) return;
  // The low byte is the first entry and the high byte the last: 0x0705 means 5 to 7, which passes
  // 5 and a count of 3 to GetRandRange.
  const s32 first = static_cast<u8>(node->sound_range);
  const s32 last = static_cast<u8>(static_cast<u16>(node->sound_range) >> 8);
  const u16 id = GetSoundID(node, static_cast<u16>(GetRandRange(first, last - first + 1)));
  if (id == kNoSound) return;
  InstanceContext* context = AgentContext(node);
  ObjectPlace* place = context->place;
  SyncPlacePosition(place);
  const GameSound* sound = GetSoundAddress(id);
  if (sound == nullptr) return;
  // An impact of 0 still gives 0.2, and 25 gives 0.5. No upper cap is applied here.
  const f32 volume = gm::Sqrt(impact) * 0.06f + 0.2f;
  // The random part varies the pitch slightly, so repeated impacts do not sound identical.
  const f32 pitch = 1.0f + GetRandFloat_(0.07f);
  PlaySoundAtPosition(sound, 0, context->chunk, &place->position,
                      static_cast<s32>(GetListenerAcousticSetting()), -1, volume, pitch);
}

void SetNodeSoundRange(GameNode* node, u32 first, u32 last, f32 gate) {
  // The cast requires a node that really is an InstanceNodeType0, since fields of that type are
  // written.
  auto* agent = reinterpret_cast<InstanceNodeType0*>(node);
  // Each bound keeps only its low 8 bits: 5 and 7 pack to 0x0705, the layout FUN_00230a28_n32
  // unpacks.
  agent->sound_range = static_cast<s16>((first & 0xFFu) | (last & 0xFFu) << 8);
  agent->float_16c = gate;
}

QR_RETAIL_PORT(0x0022F6A8, FUN_0022f6a8);
QR_RETAIL_PORT(0x0022F9B0, FUN_0022f9b0);
QR_RETAIL_PORT(0x00230A28, FUN_00230a28_n32);
QR_RETAIL_PORT(0x0023E650, SetNodeSoundRange);
