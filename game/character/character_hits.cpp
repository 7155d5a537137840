#include "game/character/character_hits.h"

#include "game/character/character_blocks.h"
#include "game/character/character_damage.h"
#include "game/character/coop_link.h"
#include "game/character/walk_controller.h"
#include "game/core/math/angles.h"
#include "game/core/math/frames.h"
#include "game/core/object_place.h"
#include "game/flow/game_controller.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/collision_hull.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kHurtBlink = 0x400u;     // the body's motion-mode word +16
constexpr u32 kKnockedBack = 0x8000u;  // the body's pose flags +28
constexpr u32 kHealthShift = 6;
constexpr u32 kHealthMask = 0xFFu;
constexpr u32 kRequestField = 0xF0u;   // the state word's requested state code
constexpr u32 kRequestHurt = 0x10u;
constexpr u32 kStateDead = 0x4000u;
constexpr u32 kAllInputMasked = 0xFFFFFFFFu;
constexpr u32 kDeathEvent = 67;
constexpr u32 kBlinkShieldedBelow = 50;  // smaller hits do nothing in hurt blink
constexpr u32 kKnockBackScale = 1;       // the float property that scales the push

InstanceCreationHelperPlayableCharacter* Body(PlayableCharacterContext* c) {
  return CharacterBody(c);
}
u32 Health(PlayableCharacterContext* c) { return (Body(c)->state >> kHealthShift) & kHealthMask; }
bool Blinking(PlayableCharacterContext* c) { return (Body(c)->base.events & kHurtBlink) != 0; }

// A ride's other party as a victim: only a playable character (a hoverboard's or a wrestled
// creature's agent has no health to share and is far smaller than a character's record).
PlayableCharacterContext* CharacterAt(u32 agent) {
  if (agent == 0) return nullptr;
  auto* c = GuestPointer<PlayableCharacterContext>(agent);
  return c->common.base.table == qr::guest::kPlayableCharacterContextMethods ? c : nullptr;
}

// The main rider first: on its own main ride the character and its partner, in a passenger seat
// the ride's main rider and then the seated character.
void Victims(PlayableCharacterContext* c, PlayableCharacterContext** primary,
             PlayableCharacterContext** second) {
  *primary = c;
  *second = nullptr;
  if (c->vehicle == 0) return;
  const auto* ride = GuestPointer<const VehicleBase>(c->vehicle);
  if ((ride->ride_flags & kMainRide) != 0) {
    *second = CharacterAt(ride->partner);
    return;
  }
  if (PlayableCharacterContext* main = CharacterAt(ride->partner)) {
    *primary = main;
    *second = c;
  }
}

bool HitsIgnored() {
  const u32 controller = qr::guest::GameControllerCopy3();
  if (controller == 0) return false;
  const u32 state = GameFlowState(GuestPointer<u8>(controller));
  return state == game_controller::kTitle || state == game_controller::kWatching;
}

void Take(PlayableCharacterContext* c, const CharacterHit* hit, u32 health) {
  DamageRecord* last = &c->common.base.damage;
  last->point = hit->point;
  last->kind = hit->flags;
  last->valid = hit->damage;
  InstanceCreationHelperPlayableCharacter* body = Body(c);
  body->state = (body->state & ~(kHealthMask << kHealthShift)) | (health << kHealthShift);
}

void Hurt(PlayableCharacterContext* c, InstanceContext* source, s32 blink_ticks) {
  FUN_001371f0(c, source);
  if (Blinking(c)) return;  // an earlier hit's blink runs on
  Body(c)->base.events |= kHurtBlink;
  c->hurt_blink_ticks = blink_ticks;
  c->state = (c->state & ~kRequestField) | kRequestHurt;
}

void Kill(PlayableCharacterContext* c, InstanceContext* source) {
  c->input.mask = kAllInputMasked;
  c->state |= kStateDead;
  ExecuteEvent(&c->common.base, kDeathEvent, source, 0, 0);
}

u32 ReactionCode(s32 a) {
  const s32* angles = GuestPointer<const s32>(qr::guest::kCharacterAngles);
  const s32 behind_low = angles[2], behind_high = angles[4], side_low = angles[6],
            side_high = angles[8];
  if (a < behind_low || a > behind_high) return kReactionBehind;
  if (a < side_low) return kReactionRight;
  if (a > side_high) return kReactionLeft;
  return kReactionFront;
}

// Damage hull n is the 32-byte hull header at 0x30BA00 + 32 n, and hull 0 is the flat damage box,
// the one hull the scripts choose by name. Two of those addresses hold hulls: the default pyramid
// (5) and the flat damage box itself (8); the others fall on the pickup spin table and the
// character's vectors, which a hull query must not read as hulls: they meet nothing.
constexpr u32 kDamageHulls = qr::guest::kPyramidHull - 5 * sizeof(CollisionHull);
static_assert(qr::guest::kCharacterEmptyHull == kDamageHulls + 8 * sizeof(CollisionHull));
const CollisionHull* DamageHull(u32 n) {
  if (n == 0) n = 8;
  if (n != 5 && n != 8) return nullptr;
  return GuestPointer<const CollisionHull>(kDamageHulls + n * sizeof(CollisionHull));
}

}  // namespace

void FUN_00137510(PlayableCharacterContext* c, const CharacterHit* hit, InstanceContext* source,
                  u32) {
  if (HitsIgnored()) return;
  PlayableCharacterContext* primary;
  PlayableCharacterContext* second;
  Victims(c, &primary, &second);
  const u32 h = Health(primary);
  if (h == 0) return;
  const u32 d = hit->damage;
  if (Blinking(primary)) {
    if (d < kBlinkShieldedBelow) return;
    if ((hit->flags & kHitExplosion) != 0 && Platform::System::InvincibleToExplosions() != 0)
      return;
  }
  const u32 n = d > h ? 0 : h - d;
  Take(primary, hit, n);
  if (second != nullptr) Take(second, hit, n);
  if (h <= d) {
    Kill(primary, source);
    if (second != nullptr) Kill(second, source);
    return;
  }
  if (n == h) return;
  const s32 blink_ticks = FloatToInt(2.0f * qr::guest::TicksToTime());
  Hurt(primary, source, blink_ticks);
  if (second != nullptr) Hurt(second, source, blink_ticks);
}

void FUN_001371f0(PlayableCharacterContext* c, InstanceContext* source) {
  ObjectPlace* own = c->common.base.owner->place;
  RotateAndTranslate(own);
  const f32 scale = GetFloatPropAtIndex(c->common.base.holder, kKnockBackScale);
  const f32* m = own->matrix.m;
  // Without a source the character is pushed against its own motion.
  const Vector4 from = source != nullptr ? FUN_0019ab68(source->place)->position
                                         : Vector4{m[12], m[13], m[14], 1.0f};
  Vector4 v = c->velocity;
  if (c->vehicle != 0) CallAgentOp(&c->common.base, agent_op::kGetPoint, &v);
  Vector4 p{m[12] - 0.25f * v.x - from.x, 0.0f, m[14] - 0.25f * v.z - from.z, 1.0f};
  const f32 across = p.x * p.x + p.z * p.z;
  s32 a;
  if (across < Exact(1e-6f)) {
    AngleFrom(&a, 0, 0.0f);
  } else {
    const f32 s = 5.0f / gm::Sqrt(across);
    p.x = p.x * s;
    p.z = p.z * s;
    const Vector4 forward{m[8], m[9], m[10], m[11]};
    FUN_0018e560(&a, &forward, &p);
  }
  p.y = 12.5f;
  Body(c)->requests |= kKnockedBack;
  CharacterAgent_PushBack(c, &p, ReactionCode(a), 0, scale);
}

u32 FUN_001415c8(InstanceContext* context, u32 hull, u32 kind_mask, PlacementQuery* query) {
  const CollisionHull* shape = DamageHull(hull);
  if (shape == nullptr) return 0;
  RotateAndTranslate(context->place);
  return ChunkInstancesInHull(context->chunk, shape, &context->place->matrix, kind_mask, query, 0);
}

QR_RETAIL_PORT(0x00137510, FUN_00137510);
QR_RETAIL_PORT(0x001371F0, FUN_001371f0);
QR_RETAIL_PORT(0x001415C8, FUN_001415c8);
