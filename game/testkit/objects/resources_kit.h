// The module test kit's resource builders: a resource set built with the game's own constructors
// at small capacities, and game objects built in memory as a code section's item would leave
// them (instance type, model, animation, script and sound slots, a default property list,
// resource references). Areas that use them name game/testkit/objects/*.cpp with the objects
// sources (game/objects/resource_*.cpp, game_object.cpp, code_model.cpp, deletion_queue.cpp).
#pragma once

#include "game/loading/resource_set.h"
#include "game/objects/game_object.h"

struct GameSound;

struct InstanceNodePrototype;

namespace qt {

struct ResourceSetShape {
  u32 capacity[kResourceKinds] = {16, 16, 16,
                                  16, 16, 16};  // by ResourceKind; 0 leaves the kind out
  u32 voice_tables = 2;
  u32 voice_capacity = 16;
  bool game_set = true;  // kept in G_GameResourcesObjectPointer, as the game's one set
};

// A set on the game heap with the tables of `shape` (InitResources, the Init*Table constructors,
// InitVoiceTables).
GameResourcesPrototype* NewResourceSet(const ResourceSetShape& shape = ResourceSetShape{});

// A game object in the way ReadGameObject leaves one, registered in the set's objects table under
// its id when Register is given a set:
//   GameObject* o =
//   qt::GameObjectSpec(0x12).Type(2).Model(7).Script(0x21).Reference(kReferencedSounds, 5)
//                       .Register(set);
class GameObjectSpec {
 public:
  explicit GameObjectSpec(u16 id) : id_(id) {}
  GameObjectSpec& Name(const char* name) { name_ = name; return *this; }
  GameObjectSpec& Type(u32 instance_type) { type_ = instance_type; return *this; }
  GameObjectSpec& Model(u16 ogi) { return Add(ogis_, ogi_count_, ogi); }
  GameObjectSpec& Animation(u16 id) { return Add(animations_, animation_count_, id); }
  GameObjectSpec& Script(u16 id) { return Add(scripts_, script_count_, id); }
  GameObjectSpec& Sound(u16 id) { return Add(sounds_, sound_count_, id); }
  // A default property list owned by the object (flag bits 28 and 29).
  GameObjectSpec& Properties() { properties_ = true; return *this; }
  // Byte 13 set: script slot 0 is the default behaviour.
  GameObjectSpec& DefaultBehaviour() { default_behaviour_ = true; return *this; }
  // Adds `id` to the references list `list` (made on first use, mask bit set).
  GameObjectSpec& Reference(ReferenceList list, u16 id);
  GameObject* Build() const;
  GameObject* Register(GameResourcesPrototype* set) const;

 private:
  static constexpr u32 kMostSlots = 128;  // enough for the characters' link, throw and gun events
  static constexpr u32 kMostReferences = 40;
  GameObjectSpec& Add(u16* ids, u32& count, u16 id) {
    if (count < kMostSlots) ids[count++] = id;
    return *this;
  }
  u16 id_;
  const char* name_ = nullptr;
  u32 type_ = 0xFF;
  bool properties_ = false;
  bool default_behaviour_ = false;
  u16 ogis_[kMostSlots] = {}, animations_[kMostSlots] = {}, scripts_[kMostSlots] = {},
      sounds_[kMostSlots] = {};
  u32 ogi_count_ = 0, animation_count_ = 0, script_count_ = 0, sound_count_ = 0;
  u8 reference_lists_[kMostReferences] = {};
  u16 reference_ids_[kMostReferences] = {};
  u32 reference_count_ = 0;
};

// A bare record of a resource table (resource word 0, id word `id`) of `bytes` on the game heap,
// stored under its id; for tests that need a loaded record of a kind without its reader.
u32 PutResourceRecord(GameObjectResourceTable* table, u16 id, u32 bytes);
// An OGI `id` in the set's OGI table with one rigid model of one material resource, whose word +8
// (the drawable material) is `material`; answers the material resource's address. With
// `materials` 0 the model has none.
u32 PutOgiWithMaterial(GameResourcesPrototype* set, u16 id, u32 material, u32 materials = 1);
// A level sound `id` in the set's sound table (PutResourceRecord) as a loaded bank leaves it: its
// bank number the id, base pitch 4096, samples loaded.
GameSound* PutLoadedSound(GameResourcesPrototype* set, u16 id);
// Gives the node `record` (a game object's address, 0 none) as its own resource: stored at id 11 of
// the game set's objects table, which makes one when there is none; 0 sets the index to 0xFFFF.
void SetNodeResource(InstanceNodePrototype* node, u32 record);
// The use count (bits 0-15) of the record at id, -1 when the slot is empty.
s32 ResourceUsers(const GameObjectResourceTable* table, u16 id);

}  // namespace qt
