#include "game/testkit/objects/object_kit.h"

#include "game/core/heap.h"
#include "game/instances/context_lists.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/game_object.h"
#include "game/objects/playable_character_context.h"
#include "game/script/script_events.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/objects/resources_kit.h"

namespace qt {

namespace {

// The kit's per-type instance node: a GameNode of the type's class whose next word is the agent.
struct KitInstanceNode {
  GameNode base;
  u32 agent;
  u32 node_class;
};
u32 g_node_table;  // made on first use in a test

void KitNodeMessage(GameNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }
u32 KitNodeClass(KitInstanceNode* node) { return node->node_class; }
u32 KitNodeTable() {
  if (g_node_table == 0) {
    g_node_table = ClassTable::New(10)
                       .Entry(node_slot::kHandleMessage, &KitNodeMessage)
                       .Entry(node_slot::kDestroy, &DestroyNode_)
                       .Entry(node_slot::kAttachToContext, &SetContextIfNone)
                       .Entry(node_slot::kCanChangeChunk, &NodeAgreesToChange)
                       .Entry(node_slot::kGetNodeIndex, &KitNodeClass)
                       .Entry(node_slot::kLeaveChunk, &NodeIgnoresFlag)
                       .Entry(node_slot::kRestart, &NodeIgnoresRestart)
                       .Entry(node_slot::kUpdate, &UpdateNode)
                       .Entry(node_slot::kOnUnlisted, &NodeIgnoresUnlisted)
                       .address();
  }
  return g_node_table;
}

InstanceCreationHelperBase* NewHelper(u32 type) {
  switch (type) {
    case 0: {
      auto* h = static_cast<InstanceCreationHelperPlayableCharacter*>(MemoryAllocate(96));
      return &InitCreationHelperPlayableCharacter(h)->base;
    }
    case 3: return &InitCreationHelperType3(static_cast<InstanceCreationHelperType3*>(MemoryAllocate(28)))->base;
    case 8: {
      auto* h = InitCreationHelperType8(static_cast<InstanceCreationHelperBase*>(MemoryAllocate(20)));
      UseType8SubclassTable(h);
      return h;
    }
    default: break;
  }
  auto* h = static_cast<InstanceCreationHelper*>(MemoryAllocate(24));
  switch (type) {
    case 1: return &InitCreationHelperType1(h)->base;
    case 2: return &InitCreationHelperType2(h)->base;
    case 4: return &InitCreationHelperType4(h)->base;
    case 5: return &InitCreationHelperType5(h)->base;
    case 6: return &InitCreationHelperType6(h)->base;
    default: return &InitCreationHelperType7(h)->base;
  }
}

ObjectInstanceContextBase* NewAgent(u32 type, const InstanceConstructor* c, InstancePropsHolderBase* holder,
                                    InstanceCreationHelperBase* helper) {
  switch (type) {
    case 0: {
      auto* x = static_cast<PlayableCharacterContext*>(MemoryAllocate(sizeof(PlayableCharacterContext)));
      return &InitPlayableCharacterContext(x, c, holder, helper)->common.base;
    }
    case 2: {
      auto* x = static_cast<ObjectInstanceContextType2*>(MemoryAllocate(sizeof(ObjectInstanceContextType2)));
      return &InitBalancedCrateContext(x, c, holder, helper)->common.base;
    }
    case 3: {
      auto* x = static_cast<ObjectInstanceContextType3*>(MemoryAllocate(sizeof(ObjectInstanceContextType3)));
      return &InitObjectContextType3(x, c, holder, helper)->common.base;
    }
    case 7: {
      auto* x = static_cast<ObjectInstanceContextType7*>(MemoryAllocate(sizeof(ObjectInstanceContextType7)));
      return &InitSpringHungContext(x, c, holder, helper)->common.base;
    }
    default: {
      auto* x = static_cast<ObjectInstanceContext*>(MemoryAllocate(sizeof(ObjectInstanceContext)));
      return &InitPlainObjectContext(x, type, c, holder, helper)->base;
    }
  }
}

}  // namespace

GameObject* NewObjectWithStarters(GameResourcesPrototype* set, u16 id, u32 type, u32 starters) {
  GameObjectSpec made(id);
  made.Type(type);
  for (u32 i = 0; i < starters; ++i) made.Script(static_cast<u16>(kFirstTestStarter + i));
  return made.Register(set);
}

DamageRecord TestHit(u8 valid, f32 strength) {
  DamageRecord d{};
  d.point = Vector4{1.0f, 2.0f, 3.0f, strength};
  d.kind = 7;
  d.valid = valid;
  return d;
}

u32 MainNodeClassOfType(u32 type) {
  constexpr u32 kClasses[] = {12, 14, 13, 15, 16, 17, 18, 19, 20};
  return type < 9 ? kClasses[type] : 20;
}

u32 NewLayoutRecord(u16 object_id) {
  u8* record = static_cast<u8*>(MemoryAllocate(96));
  memset(record, 0, 96);
  *reinterpret_cast<u16*>(record + kLayoutInstanceObjectId) = object_id;
  return GuestAddress(record);
}

ObjectInstance NewObjectInstance(u32 type, GameObject* object, InstancePropsList* properties, ChunkData* chunk) {
  ObjectInstance o{};
  o.context = NewContext(chunk != nullptr ? chunk : NewTestChunk());
  o.holder = NewHolder(type, properties);
  o.helper = NewHelper(type);
  const u16 id = object != nullptr ? static_cast<u16>(object->id) : 0xFFFF;
  const InstanceConstructor c{NewLayoutRecord(id), object, o.context};
  o.agent = NewAgent(type, &c, o.holder, o.helper);
  // The per-type instance node: a node of the type's class whose word after the GameNode part is
  // the agent.
  auto* node = static_cast<KitInstanceNode*>(MemoryAllocate(sizeof(KitInstanceNode)));
  InitGameNode_(&node->base);
  node->base.table = KitNodeTable();
  node->agent = GuestAddress(o.agent);
  node->node_class = MainNodeClassOfType(type);
  AddNodeToContext(o.context, &node->base);
  o.node = &node->base;
  return o;
}

u32 QueuedStarters(InstanceContext* context, QueuedStarter* out, u32 max) {
  MessageLink* oldest = context->pending_messages;
  while (oldest != nullptr && oldest->next != nullptr) oldest = oldest->next;
  u32 n = 0;
  for (MessageLink* m = oldest; m != nullptr; m = m->previous) {
    auto* e = static_cast<ScriptEventCaller*>(HolderTarget(&m->event));
    if (e == nullptr || e->head.class_code != kScriptEventCode) continue;
    if (n < max) out[n] = QueuedStarter{e->starter, static_cast<u8>(e->flag & 1u), e->other};
    ++n;
  }
  return n;
}

}  // namespace qt
