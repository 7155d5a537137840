#include "game/objects/object_instance_context.h"

#include "game/animation/animation_player.h"
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/loading/resource_set.h"
#include "game/objects/attachment_node.h"
#include "game/objects/attachment_ops.h"
#include "game/objects/game_object.h"
#include "game/objects/object_resources.h"

namespace {

constexpr u32 kModelNodeClass = 3;

// The object's resource list, or null for a context without a game object (which acquires and
// releases nothing).
ResourceReferences* References(const ObjectInstanceContextBase* x) {
  return x->object != nullptr ? x->object->references : nullptr;
}

bool HasDefaultBehaviour(const GameObject* o) {
  return ((o->header2 >> 8) & 0xFFu) != 0;
}  // byte 13

}  // namespace

void ResetDamageRecord(DamageRecord* r) {
  r->point = *GuestPointer<const Vector4>(qr::guest::kDefaultBbox);
  r->kind = 0;
  r->valid = 0;
}

ObjectInstanceContextBase* ConstructObjectInstanceContext(ObjectInstanceContextBase* x,
                                                          const InstanceConstructor* c,
                                                          InstancePropsHolderBase* holder,
                                                          InstanceCreationHelperBase* helper) {
  x->table = qr::guest::kObjectInstanceContextBaseMethods;
  x->owner = c->context;
  x->starter_override = kNoStarter;
  x->object_id = *GuestPointer<const u16>(c->record + kLayoutInstanceObjectId);
  x->flags = 0;  // bit 0 clear; no other bit is given a meaning
  x->unused_38[0] = x->unused_38[1] = 0;
  x->helper = helper;
  x->holder = holder;
  x->object = c->object;
  x->chunk_id = 0xFFFF;
  x->flag_slot = 0xFFFF;
  ResetDamageRecord(&x->damage);
  x->start_word = 0;
  if (ResourceReferences* r = References(x))
    LoadObjectResources(r, &x->object_id, GameResourceSet());
  return x;
}

void DestroyObjectInstanceContext(ObjectInstanceContextBase* x, u32 flags) {
  x->table = qr::guest::kObjectInstanceContextBaseMethods;
  if (ResourceReferences* r = References(x))
    UnloadObjectResources(r, &x->object_id, GameResourceSet());
  if ((flags & 1u) != 0) MemoryDeallocate_(x);
}

void ClearObjectContextWord(ObjectInstanceContextBase* x) { x->start_word = 0; }

void ApplyObjectModel(ObjectInstanceContextBase* x, GameResourcesPrototype* set) {
  GameNode* node = x->owner != nullptr ? GetGameNode_(&x->owner->nodes, kModelNodeClass) : nullptr;
  const GameObject* o = x->object;
  if (node == nullptr || o == nullptr) return;
  SetInstanceOGI_(node, OgiModelOfId(set, FirstOgiId(o)), (o->flags >> 6) & 0x3Fu,
                  o->flags & 0x3Fu);
}

void QueueDefaultStarter(ObjectInstanceContextBase* x) {
  const GameObject* o = x->object;
  if (o == nullptr) return;
  if (x->starter_override != kNoStarter) {
    QueueStarterById(x, &x->starter_override, nullptr, 1, 0);
    return;
  }
  if ((x->flags & kStartersSuppressed) != 0 || !HasDefaultBehaviour(o)) return;
  if ((o->scripts.count & 0xFFu) == 0 || o->scripts.items == 0) return;
  const u16 id = GuestPointer<const u16>(o->scripts.items)[0];
  if (id != kNoStarter) QueueStarter(x, &id, nullptr, 1, 0);
}

void ReinitObjectContext(ObjectInstanceContextBase* x, GameResourcesPrototype* set) {
  CallAgentOp(x, agent_op::kStart, 0u);
  ApplyObjectModel(x, set);
  QueueDefaultStarter(x);
  x->start_word = 0;
  x->flags &= ~kStartersSuppressed;
}

void ReinitObjectContext(ObjectInstanceContextBase* x, GameResourcesPrototype* set, u32,
                         u32 argument) {
  CallAgentOp(x, agent_op::kStart, argument);
  x->flags &= ~kStartersSuppressed;
  ResetDamageRecord(&x->damage);
  ApplyObjectModel(x, set);
  QueueDefaultStarter(x);
  x->start_word = 0;
}

void QueueStarterById(ObjectInstanceContextBase* agent, const u16* id, InstanceContext* other,
                      u32 flag, u8 byte) {
  const u16 copy = *id;
  QueueStarter(agent, &copy, other, flag, byte);
}

void QueueStarterSlot(ObjectInstanceContextBase* x, u32 slot, InstanceContext* source) {
  ExecuteEvent(x, slot, source, 0, 0);
}

s32 LinkInstanceToContext(ObjectInstanceContextBase* x, InstanceContext* instance, s32 keep) {
  AttachmentNode* node = AttachmentsOf(x->owner);
  return node != nullptr ? AddLinkedInstance(node, instance, keep) : 0;
}

s32 AttachToObjectContext(ObjectInstanceContextBase* x, InstanceContext* instance, u32 options,
                          u32 slot, Matrix4x4* offset) {
  AttachmentNode* node = AttachmentsOf(x->owner);
  if (node == nullptr) return 0;
  if ((slot & 0xFFu) == 255) return AttachRider(node, x->owner, instance, options, offset);
  return AttachObjectAtSlot(node, x->owner, instance, slot, options, offset, 0);
}

void GetContextBoxCentre(ObjectInstanceContextBase* x, Vector4* out) {
  const Vector4* box = reinterpret_cast<const Vector4*>(x->owner->collision.world_box);
  *out = box[1];
  out->x = box[0].x + (box[1].x - box[0].x) * 0.5f;
  out->y = box[0].y + (box[1].y - box[0].y) * 0.5f;
  out->z = box[0].z + (box[1].z - box[0].z) * 0.5f;
}

void AgentDoesNothing(ObjectInstanceContextBase*) {}
void AgentStartDefault(ObjectInstanceContextBase*, u32) {}
void AgentNoticeOfThree(ObjectInstanceContextBase*, s32, s32, s32) {}
void AgentNoticeOfTwo(ObjectInstanceContextBase*, s32, s32) {}
void AgentLookPositionDefault(ObjectInstanceContextBase*, Vector4*) {}
void AgentOperation21Default(ObjectInstanceContextBase*, Vector4*, s32, f32) {}
void AgentUpdateDefault(ObjectInstanceContextBase*, void*) {}
void AgentOperationOfOne(ObjectInstanceContextBase*, s32) {}
s32 AgentAnswersZero(ObjectInstanceContextBase*) { return 0; }
s32 AgentAnswersOne(ObjectInstanceContextBase*) { return 1; }
s32 AgentImpactDefault(ObjectInstanceContextBase*, InstanceContext*, s32, const Vector4*) {
  return 1;
}
s32 AgentGetPointDefault(ObjectInstanceContextBase*, Vector4*) { return 0; }
void AgentDamageDefault(ObjectInstanceContextBase*, const DamageRecord*, InstanceContext*, u32) {}
s32 AgentCanChangeChunkDefault(ObjectInstanceContextBase*, u32, u32) { return 1; }
