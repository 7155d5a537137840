// The object instance context: the agent of an object instance (one whose game object has an
// instance type from 0 to 8), made by the instance factory after the property holder and the
// creation helper. This header holds the base every context class shares (68 bytes; the class
// table at +64): construction and destruction with the object's resources acquired for the whole
// life of the context, the model given to the instance's model node, the default starter queued,
// and the link and attach helpers the script commands use. The common class and the per-type
// classes built on it are in game/objects/object_contexts.h. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/instances/linked_record.h"
#include "game/platform/module.h"

struct GameObject;
struct GameResourcesPrototype;
struct InstanceContext;
struct InstanceCreationHelperBase;
struct InstancePropsHolderBase;
struct Matrix4x4;
struct ObjectEventCaller;
struct TimeClock;

inline constexpr u32 kStartersSuppressed = 1u
                                           << 0;  // flags: no starter of the game object is queued
inline constexpr u16 kNoStarter = 0xFFFF;

// A hit handed to an agent's Damage and kept as its last damage.
struct DamageRecord {
  Vector4 point;  // x, y, z of the hit; w the strength handed on to the object node
  u32 kind;       // kind bits; object events send kObjectEventDamage
  u8 valid;       // 0: an empty record, not stored by the common damage
  u8 unused[3];
};
static_assert(offsetof(DamageRecord, kind) == 16);
static_assert(sizeof(DamageRecord) == 24);
inline constexpr u32 kObjectEventDamage = 1024;

// What the instance factory hands every context constructor.
struct InstanceConstructor {
  u32 record;                // the instance's LayoutInstance; its u16 at +80 is the object id
  GameObject* object;        // 0 when the instance names none
  InstanceContext* context;  // the owner
};
static_assert(sizeof(InstanceConstructor) == 12);
inline constexpr u32 kLayoutInstanceObjectId = 80;

struct ObjectInstanceContextBase {
  static constexpr u32 kTableWord = linked_record_slot::kTableWord;

  InstanceContext* owner;               // +0
  u16 starter_override;  // +4 queued instead of the object's default starter; kNoStarter none
  u16 object_id;                        // +6 0xFFFF when the instance has none
  GameObject* object;                   // +8 null when none
  InstancePropsHolderBase* holder;      // +12 owned by the common class
  InstanceCreationHelperBase* helper;   // +16 owned by the common class
  u16 chunk_id;                         // +20 0xFFFF until the factory sets it
  u16 flag_slot;                        // +22 persistent-flag slot, 0xFFFF none
  u32 start_word;                       // +24 cleared at every start
  u32 flags;                            // +28 kStartersSuppressed
  DamageRecord damage;                  // +32 the last damage taken
  u32 unused_38[2];
  u32 table;                            // +64 the class table
};
static_assert(offsetof(ObjectInstanceContextBase, starter_override) == 4);
static_assert(offsetof(ObjectInstanceContextBase, object) == 8);
static_assert(offsetof(ObjectInstanceContextBase, holder) == 12);
static_assert(offsetof(ObjectInstanceContextBase, helper) == 16);
static_assert(offsetof(ObjectInstanceContextBase, chunk_id) == 20);
static_assert(offsetof(ObjectInstanceContextBase, flag_slot) == 22);
static_assert(offsetof(ObjectInstanceContextBase, start_word) == 24);
static_assert(offsetof(ObjectInstanceContextBase, flags) == 28);
static_assert(offsetof(ObjectInstanceContextBase, damage) == 32);
static_assert(offsetof(ObjectInstanceContextBase, table) == ObjectInstanceContextBase::kTableWord);
static_assert(sizeof(ObjectInstanceContextBase) == 68);

// Byte offsets of the context operations in every context class's table (operation k at 8 k); the
// entries the lower layers call are declared with the linked record
// (game/instances/linked_record.h).
namespace agent_op {
inline constexpr ClassSlot<8, void(u32)> kStart{};                 // (restart flag)
inline constexpr ClassSlot<16, void(u32)> kDestroy{};              // (delete flag)
inline constexpr ClassSlot<24, s32()> kQuery{};                // () -> s32
inline constexpr ClassSlot<32, void()> kUnsupport{};            // ()
inline constexpr ClassSlot<40, void()> kUnsupportOverFocus{};   // ()
inline constexpr ClassSlot<48, void(u32)> kOperation6{};
inline constexpr auto kImpact = linked_record_slot::kImpact;
// (other instance, velocity, reverse), as the rides call it (the methods take three s32)
inline constexpr ClassSlot<64, void(InstanceContext*, const Vector4*, const Vector4*)>
    kContactNotice{};
inline constexpr auto kDamage = linked_record_slot::kDamage;
// (ChunkData* current, ChunkData* next) -> s32
inline constexpr ClassSlot<80, s32(u32, u32)> kCanChangeChunk{};
inline constexpr auto kGetPoint = linked_record_slot::kGetPoint;
// () -> helper address, 0 for a non-character
inline constexpr ClassSlot<96, u32()> kGetCharacterHelper{};
inline constexpr ClassSlot<104, void()> kOnWarped{};            // ()
inline constexpr ClassSlot<112, void(Vector4*)> kGetLookPosition{};     // (Vector4* out)
inline constexpr ClassSlot<120, void()> kNotice15{};            // ()
inline constexpr ClassSlot<128, void()> kNotice16{};            // ()
inline constexpr auto kOperation17 = linked_record_slot::kOperation17;
// (s32, s32); the spring-hung object's set points
inline constexpr ClassSlot<144, void(const Vector4*, const Vector4*)> kNotice18{};
inline constexpr ClassSlot<152, void(u32, const Vector4*)> kOperation19{};         // (s32, s32)
inline constexpr auto kOnObjectEvent = linked_record_slot::kOnObjectEvent;
inline constexpr ClassSlot<168, void(Vector4*, s32, f32)> kOperation21{};
inline constexpr ClassSlot<176, void(TimeClock*)> kUpdate{};              // (TimeClock*)
// the type-3 and character classes only, to 26
inline constexpr ClassSlot<184, void(TimeClock*)> kOperation23{};
inline constexpr ClassSlot<192, void(u32)> kOperation24{};
inline constexpr ClassSlot<200, void(s32)> kOperation25{};
inline constexpr ClassSlot<208, void(s32)> kOperation26{};
inline constexpr u32 kCommonSlots = 22;          // operations 1 to 22 in every class
}  // namespace agent_op

// Calls operation `op` (an agent_op offset) of a context through its class table.
template <u32 kOffset, typename R, typename... Args, typename... A>
R CallAgentOp(ObjectInstanceContextBase* x, ClassSlot<kOffset, R(Args...)> op, A... args) {
  return CallClassTableAt(x, ObjectInstanceContextBase::kTableWord, op, args...);
}

// The base constructor: the base table while it runs; the fields from the constructor record (the
// override and the chunk words 0xFFFF, the start word and flag bit 0 clear, the last damage reset),
// then the object's resources acquired in the game's set (nothing without a game object).
ObjectInstanceContextBase* ConstructObjectInstanceContext(ObjectInstanceContextBase* x,
                                                          const InstanceConstructor* c,
                                                          InstancePropsHolderBase* holder,
                                                          InstanceCreationHelperBase* helper);
// The base destructor: the base table again, the resources released as they were acquired, the
// context freed on bit 0 of `flags`.
void DestroyObjectInstanceContext(ObjectInstanceContextBase* x, u32 flags);
// The last damage as a new context has it: the default origin, kind 0, not valid.
void ResetDamageRecord(DamageRecord* record);
void ClearObjectContextWord(ObjectInstanceContextBase* x);

// Gives the instance's model node (class 3) the model of the object's OGI slot 0 from the set and
// the object's two animator values; nothing without a model node or a game object.
void ApplyObjectModel(ObjectInstanceContextBase* x, GameResourcesPrototype* set);
// Queues the override when set, else the object's starter slot 0 when flag bit 0 is clear, the
// object's byte 13 is nonzero and the slot holds a starter; nothing without a game object.
// The script commands call it RestartDefaultBehaviour (of the agent's Agent record).
void QueueDefaultStarter(ObjectInstanceContextBase* x);
// Start (operation 1 with 0), the model and the default starter, the start word cleared, then flag
// bit 0 cleared.
void ReinitObjectContext(ObjectInstanceContextBase* x, GameResourcesPrototype* set);
// Restart: operation 1 with `argument`, flag bit 0 cleared and the last damage reset, then the
// model and the default starter and the start word cleared.
void ReinitObjectContext(ObjectInstanceContextBase* x, GameResourcesPrototype* set, u32 unused,
                         u32 argument);
// QueueStarter with a copy of the id.
void QueueStarterById(ObjectInstanceContextBase* agent, const u16* id, InstanceContext* other,
                      u32 flag, u8 byte);
// Queues starter slot `slot` of the context's game object with `source` (nothing when the context
// has no object, its starters are suppressed, the slot is past the object's starter count or
// empty).
void QueueStarterSlot(ObjectInstanceContextBase* x, u32 slot, InstanceContext* source);

// Links `instance` to the owner's attachment node (made when absent); answers its result.
s32 LinkInstanceToContext(ObjectInstanceContextBase* x, InstanceContext* instance, s32 keep);
// Attaches `instance` to the owner: as a rider for slot 255 (low byte), else at the slot.
s32 AttachToObjectContext(ObjectInstanceContextBase* x, InstanceContext* instance, u32 options,
                          u32 slot, Matrix4x4* offset);
// The centre of the owner's world box; w is the maximum corner's.
void GetContextBoxCentre(ObjectInstanceContextBase* x, Vector4* out);

// The base class's operation bodies, the defaults of every class that does not replace them.
void AgentDoesNothing(ObjectInstanceContextBase* x);
void AgentStartDefault(ObjectInstanceContextBase* x, u32 restart);
void AgentNoticeOfThree(ObjectInstanceContextBase* x, s32 a, s32 b, s32 c);
void AgentNoticeOfTwo(ObjectInstanceContextBase* x, s32 a, s32 b);
void AgentLookPositionDefault(ObjectInstanceContextBase* x, Vector4* out);
void AgentOperation21Default(ObjectInstanceContextBase* x, Vector4* vector, s32 value, f32 amount);
void AgentUpdateDefault(ObjectInstanceContextBase* x, void* clock);
void AgentOperationOfOne(ObjectInstanceContextBase* x, s32 value);
s32 AgentAnswersZero(ObjectInstanceContextBase* x);
s32 AgentAnswersOne(ObjectInstanceContextBase* x);
s32 AgentImpactDefault(ObjectInstanceContextBase* x, InstanceContext* other, s32 value,
                       const Vector4* velocity);
s32 AgentGetPointDefault(ObjectInstanceContextBase* x, Vector4* out);
void AgentDamageDefault(ObjectInstanceContextBase* x, const DamageRecord* record,
                        InstanceContext* source, u32 notify);
s32 AgentCanChangeChunkDefault(ObjectInstanceContextBase* x, u32 current, u32 next);
