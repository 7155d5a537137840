// The frame every script command class shares: the Dtor and GetSize of every engine class (the
// catalogue, command_catalogue.cpp, registers each at its retail address), the base class's empty
// operations, the forwarding of Execute to ExecuteOn, and the class tables, each filled with its
// class's operations. Command payloads come raw from script data on the disc or in a mod: an
// Execute bounds every number and index it takes from them. Game fiber only.
#pragma once

#include "game/core/class_table.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/script/commands/command_classes.h"
#include "game/script/script_factories.h"
#include "game/script/script_objects.h"

struct BehaviourRunner;
struct ExecutionState;
struct GameNode;
struct TimeClock;

using CommandDtor = void (*)(ScriptCommand*, u32);
using CommandGetSize = u32 (*)(ScriptCommand*);

// Every engine class's Dtor hands its arguments to the base destructor (DestroyScriptCommandBase);
// its GetSize answers the class's record size, header included.
#define QR_DECLARE_COMMAND_FRAME(name, size)           \
  void name##_Dtor(ScriptCommand* command, u32 flags); \
  u32 name##_GetSize(ScriptCommand* command);
QR_COMMAND_CLASSES(QR_DECLARE_COMMAND_FRAME)
#undef QR_DECLARE_COMMAND_FRAME
// The four with names of their own. Cmd168's Dtor stores its own class table first.
void SpawnResidentAgentCommand_dtor(ScriptCommand* command,
                                    u32 flags);  // Cmd8_SpawnResidentAgent's
u32 Cmd8_SpawnResidentAgent_GetSize(ScriptCommand* command);
void Cmd78_SetObject_Dtor(ScriptCommand* command, u32 flags);
u32 GetScriptCommandSize(ScriptCommand* command);  // Cmd78_SetObject's GetSize: 20
void Cmd168_MoveInstancesInBox_Dtor(ScriptCommand* command, u32 flags);
u32 Cmd168_MoveInstancesInBox_GetSize(ScriptCommand* command);
void Cmd207_ClearSavedScriptState_Dtor(ScriptCommand* command, u32 flags);
u32 GetScriptActionSize(ScriptCommand* command);  // Cmd207_ClearSavedScriptState's GetSize: 12

// The base class's operations that no known slot calls, and its class-id query (0x1806).
void ScriptCommand_NoOp(ScriptCommand* command);
void ScriptCommand_NoOp2(ScriptCommand* command, GameNode* node);  // ExecuteOn of the base
u32 ScriptCommand_GetClassId_0x1806(ScriptCommand* command);

// The payload field at a record offset (the 12-byte head included).
template <typename T>
T& Payload(ScriptCommand* command, u32 offset) {
  return *GuestPointer<T>(GuestAddress(command) + offset);
}

// The runner's agent node (runner +4), the node every Execute acts for.
GameNode* RunnerAgent(BehaviourRunner* runner);
// The Execute of the classes that work in ExecuteOn: slot 4 of the same command with the agent
// node.
inline void ForwardToExecuteOn(ScriptCommand* command, BehaviourRunner* runner) {
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteOnSlot, RunnerAgent(runner));
}

// The Execute of every forwarding class (slot 4 with the agent node), and Cmd11_DoSound's, which
// first asks CutsceneSkips for the agent node and does nothing while a cutscene skip drives it.
void ExecuteForwardsToExecuteOn(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                ExecutionState* level);
void Cmd11_DoSound_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                           ExecutionState* level);

using CommandExecute = void (*)(ScriptCommand*, TimeClock*, BehaviourRunner*, ExecutionState*);
using CommandExecuteOn = void (*)(ScriptCommand*, GameNode*);

template <CommandDtor kDtor, CommandGetSize kGetSize, CommandExecute kExecute>
struct CommandSlots {
  static inline const ClassTableSlot kSlots[] = {
      QR_SLOT_METHOD(kCommandDestroySlot, 0, kDtor),
      QR_SLOT_METHOD(kCommandExecuteSlot, 0, kExecute),
      QR_SLOT_METHOD(kCommandGetSizeSlot, 0, kGetSize),
  };
};
// A class that works in ExecuteOn: its Execute (forwarding, or its own) beside it.
template <CommandDtor kDtor, CommandGetSize kGetSize, CommandExecute kExecute,
          CommandExecuteOn kExecuteOn>
struct ForwardingCommandSlots {
  static inline const ClassTableSlot kSlots[] = {
      QR_SLOT_METHOD(kCommandDestroySlot, 0, kDtor),
      QR_SLOT_METHOD(kCommandExecuteSlot, 0, kExecute),
      QR_SLOT_METHOD(kCommandExecuteOnSlot, 0, kExecuteOn),
      QR_SLOT_METHOD(kCommandGetSizeSlot, 0, kGetSize),
  };
};
// One line per class, beside its Execute (the build collects these as QR_CLASS_TABLE lines):
//   QR_COMMAND_CLASS_TABLE(Cmd211_MarkTime, Cmd211_MarkTime_Execute);
#define QR_COMMAND_CLASS_TABLE(name, execute)       \
  QR_CLASS_TABLE(name, qr::guest::k##name##Methods, \
                 (CommandSlots<&name##_Dtor, &name##_GetSize, &execute>::kSlots))
#define QR_FORWARDING_COMMAND_CLASS_TABLE(name, execute, execute_on)        \
  QR_CLASS_TABLE(name, qr::guest::k##name##Methods,                        \
                 (ForwardingCommandSlots<&name##_Dtor, &name##_GetSize, &execute, \
                                         &execute_on>::kSlots))
