/*
 * Makes object instances in two ways. NewObjectInstance assembles the context, holder, helper,
 * agent and node by hand and leaves the agent unstarted, while SpawnKitInstance hands an object id
 * to the game's factory. The factory is shared through a global, which NewKitFactory fills and the
 * spawn helper reads. NewKitWorld prepares everything the second way needs.
 */
#include "game/testkit/objects/object_kit.h"

#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/instances/context_lists.h"
#include "game/instances/creation_helper.h"
#include "game/instances/event_caller.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/objects/game_object.h"
#include "game/objects/instance_factory.h"
#include "game/objects/instance_nodes.h"
#include "game/objects/playable_character_context.h"
#include "game/script/script_events.h"
#include "game/testkit/builders.h"
#include "game/testkit/instances/chunk_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/instances/props_kit.h"
#include "game/testkit/objects/resources_kit.h"

namespace qt {

GameObject* NewObjectWithStarters(GameResourcesPrototype* set, u16 id, u32 type, u32 starters) {
  GameObjectSpec made(id);
  made.Type(type);
  // Three starters give script slots 0 to 2 the ids 0x100, 0x101 and 0x102. The spec ignores those
  // past its 128 slots.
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
  // The order is not simply type + 12: type 1 maps to class 14 and type 2 to class 13. Types past
  // 8 share class 20 with type 8.
  constexpr u32 kClasses[] = {12, 14, 13, 15, 16, 17, 18, 19, 20};
  return type < 9 ? kClasses[type] : 20;
}

u32 NewLayoutRecord(u16 object_id) {
  u8* record = static_cast<u8*>(MemoryAllocate(96));
  // The record is cleared because only the object id is written; the other fields read as zero.
  memset(record, 0, 96);
  *reinterpret_cast<u16*>(record + kLayoutInstanceObjectId) = object_id;
  return GuestAddress(record);
}

ObjectInstance NewObjectInstance(u32 type, GameObject* object, InstancePropsList* properties,
                                 ChunkData* chunk) {
  ObjectInstance o{};
  o.context = NewContext(chunk != nullptr ? chunk : NewTestChunk());
  o.holder = NewHolder(type, properties);
  o.helper = NewCreationHelper(type);
  // 0xFFFF stands for no object, both here and in SpawnKitInstance.
  const u16 id = object != nullptr ? static_cast<u16>(object->id) : 0xFFFF;
  const InstanceConstructor c{NewLayoutRecord(id), object, o.context};
  // The agent is built from the context, holder and helper, so these must exist first; the node
  // comes last because it takes the agent.
  o.agent = NewObjectContext(type, &c, o.holder, o.helper);
  // The type's instance node, owning the agent; stored in its slot and given its owner without the
  // attach that would start the agent.
  auto* node = InitInstanceNodeOfType(
      static_cast<InstanceNode*>(MemoryAllocate(sizeof(InstanceNode))), type, o.agent);
  AttachNodeToContext(&o.context->nodes, &node->base);
  node->base.owner = o.context;
  o.node = &node->base;
  return o;
}

GameResourceManager* NewKitFactory(GameResourcesPrototype* set) {
  // A null set falls back to the game's set, then to a new one, which NewResourceSet also makes
  // the game's set by default.
  if (set == nullptr) set = GameResourceSet() != nullptr ? GameResourceSet() : NewResourceSet();
  auto* f = ConstructGameFactory(
      static_cast<GameResourceManager*>(MemoryAllocate(sizeof(GameResourceManager))), set);
  qr::guest::GameResourcesManager() = GuestAddress(f);
  return f;
}

KitWorld NewKitWorld(const char* chunk_name) {
  InitInstanceFramework();
  KitWorld w{};
  w.set = NewResourceSet();
  w.manager = NewChunkManager();
  // The call also fills w.entry, which is what SpawnKitInstance takes to spawn into this chunk.
  w.chunk = NewLoadedChunk(chunk_name, w.manager, &w.entry);
  w.factory = NewKitFactory(w.set);
  return w;
}

InstanceContext* SpawnKitInstance(GameObject* object, ChunkEntry* entry, Vector4 position) {
  // A new chunk manager clears G_GameResourcesManager_: the factory is looked up after it.
  if (entry == nullptr) NewLoadedChunk("kit", NewChunkManager(), &entry);
  GameResourceManager* f = GameFactory() != nullptr ? GameFactory() : NewKitFactory();
  const s32 angles[3] = {0, 0, 0};
  // Only the id reaches the factory, not the object's pointer, so the object must be registered
  // under that id in the factory's set.
  const u16 id = object != nullptr ? static_cast<u16>(object->id) : 0xFFFF;
  return CreateInstance(f, entry, id, &position, angles);
}

}  // namespace qt
