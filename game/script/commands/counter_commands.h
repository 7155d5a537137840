// The token parsers of the counter commands (counter_commands.cpp): nothing in the game calls
// them. Game fiber only.
#pragma once

#include "game/script/script_objects.h"
#include "game/script/token_list.h"

void Cmd68_SetCounter_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd69_ModifyCounter_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
