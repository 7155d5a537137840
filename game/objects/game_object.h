// Game objects: the kind record of a placeable thing, one per object id of a code section (its
// models, animations, scripts and sounds by slot, default instance properties, the other
// resources it needs, the commands run on each new instance), with the small records it is made of:
// ResourceReferences and their IdChain lists, ScriptPack, and the GameObjectBuilder that makes
// default records by class id. Items come from discs and mods: every count is checked against the
// bytes the item has left, and what does not fit is read as absent. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/game_string.h"
#include "game/loading/chunk_strings.h"
#include "game/loading/stream.h"
#include "game/platform/module.h"

struct InstancePropsList;
struct ResourceReferences;

// Commands run on each new instance (or a code model's pack): a word, then its command list when
// the word's low byte is nonzero.
struct ScriptPack {
  u32 word;
  u32 commands;  // first ScriptCommand, 0 when none
};
static_assert(sizeof(ScriptPack) == 8);

inline constexpr u32 kObjectAnimatorB = 0x3Fu;         // flags bits 0-5
inline constexpr u32 kObjectOwnsProperties = 1u << 28;
inline constexpr u32 kObjectHasProperties = 1u << 29;  // on disc: a property list follows
inline constexpr u32 kObjectHasReferences = 1u << 30;  // on disc: ResourceReferences follow
inline constexpr u32 kDefaultObjectFlags = 0x0FFFF000u;

struct GameObject {
  u32 resource;                  // bits 0-15 users, bit 17 asked for again
  s32 id;                        // the item's id word, -1 when made
  u32 flags;    // from disc: animator parameters, instance type (bits 20-27), 28-30
  u32 header2;  // from disc: byte 13 nonzero = script slot 0 is the default behaviour
  u32 header3;                   // from disc: byte 16 = the valid sound slots
  GameString name;
  InstancePropsList* properties; // the default instance properties, or 0
  ResourceReferences* references;
  ScriptPack append;             // run on each new instance context
  u32 receivers;                 // u32 array (array header), or 0
  u32 receiver_count;
  ObjectArray<u16> ogis;
  ObjectArray<u16> animations;
  ObjectArray<u16> scripts;      // the starter table
  ObjectArray<u16> fourth;
  ObjectArray<u16> sounds;
};
static_assert(offsetof(GameObject, flags) == 8);
static_assert(offsetof(GameObject, name) == 20);
static_assert(offsetof(GameObject, properties) == 32);
static_assert(offsetof(GameObject, references) == 36);
static_assert(offsetof(GameObject, append) == 40);
static_assert(offsetof(GameObject, receivers) == 48);
static_assert(offsetof(GameObject, receiver_count) == 52);
static_assert(offsetof(GameObject, ogis) == 56);
static_assert(offsetof(GameObject, animations) == 64);
static_assert(offsetof(GameObject, scripts) == 72);
static_assert(offsetof(GameObject, fourth) == 80);
static_assert(offsetof(GameObject, sounds) == 88);
static_assert(sizeof(GameObject) == 96);

// The first id of the object's OGI list, 0xFFFF when the list is empty.
inline u16 FirstOgiId(const GameObject* o) {
  return o->ogis.count != 0 && o->ogis.items != 0 ? GuestPointer<const u16>(o->ogis.items)[0]
                                                  : 0xFFFF;
}

// A list of 16-bit ids in 36-byte nodes. In the last node the link word is the number of ids it
// holds (0 to 16); in every other node it is the next node's address, and that node is full.
inline constexpr u32 kIdChainNodeIds = 16;
struct IdChain {
  u32 link;
  u16 ids[kIdChainNodeIds];
};
static_assert(sizeof(IdChain) == 36);

// The lists of a ResourceReferences, by mask bit.
enum ReferenceList : u32 {
  kReferencedObjects = 0,
  kReferencedOgis,
  kReferencedAnimations,
  kReferencedCodeModels,
  kReferencedScripts,
  kReferencedUnused,  // read and freed, resolved by nothing
  kReferencedSounds,  // sounds and voices
  kReferenceLists
};

struct ResourceReferences {
  u32 mask;
  IdChain* lists[kReferenceLists];  // 0 when the bit is clear
};
static_assert(offsetof(ResourceReferences, lists) == 4);
static_assert(sizeof(ResourceReferences) == 32);

struct IdChainIterator {
  u32 table;
  IdChain* head;
  IdChain* node;  // 0 when finished
  u32 index;
};
static_assert(sizeof(IdChainIterator) == 16);

// Class ids the builder makes defaults for.
inline constexpr u32 kGameObjectClass = 0x1B02;
inline constexpr u32 kPropsListClass = 0x1B04;
inline constexpr u32 kNamedRecord160Class = 0x1B0B;
inline constexpr u32 kNamedRecordNoDefaultClass = 0x1B0E;
inline constexpr u32 kCodeModelClass = 0x1B13;
inline constexpr u32 kNamedRecord40Class = 0x1B14;
inline constexpr u32 kNamedRecord80Class = 0x1B16;
inline constexpr u32 kReferencesClass = 0x1B18;

// The base of the named records the builder makes (160, 40 and 80 bytes; the rest of each record
// is its class's, zero as made).
struct NamedRecordBase {
  GameString name;  // its third word is the "word 8" a default record has 0 in
  u8 byte12;
  u8 byte13;
  u16 pad14;
  u32 reserved16;
  s32 reserved20;  // -1
  u8 byte24;   // 1
  u8 pad25[3];
  u32 table;
};
static_assert(offsetof(NamedRecordBase, reserved16) == 16);
static_assert(offsetof(NamedRecordBase, byte24) == 24);
static_assert(offsetof(NamedRecordBase, table) == 28);
static_assert(sizeof(NamedRecordBase) == 32);

// Game objects.
void ReadGameObject(GameObject* object, Stream* stream);
// Clears a 96-byte block as a new object and reads it (resource word's low 18 bits cleared, id -1).
GameObject* CreateGameObject(GameObject* object, Stream* stream);
void InitDefaultGameObject(GameObject* object);
void InitGameObjectScriptAppend(ScriptPack* pack);
// The animation id of animation slot `slot`; 0xFFFF (none) for a slot past the object's array (the
// slot comes from script data).
void GetAnimID_FromObject(u16* out, const GameObject* object, u32 slot);
u32* GetTriggerReceiver(GameObject* object, u32 i);
void DestroyGameObject(GameObject* object, u32 flags);

// References and id chains.
void InitResourceReferences(ResourceReferences* references);
void ReadResourceReferences(ResourceReferences* references, Stream* stream);
void DestroyResourceReferences(ResourceReferences* references, u32 flags);
// A new head node (link 0, every id 0xFFFF); null when the heap has no room.
IdChain* NewIdChainNode();
void ReadIdChain(IdChain* head, Stream* stream);
// Appends after the last id, adding a node when the last one is full; answers the node that took
// it (null when the heap had no room for a node).
IdChain* AppendToIdChain(IdChain* head, const u16* id);
// Frees the nodes after `node` (a loop, however long the chain), then `node` itself on bit 0.
void FreeIdChain(IdChain* node, u32 flags);
// The number of ids a chain holds.
u32 IdChainCount(const IdChain* head);

IdChainIterator* InitIdChainIterator(IdChainIterator* it, IdChain* head);
void IdChainIteratorFirst(IdChainIterator* it);
bool IdChainIteratorIsDone(const IdChainIterator* it);
void IdChainIteratorNext(IdChainIterator* it);
u16* GetNextObjectElemIdAddress(const IdChainIterator* it);
void DestroyIdChainIterator(IdChainIterator* it, u32 flags);

// Script packs.
void LoadScriptPack(ScriptPack* pack, Stream* stream);
void DestroyScriptPack(ScriptPack* pack);

// Stream utilities.
void ReadStreamU16(u16* destination, Stream* stream);
void ReadStreamU32(u32* destination, Stream* stream);

// The builder: a 4-byte object of the builder registry answering Build(class id, kind) with a new
// default record, or 0 for a class id it does not make.
struct GameObjectBuilder {
  u32 table;
};
GameObjectBuilder* InitGameObjectBuilder(GameObjectBuilder* builder);
u32 GameObjectBuilderBuild(GameObjectBuilder* builder, u32 class_id, s32 kind);
void DestroyGameObjectBuilder(GameObjectBuilder* builder, u32 flags);
void DestroyNamedRecord(NamedRecordBase* record, u32 flags);
