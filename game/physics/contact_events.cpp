// The object node's contact events, its water touch and the surface message (contact_events.h).
#include "game/physics/contact_events.h"

#include "game/agents/agent_sounds.h"
#include "game/agents/surface_reactions.h"
#include "game/camera/camera_shake.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/frames.h"
#include "game/core/math/geometry.h"
#include "game/core/math/matrix.h"
#include "game/core/math/random.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/physics/body_math.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"
#include "game/script/particle_helpers.h"
#include "game/script/script_events.h"
#include "game/sound/instance_sounds.h"
#include "game/sound/positional_sounds.h"
#include "game/sound/sound_core.h"
#include "game/world/collision_data.h"
#include "game/world/collision_surface.h"

namespace {

// Turns a body's contacts with surfaces into sounds, particles, camera shake, noise and messages.
// The event functions compare the squared length of the contact vector with a threshold and hand
// the excess to one of two players, which derive volume and pitch from its square root. Landings
// are spaced out by a time stamp on the node, whereas hard contacts and scrapes share one voice
// kept there. Water contacts take their own path, which depends on whether the node was already in
// water.
constexpr u16 kWaterSurface = 12;
// The node's water state, a different quantity from the surface kind above although the numbers
// are equal.
constexpr s32 kInWater = 12;
constexpr u32 kFarthestAudible = 2024;
constexpr u32 kSilentNode = 0x2;           // node byte +341
constexpr u32 kStrongHitsReachScript = 0x10;  // surface byte +10
constexpr u32 kWantsWaterMessages = 0x2000000;  // ObjectRigidBody flags G
// This and the next two thresholds are compared with a squared length: 10 is passed at a speed of
// about 3.16, 15 at about 3.87 and 0.2 at about 0.45.
constexpr f32 kLandingThreshold = 10.0f;
constexpr f32 kHardThreshold = 15.0f;
constexpr gm::FloatConstant kScrapeThreshold{0x3E4CCCCDu};  // 0.2
// Compared with the excess, not with the squared speed itself. A landing has 10 taken off first,
// so it needs a squared speed above 60, or about 7.75.
constexpr f32 kStrongHit = 50.0f;
constexpr f32 kNoiseRange = 12.0f;

f32 Min(f32 a, f32 b) { return b < a ? b : a; }
// A factor of zero or less counts as 1. The players start theirs at -1, so a surface sound that
// supplies no factor leaves the volume unscaled.
f32 Scale(f32 k) { return k > 0.0f ? k : 1.0f; }

InstanceContext* ContextOf(InstanceNodeType0* node) { return node->prototype.base.owner; }
u8 NodeByte(InstanceNodeType0* node, u32 offset) {
  return *GuestPointer<u8>(GuestAddress(node) + offset);
}
u8 SurfaceByte(const CollisionSurface* s, u32 offset) {
  return *GuestPointer<u8>(GuestAddress(s) + offset);
}
// Gates all three contact events, so a surface without this first sound gives no hard or scrape
// effects either.
bool HasLandingSound(const CollisionSurface* s) { return s->sounds_0_4_5[0] != kNoSurfaceId; }

bool Audible(const InstanceContext* c) {
  // Compares bits 2 to 23 and ignores the rest of the word: a value of 8096 gives 2024 and is
  // audible, 8100 gives 2025 and is not.
  return ((c->distance_clock >> 2) & 0x3FFFFFu) <= kFarthestAudible;
}

// A one-shot effect of kind `pid` at the instance, turned to the direction of v and moved to q.
void ContactParticles(InstanceNodeType0* node, u16 pid, const Vector4* q, const Vector4* v) {
  if (pid == kNoSurfaceId) return;
  const s32 handle = SpawnInstanceParticles(ContextOf(node), pid, 1, nullptr);
  const f32 k = RSQRT_n32(v, gm::kNormaliseEps);
  const Vector4 dir{v->x * k, v->y * k, v->z * k, 1.0f};
  Matrix4x4 m;
  FUN_001861d0(&m, &dir);
  // Written after the direction matrix has been built, since that call fills the whole matrix; the
  // effect then sits at the contact point.
  m.m[12] = q->x;
  m.m[13] = q->y;
  m.m[14] = q->z;
  m.m[15] = 1.0f;
  AttachParticleEmitter(handle, &m);
}

void ShakeFromLanding(const Vector4* q, const Vector4* v) {
  // A speed of 20 gives a strength of 0.02, and the cap of 0.3 is reached at 300. The middle axis
  // takes the full strength, the other two a random share.
  const f32 a = Min(physics::Length3(*v) * 0.001f, 0.3f);
  // Drawn into locals so that the order of the two draws is fixed; as call arguments their order
  // would be unspecified.
  const f32 r1 = GetRandFloat_(0.5f);
  const f32 r2 = GetRandFloat_(0.5f);
  PushCameraShakeAxes(TheCameraShake(), q, r1 * a, a, r2 * a, 0.02f);
}

s32 LinkedMessage(InstanceNodeType0* node, u32 message, u32 sender, u32 flag) {
  const u32 linked = node->prototype.linked_record;
  if (linked == 0) return 0;
  // Slot 9 is the record's Damage, which answers nothing in every class: the answer is 0.
  CallClassTableAt(GuestPointer<void>(linked), linked_record_slot::kTableWord,
                   linked_record_slot::kDamage, GuestPointer<const void>(message),
                   GuestPointer<InstanceContext>(sender), flag);
  return 0;
}

s32 ContactEvent(InstanceNodeType0* node, CollisionSurface* s, const Vector4* q, const Vector4* v,
                 u32 kind, f32 threshold) {
  if (node == nullptr || s == nullptr || !HasLandingSound(s)) return 0;
  const f32 e = gm::LengthSquared3(v);
  // Written as a negated test so that a NaN is turned away too. Past it the excess is above zero,
  // which the square root in the player relies on. A scrape of length 1 passes on 0.8.
  if (!(e > threshold)) return 0;
  PlaySurfaceContactHard_n32(node, s, kind, q, v, e - threshold);
  return 1;
}

}  // namespace

s32 OnRigidBodyLanded(InstanceNodeType0* node, CollisionSurface* s, const Vector4* q,
                      const Vector4* dv) {
  if (s == nullptr || node == nullptr) return 0;
  const f32 e = gm::LengthSquared3(dv);
  s32 result = 0;
  if (HasLandingSound(s) && e > kLandingThreshold) {
    PlaySurfaceContact_n32(node, s, kLandingContact, q, dv, e - kLandingThreshold);
    result = 1;
  }
  // Stands outside the sound test, so a landing on a surface without a landing sound still makes
  // noise while the answer stays 0.
  if (e > kLandingThreshold) MakeNoise(ContextOf(node), q, kNoiseRange, Min(3.0f * e, 1.0f));
  return result;
}

s32 OnRigidBodyLandedHard(InstanceNodeType0* node, CollisionSurface* s, const Vector4* q,
                          const Vector4* v) {
  return ContactEvent(node, s, q, v, kHardContact, kHardThreshold);
}

s32 OnRigidBodyScraped(InstanceNodeType0* node, CollisionSurface* s, const Vector4* q,
                       const Vector4* v) {
  return ContactEvent(node, s, q, v, kScrapeContact, kScrapeThreshold);
}

void PlaySurfaceContact_n32(InstanceNodeType0* node, CollisionSurface* s, u32 kind,
                            const Vector4* q, const Vector4* v, f32 excess) {
  InstanceContext* context = ContextOf(node);
  const s32 now = GetContextClock(context)->time;
  // Landings that come too soon are dropped whole, particles and script calls included. They
  // return before the stamp is renewed, so a run of quick bounces does not prolong the wait.
  if (static_cast<f32>(now - node->landing_tick) * qr::guest::TimeToTicks() < 0.5f) return;
  node->landing_tick = now;
  f32 k = -1.0f;
  const u16 id = GetSurfaceSound(s, kind, &k);
  const u16 pid = GetSurfaceParticle(s, kind);
  if (Audible(context) && id != kNoSurfaceId && (NodeByte(node, 341) & kSilentNode) == 0) {
    // An excess of 4 gives a root of 2, pitch 1.0 and volume 0.32 before the surface's factor. The
    // volume cap applies after that factor.
    const f32 root = gm::Sqrt(excess);
    const f32 pitch = ClampFloat(0.3f * root + 0.4f, 0.2f, 2.0f);
    const f32 volume = Min((0.06f * root + 0.2f) * Scale(k), 2.5f);
    if (const GameSound* sound = GetSoundAddress(id)) {
      PlaySoundAtPosition(sound, 0, context->chunk, q,
                          static_cast<s32>(GetListenerAcousticSetting()), -1, volume, pitch);
    }
    // Depends on the sound's id and audibility but not on the sound's address being found, so the
    // camera can shake without a sound.
    ShakeFromLanding(q, v);
  }
  // Separate from the sound branch: a silent node or a surface without a sound for this kind still
  // reports strong hits.
  if (Audible(context) && excess > kStrongHit &&
      (SurfaceByte(s, 10) & kStrongHitsReachScript) != 0) {
    const u32 linked = node->prototype.linked_record;
    if (linked != 0)
      CallClassTableAt(GuestPointer<void>(linked), linked_record_slot::kTableWord,
                       linked_record_slot::kOperation17, excess);
    // The cast lets a range stored as -1 match 255 as well; that value skips the call.
    if (static_cast<u8>(node->sound_range) != 255) FUN_00230a28_n32(node, excess);
  }
  // Not tied to audibility; a landing that passed the time test reaches this even when no sound
  // was played.
  ContactParticles(node, pid, q, v);
}

void PlaySurfaceContactHard_n32(InstanceNodeType0* node, CollisionSurface* s, u32 kind,
                                const Vector4* q, const Vector4* v, f32 excess) {
  InstanceContext* context = ContextOf(node);
  f32 k = -1.0f;
  const u16 id = GetSurfaceSound(s, kind, &k);
  const u16 pid = GetSurfaceParticle(s, kind);
  if (id != kNoSurfaceId && (NodeByte(node, 341) & kSilentNode) == 0 && Audible(context)) {
    const f32 root = gm::Sqrt(excess);
    f32 volume, pitch;
    // Larger objects scrape at a lower pitch. With an excess of 4 and radius 1 a scrape has volume
    // 0.85 and pitch 1.01, while a hard contact has volume 1.1 and pitch 0.32.
    if (kind == kScrapeContact) {
      volume = 0.05f * root + 0.75f;
      pitch = Min(0.055f * root + 1.0f - 0.1f * node->radius, 2.8f);
    } else {
      volume = 0.4f * root + 0.3f;
      pitch = Min(0.06f * root + 0.2f, 2.0f);
    }
    volume = Min(volume * Scale(k), 1.5f);
    // A lasting contact keeps one voice: the first contact starts it, later ones adjust pitch and
    // volume instead of starting another. The id is not compared, so a contact of another kind
    // also adjusts the voice already held.
    if (node->contact_voice == kNoVoice) {
      node->contact_voice = PlayInstanceSoundById(
          id, 0, context, static_cast<s32>(GetListenerAcousticSetting()), 0, volume, pitch);
    } else {
      SetInstanceSoundPitch(node->contact_voice, pitch);
      SetInstanceSoundVolume(node->contact_voice, volume);
    }
  }
  ContactParticles(node, pid, q, v);
}

s32 OnRigidBodyTouchedWater(InstanceNodeType0* node, const CollisionTriangle* t, const Vector4* p) {
  if (node == nullptr) return 0;
  CollisionSurface* s = GetTriangleSurface(t);
  // Other surfaces leave the node's water point and state untouched. The triangle must have a
  // surface, as its kind is read without a test.
  if (s->kind != kWaterSurface) return 0;
  node->water_point = *p;
  Vector4 plane;
  PlaneThroughTriangle(&plane, &t->points[0], &t->points[1], &t->points[2]);
  FUN_0018dc20(&plane, &node->water_point);
  s32 result;
  // Read before the state is set below; the other way round, a first touch would be handled as one
  // already in the water.
  if (node->water_state == kInWater) {
    // The fourth component of the plane is replaced by 1, so the callee receives the normal
    // without the plane's own last term.
    const Vector4 normal{plane.x, plane.y, plane.z, 1.0f};
    result = FUN_0022f9b0(node, s, &normal);
  } else {
    result = FUN_0022f6a8(node, s);
  }
  node->water_state = kInWater;
  ObjectRigidBody* body = node->rigid_body;
  if (body == nullptr || (body->flags_g & kWantsWaterMessages) == 0) return result;
  // Lives on the stack, so the receiver can use it just for the length of the call. Word 3 is not
  // written again and stays zero.
  u32 message[6] = {};
  const Vector4& w = node->water_point;
  // Copies the float's bits without converting the number: 1.0 is stored as 0x3F800000.
  message[0] = __builtin_bit_cast(u32, w.x);
  message[1] = __builtin_bit_cast(u32, w.y);
  message[2] = __builtin_bit_cast(u32, w.z);
  message[4] = qr::guest::WaterMessageWord();
  message[5] = 1;  // the byte at +20
  // When the message is sent, this answer of 0 replaces the result of the water handler above.
  return LinkedMessage(node, GuestAddress(message), GuestAddress(ContextOf(node)), 1);
}

s32 SendSurfaceContactMessage(void* receiver, CollisionSurface* s) {
  if (s == nullptr) return 0;
  // The first word of the receiver is passed on as the sender, so the receiver must not be null.
  // The message is the surface's own data from byte 64 onward, passed by address.
  const u32 sender = *GuestPointer<u32>(GuestAddress(receiver));
  // Slot 9 of a context's table is its Damage, which answers nothing in every class: its answer
  // here is 0.
  CallClassTableAt(receiver, linked_record_slot::kTableWord, linked_record_slot::kDamage,
                   GuestPointer<const void>(GuestAddress(s) + 64),
                   GuestPointer<InstanceContext>(sender), 1u);
  return 0;
}

QR_RETAIL_PORT(0x0023DA70, OnRigidBodyLanded);
QR_RETAIL_PORT(0x0023DB68, OnRigidBodyLandedHard);
QR_RETAIL_PORT(0x0023DBE8, OnRigidBodyScraped);
QR_RETAIL_PORT(0x00230668, PlaySurfaceContact_n32);
QR_RETAIL_PORT(0x00230B80, PlaySurfaceContactHard_n32);
QR_RETAIL_PORT(0x0022F568, OnRigidBodyTouchedWater);
QR_RETAIL_PORT(0x001408C8, SendSurfaceContactMessage);
