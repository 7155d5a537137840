// The follow-camera commands: the script's distance and pitch homes (559), the character's
// defaults again (560), the options saved and restored (592, 593), the rig's
// target slot set to the acting instance (606) or back to the current character (607), the
// agent's focus made the camera instance (621), the rig's target with re-aim (623), the
// character's own or the level's trigger cameras (626, 627), the rate (628) and limit-pair (629)
// overrides, the top-down view (652) and the rig's restart (662). Each acts on the follow-camera
// node (class 22) of the current player character; without a character or such a node it does
// nothing. Modes and values come from script data. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

struct GameNode;

// The follow-camera node of the current player character, null when there is none.
GameNode* CurrentFollowCameraNode();

void Cmd559_SetCamera_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                              ExecutionState* level);
void Cmd559_SetCamera_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd560_RestoreCameraDefaults_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
void Cmd652_CameraTopdownMode_Execute(ScriptCommand* command, TimeClock* clock,
                                      BehaviourRunner* runner, ExecutionState* level);
void Cmd606_CameraFocusObject_Execute(ScriptCommand* command, TimeClock* clock,
                                      BehaviourRunner* runner, ExecutionState* level);
void Cmd607_CameraStopFocusObject_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
void Cmd621_SetFocusToCameraTarget_Execute(ScriptCommand* command, TimeClock* clock,
                                           BehaviourRunner* runner, ExecutionState* level);
void Cmd628_SetCameraNodeValue_Execute(ScriptCommand* command, TimeClock* clock,
                                       BehaviourRunner* runner, ExecutionState* level);
void Cmd628_SetCameraNodeValue_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd629_SetCameraNodeValues_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd629_SetCameraNodeValues_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd592_CameraSaveParams_Execute(ScriptCommand* command, TimeClock* clock,
                                     BehaviourRunner* runner, ExecutionState* level);
void Cmd623_CameraNodeSetTarget_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void Cmd626_CameraNodeEnableFlags_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
void Cmd627_CameraNodeClearFlags_Execute(ScriptCommand* command, TimeClock* clock,
                                         BehaviourRunner* runner, ExecutionState* level);
void Cmd662_ResetCamera_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                ExecutionState* level);
