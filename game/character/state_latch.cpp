/*
 * Runs the steps that treat the playable character as one object. FUN_001315e0 latches a requested
 * state into the current nibble and then runs the hurt state, which ends itself by writing a
 * request into the same word. FUN_00136800_n32 settles the character on the ground and keeps the
 * on-ground bit in line with the result. FUN_00136ae0 narrows its search from nearby instances to
 * overlapping boxes to touching hulls, asks FUN_00131e40 for the kind each touch event carries,
 * and last passes the gun's aim point to the look controller.
 */
#include "game/character/state_latch.h"

#include "game/character/character_blocks.h"
#include "game/character/character_gun_aim.h"
#include "game/character/coop_link.h"
#include "game/character/look_controller.h"
#include "game/core/checked_alloc.h"
#include "game/core/clock.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/reference.h"
#include "game/objects/playable_character_context.h"
#include "game/physics/contact_queries.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_information.h"
#include "game/world/hull_intersection.h"
#include "game/world/placement_query.h"

namespace {

constexpr u32 kCurrentState = 0xFu;
constexpr u32 kRequestShift = 4;
constexpr u32 kRequestField = 0xFu << kRequestShift;
constexpr u32 kContextShown = 0x400u;   // the instance's flags: drawn
constexpr u32 kHurtBlink = 0x400u;      // the body's motion-mode word +16
constexpr u32 kKnockedBack = 0x8000u;   // the body's pose flags +28
constexpr u32 kOnGround = 0x4u;         // the body's state word +20
constexpr u32 kHealthShift = 6;
constexpr u32 kHealthMask = 0xFFu;
constexpr u32 kBlinkHealth = 3;         // below it the hurt character blinks

constexpr u32 kSnapContactFlags = 16;
// The sum of 0x10, 0x1000, 0x2000, 0x8000, 0x10000 and 0x40000, each of which is also a kind that
// FUN_00131e40 can return.
constexpr u32 kContactKinds = 0x5B010;
constexpr u16 kContactRoom = 256;
constexpr s32 kTouchHull = 7;            // the character's hull that touches with code 6
constexpr u32 kTouchCode = 3;
constexpr u32 kTouchCodeOfHull7 = 6;

constexpr u32 kCharacterNodeBit = 0x1000;
constexpr u32 kTargetKindOrder[] = {0x2000,  0x4000,  0x100000, 0x8000,
                                    0x10000, 0x20000, 0x40000,  0x10};

u32 Health(const InstanceCreationHelperPlayableCharacter* body) {
  return (body->state >> kHealthShift) & kHealthMask;
}

void Show(InstanceContext* context, bool shown) {
  if (shown) {
    context->flags |= kContextShown;
  } else {
    context->flags &= ~kContextShown;
  }
}

// Shown for the first 0.8 / 5 s of every blink period. A tick rate that makes the period shorter
// than one tick has no blink: the character stays shown.
bool BlinkShows(s32 elapsed) {
  const s32 period = FloatToInt(Exact(0.2f) * qr::guest::TicksToTime());
  if (period < 1) return true;
  const s32 phase = elapsed % period;
  // The phase in seconds times 5 is the share of the period gone by. At 0.25 s the phase is 0.05
  // s, a share of 0.25, so the character is drawn; at 0.37 s the phase is 0.17 s, a share of 0.85,
  // so it is hidden.
  return static_cast<f32>(phase) * qr::guest::TimeToTicks() * 5.0f <= Exact(0.8f);
}

void RunHurtState(PlayableCharacterContext* c, s32 now) {
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(c);
  // The subtraction is unsigned so that a clock value that wraps past the stamp still gives the
  // right small difference.
  const s32 elapsed = static_cast<s32>(static_cast<u32>(now) - c->state_stamp);
  const s32 knock_back = FloatToInt(Exact(0.3f) * qr::guest::TicksToTime());
  if ((body->requests & kKnockedBack) != 0 && elapsed >= knock_back)
    body->requests &= ~kKnockedBack;
  InstanceContext* context = c->common.base.owner;
  if (elapsed < c->hurt_blink_ticks) {
    Show(context, Health(body) >= kBlinkHealth || BlinkShows(elapsed));
    return;
  }
  // The last blink frame may have left the character hidden, so it is shown again before the state
  // is left.
  Show(context, true);
  body->base.events &= ~kHurtBlink;
  // An empty field is a real request for state 0, since 3 is the value that means no request. The
  // hurt code stays current until FUN_001315e0 latches the request.
  c->state &= ~kRequestField;  // state 0 at the next step
}

// A touch event with `code` from the character, carrying `kind`, posted to `touched`.
void PostTouch(PlayableCharacterContext* c, InstanceContext* touched, u32 code, u32 kind) {
  auto* caller = QR_NEW(ObjectEventCaller, "HitboxContact");
  if (caller == nullptr) return;  // this touch is lost
  ReferenceRecord* from = AddReference(c->common.base.owner);
  InitObjectEventCaller(caller, code, &from, kind);
  PostEvent(&caller->head, touched);
}

// Every hull of the character's that meets the found instance's hull `hull` (placed by `place`,
// its box `box`) tells the instance.
void TouchHull(PlayableCharacterContext* c, InstanceContext* found, const CollisionHull* hull,
               const Matrix4x4* place, const BoundingBox* box) {
  CollisionInformation* own = &c->common.base.owner->collision;
  const s32 count = GetHullCount(own);
  for (s32 k = 0; k < count; ++k) {
    CollisionHull* mine = nullptr;
    Matrix4x4 matrix;
    GetInstanceHull(own, k, &mine, &matrix);
    if (mine == nullptr) continue;
    BoundingBox bounds;
    GetHullBoundingBox(mine, &matrix, &bounds);
    // The box test is the cheap one and spares the exact hull test for pairs that are clearly
    // apart. One instance can be told several times in a call, once for each pair of hulls that
    // meet.
    if (!BoxesOverlap(&bounds, box) || HullsTouch(mine, &matrix, hull, place) == 0) continue;
    PostTouch(c, found, k == kTouchHull ? kTouchCodeOfHull7 : kTouchCode, FUN_00131e40(c, found));
  }
}

void TouchInstance(PlayableCharacterContext* c, InstanceContext* found,
                   const BoundingBox* query_box) {
  const s32 count = GetHullCount(&found->collision);
  for (s32 n = 0; n < count; ++n) {
    CollisionHull* hull = nullptr;
    Matrix4x4 matrix;
    GetInstanceHull(&found->collision, n, &hull, &matrix);
    if (hull == nullptr) continue;
    BoundingBox box;
    GetHullBoundingBox(hull, &matrix, &box);
    if (BoxesOverlap(&box, query_box)) TouchHull(c, found, hull, &matrix, &box);
  }
}

}  // namespace

void FUN_001315e0(PlayableCharacterContext* c, TimeClock* clock) {
  const u32 request = (c->state & kRequestField) >> kRequestShift;
  if (request != kNoStateRequest) {
    // Both nibbles are replaced in one go and the bits above them are kept. With the low byte at
    // 0x10, request 1 becomes current and the byte ends as 0x31: state 1, no request.
    c->state = (c->state & ~(kCurrentState | kRequestField)) | request |
               (kNoStateRequest << kRequestShift);
    c->state_stamp = static_cast<u32>(clock->time);
  }
  // This runs after the latch, so a character that has just been hurt starts at an elapsed time of
  // 0 in the same step.
  if ((c->state & kCurrentState) == kStateHurt) RunHurtState(c, clock->time);
}

s32 FUN_00136800_n32(PlayableCharacterContext* c, f32 lift, f32 reach) {
  InstanceContext* context = c->common.base.owner;
  InstanceCreationHelperPlayableCharacter* body = CharacterBody(c);
  auto* profile = static_cast<CharacterCollisionProfile*>(c->collision_profile);
  Vector4 start = FUN_0019ab68(context->place)->position;
  start.y = start.y + c->height_offset + lift;
  const u32 excluded = GuestAddress(context);
  Vector4 landing = start;
  // A character without a collision profile counts as having found no ground. The sweep starts
  // `lift` above the reference point, so with a lift of 1 and a reach of 2 it covers 3 units and
  // ends 2 below that point. The character's own instance is the one excluded entry.
  const bool found = profile != nullptr &&
                     FUN_002816f8_n32(context->chunk, &profile->standing, &start, kSnapContactFlags,
                                      kSolidNodeKinds, &landing, &excluded, lift + reach, 1) != 0;
  if (!found) {
    body->state &= ~kOnGround;
    return 0;
  }
  c->height_offset = 0.0f;
  MoveInstanceTo(context, &landing);
  body->state |= kOnGround;
  return 1;
}

void FUN_00136ae0(PlayableCharacterContext* c) {
  InstanceContext* context = c->common.base.owner;
  const BoundingBox query_box = *WorldBox(&context->collision);
  u32 results[kContactRoom];
  PlacementQuery q;
  InitInstanceQuery(&q, results);
  q.capacity = kContactRoom;
  SkipInQuery(&q, context);
  QueryChunkInstances(context->chunk, &query_box, kContactKinds, &q);
  const u32 found = QueryCount(&q);
  for (u32 i = 0; i < found; ++i)
    TouchInstance(c, GuestPointer<InstanceContext>(results[i]), &query_box);
  if (c->gun == nullptr || c->look_part == nullptr) return;
  // The aim starts from a default vector so that the look controller gets a defined value even
  // when the gun reports no valid point; the last argument tells it which case holds.
  Vector4 aim = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  const s32 valid = FUN_0014a7d0(static_cast<const Gun*>(c->gun), &aim);
  FUN_0015edd0(static_cast<LookController*>(c->look_part), &aim, valid != 0 ? 1 : 0);
}

u32 FUN_00131e40(PlayableCharacterContext* c, InstanceContext* touched) {
  if (touched == c->common.base.owner) return 0;
  const u32 classes = touched->nodes.classes;
  if ((classes & kCharacterNodeBit) != 0) {
    const auto* link = static_cast<const CoopLink*>(c->coop_link);
    // The follower is exempt only while the leader pose bit is set and the link's follower holder
    // still resolves to the touched instance.
    const bool leads = (CharacterBody(c)->requests & kPoseLeader) != 0 && link != nullptr &&
                       HolderTarget(&link->follower) == touched;
    return leads ? 0 : kCharacterNodeBit;
  }
  // The order decides when an instance has several bits: one with 0x10 and 0x4000 gives 0x4000.
  // Characters have returned above, whatever other bits they carry.
  for (u32 bit : kTargetKindOrder) {
    if ((classes & bit) != 0) return bit;
  }
  return 0;
}

QR_RETAIL_PORT(0x001315E0, FUN_001315e0);
QR_RETAIL_PORT(0x00136800, FUN_00136800_n32);
QR_RETAIL_PORT(0x00136AE0, FUN_00136ae0);
QR_RETAIL_PORT(0x00131E40, FUN_00131e40);
