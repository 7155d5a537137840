// The frame every script condition class shares: the class parameter and argument of a record, the
// Dtor of every class (the catalogue, condition_catalogue.cpp, registers each at its retail
// address), and the class tables, each filled with its class's Dtor and Check. Conditions come from
// script data on the disc or in a mod: a Check reads its own record and the agent's, never trusts a
// count from them. Game fiber only.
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

template <ConditionDtor kDtor, ConditionCheck kCheck>
struct ConditionSlots {
  static inline const ClassTableSlot kSlots[] = {
      QR_SLOT_METHOD(kConditionDestroySlot, 0, kDtor),
      QR_SLOT_METHOD(kConditionCheckSlot, 0, kCheck),
  };
};
// One line per class, beside its Check (the build collects these as QR_CLASS_TABLE lines):
//   QR_CONDITION_CLASS_TABLE(Cond0_Next, CheckConditionAlways);
#define QR_CONDITION_CLASS_TABLE(name, check) \
  QR_CLASS_TABLE(name, qr::guest::k##name##Methods, (ConditionSlots<&name##_Dtor, &check>::kSlots))
