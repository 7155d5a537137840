// The token parsers of the behaviour, owner-link and timer commands (behaviour_commands.cpp):
// nothing in the game calls them; each applies the tokens of the list it knows to the payload.
// Game fiber only.
#pragma once

#include "game/script/script_objects.h"
#include "game/script/token_list.h"

void Cmd124_RunScriptSlot_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd171_RunSlotBehaviourOnLinked_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd172_StopTargetBehaviour_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd184_ResetTimer_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd183_SetTargetOwnerToSelf_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd42_SetBehaviourPriority_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd145_SetParentExecutionValue_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd209_SetGlobalByte30a0e9_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd206_SaveScriptState_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd207_ClearSavedScriptState_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd211_MarkTime_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd212_ClearMarkedTime_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
