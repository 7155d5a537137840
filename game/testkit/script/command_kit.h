// Script commands for module tests, built and run as a script's body would: a command of an id
// from the script factory with its payload zeroed (the tagged floats given the float kind, as the
// script data gives them), its tokens parsed by its own ParseTokens, and its Execute run for an
// agent node through a runner of the kit's. Tokens: a tag with a value, a bare keyword (tag 0xFFFF,
// kind 4), a tag with a float. Areas that use it name the script sources and the token kit.
#pragma once

#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/script/behaviour_runner.h"
#include "game/script/commands/title_command_frame.h"
#include "game/script/script_factories.h"
#include "game/script/tagged_value.h"
#include "game/testkit/script/token_kit.h"

namespace qt {

inline void* ZeroedRecord(u32 bytes) {
  void* p = MemoryAllocate(bytes);
  memset(p, 0, bytes);
  return p;
}

inline ScriptToken Token(u16 key, u32 value) { return ScriptToken{key, 0, 0, value}; }
inline ScriptToken Keyword(u32 keyword) { return ScriptToken{0xFFFF, 4, 0, keyword}; }
inline ScriptToken FloatToken(u16 key, f32 value) {
  return Token(key, __builtin_bit_cast(u32, value));
}

// Command `id` with its payload zeroed, the tagged floats at `float_offsets` (count given, 0: none)
// made floats, then `tokens` parsed (none for a count of 0).
inline ScriptCommand* NewCommand(u32 id, const ScriptToken* tokens, u32 count,
                                 const u32* float_offsets = nullptr, u32 floats = 0) {
  auto* c = GuestPointer<ScriptCommand>(BuildScriptCommand(nullptr, id, kBuildCommand));
  memset(reinterpret_cast<u8*>(c) + 12, 0, ScriptCommandSize(id) - 12);
  for (u32 i = 0; i < floats; ++i)
    InitTaggedFloat(GuestPointer<TaggedValue>(GuestAddress(c) + float_offsets[i]), 0.0f);
  if (count != 0)
    CallClassTableAt(c, ScriptCommand::kTableWord, kCommandParseTokensSlot,
                     NewTokenList(tokens, count));
  return c;
}

// The same with a table of tokens, and with none.
template <u32 N>
ScriptCommand* NewCommand(u32 id, const ScriptToken (&tokens)[N]) {
  return NewCommand(id, tokens, N);
}
inline ScriptCommand* NewCommand(u32 id) { return NewCommand(id, nullptr, 0); }

// Runs the command's Execute for `agent` with the runner's linked instance `linked`.
inline void RunCommand(ScriptCommand* command, GameNode* agent, InstanceContext* linked = nullptr) {
  auto* runner = static_cast<BehaviourRunner*>(ZeroedRecord(sizeof(BehaviourRunner)));
  runner->agent = agent;
  runner->argument = linked;
  CallClassTableAt(command, ScriptCommand::kTableWord, kCommandExecuteSlot, nullptr, runner,
                   nullptr);
}

inline void RunCommand(ScriptCommand* command, InstanceNodeType0* agent) {
  RunCommand(command, &agent->prototype.base);
}

}  // namespace qt
