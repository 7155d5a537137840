// The frame every script condition class shares: the class parameter and argument of a record, the
// Dtor of every class (the catalogue, condition_catalogue.cpp, registers each at its retail
// address), and the class tables, filled for a built class with its Dtor and Check and for a class
// not built yet with its Dtor and stand-ins that say so. Conditions come from script data on the
// disc or in a mod: a Check reads its own record and the agent's, never trusts a count from them.
// Game fiber only.
#pragma once

#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/script/conditions/condition_classes.h"
#include "game/script/script_objects.h"

struct ExecutionState;
struct GameNode;

// The header's class parameter: bits 17-31 as a number, bits 17-24 as a byte, and the argument
// float at +4 (the record's `parameter` word).
inline u32 ConditionParameter(const ScriptCondition* c) { return c->header >> 17; }
inline u32 ConditionParameterByte(const ScriptCondition* c) { return (c->header >> 17) & 0xFFu; }
inline f32 ConditionArgument(const ScriptCondition* c) {
  return __builtin_bit_cast(f32, c->parameter);
}
inline f32 Truth(bool holds) { return holds ? 1.0f : 0.0f; }

// Check (condition, agent node, the weighing level, address of the agent clock's tick) -> measure.
using ConditionCheck = f32 (*)(ScriptCondition*, GameNode*, ExecutionState*, s32*);
using ConditionDtor = void (*)(ScriptCondition*, u32);

// Every class's Dtor: the base destructor's body (the base table stored, the record freed when
// flags bit 0 is set).
#define QR_DECLARE_CONDITION_DTOR(name) void name##_Dtor(ScriptCondition* condition, u32 flags);
QR_CONDITION_CLASSES(QR_DECLARE_CONDITION_DTOR)
#undef QR_DECLARE_CONDITION_DTOR

// The base class's class-id query: 0x1807. Nothing calls it.
u32 ScriptCondition_GetClassId_0x1807(ScriptCondition* condition);

// The stand-ins of a class not built yet: a Check that says "[quillrun] <class>: not built yet"
// once per class and answers NaN (which no threshold passes, so its body is never chosen), and an
// operation for the other slots that says the same and does nothing.
f32 UnbuiltConditionCheck(ScriptCondition* condition, GameNode* agent, ExecutionState* level,
                          s32* now);
void UnbuiltConditionOperation(ScriptCondition* condition);

template <ConditionDtor kDtor, ConditionCheck kCheck>
struct ConditionSlots {
  static inline const ClassTableSlot kSlots[] = {
      {kConditionDestroySlot, 0, QR_CLASS_METHOD(kDtor)},
      {kConditionCheckSlot, 0, QR_CLASS_METHOD(kCheck)},
  };
};
template <ConditionDtor kDtor>
struct UnbuiltConditionSlots {
  static inline const ClassTableSlot kSlots[] = {
      {0, 0, QR_CLASS_METHOD(&UnbuiltConditionOperation)},
      {kConditionDestroySlot, 0, QR_CLASS_METHOD(kDtor)},
      {kConditionCheckSlot, 0, QR_CLASS_METHOD(&UnbuiltConditionCheck)},
      {24, 0, QR_CLASS_METHOD(&UnbuiltConditionOperation)},
      {32, 0, QR_CLASS_METHOD(&UnbuiltConditionOperation)},
  };
};

// One line per class, beside its Check (the build collects these as QR_CLASS_TABLE lines):
//   QR_CONDITION_CLASS_TABLE(Cond0_Next, CheckConditionAlways);
#define QR_CONDITION_CLASS_TABLE(name, check) \
  QR_CLASS_TABLE(name, qr::guest::k##name##Methods, (ConditionSlots<&name##_Dtor, &check>::kSlots))
#define QR_UNBUILT_CONDITION_CLASS_TABLE(name) \
  QR_CLASS_TABLE(name, qr::guest::k##name##Methods, UnbuiltConditionSlots<&name##_Dtor>::kSlots)
