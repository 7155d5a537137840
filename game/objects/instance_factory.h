// The instance factory (GameResourceManager, 40 bytes; kept in G_GameResourcesManager_) and the
// creation of instance contexts through it: CreateInstanceContext drives the factory's creation
// slots for a layout record (admission, model node, object node, the per-type nodes, the
// configuration), CreateInstance and SpawnFromTemplateContext spawn at run time,
// MakeTriggerContext makes trigger and camera instances. The factory's masks and request word are
// standing state each creator sets before it creates. Layout records, object ids and slot ids come
// from discs and mods: an id whose slot lies at or beyond its table names nothing (as 0xFFFF
// does), a node whose class slot is taken is not stored, nothing is read outside a table. Game
// fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct ChunkEntry;
struct GameNode;
struct GameObject;
struct GameResourcesPrototype;
struct InstanceConstructor;
struct InstanceContext;
struct InstancePropsHolderBase;
struct InstancePropsList;
struct LayoutInstance;
struct LayoutTrigger;

struct GameResourceManager {
  static constexpr u32 kTableWord = 36;

  u32 set_mask;           // context flags added to every new context
  u32 clear_mask;         // context flags removed from every new context
  u32 requests;           // kRequest* bits and the spawn value
  u16 reserved;           // 0xFFFF at construction, not read
  u16 spare_0e;
  GameResourcesPrototype* resources;  // +16 the object table by id & 0x7FFF
  u32 templates;          // +20 InstanceTemplate addresses
  u32 template_count;
  u32 template_capacity;
  u32 template_step;
  u32 table;              // +36 the class table
};
static_assert(offsetof(GameResourceManager, requests) == 8);
static_assert(offsetof(GameResourceManager, reserved) == 12);
static_assert(offsetof(GameResourceManager, resources) == 16);
static_assert(offsetof(GameResourceManager, templates) == 20);
static_assert(offsetof(GameResourceManager, template_step) == 32);
static_assert(offsetof(GameResourceManager, table) == GameResourceManager::kTableWord);
static_assert(sizeof(GameResourceManager) == 40);

// RequestWord bits.
inline constexpr u32 kRequestSpawnedSlot = 1u << 0;      // a slot in the spawned-instance table
inline constexpr u32 kRequestBit1 = 1u << 1;             // cleared by every creator, read by none
inline constexpr u32 kRequestRecordProperties = 1u << 2; // holders take the record's own list
inline constexpr u32 kRequestPersistentSlots = 1u << 3;  // persistent-flag slots when asked for
inline constexpr u32 kRequestBit4 = 1u << 4;             // set at construction, read by none
inline constexpr u32 kSpawnValueShift = 5;               // bits 5-12
inline constexpr u32 kSpawnValueMask = 0xFFu;
inline constexpr u32 kNoSpawnValue = 255;
inline constexpr u32 kRequestsAtConstruction = 0x1FF0;   // spawn value 255, bit 4
inline constexpr u32 kFactoryTemplateRoom = 10;
inline constexpr u32 kContextFlag200 = 0x200u;           // always set by ConfigureContext
inline constexpr u32 kContextFromRecordFlags = 0x4000u;  // the record list's byte 4 bit 4
inline constexpr u32 kContextModelOnly = 0x400u;

inline u32 SpawnValue(const GameResourceManager* f) {
  return (f->requests >> kSpawnValueShift) & kSpawnValueMask;
}
inline void SetSpawnValue(GameResourceManager* f, u32 value) {
  f->requests = (f->requests & ~(kSpawnValueMask << kSpawnValueShift)) |
                ((value & kSpawnValueMask) << kSpawnValueShift);
}

// The factory's class-table slots (byte offsets; slot k at 8 k).
namespace factory_slot {
// (entry, record) -> non-zero: create
inline constexpr ClassSlot<8, s32(ChunkEntry*, LayoutInstance*)> kAdmit{};
// (entry, record, context, object node) -> node or 0
inline constexpr ClassSlot<16, GameNode*(ChunkEntry*, LayoutInstance*, InstanceContext*, GameNode*)>
    kRoleNode{};
// (entry, game object, context) -> node
inline constexpr ClassSlot<24, GameNode*(ChunkEntry*, GameObject*, InstanceContext*)> kObjectNode{};
// (entry, record, context) -> model node or 0
inline constexpr ClassSlot<32, GameNode*(ChunkEntry*, LayoutInstance*, InstanceContext*)>
    kVisualNode{};
// (entry, layout trigger, context) -> node
inline constexpr ClassSlot<40, GameNode*(ChunkEntry*, LayoutTrigger*, InstanceContext*)>
    kTriggerNode{};
// (entry, layout camera, context) -> node
inline constexpr ClassSlot<48, GameNode*(ChunkEntry*, LayoutTrigger*, InstanceContext*)>
    kCameraNode{};
// (entry, holder)
inline constexpr ClassSlot<56, void(ChunkEntry*, InstancePropsHolderBase*)> kApplySpawn{};
// (entry, game object, record, context) -> context or 0
inline constexpr ClassSlot<64, InstanceContext*(ChunkEntry*, GameObject*, LayoutInstance*,
                                                InstanceContext*)>
    kConfigure{};
}  // namespace factory_slot
inline constexpr u32 kTriggerKind = 5;    // MakeTriggerContext's slot for trigger volumes
inline constexpr u32 kCameraKind = 6;     // and for cameras

// Construction: masks 0, requests kRequestsAtConstruction, the u16 0xFFFF, the set, template
// room for 10 (40 bytes from the game heap), the prototype's table; the game class sets its own.
GameResourceManager* InitGameResourceManagerPrototype(GameResourceManager* factory,
                                                      GameResourcesPrototype* set);
GameResourceManager* ConstructGameFactory(GameResourceManager* factory,
                                          GameResourcesPrototype* set);
// The prototype's table again, the template storage freed (not the templates); the factory freed
// on bit 0 of `flags`.
void DestroyGameResourceManagerPrototype(GameResourceManager* factory, u32 flags);
// The factory G_GameResourcesManager_ holds (null before the chunk manager stores one).
GameResourceManager* GameFactory();

// The request setters.
void RequestSpawnedSlot(GameResourceManager* factory);
void CancelSpawnedSlot(GameResourceManager* factory);
void ClearRequestBit1(GameResourceManager* factory);
void UseRecordProperties(GameResourceManager* factory);
void RequestPersistentFlagSlots(GameResourceManager* factory);
void CancelPersistentFlagSlots(GameResourceManager* factory);
void SetRequestBit4(GameResourceManager* factory);
void ClearRequestBit4(GameResourceManager* factory);

// The game object a layout id names in the factory's set: null for 0xFFFF, an id whose slot lies
// past the object table, an empty slot, or a factory without a set.
GameObject* FactoryObject(const GameResourceManager* factory, u16 object_id);
// The instance type of an object: bits 20-27 of its kind word.
u32 ObjectInstanceType(const GameObject* object);

// The prototype's slots.
s32 AdmitInstance(GameResourceManager* factory, ChunkEntry* entry,
                  const LayoutInstance* record);  // 1
GameNode* CreateRoleNode(GameResourceManager* factory, ChunkEntry* entry, LayoutInstance* record,
                         InstanceContext* context, GameNode* object_node);  // 0
GameNode* CreateObjectNode(GameResourceManager* factory, ChunkEntry* entry, GameObject* object,
                           InstanceContext* context);
GameNode* GetOgiNodeFromInstance(GameResourceManager* factory, ChunkEntry* entry,
                                 LayoutInstance* record, InstanceContext* context);
GameNode* CreateCameraNode(GameResourceManager* factory, ChunkEntry* entry, LayoutTrigger* camera,
                           InstanceContext* context);
// Writes the spawn value (when not 255) into the holder's int property 0 when it declares ints,
// else as extra int 0 when it has an extra block; else nothing.
void ApplySpawnValue(GameResourceManager* factory, ChunkEntry* entry,
                     InstancePropsHolderBase* holder);
// Flags = ((flags | 0x200) | set mask) & ~clear mask; a spawned-instance slot on request bit 0
// when the context has none; 0x4000 when the record's list has bit 4 of its byte 4. Answers 0.
u32 ConfigureContext(GameResourceManager* factory, ChunkEntry* entry, GameObject* object,
                     LayoutInstance* record, InstanceContext* context);
// The game class's own slots 2 and 3 (slot 5 is GetTriggerNode of the trigger nodes).
// By the object's instance type: the holder (with the record's list on request bit 2, else the
// object's default list), the creation helper, the object context, the object node; the context's
// clock number (2 for types 0 and 7) and the type's further effect; the object context handed to
// `object_node` (its slot 12). Null for a type above 8 or a record naming no object.
GameNode* GetNodeBasedOnInstanceType(GameResourceManager* factory, ChunkEntry* entry,
                                     LayoutInstance* record, InstanceContext* context,
                                     GameNode* object_node);
// The class-1 node of an object by its instance type: an InstanceNodeType0 (motion flag 1 for types
// 0, 3, 4, 5), the title's type-1 pickup node for kind & 0xFE000 == 0x10000 and type 8's projectile
// node (both made by their own constructors), none above 8 or without an object.
GameNode* GetInstanceNodeFromObject(GameResourceManager* factory, ChunkEntry* entry,
                                    GameObject* object, InstanceContext* context);
// The model node of the object's first OGI id (its resource null for 0xFFFF or an id past the OGI
// table) with the kind word's two 6-bit values; null without an object.
GameNode* GetOgiNodeFromObject(GameObject* object);

// Slot 3 with the record's object, and the context stored in the reference table at the low byte of
// the record's slot id when a node came back and the id is not 0xFFFF.
GameNode* CreateObjectNodeAndRegister(GameResourceManager* factory, ChunkEntry* entry,
                                      LayoutInstance* record, InstanceContext* context);

// The object instance context of instance type `type` (0 to 8) on the game heap, constructed with
// the record, the holder and the helper (type 8 with its own table after the common part); null
// when the heap is full, the holder and helper then still the caller's.
struct InstanceCreationHelperBase;
struct ObjectInstanceContextBase;
ObjectInstanceContextBase* NewObjectContext(u32 type, const InstanceConstructor* c,
                                            InstancePropsHolderBase* holder,
                                            InstanceCreationHelperBase* helper);

// The three-word constructor record every object context takes.
InstanceConstructor* InitInstanceConstructor(InstanceConstructor* c, LayoutInstance* record,
                                             GameResourcesPrototype* set, InstanceContext* context);
void DestroyInstanceConstructor(InstanceConstructor* c, u32 flags);
u32 RETURN_BACK(u32 value);

// The context of a layout record: 0 when the factory refuses or no context could be made; the
// finishing operation's answer when it is non-zero (the new context registered and removed, the
// living context it was folded into answering); else the placed, noded and registered context.
InstanceContext* CreateInstanceContext(GameResourceManager* factory, ChunkEntry* entry,
                                       LayoutInstance* record);
// A run-time spawn of object `object_id` at `position` turned by `angles` (x, y, z in angle units)
// with the object's default list (none without an object).
InstanceContext* CreateInstance(GameResourceManager* factory, ChunkEntry* entry, u16 object_id,
                                const Vector4* position, const s32* angles);
// A trigger (slot kTriggerKind) or camera (kCameraKind) instance of a layout record: the slot's
// node with the record's time, placement, box and the factory's masks; registered with the chunk.
InstanceContext* MakeTriggerContext(GameResourceManager* factory, ChunkEntry* entry,
                                    LayoutTrigger* layout, u32 slot);
InstanceContext* MakeTriggerInstance(GameResourceManager* factory, ChunkEntry* entry,
                                     LayoutTrigger* layout);
InstanceContext* MakeCameraInstance(GameResourceManager* factory, ChunkEntry* entry,
                                    LayoutTrigger* layout);
// A spawn that takes the properties of a live instance `source`: the object's default list when
// `use_object_defaults` and it has one, else a copy of the source holder's values (declared and
// extra). 0 when the factory refuses.
InstanceContext* SpawnFromTemplateContext(GameResourceManager* factory, ChunkEntry* entry,
                                          InstanceContext* source, u16 object_id,
                                          const Vector4* position, const s32* rotation,
                                          s32 use_object_defaults);

// A property list with room for the counts (no table for a count of 0; contents not set); byte 3
// and the word at +4 are 0.
InstancePropsList* InitPropsListWithCounts(InstancePropsList* list, u32 angles, u32 floats,
                                           u32 ints);
// Entry i of a group (i below the group's count; not checked, as the callers bound it).
void SetPropsListAngle(InstancePropsList* list, u32 i, const s32* source);
void SetPropsListFloat(InstancePropsList* list, u32 i, f32 value);
void SetPropsListInt(InstancePropsList* list, u32 i, s32 value);
