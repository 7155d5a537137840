// The cutscene camera commands on the game camera rig (the game controller's rig at +544): the
// subjects and paths a shot is composed from (595) and the shot itself (591): where the camera
// stands, where it aims, its field of view and the times of its scripted moves. Both act at once;
// the rig moves the camera each frame. Subjects come from the agent's designators and its key
// path's sub-paths; every value is script data. Game fiber only.
#pragma once

#include "game/camera/game_camera_rig.h"
#include "game/script/commands/title_command_frame.h"

void Cmd595_CutsceneCameraTargets_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                          ExecutionState* level);
void Cmd595_CutsceneCameraTargets_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd591_CutsceneCameraMove_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                       ExecutionState* level);
void Cmd591_CutsceneCameraMove_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

// The shot's steps (`command` a 591 command), each also a retail function of its own.
// The subject point chosen by bits 9-11 of the shot word into `out` (left as it was for 3-7).
void MoveAim(ScriptCommand* command, GameCameraRig* camera, Vector4* out);
// The distance from `point` to the aim chosen by bits 12-14 (the origin for 3-7).
f32 DistanceFromAim(ScriptCommand* command, GameCameraRig* camera, const Vector4* point);
// Stops both scripted moves and starts them again with the command's times and switches.
void StartScriptedMoves(ScriptCommand* command, ScriptedCameraTarget* target, ScriptedCameraPositioner* positioner,
                        f32 aim_seconds, f32 move_seconds);
