/*
 * Joins two characters through a pair of link records, one per side, and takes the pair apart
 * again. The leader's record refers to the follower's context and the follower's record to the
 * leader's. CharacterAgent_Link builds both records before it announces either;
 * CharacterAgent_Unlink finds the partner through the leader's record and then takes down each
 * side. A mark bit on the follower's context is held in the leader's record while the link lasts
 * and handed back by the destructor. The remaining code resets walk state and carries a record
 * through a chunk link.
 */
#include "game/character/coop_link.h"

#include "game/agents/place_sync.h"
#include "game/animation/ogi_node.h"
#include "game/character/character_blocks.h"
#include "game/character/character_shared.h"
#include "game/core/checked_alloc.h"
#include "game/character/coop_link_joints.h"
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/joint_chain.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/instance_context.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"
#include "game/world/chunk_link.h"
#include "game/world/node_registration.h"

namespace {

constexpr u32 kContextLinkMark = 0x20000;  // set by the set-up reset, moved into the leader's link
constexpr u32 kLinkMarked = 0x2000;
constexpr u32 kEventLinked = 65;
constexpr u32 kEventUnlinked = 66;
constexpr u32 kModeMask = 0xFF;
constexpr u8 kViewCarriesLinks = 0x4;  // byte +2 of a chunk link view

// Takes the first vector of the default box and forces w to 1.
Vector4 Origin() {
  Vector4 v = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  v.w = 1.0f;
  return v;
}

void Event(PlayableCharacterContext* c, u32 event, InstanceContext* other = nullptr) {
  ExecuteEvent(&c->common.base, event, other, 0, 0);
}

}  // namespace

void FUN_0014dc18(CoopLink* link, u32 flags) {
  link->table = qr::guest::kCoopLinkMethods;
  NotifyAnimatorUnlinked(GuestAddress(link), link->owner->common.base.owner);
  // Hands the mark back to the follower's context: 0x2000 in the record becomes 0x20000 there, and
  // a clear bit clears it. This must come before the references are dropped, since the follower is
  // found through one.
  if ((link->flags & kLinkLeaderSide) != 0) {
    if (auto* follower = static_cast<InstanceContext*>(HolderTarget(&link->follower))) {
      follower->flags = (follower->flags & ~kContextLinkMark) |
                        ((link->flags & kLinkMarked) != 0 ? kContextLinkMark : 0u);
    }
  }
  if (link->chain != nullptr) FUN_0018b960(link->chain, 3);
  link->chain = nullptr;
  RemoveReference(&link->leader);
  RemoveReference(&link->follower);
  link->follower = link->leader = nullptr;
  // From here the record carries the base hook's table, as its own contents are gone.
  link->table = qr::guest::kJointHookMethods;
  if ((flags & 1u) != 0) MemoryDeallocate_(link);
}

namespace {

// One side of the unlink: the animation told, the record destroyed, the pose bit cleared, the walk
// reset and event 66.
void UnlinkSide(PlayableCharacterContext* c, u32 pose_bit) {
  // The character must hold a link; callers check this.
  auto* link = static_cast<CoopLink*>(c->coop_link);
  NotifyAnimatorUnlinked(GuestAddress(link), c->common.base.owner);
  // The flags value 3 includes bit 0, so the destructor also frees the record. The pointer is dead
  // after this line and the field is cleared at once.
  CallClassTable(link, kDestructorSlot, 3u);
  c->coop_link = nullptr;
  CharacterBody(c)->requests &= ~pose_bit;
  if (auto* walk = static_cast<WalkController*>(c->walk_part)) FUN_00160570(walk);
  // Sent last, so whoever hears the event finds the link gone, the pose bit clear and the walk
  // reset.
  Event(c, kEventUnlinked);
}

CoopLink* MakeSide(PlayableCharacterContext* owner, PlayableCharacterContext* partner,
                   u32 leader_side) {
  auto* link = QR_NEW(CoopLink, "CoopLink");
  if (link == nullptr) return nullptr;  // this side stays unlinked
  return FUN_0014d7f8(link, owner, partner, leader_side);
}

// A side whose record could not be allocated is skipped: no pose bit and no event.
void Announce(PlayableCharacterContext* c, u32 pose_bit) {
  if (c->coop_link == nullptr) return;
  NotifyAnimatorLinked(GuestAddress(c->coop_link), c->common.base.owner);
  CharacterBody(c)->requests |= pose_bit;
  Event(c, kEventLinked);
}

}  // namespace

u32 ModeOf(PlayableCharacterContext* c) { return CharacterBody(c)->base.events & kModeMask; }
// Replaces the low byte and keeps the other 24 bits: 0x00120005 set to mode 3 becomes 0x00120003.
void SetModeOf(PlayableCharacterContext* c, u32 mode) {
  u32& word = CharacterBody(c)->base.events;
  word = (word & ~kModeMask) | (mode & kModeMask);
}

// Assigns the whole state word, so its upper bits are lost too, unlike FUN_001603e0 below.
void FUN_00160570(WalkController* walk) {
  walk->state = 1;
  walk->reserved = 0;
  walk->vector_64 = walk->vector_112 = walk->vector_128 = Origin();
  walk->words_92[0] = walk->words_92[1] = 0;
  walk->words_144[0] = walk->words_144[1] = 0;
}
// Puts 34 in the low byte of the state, keeps the rest, and moves the owner's body to mode 3.
void FUN_001603e0(WalkController* walk) {
  walk->state = (walk->state & ~0xFFu) | 34u;
  SetModeOf(walk->owner, 3);
}

CoopLink* FUN_0014d7f8(CoopLink* l, PlayableCharacterContext* owner,
                       PlayableCharacterContext* partner, u32 leader_side) {
  l->ramp = 0.0f;
  l->chain = nullptr;
  // Both holders are nulled before RemoveReference below is given one, so it cannot act on
  // leftover memory.
  l->follower = l->leader = nullptr;
  l->owner = owner;
  l->table = qr::guest::kCoopLinkMethods;
  InstanceContext* other = partner->common.base.owner;
  if (leader_side != 0) {
    RemoveReference(&l->follower);
    l->follower = AddReference(other);
    l->blend = 1.0f;
    // A marked follower gives flags of 0x3001, an unmarked one 0x1001. The mark is read here
    // before the next line clears it, which makes this a move and not a copy.
    l->flags = 0x1001u | ((other->flags & kContextLinkMark) != 0 ? kLinkMarked : 0u);
    other->flags &= ~kContextLinkMark;
  } else {
    RemoveReference(&l->leader);
    l->leader = AddReference(other);
    l->blend = 1.0f;
    l->flags = 1;
    ObjectPlace* place = owner->common.base.owner->place;
    // The place's matrix is brought up to date before its last row, elements 12 to 15, is taken as
    // the target.
    RotateAndTranslate(place);
    const f32* row = &place->matrix.m[12];
    l->target = Vector4{row[0], row[1], row[2], row[3]};
    l->carried.z = 0.0f;
    l->carried.w = 1.0f;
    l->distance = 1.0f;
    l->carried.x = l->carried.y = 0.0f;
  }
  l->link_point = l->hold[0] = l->hold[1] = Origin();
  l->remembered.x = Exact(1e10f);
  l->swing_seconds = 0.0f;
  l->swing_cooldown = 0.0f;
  return l;
}

// Existing links are broken first, then both records are made before either side is announced, so
// a listener to the leader's event can already find the follower's record. The answer is 1 even
// when a record could not be made.
s32 CharacterAgent_Link(PlayableCharacterContext* a, PlayableCharacterContext* b) {
  CharacterAgent_Unlink(a);
  // A follower that still holds a link of its own (to another leader, or leading someone) would
  // lose its record and keep a partner that still names it: that link is broken too.
  if (b->coop_link != nullptr) CharacterAgent_Unlink(b);
  a->coop_link = MakeSide(a, b, 1);
  b->coop_link = MakeSide(b, a, 0);
  Announce(a, kPoseLeader);
  Announce(b, kPoseFollower);
  // Only the leader is stamped with the clock's time, converted to an integer.
  a->build_word = static_cast<u32>(GetContextClock(a->common.base.owner)->time);
  return 1;
}

void CharacterAgent_Unlink(PlayableCharacterContext* a) {
  auto* link = static_cast<CoopLink*>(a->coop_link);
  if (link == nullptr) return;
  // Written for a leader: called on a follower it removes the follower's own link and clears its
  // leader bit only; the follower bit and the leader's link stay.
  PlayableCharacterContext* b = CharacterLink_Second(link);
  // The partner was looked up above because this call destroys the record that names it.
  UnlinkSide(a, kPoseLeader);
  if (b != nullptr && b->coop_link != nullptr) UnlinkSide(b, kPoseFollower);
}

// A follower's record carries just its own target and vector. A leader's record carries its matrix
// and then moves the follower's instance, answering 0 if there is no follower or the move fails;
// the matrix has been changed by then either way.
s32 FUN_0015fd10(CoopLink* link, u32, LinkView* view) {
  if ((reinterpret_cast<const u8*>(view)[2] & kViewCarriesLinks) == 0) return 0;
  if ((link->flags & kLinkLeaderSide) == 0) {
    TransformVectorThroughLink(view, &link->target, 1);
    TransformVectorThroughLink(view, &link->carried, 0);
    return 1;
  }
  TransformThroughLink(view, &link->matrix, 1);
  auto* follower = static_cast<InstanceContext*>(HolderTarget(&link->follower));
  return follower != nullptr && MoveInstanceAcrossChunkLink(follower, view) != nullptr ? 1 : 0;
}

namespace {
// The destructor slot is the one UnlinkSide calls through the record's table.
const ClassTableSlot kCoopLinkSlots[] = {
    QR_SLOT_METHOD(kDestructorSlot, 0, &FUN_0014dc18),
    QR_SLOT_METHOD(coop_link_slot::kListen, 0, &FUN_0015f9a8),
    QR_SLOT_METHOD(coop_link_slot::kStopListening, 0, &FUN_0015fa90)};
}  // namespace
QR_CLASS_TABLE(CoopLink, qr::guest::kCoopLinkMethods, kCoopLinkSlots);

QR_RETAIL_PORT(0x0014D7F8, FUN_0014d7f8);
QR_RETAIL_PORT(0x0014DC18, FUN_0014dc18);
QR_RETAIL_PORT(0x00132CA8, CharacterAgent_Link);
QR_RETAIL_PORT(0x00132DC0, CharacterAgent_Unlink);
QR_RETAIL_PORT(0x0015FD10, FUN_0015fd10);
QR_RETAIL_PORT(0x00160570, FUN_00160570);
QR_RETAIL_PORT(0x001603E0, FUN_001603e0);
