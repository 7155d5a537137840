/*
 * Carries a character's world-space state through a chunk link and has its attachments follow.
 * FUN_0013be10 tests the link's frame bit first; without it the character's own points stay
 * untouched and the answer comes from the ride or a refusal. With it the stored points, animator,
 * co-op link, ride, joint entries and carried instance are handled in turn, and the velocity last.
 * FUN_0015f470 tests the same bit again before handing the link to each joint entry.
 */
#include "game/character/chunk_change.h"

#include "game/animation/joint_nodes.h"
#include "game/animation/ogi_animator.h"
#include "game/character/character_blocks.h"
#include "game/character/coop_link.h"
#include "game/character/part_operations.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/instances/object_node.h"
#include "game/instances/props_holder.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/objects/playable_character_context.h"
#include "game/platform/ports.h"
#include "game/vehicles/vehicle_base.h"
#include "game/world/chunk_link.h"
#include "game/world/node_registration.h"

namespace {

constexpr u8 kLinkHasFrame = 0x4;  // byte +2 of the link's flags
constexpr u32 kRefusedEvent = 41;
constexpr u32 kAnimationNodeClass = 3;
constexpr u32 kAnimatorWord = 36;
constexpr s32 kCarryingType = 1;
constexpr u32 kCarriedTypeId = 612;
constexpr u32 kTypeIdMask = 0x7FFF;
constexpr u32 kContextGone = 0x1;  // the instance's flags: removed

bool HasFrame(const LinkView* link) {
  return (reinterpret_cast<const u8*>(link)[2] & kLinkHasFrame) != 0;
}

// The ride is a guest address and must not be 0; both calls test the vehicle field first.
s32 RideChangesChunk(u32 ride, ChunkData* from, LinkView* link) {
  return CallClassTableAt(GuestPointer<void>(ride), VehicleBase::kTableWord,
                          ride_slot::kChangeChunk, from, link);
}

// The played character's chunk fields follow it into the far chunk.
void NamePlayedChunk(const ChunkData* chunk) {
  u8* fields = GuestPointer<u8>(qr::guest::kPlayerChunkFields);
  fields[1] = 1;
  fields[2] = 0;
  const f32 one = 1.0f;
  // The fields are reached through a byte pointer, so the float and the words are copied in with
  // memcpy rather than through cast pointers.
  memcpy(fields + 4, &one, sizeof one);
  memcpy(fields + 8, &chunk->scenery_word, sizeof chunk->scenery_word);
  memcpy(fields + 12, &chunk->scenery_word, sizeof chunk->scenery_word);
}

// Compares identity with the instance the player reference currently targets.
bool IsPlayed(InstanceContext* instance) {
  return HolderTarget(GuestPointer<ReferenceRecord*>(qr::guest::kPlayerContextRef)) == instance;
}

InstanceNodeType0* ObjectNodeOf(InstanceContext* instance) {
  return reinterpret_cast<InstanceNodeType0*>(GetGameNode_(&instance->nodes, kObjectNodeClass));
}

// The 15-bit type id of the object context linked to the node; none without one.
bool TypeIdIs(const InstanceNodeType0* node, u32 id) {
  const u32 record = node->prototype.linked_record;
  if (record == 0) return false;
  u16 word;
  memcpy(&word, GuestPointer<u8>(record) + 6, sizeof word);
  // The top bit of the word is ignored: 0x8264 masks to 0x264, which is 612 and matches the
  // carried type id.
  return (word & kTypeIdMask) == id;
}

// A type-1 character's object node keeps the instance it carries (+284): a removed one is
// forgotten unless the node keeps removed references; a carried object of type id 612 crosses too.
void TakeCarriedInstance(InstanceContext* self, LinkView* link) {
  InstanceNodeType0* node = ObjectNodeOf(self);
  if (node == nullptr || node->agent_ref2 == nullptr) return;
  InstanceContext* carried = node->agent_ref2;
  // A removed instance ends here, unless the node's keep flag is set; then it goes through the
  // same tests as a live one.
  if ((carried->flags & kContextGone) != 0 &&
      (node->prototype.flags & kAgentKeepRemovedRef2) == 0) {
    node->agent_ref2 = nullptr;
    return;
  }
  InstanceNodeType0* carried_node = ObjectNodeOf(carried);
  // A carried instance without an object node, or whose node answers 0 to kMayAct, is not moved,
  // but the reference to it stays.
  if (carried_node == nullptr ||
      CallClassTableAt(carried_node, GameNode::kTableWord, agent_slot::kMayAct) == 0)
    return;
  if (TypeIdIs(carried_node, kCarriedTypeId)) MoveInstanceAcrossChunkLink(carried, link);
}

}  // namespace

s32 FUN_0013be10(PlayableCharacterContext* a, ChunkData* from, LinkView* link) {
  InstanceContext* self = a->common.base.owner;
  // Decided before anything is changed, so a refused character keeps its state as it was.
  if (!HasFrame(link)) {
    if (a->vehicle != 0) return RideChangesChunk(a->vehicle, from, link);
    ExecuteEvent(&a->common.base, kRefusedEvent, self, 0, 0);
    return 0;
  }
  // The player's chunk fields change only for the played character, and only when the link names a
  // chunk to read from.
  if (IsPlayed(self) && link->chunk != nullptr) NamePlayedChunk(link->chunk);
  // The two points pass 1 as the last argument, while forced_move here and velocity below pass 0.
  // A new field must join the right group.
  TransformVectorThroughLink(link, &a->probe_point, 1);
  TransformVectorThroughLink(link, &a->fall_point, 1);
  TransformVectorThroughLink(link, &a->forced_move, 0);
  if (GameNode* animation = GetGameNode_(&self->nodes, kAnimationNodeClass)) {
    // The animation node can exist while its animator word is still 0.
    if (const u32 animator = *GuestPointer<u32>(GuestAddress(animation) + kAnimatorWord))
      MoveKeyPointTransforms(GuestPointer<OgiAnimator>(animator), GuestAddress(from),
                             reinterpret_cast<const u8*>(link));
  }
  // On the leader's side this also moves the follower's instance across. The answer is ignored, so
  // a failure there does not hold the character back.
  if (a->coop_link != nullptr) FUN_0015fd10(static_cast<CoopLink*>(a->coop_link), 0, link);
  // The ride is carried as well; the character goes along whatever it answers.
  if (a->vehicle != 0) RideChangesChunk(a->vehicle, from, link);
  if (a->joint_motion_part != nullptr)
    FUN_0015f470(static_cast<JointMotionPart*>(a->joint_motion_part), 0, link);
  if (GetInstanceIntProp(a->common.base.holder, 0) == kCarryingType)
    TakeCarriedInstance(self, link);
  TransformVectorThroughLink(link, &a->velocity, 0);
  return 1;
}

// One failing entry does not stop the rest: answers of 1, 0, 1 give 0, yet the third entry was
// still carried. A part with no entries gives 1.
s32 FUN_0015f470(JointMotionPart* part, u32, LinkView* link) {
  if (!HasFrame(link)) return 0;
  s32 all = 1;
  // The count is read again after each entry.
  for (s32 i = 0; i < part->count; ++i) {
    if (FUN_0015f8d0(&part->entries[i], 0, link) == 0) all = 0;
  }
  return all;
}

QR_RETAIL_PORT(0x0013BE10, FUN_0013be10);
QR_RETAIL_PORT(0x0015F470, FUN_0015f470);
