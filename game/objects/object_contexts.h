// The object instance contexts of the title: the common class ObjectInstanceContext (96 bytes over
// the base of game/objects/object_instance_context.h; it owns the holder and the creation helper,
// and gives the common start, damage and object event) and the per-type classes built on it: the
// plain types 1, 3, 4, 5, 6 and 8, the balanced crate (type 2), the spring-hung object (type 7) and
// the playable character (type 0, game/instances/playable_character_context.h). Instance flags and
// properties come from the disc: every value is taken as it comes. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/objects/object_instance_context.h"
#include "game/platform/module.h"

struct ChunkData;
struct EventCaller;
struct GameNode;
struct TimeClock;

struct ObjectInstanceContext {
  ObjectInstanceContextBase base;
  u32 unused_44[7];
};
static_assert(sizeof(ObjectInstanceContext) == 96);

// Instance types 1, 4, 5, 6 and 8 add nothing.
using ObjectInstanceContextType1 = ObjectInstanceContext;

struct ObjectInstanceContextType3 {
  ObjectInstanceContext common;
  Vector4 vector;  // the origin with w = 1 at construction; carried across chunk links
};
static_assert(offsetof(ObjectInstanceContextType3, vector) == 96);
static_assert(sizeof(ObjectInstanceContextType3) == 112);

// Balanced crate state word.
inline constexpr u32 kCrateBroken = 1u << 0;
inline constexpr u32 kCratePreviousShift = 1;  // bits 1-4
inline constexpr u32 kCrateCurrentShift = 5;   // bits 5-8
inline constexpr u32 kCrateDelayShift = 9;     // bits 9-16
inline constexpr u32 kCrateStateMask = 0xFu;
inline constexpr u32 kCrateDelayMask = 0xFFu;
enum CrateState : u32 { kCrateNew = 0, kCrateResting = 1, kCrateFalling = 2, kCrateHandled = 3 };
// Crate bits of its creation helper's state word.
inline constexpr u32 kCrateInAir = 1u << 0;
inline constexpr u32 kCrateOnStaticGround = 1u << 1;

struct ObjectInstanceContextType2 {
  ObjectInstanceContext common;
  u32 state;     // kCrate* bits, previous and current state, delay counter
  f32 speed;     // vertical, units a second, up positive
  u32 unused_68[2];
};
static_assert(offsetof(ObjectInstanceContextType2, state) == 96);
static_assert(offsetof(ObjectInstanceContextType2, speed) == 100);
static_assert(sizeof(ObjectInstanceContextType2) == 112);

struct ObjectSpringBody;
struct ObjectInstanceContextType7 {
  ObjectInstanceContext common;
  ObjectSpringBody* spring;  // made at the first start; owned
  u32 reserved;              // 0 when made, not read
  u32 unused_68[2];
  Vector4 target;            // where the object is heading
  Vector4 current;           // where it hangs now
};
static_assert(offsetof(ObjectInstanceContextType7, spring) == 96);
static_assert(offsetof(ObjectInstanceContextType7, target) == 112);
static_assert(offsetof(ObjectInstanceContextType7, current) == 128);
static_assert(sizeof(ObjectInstanceContextType7) == 144);

// The creation helper state bits of type 3.
inline constexpr u32 kType3Snaps = 1u << 0;      // instance flag bit 18
inline constexpr u32 kType3Notice = 1u << 2;
inline constexpr u32 kType3Follows = 1u << 5;
inline constexpr u32 kType3StateByteShift = 6;   // bits 6-13: int property 2

// The instance's node classes an object context reads.
inline constexpr u32 kObjectNodeClassOfContext = 1;
inline constexpr u32 kContextShadowNodeClass = 10;
inline constexpr u32 kCharacterNodeClass = 12;

// Constructors: the base steps (ConstructObjectInstanceContext), then the class's table and fields.
ObjectInstanceContext* InitObjectInstanceContext(ObjectInstanceContext* x,
                                                 const InstanceConstructor* c,
                                                 InstancePropsHolderBase* holder,
                                                 InstanceCreationHelperBase* helper);
// Types 1, 4, 5, 6 and 8 (`type`; the factory's type-8 table set after the common part).
ObjectInstanceContext* InitPlainObjectContext(ObjectInstanceContext* x, u32 type,
                                              const InstanceConstructor* c,
                                              InstancePropsHolderBase* holder,
                                              InstanceCreationHelperBase* helper);
ObjectInstanceContextType3* InitObjectContextType3(ObjectInstanceContextType3* x,
                                                   const InstanceConstructor* c,
                                                   InstancePropsHolderBase* holder,
                                                   InstanceCreationHelperBase* helper);
ObjectInstanceContextType2* InitBalancedCrateContext(ObjectInstanceContextType2* x,
                                                     const InstanceConstructor* c,
                                                     InstancePropsHolderBase* holder,
                                                     InstanceCreationHelperBase* helper);
ObjectInstanceContextType7* InitSpringHungContext(ObjectInstanceContextType7* x,
                                                  const InstanceConstructor* c,
                                                  InstancePropsHolderBase* holder,
                                                  InstanceCreationHelperBase* helper);

// The common destruction (after a class's own part): the holder and the helper destroyed and freed,
// then the base destruction.
void DestroyObjectContext(ObjectInstanceContext* x, u32 flags);

// The common operations.
void CommonObjectStart(ObjectInstanceContext* x, u32 restart);
void CommonObjectDamage(ObjectInstanceContext* x, const DamageRecord* record,
                        InstanceContext* source, u32 notify);
void CommonObjectEvent(ObjectInstanceContext* x, EventCaller* event, InstanceContext* source);
// The starter slot of an object-event kind (its enable bit is the helper's IsEventEnabled).
u32 EventKindStarterSlot(u32 kind);

// The instance's main object node (its per-type instance node: classes 13, 14, 15, 12, 16, 17, 20,
// 18, 19 in that order), null when none; and the object context it keeps (its word at +24).
// Also known as `FUN_001721a8`.
GameNode* AgentNodeOf(InstanceContext* instance);
ObjectInstanceContextBase* MainObjectContext(InstanceContext* instance);

// The common class's further operations (called by name: they have no table slot).
void SendContactDamage(ObjectInstanceContext* x, InstanceContext* instance);
void SetBodyVelocity(ObjectInstanceContext* x, const Vector4* velocity);
void NotifyObjectNode(ObjectInstanceContext* x, s32 value);
s32 RayCastFromContext(ObjectInstanceContext* x, const Vector4* origin, Vector4* direction,
                       u32 option, void* query, u32 mask);

// The damage record an object event hands back: this owner's position, kind 1024, valid.
void ContactDamageRecord(InstanceContext* owner, DamageRecord* out);

// Per-type operations.
void Type1Damage(ObjectInstanceContext* x, const DamageRecord* record, InstanceContext* source,
                 u32 notify);
// Type 3's start: the common start, helper state bit 0 from instance flag bit 18, bits 6-13 from
// the low byte of int property 2, the ground snap when bit 0 is set, then a box shadow of kind 4 on
// a first start. The playable character's set-up reset runs it first (its class derives from type
// 3's: bits 6-13 are its health). Also known as `FUN_0013d5f8` (the title object's finishing).
void Type3Start(ObjectInstanceContextType3* x, u32 restart);
s32 Type3Impact(ObjectInstanceContextType3* x, InstanceContext* other, s32 value,
                const Vector4* velocity);
void Type3Damage(ObjectInstanceContextType3* x, const DamageRecord* record, InstanceContext* source,
                 u32 notify);
s32 Type3CanChangeChunk(ObjectInstanceContextType3* x, ChunkData* current, ChunkData* next);
// Type 3's update: with helper state bit 5 operation 23 with the clock, else with bit 0 the ground
// snap, else operation 24 with 1 when the vector along the down vector exceeds float property 3.
// The playable character's part machine runs it as its landing check (bit 5: a fall is tracked,
// the vector: its velocity). Also known as `FUN_001409e0` (the landing check).
void Type3Update(ObjectInstanceContextType3* x, TimeClock* clock);
void Type3Notice(ObjectInstanceContextType3* x);
void Type4Start(ObjectInstanceContext* x, u32 restart);
s32 Type4Impact(ObjectInstanceContext* x, InstanceContext* other, s32 value,
                const Vector4* velocity);
void Type6Start(ObjectInstanceContext* x, u32 restart);
void Type8Damage(ObjectInstanceContext* x, const DamageRecord* record, InstanceContext* source,
                 u32 notify);

// The balanced crate.
void CrateStart(ObjectInstanceContextType2* x, u32 restart);
void CrateStartFalling(ObjectInstanceContextType2* x);
// `record`'s second word is the new vertical speed.
void CrateFallWithSpeed(ObjectInstanceContextType2* x, const u32* record);
void CrateUpdate(ObjectInstanceContextType2* x, TimeClock* clock);
s32 CrateImpact(ObjectInstanceContextType2* x, InstanceContext* other, s32 value,
                const Vector4* velocity);
void CrateNotice(ObjectInstanceContextType2* x);
inline u32 CrateCurrentState(const ObjectInstanceContextType2* x) {
  return (x->state >> kCrateCurrentShift) & kCrateStateMask;
}
inline u32 CratePreviousState(const ObjectInstanceContextType2* x) {
  return (x->state >> kCratePreviousShift) & kCrateStateMask;
}

// The spring-hung object.
void SpringStart(ObjectInstanceContextType7* x, u32 restart);
void SpringSetPoints(ObjectInstanceContextType7* x, const Vector4* current, const Vector4* target);
void SpringUpdate(ObjectInstanceContextType7* x, TimeClock* clock);
void DestroySpringHungContext(ObjectInstanceContextType7* x, u32 flags);

// The shared constants the object contexts and the character code read, set once at start.
void InitObjectContextConstants();

// The entries of operations 1 to 19 (the base's table) and 1 to 22 (every other class) of a context
// class table (game/core/class_table.h), the class's bodies named, every other operation the
// base's default (operations 6 and 17 unchecked: no text gives them a signature, and the playable
// character's 6 takes its creation argument where the others' do nothing with none); a table adds
// its further entries after:
//   const ClassTableSlot kSlots[] = {QR_AGENT_SLOTS(Start, Destroy, ...), {agent_op::kOperation23,
//   ...}};
#define QR_AGENT_SLOTS_TO_19(start, destroy, query, unsupport, impact, damage, change, point,   \
                             helper, look, notice15, notice18)                                  \
  QR_SLOT_METHOD(agent_op::kStart, 0, &start), QR_SLOT_METHOD(agent_op::kDestroy, 0, &destroy), \
      QR_SLOT_METHOD(agent_op::kQuery, 0, &query),                                              \
      QR_SLOT_METHOD(agent_op::kUnsupport, 0, &unsupport),                                      \
      QR_SLOT_METHOD(agent_op::kUnsupportOverFocus, 0, &unsupport),                             \
      {agent_op::kOperation6, 0, QR_CLASS_METHOD(&AgentDoesNothing)},                           \
      QR_SLOT_METHOD(agent_op::kImpact, 0, &impact),                                            \
      QR_SLOT_METHOD(agent_op::kContactNotice, 0, &AgentNoticeOfThree),                         \
      QR_SLOT_METHOD(agent_op::kDamage, 0, &damage),                                            \
      QR_SLOT_METHOD(agent_op::kCanChangeChunk, 0, &change),                                    \
      QR_SLOT_METHOD(agent_op::kGetPoint, 0, &point),                                           \
      QR_SLOT_METHOD(agent_op::kGetCharacterHelper, 0, &helper),                                \
      QR_SLOT_METHOD(agent_op::kOnWarped, 0, &AgentDoesNothing),                                \
      QR_SLOT_METHOD(agent_op::kGetLookPosition, 0, &look),                                     \
      QR_SLOT_METHOD(agent_op::kNotice15, 0, &notice15),                                        \
      QR_SLOT_METHOD(agent_op::kNotice16, 0, &AgentDoesNothing),                                \
      {agent_op::kOperation17, 0, QR_CLASS_METHOD(&AgentDoesNothing)},                          \
      QR_SLOT_METHOD(agent_op::kNotice18, 0, &notice18),                                        \
      QR_SLOT_METHOD(agent_op::kOperation19, 0, &AgentNoticeOfTwo)
#define QR_AGENT_SLOTS(start, destroy, query, unsupport, impact, damage, change, point, helper, look, notice15, \
                       notice18, event, update)                                                               \
  QR_AGENT_SLOTS_TO_19(start, destroy, query, unsupport, impact, damage, change, point, helper, look, notice15, \
                       notice18),                                                                             \
      QR_SLOT_METHOD(agent_op::kOnObjectEvent, 0, &event),                                                       \
      QR_SLOT_METHOD(agent_op::kOperation21, 0, &AgentOperation21Default), QR_SLOT_METHOD(agent_op::kUpdate, 0, &update)
