// The camera-relative placement commands: the acting instance flown on a swinging orbit in front
// of the follow camera's camera instance, at a distance that reacts to how close the current
// character stands to the camera (583), or turned about the vertical to face the camera (588).
// Without a current character's follow-camera node or a camera instance nothing happens. Game
// fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd583_CutsceneCameraOp583_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd583_CutsceneCameraOp583_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd588_PlayerFaceTowardsCamera_Execute(ScriptCommand* command, TimeClock* clock,
                                            BehaviourRunner* runner, ExecutionState* level);

// The cutscene camera toggle (594): the view to the follow camera (with bit 3 it takes over the
// game camera's pose and aim), the game camera rig or the cutscene camera rig, at once or blended.
void Cmd594_ToggleCutsceneCamera_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd594_ToggleCutsceneCamera_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
