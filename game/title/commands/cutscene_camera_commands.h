// The cutscene camera commands on the game camera rig (the game controller's rig at +544): the
// subjects and paths a shot is composed from (595) and the shot itself (591): where the camera
// stands, where it aims, its field of view and the times of its scripted moves. Both act at once;
// the rig moves the camera each frame. Subjects come from the agent's designators and its key
// path's sub-paths; every value is script data. Game fiber only.
#pragma once

#include "game/camera/game_camera_rig.h"
#include "game/script/commands/title_command_frame.h"

void Cmd595_CutsceneCameraTargets_Execute(ScriptCommand* command, TimeClock* clock,
                                          BehaviourRunner* runner, ExecutionState* level);
void Cmd595_CutsceneCameraTargets_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd591_CutsceneCameraMove_Execute(ScriptCommand* command, TimeClock* clock,
                                       BehaviourRunner* runner, ExecutionState* level);
void Cmd591_CutsceneCameraMove_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

// The shot's steps (`command` a 591 command), each also a retail function of its own.
// The subject point chosen by bits 9-11 of the shot word into `out` (left as it was for 3-7).
void MoveAim(ScriptCommand* command, GameCameraRig* camera, Vector4* out);
// The distance from `point` to the aim chosen by bits 12-14 (the origin for 3-7).
f32 DistanceFromAim(ScriptCommand* command, GameCameraRig* camera, const Vector4* point);
// Stops both scripted moves and starts them again with the command's times and switches.
void StartScriptedMoves(ScriptCommand* command, ScriptedCameraTarget* target,
                        ScriptedCameraPositioner* positioner, f32 aim_seconds, f32 move_seconds);
// The framing of a shot without paths (bits 6-8): the side angle, the tilt share (16-bit units,
// shares of the field of view `view`) and the secant of the side angle; the side angle mirrored
// when the camera's mirror flag is set.
void FramingAngles(ScriptCommand* command, GameCameraRig* camera, const s32* view, s32* side,
                   s32* tilt_share, f32* secant);
// The turn about the vertical (16-bit units, mirrored with the camera): the fixed turn plus the
// script's when bits 12-14 are 3, else the lean that keeps the aim in the tilted frame.
void FramingYaw(s32* turn, ScriptCommand* command, GameCameraRig* camera, const s32* tilt_share,
                f32 distance, f32 aim_distance);
// The shot size's shares (bits 3-5): of the subject's height against its size value, and of the
// framing distance.
void ShotShares(ScriptCommand* command, f32* size_share, f32* frame_share);
// The framed subject's height and size from its local box (the share `size_share` of its height
// against its size value), and the framing distance they give.
f32 FramedHeight(ScriptCommand* command, InstanceContext* subject, f32 size_share);
f32 FramedSize(InstanceContext* subject, f32 size_share);
f32 FramingDistance(ScriptCommand* command, f32 secant, f32 size, f32 frame_share, f32 tan_view);
