// The common layouts of script command and script condition objects, as the factories make them
// and the script readers fill them. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/virtual_call.h"
#include "game/platform/module.h"

struct BehaviourRunner;
struct ExecutionState;
struct GameNode;
struct TimeClock;

// A command: a 12-byte header, then the class's payload (copied raw from the script data).
struct ScriptCommand {
  static constexpr u32 kTableWord = 8;

  u32 header;  // 0x00FFFFFF as made; bit 24 set while a further command follows in its list
  u32 next;    // the next command of the list, 0 for the last
  u32 table;   // the class table
};
static_assert(offsetof(ScriptCommand, next) == 4);
static_assert(offsetof(ScriptCommand, table) == ScriptCommand::kTableWord);
static_assert(sizeof(ScriptCommand) == 12);

inline constexpr u32 kCommandMade = 0x00FFFFFFu;
inline constexpr u32 kCommandFollows = 1u << 24;
inline constexpr u32 kCommandHeaderBytes = 12;

// Byte offsets of the operations in a command's class table.
// (flags): bit 0 frees; the rest of the list goes too
inline constexpr ClassSlot<8, void(u32)> kCommandDestroySlot{};
inline constexpr ClassSlot<24, void(TimeClock*, BehaviourRunner*, ExecutionState*)>
    kCommandExecuteSlot{};
// (node): runs the command on a node
inline constexpr ClassSlot<32, void(GameNode*)> kCommandExecuteOnSlot{};
// -> the object's size in bytes, header included
inline constexpr ClassSlot<40, u32()> kCommandGetSizeSlot{};

// A condition: 20 bytes, 24 or 28 for the classes with variant words.
struct ScriptCondition {
  u32 header;     // the stored id as made; the header word from disc once read
  u32 parameter;  // a word of the class
  f32 threshold;
  f32 weight;
  u32 table;      // the class table
  u32 variant[2]; // only in the 24- and 28-byte classes

  // The conditions' base destructor: stores the conditions' base table and, with flags bit 0,
  // frees the record (retail 0x00122F70). Also known as `DestroyScriptConditionBase`.
  static void Destroy(ScriptCondition* condition, u32 flags);
};
static_assert(offsetof(ScriptCondition, threshold) == 8);
static_assert(offsetof(ScriptCondition, weight) == 12);
static_assert(offsetof(ScriptCondition, table) == 16);
static_assert(offsetof(ScriptCondition, variant) == 20);
static_assert(sizeof(ScriptCondition) == 28);

inline constexpr u32 kConditionBytes = 20;
inline constexpr u32 kConditionTableWord = 16;
inline constexpr ClassSlot<8, void(u32)> kConditionDestroySlot{};
// -> the float measure
inline constexpr ClassSlot<16, f32(GameNode*, ExecutionState*, s32*)> kConditionCheckSlot{};

// Turns a chain of records of type T, linked through their `next` words (0 ends it), round in
// place, so that it can be destroyed last record first in a loop; answers its new first record.
template <typename T>
u32 ReverseChain(u32 first) {
  u32 reversed = 0;
  while (first != 0) {
    T* record = GuestPointer<T>(first);
    const u32 next = record->next;
    record->next = reversed;
    reversed = first;
    first = next;
  }
  return reversed;
}
