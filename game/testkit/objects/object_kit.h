// The module test kit's object-instance builder: an InstanceContext in a test chunk with the
// property holder, the creation helper and the object instance context of instance type t, made
// with the game's own per-type builders as the instance factory makes them (without the factory),
// and the type's instance node that keeps the context; and the spawn helper that creates an
// instance of a kit game object through the game's factory into a kit chunk, as the spawning
// commands do. Also a reader of the starters an instance has queued. Areas that use it name
// game/testkit/objects/*.cpp with the object context sources (game/objects/object_*.cpp) and the
// instance sources.
#pragma once

#include "game/instances/instance_props.h"
#include "game/loading/resource_set.h"
#include "game/objects/object_contexts.h"
#include "game/testkit/objects/starter_kit.h"

struct ChunkData;
struct ChunkEntry;
struct ChunkManager;
struct GameNode;
struct GameResourceManager;
struct InstanceCreationHelperBase;
struct InstancePropsHolderBase;

namespace qt {

struct ObjectInstance {
  InstanceContext* context;
  ObjectInstanceContextBase* agent;
  InstancePropsHolderBase* holder;
  InstanceCreationHelperBase* helper;
  GameNode* node;  // the main object node (class 12 to 20 by type), its word +24 the agent
};

// The instance's layout record as the factory reads it: the object id at +80.
u32 NewLayoutRecord(u16 object_id);
// An instance of type `type` (0 to 8) of `object` (null: none) with the property list (null: an
// empty holder), standing in `chunk` (null: a new test chunk). Not started: tests call
// ReinitObjectContext or the Start operation themselves.
ObjectInstance NewObjectInstance(u32 type, GameObject* object = nullptr,
                                 InstancePropsList* properties = nullptr,
                                 ChunkData* chunk = nullptr);
// A game object of instance type `type` registered in `set` whose starter slots 0 to starters - 1
// hold kFirstTestStarter + slot.
inline constexpr u16 kFirstTestStarter = 0x100;
GameObject* NewObjectWithStarters(GameResourcesPrototype* set, u16 id, u32 type, u32 starters);
// A hit at (1, 2, 3) of kind 7 with the strength.
DamageRecord TestHit(u8 valid, f32 strength = 0.0f);

// The game's factory (the game class) over `set` (null: the game's set, made when there is none),
// kept in G_GameResourcesManager_.
GameResourceManager* NewKitFactory(GameResourcesPrototype* set = nullptr);
// A fresh instance framework with a new resource set, a loaded chunk `chunk_name` bound in a new
// chunk manager, and the game's factory over the set (made after the manager, whose constructor
// clears G_GameResourcesManager_).
struct KitWorld {
  GameResourcesPrototype* set;
  GameResourceManager* factory;
  ChunkEntry* entry;
  ChunkData* chunk;
  ChunkManager* manager;
};
KitWorld NewKitWorld(const char* chunk_name);
// Spawns `object` (registered in the factory's set) through CreateInstance with the factory in
// G_GameResourcesManager_ (made when none) into the chunk of `entry` (null: a new loaded chunk with
// its entry), at `position`, unturned. Null when the factory made none.
InstanceContext* SpawnKitInstance(GameObject* object, ChunkEntry* entry = nullptr,
                                  Vector4 position = Vector4{0.0f, 0.0f, 0.0f, 1.0f});

// The main object node class of an instance type.
u32 MainNodeClassOfType(u32 type);

}  // namespace qt
