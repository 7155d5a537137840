// The checkpoint commands: the agent made the player's respawn point in one of the game
// controller's two checkpoint records (516, with its token parser), the restart from the last
// checkpoint (517) and game over (618), all through the game flow's checkpoint and request
// services. Without a game controller they do nothing. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd516_SetPlayerRespawnPosition_Execute(ScriptCommand* command, TimeClock* clock,
                                             BehaviourRunner* runner, ExecutionState* level);
void Cmd516_SetPlayerRespawnPosition_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd517_ResetGame_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                              ExecutionState* level);
void Cmd618_ForceGameOver_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                  ExecutionState* level);
