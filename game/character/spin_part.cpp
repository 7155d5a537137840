/*
 * Runs a character's spin: when it starts, how long it lasts, whom it touches and how it is pushed
 * off walls. FUN_0012e8e0 reads the inputs, calls FUN_0014ebe0_n32 to advance the state, and then
 * matches the motion mode to it. The helpers that start and end a spin return the next state; the
 * update files it as pending and takes it up at its next call. While the spin lasts, four turning
 * probes add their pushes to the creation helper's first vector. A co-op partner is told of the
 * start and the end through the link.
 */
#include "game/character/spin_part.h"

#include "game/character/character_shared.h"
#include "game/character/coop_link.h"
#include "game/core/clock.h"
#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_placement.h"
#include "game/instances/props_holder.h"
#include "game/objects/object_contexts.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/world/placement_query.h"
#include "game/world/segment_cast.h"

namespace {

// Layout of the part's state word: the low four bits hold the current state, the next four the
// pending one, and 0x100 remembers that the button was down. Pending value 4 means no change, so 4
// cannot be used as a state.
constexpr u32 kStateMask = 0xF;
constexpr u32 kPendingShift = 4;
constexpr u32 kPendingMask = 0xF0;
constexpr u32 kNoPending = 4;
constexpr u32 kDriveHeld = 0x100;

constexpr u32 kPoseCrouching = 0x1;
constexpr u32 kPoseStandUp = 0x2;
constexpr u32 kPoseBlocked = 0x18;
constexpr u32 kPoseSpinning = 0x40;  // cleared for a character without a spin part
constexpr u32 kBlockedModes = 0x3B7;  // every mode up to 10 but 3, 6 and 10
constexpr u32 kLinkSwinging = 2;

constexpr u32 kEventSpinStarts = 18;
constexpr u32 kEventSpinEnds = 19;
enum : u32 { kSpinSpeed = 9, kSpinTime = 10, kRecoveryTime = 11, kSpinTurn = 3 };

// The two numbers add up to 65536, the size of the angle ring: taking away 56879 is the same turn
// as adding 8657, about 47.6 degrees.
constexpr u32 kRingStep = 8657;
constexpr u32 kRingWrap = 56879;
constexpr u32 kWallMask = 16;
constexpr u32 kInstanceKinds = 0x5A010;
constexpr u32 kProbeRoom = 20;
constexpr u32 kNodeAgentWord = 24;
constexpr u32 kAgentHolderWord = 12;
constexpr u8 kHolderPushes = 0x10;

const InstancePropsHolderBase* Holder(const SpinPart* p) { return p->owner->common.base.holder; }
// Multiplies seconds by the clock's rate, giving whole ticks that can be compared with differences
// of clock->time.
s32 Ticks(f32 seconds) { return FloatToInt(seconds * qr::guest::TicksToTime()); }
CoopLink* LinkOf(PlayableCharacterContext* c) { return static_cast<CoopLink*>(c->coop_link); }
void Event(PlayableCharacterContext* c, u32 event) {
  // A link that names no partner has nobody to tell.
  if (c != nullptr) ExecuteEvent(&c->common.base, event, nullptr, 0, 0);
}

// The swing joints of the character's joint-motion part restart from its current placement.
void RestartSwings(PlayableCharacterContext* c) {
  // Step 0 becomes the point one unit along the placement's x axis and step 1 the placement's
  // origin, so the joints start from where the character is now.
  auto* part = static_cast<JointMotionPart*>(c->joint_motion_part);
  if (part == nullptr || part->entries == nullptr) return;
  for (s32 i = 0; i < part->count; ++i) {
    ObjectPlace* place = part->owner->common.base.owner->place;
    RotateAndTranslate(place);
    const Vector4 x{1.0f, 0.0f, 0.0f, 1.0f};
    const Vector4 origin{0.0f, 0.0f, 0.0f, 1.0f};
    TransformVector_(&place->matrix, &x, &part->entries[i].steps[0]);
    TransformVector_(&place->matrix, &origin, &part->entries[i].steps[1]);
  }
}

// Adds to the vector, so the probes of one call sum up and equal pushes from opposite sides
// cancel. Height is not touched.
void Push(PlayableCharacterContext* c, f32 cx, f32 sx, f32 reach) {
  Vector4& v = CharacterBody(c)->vectors[0];
  v.x += cx * reach;
  v.z += sx * reach;
}

// A probe pushes by at least 0.3 of its reach, even for a hit at its very end.
f32 Reach(f32 past) { return past < Exact(0.3f) ? Exact(0.3f) : past; }

// Whether a touched instance gives way: its main object node's holder has bit 0x10 of its byte +1
// clear. An instance without one does not.
bool GivesWay(InstanceContext* instance) {
  GameNode* node = AgentNodeOf(instance);
  if (node == nullptr) return false;
  // The offsets are in bytes. A missing link at any stage returns false, which makes the touched
  // instance push like a wall.
  const u32 agent = *GuestPointer<u32>(GuestAddress(node) + kNodeAgentWord);
  if (agent == 0) return false;
  const u32 holder = *GuestPointer<u32>(agent + kAgentHolderWord);
  if (holder == 0) return false;
  return (*GuestPointer<u8>(holder + 1) & kHolderPushes) == 0;
}

}  // namespace

// The touch point handed on is a fixed origin; the place where the probe hit is not passed.
void FUN_0013fd50(PlayableCharacterContext* c, InstanceContext* instance) {
  const Vector4 touch{0.0f, 0.0f, 0.0f, 1.0f};
  CallClassTableAt(c, ObjectInstanceContextBase::kTableWord, agent_op::kOperation19,
                   GuestAddress(instance), &touch);
}

// Returns the state to enter without storing it; only duration is written. Crouching refuses the
// spin, and the stand-up pose refuses it for a linked character alone.
u32 FUN_0014e950(SpinPart* p) {
  PlayableCharacterContext* c = p->owner;
  const u32 pose = CharacterBody(c)->requests;
  if ((pose & kPoseCrouching) != 0) return kSpinIdle;
  CoopLink* link = LinkOf(c);
  if (link != nullptr && (pose & kPoseStandUp) != 0) return kSpinIdle;
  Event(c, kEventSpinStarts);
  p->duration = Ticks(GetFloatPropAtIndex(Holder(p), kSpinTime));
  if (link == nullptr) return kSpinAlone;
  Event(CharacterLink_Second(link), kEventSpinStarts);
  return kSpinLinked;
}

// Outside a spin it returns idle and sends nothing, so a blocked character can call it on every
// update. It also cuts a recovery short that way.
u32 FUN_0014ea60(SpinPart* p) {
  const u32 state = p->state & kStateMask;
  if (state != kSpinLinked && state != kSpinAlone) return kSpinIdle;
  PlayableCharacterContext* c = p->owner;
  CoopLink* link = LinkOf(c);
  if (link != nullptr) {
    PlayableCharacterContext* partner = CharacterLink_Second(link);
    Event(partner, kEventSpinEnds);
    if (partner != nullptr) RestartSwings(partner);
    // With a partner, the partner's own link is the one cleared, which may be null; without one it
    // is this character's link.
    CoopLink* cleared = partner != nullptr ? LinkOf(partner) : link;
    if (cleared != nullptr) cleared->flags &= ~kPendingMask;
  }
  p->duration = Ticks(GetFloatPropAtIndex(Holder(p), kRecoveryTime));
  // A recovery of zero ticks goes straight to idle, and then event 19 is not sent to this
  // character.
  if (p->duration == 0) return kSpinIdle;
  Event(c, kEventSpinEnds);
  return kSpinRecovering;
}

void FUN_0014e500_n32(SpinPart* p, f32 radius, f32 push) {
  // From 60000 the next angle is 60000 - 56879 = 3121, the same as 68657 - 65536.
  p->angle = p->angle > kRingWrap ? p->angle - kRingWrap : p->angle + kRingStep;
  PlayableCharacterContext* c = p->owner;
  InstanceContext* self = c->common.base.owner;
  // The probes stand a quarter turn apart. Each tests walls first and instances second, and both
  // tests may push in the same pass.
  for (s32 i = 0; i < 4; ++i) {
    s32 angle = static_cast<s32>(p->angle);
    FUN_0015ddd0_n32(&angle, static_cast<f32>(i) * gm::kHalfPi);
    f32 cosine = 0.0f, sine = 0.0f;
    FUN_0018c0a8(&angle, &cosine, &sine);
    Vector4 from{};
    GetPlayerPosition(&c->common.base, &from);
    from.y += Exact(0.965345f);
    const f32 cx = cosine * radius, sx = sine * radius;
    const Vector4 to{from.x + cx, from.y, from.z + sx, 1.0f};
    f32 fraction = 0.0f;
    Vector4 hit{};
    if (GetCollisionCheck(self->chunk, &from, &to, kWallMask, &fraction, &hit, nullptr) != 0) {
      // The distance from the hit to the probe's far end tells how deep the wall reaches in. With
      // radius 1.4 and push -0.8, a hit 0.5 short of the end along x adds 1.4 * 0.5 * -0.8 =
      // -0.56, away from the wall.
      const f32 d = gm::Distance3(hit, to);
      Push(c, cx, sx, Reach(d) * push);
    }
    u32 results[kProbeRoom];
    PlacementQuery query;
    InitInstanceQuery(&query, results);
    // Must match the length of results, which the query fills.
    query.capacity = kProbeRoom;
    if (SegmentHitsInstances(self->chunk, &from, &to, &query, kInstanceKinds, &fraction, &hit,
                             nullptr) == 0)
      continue;
    InstanceContext* touched =
        query.count > 0 ? GuestPointer<InstanceContext>(results[0]) : query.hit;
    if (touched == nullptr) continue;
    // Told before the test below, so an instance that gives way still counts as touched although
    // it does not push.
    FUN_0013fd50(c, touched);
    if (GivesWay(touched)) continue;
    const f32 d = gm::Distance3(hit, to);
    Push(c, cx, sx, Reach(d) * push);
  }
}

void FUN_0014ebe0_n32(SpinPart* p, TimeClock* clock, f32 drive, f32, f32 stick) {
  const s32 now = clock->time;
  const u32 pending = (p->state & kPendingMask) >> kPendingShift;
  // A change filed by the previous call takes effect here, and stamp restarts so that its duration
  // counts from now.
  if (pending != kNoPending) {
    p->state = (p->state & ~(kStateMask | kPendingMask)) | pending | (kNoPending << kPendingShift);
    p->stamp = now;
  }
  PlayableCharacterContext* c = p->owner;
  const u32 mode = ModeOf(c);
  const u32 pose = CharacterBody(c)->requests;
  const CoopLink* link = LinkOf(c);
  // The test for modes above 10 comes first and keeps the shift in range. Mode 3 shifts 0x3B7 to
  // 0x76, whose lowest bit is 0, so it is free to spin.
  const bool blocked = mode > 10 || ((kBlockedModes >> mode) & 1u) != 0 ||
                       (link != nullptr && (link->flags & kStateMask) == kLinkSwinging) ||
                       (pose & kPoseBlocked) != 0;
  s32 result = -1;
  const u32 state = p->state & kStateMask;
  if (blocked) {
    result = static_cast<s32>(FUN_0014ea60(p));
  } else if (state == kSpinIdle) {
    // Needs a fresh press: holding the button through a spin does not start another one.
    if (drive > 0.0f && (p->state & kDriveHeld) == 0) result = static_cast<s32>(FUN_0014e950(p));
  } else if (state == kSpinLinked || state == kSpinAlone) {
    // The call that finds the time used up still claims its motion and probes, since state was
    // read before.
    if (now - p->stamp >= p->duration) result = static_cast<s32>(FUN_0014ea60(p));
    InstanceCreationHelperPlayableCharacter* body = CharacterBody(c);
    u32 turn = 0;
    f32 forward = 0.0f;
    if (stick > 0.0f) {
      forward = GetFloatPropAtIndex(Holder(p), kSpinSpeed);
      s32 units = 0;
      GetFlagPropAtIndex(&units, Holder(p), kSpinTurn);
      turn = static_cast<u32>(units);
    }
    // Claimed with zeros too when the stick is centred, so the spinning character then asks for
    // neither speed nor turn.
    ClaimFloatRequest1(body, forward);
    ClaimIntegerRequest(body, &turn);
    if (state == kSpinLinked) {
      FUN_0014e500_n32(p, Exact(1.4f), Exact(-0.8f));
    } else {
      FUN_0014e500_n32(p, 1.0f, Exact(-1.3f));
    }
  } else if (state == kSpinRecovering) {
    if (now - p->stamp >= p->duration) result = kSpinIdle;
  }
  // Must come after the start test above, which would otherwise see this very press as already
  // held and refuse it.
  if (drive > 0.0f) {
    p->state |= kDriveHeld;
  } else {
    p->state &= ~kDriveHeld;
  }
  if (result >= 0)
    p->state = (p->state & ~kPendingMask) | (static_cast<u32>(result) << kPendingShift);
}

// The mode is matched to the current state, not the pending one, so it changes to 6 one call after
// the press is accepted. Only 3 and 6 are exchanged; any other mode is left alone.
void FUN_0012e8e0(PlayableCharacterContext* c, TimeClock* clock,
                  InstanceCreationHelperPlayableCharacter* body) {
  auto* p = static_cast<SpinPart*>(c->spin_part);
  if (p == nullptr) {
    body->requests &= ~kPoseSpinning;
    return;
  }
  const f32 move_z = c->input.move_z;
  const f32 move_x = c->input.move_x;
  const f32 stick = gm::Sqrt(move_z * move_z + move_x * move_x);
  // Holding a gun moves the spin to another action input.
  const f32 drive = c->input.action[c->gun != nullptr ? 2 : 1];
  FUN_0014ebe0_n32(p, clock, drive, 0.0f, stick);
  const u32 state = p->state & kStateMask;
  const u32 mode = ModeOf(c);
  if (state == kSpinLinked || state == kSpinAlone) {
    if (mode == 3) SetModeOf(c, 6);
  } else if (mode == 6) {
    SetModeOf(c, 3);
  }
}

QR_RETAIL_PORT(0x0012E8E0, FUN_0012e8e0);
QR_RETAIL_PORT(0x0013FD50, FUN_0013fd50);
QR_RETAIL_PORT(0x0014E950, FUN_0014e950);
QR_RETAIL_PORT(0x0014EA60, FUN_0014ea60);
QR_RETAIL_PORT(0x0014E500, FUN_0014e500_n32);
QR_RETAIL_PORT(0x0014EBE0, FUN_0014ebe0_n32);
