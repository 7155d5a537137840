// Instance creation helpers: every object instance's small per-type state record, built by the
// instance factory between the property holder and the object instance context and owned by that
// context. A helper starts with the TouchRecord of the last object event the instance took (kind
// and tick), then its class table, the event-enable word and (all types but 8) a state word. The
// playable character's helper also holds the per-frame requests its parts claim from each other.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct TouchRecord {
  u8 kind;  // object-event kind of the last touch, 0 none
  u8 unused[3];
  u32 tick;   // the owner's clock tick when it was recorded
  u32 spare;
};
static_assert(offsetof(TouchRecord, tick) == 4);
static_assert(sizeof(TouchRecord) == 12);

struct InstanceCreationHelperBase {
  static constexpr u32 kTableWord = 12;

  TouchRecord touch;
  u32 table;   // class table
  u32 events;  // event-enable word
};
static_assert(offsetof(InstanceCreationHelperBase, table) ==
              InstanceCreationHelperBase::kTableWord);
static_assert(offsetof(InstanceCreationHelperBase, events) == 16);
static_assert(sizeof(InstanceCreationHelperBase) == 20);  // the type-8 helper is just this

// Types 1, 2, 4, 5, 6 and 7.
struct InstanceCreationHelper {
  InstanceCreationHelperBase base;
  u32 state;
};
static_assert(offsetof(InstanceCreationHelper, state) == 20);
static_assert(sizeof(InstanceCreationHelper) == 24);

struct InstanceCreationHelperType3 {
  InstanceCreationHelperBase base;
  u32 state;
  u32 further;
};
static_assert(sizeof(InstanceCreationHelperType3) == 28);

struct InstanceCreationHelperPlayableCharacter {
  InstanceCreationHelperBase base;
  u32 state;
  u32 reserved;
  u32 requests;        // bit 0 a mode flag; bits 16-20 the claims of the five requests
  u32 int_request;     // claimed with bit 16
  f32 float_requests[4];  // claimed with bits 17 to 20
  f32 scale;
  u32 padding[2];
  Vector4 vectors[2];  // the origin with w = 1
};
static_assert(offsetof(InstanceCreationHelperPlayableCharacter, requests) == 28);
static_assert(offsetof(InstanceCreationHelperPlayableCharacter, int_request) == 32);
static_assert(offsetof(InstanceCreationHelperPlayableCharacter, float_requests) == 36);
static_assert(offsetof(InstanceCreationHelperPlayableCharacter, scale) == 52);
static_assert(offsetof(InstanceCreationHelperPlayableCharacter, vectors) == 64);
static_assert(sizeof(InstanceCreationHelperPlayableCharacter) == 96);

inline constexpr u32 kEventsInitial = 0xFE003u;  // bits 0, 1 and 13 to 19
inline constexpr u32 kIntegerClaim = 1u << 16;
inline constexpr u32 kFloatClaims = 0xFu << 17;

// Class-table slots (byte offsets): the destructor (flags; bit 0 frees) and Reset (restart flag).
inline constexpr ClassSlot<8, void(u32)> kHelperDestroySlot{};
inline constexpr ClassSlot<16, void(u32)> kHelperResetSlot{};

// Constructors: the fields as a fresh helper has them and the class's table.
InstanceCreationHelper* InitCreationHelperType1(InstanceCreationHelper* helper);
InstanceCreationHelper* InitCreationHelperType2(InstanceCreationHelper* helper);
InstanceCreationHelperType3* InitCreationHelperType3(InstanceCreationHelperType3* helper);
InstanceCreationHelper* InitCreationHelperType4(InstanceCreationHelper* helper);
InstanceCreationHelper* InitCreationHelperType5(InstanceCreationHelper* helper);
InstanceCreationHelper* InitCreationHelperType6(InstanceCreationHelper* helper);
InstanceCreationHelper* InitCreationHelperType7(InstanceCreationHelper* helper);
InstanceCreationHelperBase* InitCreationHelperType8(InstanceCreationHelperBase* helper);
// Builds the 96-byte character part of a playable character's instance (retail 0x00140070).
InstanceCreationHelperPlayableCharacter* CharacterPart_Construct(
    InstanceCreationHelperPlayableCharacter* helper);
// The table of the factory's type-8 subclass, whose Reset does nothing.
void UseType8SubclassTable(InstanceCreationHelperBase* helper);
// The creation helper of instance type `type` (0 to 8) on the game heap, as the factory builds it
// (type 8 with its subclass table); null when the heap is full.
InstanceCreationHelperBase* NewCreationHelper(u32 type);

// The destructor of every helper: the base table again; freed on bit 0 of flags.
void DestroyCreationHelper(InstanceCreationHelperBase* helper, u32 flags);
// Reset through the class table.
void ResetCreationHelper(InstanceCreationHelperBase* helper, u32 restart);

// The per-class Reset bodies.
void ResetCreationHelperPlain(InstanceCreationHelper* helper, u32 restart);  // types 1, 2, 4, 6
void ResetCreationHelperType3(InstanceCreationHelperType3* helper, u32 restart);
void ResetCreationHelperType5(InstanceCreationHelper* helper, u32 restart);
void ResetCreationHelperType7(InstanceCreationHelper* helper, u32 restart);
void ResetCreationHelperType8(InstanceCreationHelperBase* helper, u32 restart);
void ResetCreationHelperPlayableCharacter(InstanceCreationHelperPlayableCharacter* helper,
                                          u32 restart);
void ResetCreationHelperNothing(InstanceCreationHelperBase* helper, u32 restart);

// 1 for kinds outside 3 to 9, else the kind's enable bit.
u32 IsEventEnabled(const InstanceCreationHelperBase* helper, u32 kind);
// Whether an event of kind 6 or above was recorded within `seconds` before *now.
u32 RecentEvent(const InstanceCreationHelperBase* helper, const u32* now, f32 seconds);

// The playable character's requests: the first claim of a request wins until its bit is cleared.
// The integer one is the turn rate; the four floats the forward scale, the side scale, the vertical
// speed and the air-control scale. Also known as `FUN_00140238`, `FUN_00140278_n32`,
// `FUN_001402a8_n32`, `FUN_001402d8_n32` and `FUN_00140308_n32` (the character's names).
u32 ClaimIntegerRequest(InstanceCreationHelperPlayableCharacter* helper, const u32* value);
u32 ClaimFloatRequest1(InstanceCreationHelperPlayableCharacter* helper, f32 value);
u32 ClaimFloatRequest2(InstanceCreationHelperPlayableCharacter* helper, f32 value);
u32 ClaimFloatRequest3(InstanceCreationHelperPlayableCharacter* helper, f32 value);
u32 ClaimFloatRequest4(InstanceCreationHelperPlayableCharacter* helper, f32 value);
void ClearFloatClaims(InstanceCreationHelperPlayableCharacter* helper);
void ClearIntegerClaim(InstanceCreationHelperPlayableCharacter* helper);

// The six constant functions kept with the helpers (reached only through the game's data).
u32 CreationHelperAnswer4();
u32 CreationHelperAnswer5();
u32 CreationHelperAnswer6();
u32 CreationHelperAnswer7();
u32 CreationHelperAnswerOne();
u32 CreationHelperAnswerOneAgain();

struct ObjectInstanceContextBase;
// Runs the character's creation helper's virtual update when it has an object. Stand-in
// (game/instances/pending.cpp): nothing is done.
void FUN_00140908(ObjectInstanceContextBase* character);

// The touch record.
void ResetTouch(TouchRecord* record);
void RecordTouch(TouchRecord* record, u32 kind, const u32* now);  // also named RecordAgentEvent
inline void RecordAgentEvent(InstanceCreationHelperBase* helper, u32 kind, const u32* now) {
  RecordTouch(&helper->touch, kind, now);
}
// Whether the record's kind is `kind` and at most `seconds` passed since its tick (equality
// counts).
u32 WasTouchedWithin(const TouchRecord* record, u32 kind, const u32* now, f32 seconds);
