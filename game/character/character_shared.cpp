/*
 * Finds the character behind an instance context or a co-op link, tests a character's hull against
 * the solid nodes of its chunk, and steps integer angles. The link lookups take a holder's target
 * and then the agent pointer in that context's class-12 node, passing null along when a step finds
 * nothing. The fit test reads the pose bits in the body's request word to choose which lookup
 * gives the linked partner, leaves that partner out of the query, and can add a push to the same
 * body.
 */
#include "game/character/character_shared.h"

#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/core/virtual_call.h"
#include "game/instances/creation_helper.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/props_holder.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/float.h"
#include "game/platform/ports.h"
#include "game/agents/place_sync.h"
#include "game/world/triangle_contacts.h"

namespace {

constexpr u32 kCharacterNodeClass = 12;
constexpr u32 kNodeAgentWord = 24;
constexpr u32 kContactFlags = 16;
constexpr s32 kTouchRoom = 16;
constexpr u8 kCrouchStopped = 0x60;

PlayableCharacterContext* CharacterOfContext(InstanceContext* context) {
  if (context == nullptr) return nullptr;
  GameNode* node = GetGameNode_(&context->nodes, kCharacterNodeClass);
  return node != nullptr
             ? *GuestPointer<PlayableCharacterContext*>(GuestAddress(node) + kNodeAgentWord)
             : nullptr;
}

bool LowHull(u32 kind) { return kind == 3 || kind == 4 || kind == 7; }

}  // namespace

s32 CharacterType(const PlayableCharacterContext* character) {
  return GetInstanceIntProp(character->common.base.holder, 0);
}

// An unchecked cast: the helper must be the playable character's kind.
InstanceCreationHelperPlayableCharacter* CharacterBody(PlayableCharacterContext* character) {
  return reinterpret_cast<InstanceCreationHelperPlayableCharacter*>(character->common.base.helper);
}

PlayableCharacterContext* CharacterAgentOf(InstanceContext* context) {
  return CharacterOfContext(context);
}

PlayableCharacterContext* CharacterLink_Leader(const CoopLink* link) {
  if (link == nullptr) return nullptr;
  return CharacterOfContext(static_cast<InstanceContext*>(HolderTarget(&link->leader)));
}
PlayableCharacterContext* CharacterLink_Second(const CoopLink* link) {
  if (link == nullptr) return nullptr;
  return CharacterOfContext(static_cast<InstanceContext*>(HolderTarget(&link->follower)));
}

// Builds a start point and an exclusion list, runs one overlap query, then optionally applies the
// push and reports touches.
bool FUN_001380f0(PlayableCharacterContext* c, u32 kind, u32 push, const Vector4* touch,
                  const Vector4* position) {
  InstanceContext* self = c->common.base.owner;
  Vector4 start;
  if (position != nullptr) {
    start = *position;
  } else {
    // The place is synced before its position is read, otherwise an outdated position could be
    // tested.
    SyncPlacePosition(self->place);
    start = self->place->position;
  }
  start.y += c->height_offset;

  // The character itself and the target of first_holder are always excluded. The third slot counts
  // only with a pose bit set, and stays 0 if the partner cannot be found.
  u32 exclusions[3] = {GuestAddress(self), GuestAddress(HolderTarget(&c->first_holder)), 0};
  s32 excluded = 2;
  const u32 pose = CharacterBody(c)->requests;
  const auto* link = static_cast<const CoopLink*>(c->coop_link);
  PlayableCharacterContext* partner = nullptr;
  if ((pose & kPoseLeader) != 0) {
    partner = CharacterLink_Second(link);
    excluded = 3;
  } else if ((pose & kPoseFollower) != 0) {
    partner = CharacterLink_Leader(link);
    excluded = 3;
  }
  if (partner != nullptr) exclusions[2] = GuestAddress(partner->common.base.owner);

  auto* profile = static_cast<CharacterCollisionProfile*>(c->collision_profile);
  const CollisionHull* hull = LowHull(kind) ? &profile->low : &profile->standing;
  u32 touched[kTouchRoom];
  s32 count = 0;
  Vector4 out{};
  // HullOverlaps answering 0 means nothing was met. The push-out is requested only when the caller
  // wants it.
  const bool fits = HullOverlaps(self->chunk, hull, &start, kContactFlags, kSolidNodeKinds,
                                 GuestAddress(exclusions), static_cast<u32>(excluded), touched,
                                 kTouchRoom, &count, push != 0 ? &out : nullptr) == 0;
  if (!fits && push != 0) {
    // Added rather than assigned, so earlier pushes are kept.
    Vector4* v = &CharacterBody(c)->vectors[0];
    v->x += out.x;
    v->y += out.y;
    v->z += out.z;
  }
  if (kind == 0 && touch != nullptr) {
    // The loop is also bounded by the room in `touched`, so a larger count cannot read past the
    // array.
    for (s32 i = 0; i < count && i < kTouchRoom; ++i)
      CallClassTableAt(c, ObjectInstanceContextBase::kTableWord, agent_op::kOperation19, touched[i],
                       touch);
  }
  return fits;
}

// The mask applies after the shift, so it tests bits 21 and 22 of the request word (0x600000).
bool FUN_0013fb80(PlayableCharacterContext* c) {
  return ((CharacterBody(c)->requests >> 16) & kCrouchStopped) != 0;
}

// Truncation is toward zero: 5 x 0.5 gives 2 and -5 x 0.5 gives -2. Values beyond 2^24 can lose
// low bits in the float.
void MultiplyAngle(s32* value, f32 factor) {
  *value = FloatToInt(static_cast<f32>(*value) * factor);
}

void FUN_0015ddd0_n32(s32* angle, f32 radians) {
  *angle = static_cast<s32>(static_cast<u32>(*angle) +
                            static_cast<u32>(FloatToInt(radians * gm::kRadiansToUnits)));
}

QR_RETAIL_PORT(0x0013FCE8, CharacterAgentOf);
QR_RETAIL_PORT(0x0015FDC0, CharacterLink_Leader);
QR_RETAIL_PORT(0x0015FE08, CharacterLink_Second);
QR_RETAIL_PORT(0x001380F0, FUN_001380f0);
QR_RETAIL_PORT(0x0013FB80, FUN_0013fb80);
QR_RETAIL_PORT(0x0015DE00, MultiplyAngle);
QR_RETAIL_PORT(0x0015DDD0, FUN_0015ddd0_n32);
