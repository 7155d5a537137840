// The game's resource set: one table per resource kind of a code section (game objects, scripts,
// animations, OGI models, code models, sounds), one voice table per speech language, and one
// deletion ring per table. A table maps a 15-bit resource id to its loaded record; every record
// starts with its resource word (bits 0-15 its users, bit 17 asked for again by a later section)
// and its id word. The set lives for the whole run (G_GameResourcesObjectPointer). Ids from code
// sections are outside input: every lookup and store refuses an index at or above the table's
// capacity. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/loading/deletion_queue.h"
#include "game/platform/module.h"

enum ResourceKind : u32 {
  kObjectResources = 0,
  kScriptResources,
  kAnimationResources,
  kOgiResources,
  kCodeModelResources,
  kSoundResources,  // sounds and voices share the record and the table class
  kResourceKinds
};

inline constexpr u32 kTableCapacityMask = 0x3FFFu;
inline constexpr u32 kTableNotObjects = 0x8000u;  // flags bit 15: every kind but objects
inline constexpr u32 kResourceIdMask = 0x7FFFu;
inline constexpr u32 kNoResourceId = 0xFFFFu;     // low 16 bits of an id word naming no slot
inline constexpr u32 kResourceUsers = 0xFFFFu;    // resource word: the use count
inline constexpr u32 kResourceAskedAgain = 0x20000u;
inline constexpr u32 kResourceMadeClear = 0x3FFFFu;  // bits a record's maker clears

struct GameObjectResourceTable {
  static constexpr u32 kTableWord = 20;

  u32 flags;    // bits 0-13 capacity, bit 15 kTableNotObjects
  u32 records;  // capacity u32 record addresses by id, 0 empty
  u32 ids;      // capacity u16: the ids the last section read registered, in load order
  u32 zero;
  DeletionQueue* ring;
  u32 table;    // class table
};
static_assert(offsetof(GameObjectResourceTable, ids) == 8);
static_assert(offsetof(GameObjectResourceTable, ring) == 16);
static_assert(offsetof(GameObjectResourceTable, table) == GameObjectResourceTable::kTableWord);
static_assert(sizeof(GameObjectResourceTable) == 24);

struct GameResourcesPrototype {
  static constexpr u32 kTableWord = 64;

  u32 voice_count;                           // voice tables: one per speech language
  u32 word;                                  // the creator's, not read here
  GameObjectResourceTable* tables[kResourceKinds];
  u32 voices;                                // array of voice_count table addresses
  DeletionQueue* rings[kResourceKinds];
  u32 voice_rings;                           // array of voice_count ring addresses
  u32 table;                                 // class table
};
static_assert(offsetof(GameResourcesPrototype, tables) == 8);
static_assert(offsetof(GameResourcesPrototype, voices) == 32);
static_assert(offsetof(GameResourcesPrototype, rings) == 36);
static_assert(offsetof(GameResourcesPrototype, voice_rings) == 60);
static_assert(offsetof(GameResourcesPrototype, table) == GameResourcesPrototype::kTableWord);
static_assert(sizeof(GameResourcesPrototype) == 68);

// Class-table offsets of a resource table.
namespace table_slot {
inline constexpr ClassSlot<8, void(u32)> kDestroy{};   // (flags)
inline constexpr ClassSlot<16, void()> kReleaseAll{};  // ()
// (count): before a section's items are handed out
inline constexpr ClassSlot<24, void(u32)> kItemCount{};
inline constexpr ClassSlot<32, void(u32, u32, u32)> kSectionEnd{};  // (handed out, count, base)
}  // namespace table_slot
// Class-table offsets of the resource set.
inline constexpr ClassSlot<8, void(u32)> kSetDestroySlot{};    // (flags)
// The prototype's: (word) one step of deferred deletion; whether it deleted anything is not
// passed on through the table, whose other classes answer nothing there.
inline constexpr ClassSlot<16, void(u32)> kSetStepSlot{};
// The game's set (`GameResources`) at the same slot: (clear first) registers the title's pickup and
// projectile code models (`RegisterTitleCodeModels`), called with 0 once a chunk's code has loaded.
inline constexpr ClassSlot<16, void(u32)> kSetRegisterCodeModelsSlot{};

// Start-up capacities of the game's set.
inline constexpr u32 kStartupVoiceTables = 5;
inline constexpr u32 kStartupCapacity[kResourceKinds] = {1500, 8000, 2500, 1500, 200, 2000};
inline constexpr u32 kStartupVoiceCapacity = 2000;

inline u32 TableCapacity(const GameObjectResourceTable* t) { return t->flags & kTableCapacityMask; }
inline u32* TableRecords(const GameObjectResourceTable* t) { return GuestPointer<u32>(t->records); }
inline u16* TableIds(const GameObjectResourceTable* t) { return GuestPointer<u16>(t->ids); }
// The record at id's slot, 0 when none (or the slot is past the table; a null table has none).
u32 TableRecord(const GameObjectResourceTable* t, u32 id);
// The address of id's slot, null when the slot is past the table.
u32* TableSlot(const GameObjectResourceTable* t, u32 id);
// The OGI model of an id (its low 15 bits) in the set's OGI table: 0 for 0xFFFF, a null set, a slot
// past the table or an empty one.
u32 OgiModelOfId(const GameResourcesPrototype* set, u16 id);
// The voice table of speech language `language`, null when the set has none for it.
GameObjectResourceTable* VoiceTable(const GameResourcesPrototype* set, u32 language);
DeletionQueue* VoiceRing(const GameResourcesPrototype* set, u32 language);
// The voice table of CurrentLanguageIndex.
GameObjectResourceTable* CurrentVoiceTable(const GameResourcesPrototype* set);

// Stores the voice count and the word, links the nine graphics tables to their static rings,
// stores the class table and clears every table and ring word.
GameResourcesPrototype* InitResources(GameResourcesPrototype* set, u32 voice_count, u32 word);
// A new table of the kind with its ring, stored into the set (InitScriptTable also into
// G_ScriptTable). Capacities are 14-bit. Null when the heap has no room (the set keeps 0).
GameObjectResourceTable* InitObjectTable(GameResourcesPrototype* set, u32 capacity);
GameObjectResourceTable* InitScriptTable(GameResourcesPrototype* set, u32 capacity);
GameObjectResourceTable* InitAnimationTable(GameResourcesPrototype* set, u32 capacity);
GameObjectResourceTable* InitOgiTable(GameResourcesPrototype* set, u32 capacity);
GameObjectResourceTable* InitCodeModelTable(GameResourcesPrototype* set, u32 capacity);
GameObjectResourceTable* InitSoundTable(GameResourcesPrototype* set, u32 capacity);
GameObjectResourceTable* InitResourceTable(GameResourcesPrototype* set, ResourceKind kind,
                                           u32 capacity);
// One sounds-kind table and ring per speech language; answers the voice table array.
u32 InitVoiceTables(GameResourcesPrototype* set, u32 capacity);
// Constructs a sounds/voices table in place (no ring, one id array).
GameObjectResourceTable* SoundTable_Construct(GameObjectResourceTable* table, u32 capacity);
// The game's set in the game context's record (+76): the start-up capacities, kept in
// G_GameResourcesObjectPointer; a table the heap refused stays 0. (Formerly CreateGameResources.)
GameResourcesPrototype* InitializeAllGameResources(GameResourcesPrototype* set);
inline constexpr u32 kGameResourcesWord = 0x2F4960;
// The game's set as G_GameResourcesObjectPointer holds it (null before InitializeAllGameResources).
GameResourcesPrototype* GameResourceSet();

// Calls every table's release-all (the six kinds, then the voice tables from language 0).
void ReleaseAllCodeResources(GameResourcesPrototype* set);

// The kind of a table by its class table, kResourceKinds for none.
ResourceKind TableKind(const GameObjectResourceTable* t);
// Destroys one record of the kind with its deleting destructor.
void DestroyResourceRecord(ResourceKind kind, u32 record);

// Table operations (the kinds' class-table entries).
void DestroyResourceTable(GameObjectResourceTable* t, u32 flags);
void ReleaseAllTableResources(GameObjectResourceTable* t);
void ResolveTableScripts(GameObjectResourceTable* t, u32 count);
void QueueSoundDataReaders(GameObjectResourceTable* t, u32 count, u32 unused, u32 base);

// Destroys every table and every pending record, frees the rings and arrays; bit 0 frees the set.
void DestroyGameResourcesPrototype(GameResourcesPrototype* set, u32 flags);
void DestroyGameResources(GameResourcesPrototype* set, u32 flags);
// One step of deferred deletion: one code-section record when any is pending, else the oldest voice
// of every language, else the oldest record of each of the nine graphics rings. 1 when it found
// work, 0 when every ring was empty.
s32 ResourcesStep(GameResourcesPrototype* set);

// The nine graphics tables' static rings (materials first, as the step takes them).
DeletionQueue* GraphicsRing(u32 index);
inline constexpr u32 kGraphicsRings = 9;
