// The two script factories: the Build operations (class-table slot 2) of the builders that make
// script commands (kind -10) and script conditions (kind -11) from their ids. Each allocates the
// id's class from the game heap and writes only the words the factory owns; the script readers
// fill the rest. Game fiber only.
#pragma once

#include "game/instances/object_builder.h"
#include "game/platform/module.h"
#include "game/script/script_objects.h"

// A command of `id` (the low 24 bits of its header word), made empty: its class table, header
// 0x00FFFFFF, next 0 and a zero payload; 0 for another kind, an id that builds nothing (0, 6,
// 20-22, ..., 216-511, 547, 635, above 662) or a heap without room.
u32 BuildScriptCommand(ObjectBuilder* builder, u32 id, s32 kind);
// A condition of `id` (the low 16 bits of its header word), made empty: its class table, its stored
// id, the variant words of its class and argument, threshold and weight 0; 0 for another kind, an
// id that builds nothing (15-19, 30-34, 98-101, 178-511, 513, 516, 549, above 644) or a heap
// without room.
u32 BuildScriptCondition(ObjectBuilder* builder, u32 id, s32 kind);

// Registers a builder of the module's own for each factory (commands, then conditions) at the head
// of `list`; false when the heap has no room for one (that factory is not registered).
bool RegisterScriptFactoryBuilders(ObjectBuilderList* list);

// The allocation size of command `id` (0: it builds nothing) and of condition `id`.
u32 ScriptCommandSize(u32 id);
u32 ScriptConditionSize(u32 id);
// The size of the command class whose table is `table` (0 when no command id builds it).
u32 ScriptCommandClassSize(u32 table);

// The commands' base destructor (DestroyScriptCommandBase): stores the base class table, frees the
// rest of its list in a loop and, with flags bit 0, the record. The conditions' is
// `ScriptCondition::Destroy`.
void DestroyScriptCommandBase(ScriptCommand* command, u32 flags);
