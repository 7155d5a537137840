// The frame the title's script command classes share (ids 512-662 and the lives class): every
// title class's Dtor (the base destructor's body) and GetSize, the class-table entries a title
// class fills (ParseTokens at +16, Execute, ExecuteOn, GetSize, the class-id query at +48, a
// per-token parse at +56), the ParseTokens of the classes that parse token by token, the Execute
// of the classes that do nothing, and UnusedOffsetCommand, a title class no id builds. Payloads
// and tokens come from script data on the disc or in a mod. Game fiber only.
#pragma once

#include "game/core/virtual_call.h"
#include "game/script/commands/command_frame.h"
#include "game/script/commands/title_command_classes.h"

struct ScriptToken;
struct TokenListRef;

#define QR_DECLARE_TITLE_COMMAND_FRAME(name, size)     \
  void name##_Dtor(ScriptCommand* command, u32 flags); \
  u32 name##_GetSize(ScriptCommand* command);
QR_TITLE_COMMAND_CLASSES(QR_DECLARE_TITLE_COMMAND_FRAME)
#undef QR_DECLARE_TITLE_COMMAND_FRAME

// (token list): fills the payload
inline constexpr ClassSlot<16, void(TokenListRef*)> kCommandParseTokensSlot{};
inline constexpr ClassSlot<48, u32()> kCommandClassIdSlot{};  // -> 0x1806
// (token): one token into the payload
inline constexpr ClassSlot<56, void(const ScriptToken*)> kCommandParseTokenSlot{};

using CommandParseTokens = void (*)(ScriptCommand*, TokenListRef*);
using CommandParseToken = void (*)(ScriptCommand*, const ScriptToken*);

// The ParseTokens of the classes with a per-token parse: entry 7 of the command's own class table
// once per token, in list order. An empty or unloaded list calls nothing.
void ParseTokensByToken(ScriptCommand* command, TokenListRef* tokens);
// The Execute of the classes that do nothing: touches nothing.
void TitleCommandDoesNothing(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                             ExecutionState* level);

// UnusedOffsetCommand (48 bytes): Dtor, GetSize, an Execute that does nothing and its ParseTokens
// (offsets +16 to +24 from tags 0-2 with the "offset set" marks, +36 from tag 56, the flags word
// at +44 from tags 6 and 7 and keywords 3, 4 and 27).
void UnusedOffsetCommand_Dtor(ScriptCommand* command, u32 flags);
u32 UnusedOffsetCommand_GetSize(ScriptCommand* command);
void UnusedOffsetCommand_Execute(ScriptCommand* command, TimeClock* clock,
                                 BehaviourRunner* runner, ExecutionState* level);
void UnusedOffsetCommand_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

// A built title class: Dtor, ParseTokens (the base's empty one when it has none), Execute,
// ExecuteOn (the base's empty one when it has none), GetSize and the class-id query.
template <CommandDtor kDtor, CommandGetSize kGetSize, CommandExecute kExecute,
          CommandParseTokens kParseTokens = nullptr, CommandExecuteOn kExecuteOn = nullptr>
struct TitleCommandSlots {
  static inline const ClassTableSlot kSlots[] = {
      QR_SLOT_METHOD(kCommandDestroySlot, 0, kDtor),
      {kCommandParseTokensSlot, 0,
       kParseTokens != nullptr ? QR_CLASS_METHOD(kParseTokens)
                               : QR_CLASS_METHOD(&ScriptCommand_NoOp)},
      QR_SLOT_METHOD(kCommandExecuteSlot, 0, kExecute),
      QR_SLOT_METHOD(kCommandExecuteOnSlot, 0,
                     kExecuteOn != nullptr ? kExecuteOn : &ScriptCommand_NoOp2),
      QR_SLOT_METHOD(kCommandGetSizeSlot, 0, kGetSize),
      QR_SLOT_METHOD(kCommandClassIdSlot, 0, &ScriptCommand_GetClassId_0x1806),
  };
};

// One line per built title class, beside its operations:
//   QR_TITLE_COMMAND_CLASS_TABLE(Cmd636_AddAmmo, &ExecuteForwardsToExecuteOn,
//                                &Cmd636_AddAmmo_ParseTokens, &Cmd636_AddAmmo_ExecuteOn);
#define QR_TITLE_COMMAND_CLASS_TABLE(name, ...)                                        \
  QR_CLASS_TABLE(name, qr::guest::k##name##Methods,                                    \
                 (TitleCommandSlots<&name##_Dtor, &name##_GetSize, __VA_ARGS__>::kSlots))
