/*
 * Turns an agent's script slot number into resources: the slot is looked up in a GameObject for an
 * OGI, animation or sound id, 0xFFFF meaning none, and the result goes to the agent's model node,
 * its animator or the sound player. GiveAgentSlotModel has to run before an animation is started
 * or stopped, since it answers the animator both steps need. Models come from the agent's own
 * object, while sounds come from the root parent's when the agent hangs from one.
 * AgentPersistentFlags stands apart and finds the chunk flag set of an agent.
 */
#include "game/script/agent_routines.h"

#include "game/agents/agent_sounds.h"
#include "game/animation/animation_player.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/loading/resource_set.h"
#include "game/objects/chunk_table.h"
#include "game/objects/game_object.h"
#include "game/platform/ports.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/float.h"
#include "game/sound/instance_sounds.h"

namespace {

constexpr u32 kAgentTypeRecordAt = 12;  // the Agent record's type record: byte 0 bits 6 and 7

constexpr u32 kModelNodeClass = 3;

GameObject* AgentObject(const InstanceNodeType0* agent) {
  return GuestPointer<GameObject>(agent->prototype.game_object);
}

s32 BlendTicks(f32 seconds) {
  return seconds > 0.0f ? FloatToInt(seconds * qr::guest::TicksToTime()) : 0;
}

}  // namespace

u32 GameResourceRecord(ResourceKind kind, u16 id) {
  const u32 address = qr::guest::GameResourcesObjectPointer();
  const auto* set = GuestPointer<const GameResourcesPrototype>(address);
  if (set == nullptr || set->tables[kind] == nullptr) return 0;
  return TableRecord(set->tables[kind], id & kResourceIdMask);
}

// `*animation` is written only after both the OGI id and the model node are found; on the earlier
// returns it keeps the caller's value, so the caller presets it to 0xFFFF.
u32 GiveAgentSlotModel(InstanceNodeType0* agent, const GameObject* object, u16 slot,
                       u16* animation) {
  u16 ogi = 0xFFFF;
  GetOgiID_FromScriptSlots(&ogi, object, slot);
  if (ogi == 0xFFFF) return 0;
  InstanceContext* context = AgentContext(agent);
  GameNode* node = context != nullptr ? GetGameNode_(&context->nodes, kModelNodeClass) : nullptr;
  if (node == nullptr) return 0;  // no model node to give the model to
  *animation = 0xFFFF;
  GetAnimID_FromObject(animation, object, slot);
  // The object's flags pack two six-bit parameters: bits 6-11 are passed first and bits 0-5
  // second, so flags 0x143 give 5 and 3.
  SetInstanceOGI_(node, GameResourceRecord(kOgiResources, ogi), (object->flags >> 6) & 0x3Fu,
                  object->flags & 0x3Fu);
  return *GuestPointer<u32>(GuestAddress(node) + 36);
}

GameObject* GetGameObjectAddress_FromInstance_(const InstanceNodeType0* agent) {
  const InstanceNodePrototype* n = &agent->prototype;
  while (n->parent != nullptr) n = n->parent;
  return GuestPointer<GameObject>(n->game_object);
}

void SetAgentModelAndAnimation(InstanceNodeType0* agent, u16 slot, u32 flags, f32 seconds) {
  u16 animation = 0xFFFF;
  const u32 animator = GiveAgentSlotModel(agent, AgentObject(agent), slot, &animation);
  if (animator == 0) return;
  const u32 resource = animation != 0xFFFF ? GameResourceRecord(kAnimationResources, animation) : 0;
  const s32 ticks = BlendTicks(seconds);
  // Reached both when the slot has no animation id and when the id has no record; the base slot is
  // then stopped, so its earlier animation does not run on under the new model.
  if (resource == 0) {
    StopAnimation(animator, ticks, kAnimatorBaseSlot);
    return;
  }
  AnimationRequest player;
  InitAnimationRequest(&player, resource, 1.0f);
  // Only bit 0 comes from the caller, so flags 3 pass 1; bits 0 and 2 of the initial request are
  // dropped first.
  player.flags = (flags & 1u) | (player.flags & ~(1u | 4u | kPlayerOwnFlag)) | kPlayerOwnFlag;
  if (seconds > 0.0f) {
    player.flags &= ~(kPlayerBlends | 4u);
    player.blend_ticks = ticks;
    // A very short positive time can convert to 0 ticks; the blend flag then stays clear and the
    // animation starts without a blend.
    if (ticks != 0) player.flags |= kPlayerBlends;
  }
  StartAnimation(animator, &player, kAnimatorBaseSlot);
  DestroyAnimationRequest(&player, 2);
}

u16 AgentSoundId(InstanceNodeType0* agent, u16 slot) {
  if (slot == 0xFFFF) return 0xFFFF;
  const GameObject* object = agent->prototype.parent != nullptr
                                 ? GetGameObjectAddress_FromInstance_(agent)
                                 : AgentObject(agent);
  u16 sound = 0xFFFF;
  GetSoundID_FromObject(&sound, object, slot);
  if (sound == 0xFFFF) {
    // Asked only when the first object has no sound for the slot, so that object's sound wins when
    // both have one.
    const u32 further = GetAgentExtraResource(agent);
    if (further == 0) return 0xFFFF;
    GetSoundID_FromObject(&sound, GuestPointer<GameObject>(further), slot);
    if (sound == 0xFFFF) return 0xFFFF;
  }
  // Without bit 15 the id is at most 0x7FFF, so a found sound can't be mistaken for the 0xFFFF of
  // none; 0x8005 becomes 5.
  return sound & 0x7FFFu;
}

void PlayAgentSoundSlot(InstanceNodeType0* agent, u16 slot, bool attached) {
  InstanceContext* context = AgentContext(agent);
  ObjectPlace* place = context->place;
  // Brings the position up to date from the matrix translation (elements 12-15) before it is
  // copied for the sound. Clearing both flags keeps the same translation from being copied again.
  if ((place->flags & kPlaceTranslationNewer) != 0) {
    place->position = *reinterpret_cast<const Vector4*>(&place->matrix.m[12]);
    place->flags &= ~(kPlacePositionNewer | kPlaceTranslationNewer);
  }
  const Vector4 position = place->position;
  const u16 sound = AgentSoundId(agent, slot);
  if (sound == 0xFFFF) return;
  const u32 acoustic = GetListenerAcousticSetting();
  // An agent that refuses attachment falls through to the single play below. Once attachment is
  // allowed there is no such fallback: with no voice free nothing more is played, and
  // `sound_voice` keeps its old value.
  if (attached && CallClassTableAt(agent, GameNode::kTableWord, agent_slot::kMayAttachSound) != 0) {
    const u8 voice = PlayInstanceSoundById(sound, 0, context, acoustic, 0, -1.0f, -1.0f);
    if (voice != kNoVoice) agent->sound_voice = voice;
    return;
  }
  PlaySound_(sound, 0, context->chunk, &position, acoustic, -1, -1.0f, -1.0f);
}

ChunkFlagStore* AgentPersistentFlags(GameNode* agent, ChunkTable* table, u16* index) {
  const u32 address = reinterpret_cast<InstanceNodeType0*>(agent)->prototype.linked_record;
  if (address == 0 || table == nullptr) return nullptr;
  const u32 type = *GuestPointer<u32>(address + kAgentTypeRecordAt);
  if (type == 0) return nullptr;
  const u8 bits = *GuestPointer<u8>(type);
  if ((bits & 0x40u) == 0) return nullptr;
  const auto* record = GuestPointer<ObjectInstanceContextBase>(address);
  ChunkEntry* chunk = FindChunkEntryById(table, record->chunk_id);
  if (chunk == nullptr) return nullptr;
  *index = record->flag_slot;
  // The index is already written here even when the chosen set is null, so a caller has to go by
  // the returned pointer.
  return (bits & 0x80u) != 0 ? chunk->saved : chunk->unsaved;
}

QR_RETAIL_PORT(0x002124C0, SetAgentModelAndAnimation);
