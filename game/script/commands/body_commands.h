// The token parsers of the collision, physics-body, collider-motion and message commands, and the
// body tuning they share. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ObjectRigidBody;
struct ScriptCommand;
struct TokenListRef;

// Tuning values 1, 3 and 4 (body +168, +176, +180): stored, their given bit (flags 13, 14, 15) set
// and forwarded to the dynamic body when there is one (+796, then its friction and restitution).
void SetTuning1(ObjectRigidBody* body, f32 value);
void SetTuning3(ObjectRigidBody* body, f32 value);
void SetTuning4(ObjectRigidBody* body, f32 value);

void Cmd44_SetCollisions_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd40_SetLogicalRadius_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd198_SetCollisionBoxSize_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd167_SetSurface_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd127_PhysicsSetGravity_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd130_SetPhysicsSizes_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd82_SetContactSpringy_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd158_AttachMotionBlock_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd156_SetNode150Fields_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd208_SetNodeByte8c_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd70_ContinueColliderMotion_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd72_ColliderLaunchNow_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd193_LaunchAtTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd76_ApplyImpulse_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd168_MoveInstancesInBox_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd54_SendUserMessage_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd55_BroadcastUserMessage_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd210_TriggerInstancesInRange_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd166_NotifyInstancesWithin_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
