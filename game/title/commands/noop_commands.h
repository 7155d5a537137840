// The token parsers and the empty ExecuteOn of the title's no-op commands (noop_commands.cpp).
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd530_DUMMY_SetRayTests_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd532_DUMMY_NowGoForwardCollidable_ParseTokens(ScriptCommand* command,
                                                     TokenListRef* tokens);
void Cmd568_DUMMY_568_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd586_DUMMY_586_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd538_DUMMY_538_ExecuteOn(ScriptCommand* command, GameNode* node);
