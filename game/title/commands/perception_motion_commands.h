// The commands that hand their own payload by address to one of the agent node's controllers:
// a perception (582), a head tracker (574) and a motion block for the trajectory (572). The
// controllers keep the address, so these commands live as long as their script. Game fiber only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd582_AddPerception_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                                  ExecutionState* level);
void Cmd582_AddPerception_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd574_CreateHeadTracking_Execute(ScriptCommand* command, TimeClock* clock,
                                       BehaviourRunner* runner, ExecutionState* level);
void Cmd574_CreateHeadTracking_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd572_SetMotion_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                              ExecutionState* level);
void Cmd572_SetMotion_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

// The head-tracking settings' angle limits from degrees (16-bit angle units, truncated) with their
// sine (+28), negated sine (+24) or cosine (+32); the yaw limit also sets bit 27 of +60.
void SetHeadTrackingNegativePitch(u8* settings, f32 degrees);
// The settings as made (72 bytes): no limits (angles 0, their sines and cosine at 1.0, -1.0 and
// -1.0, which leave the head free), 10.0 at +4, 0.5 at +8, 1.0 at +64, bits 0-23 of +60 set and
// bits 24-27 clear (bits 28-31 kept), every other word 0.
void InitHeadTrackingSettings(u8* settings);
void SetHeadTrackingPositivePitch(u8* settings, f32 degrees);
void SetHeadTrackingYawLimit(u8* settings, f32 degrees);
