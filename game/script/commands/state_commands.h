// The token parsers of the object-state, warp and turn, movement and perception commands, and the
// routines the warp, turn and steering commands share. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/instances/instance_node.h"

struct BehaviourRunner;
struct InstanceContext;
struct ScriptCommand;
struct TokenListRef;

// Moves the context to `point` (face false: the placement rule, and the point always becomes the
// agent's recorded position, +176, when `agent` is given) or turns it toward the point (face
// true: in three dimensions with `pitch`, else about the vertical within 90 degrees).
void WarpTo(Agent* agent, InstanceContext* context, const Vector4& point, bool face, bool pitch);
// Sets the context's rotation from `q` in the space of `bits` (RotationWarpBits: bit 21 a
// rotation was given, bit 22 remove roll, bits 16-19 the space) for `agent` (null: no spawn
// rotation and no linked place).
void TurnInSpace(Agent* agent, InstanceContext* context, u32 bits, const Vector4& q);
// Turns the runner's agent about its up axis by the tagged angle word times the frame time.
void TurnBy(BehaviourRunner* runner, const u32* word, bool negate);
// Writes the point that codes 246, 248, 251 and 252 name (251 falls back to the focus point when
// `use_focus_point`); any other code, or a missing target, leaves it.
void DesignatorTarget(Agent* agent, u32 code, Vector4* point, bool use_focus_point);

void Cmd34_SetState_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd78_SetObject_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd79_Keep_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd85_DestroyMe_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd27_StoreCurrentSpace_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

void Cmd3_PositionWarp_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd177_WarpAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd29_RotationWarp_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd178_RotateAgent_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd113_SetRotationComponents_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd18_NowTurnLeft_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

// Ids 14 to 17 share the tagged-value parse of their speed word.
void Cmd14_NowMoveForwards_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd150_StrafeTowardsTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd153_MoveTowardsDesignator_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd139_SetCharacterAnalog_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd148_SetMotionFloats_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd152_AddMotionAngles_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

// Ids 136, 137, 138, 141 and 142 share the kind keywords; 136 and 137 take tag 213, 138 tag 214.
void Cmd136_SetPerceptionWeight_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd138_PushFromPerception_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd141_PerceptionOp141_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd31_ClearThreats_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd117_MakeNoise_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd118_SetHeadTrackingTarget_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
