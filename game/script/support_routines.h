// Small services of the commands, conditions and title controllers: the explicit constructors of
// fourteen command classes, the user-message timing tests, and a call through a retail class-table
// entry with a float and a vector. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceNodeType0;
struct ScriptCommand;
struct Vector4;

// Each writes the header as the command factory does (0x00FFFFFF, no next command, its class table
// from the guest map) and answers the command.
ScriptCommand* Cmd8_SpawnResidentAgent_Construct(ScriptCommand* command);
ScriptCommand* Cmd9_DoAnimation_Construct(ScriptCommand* command);
ScriptCommand* Cmd27_StoreCurrentSpace_Construct(ScriptCommand* command);
ScriptCommand* Cmd44_SetCollisions_Construct(ScriptCommand* command);
ScriptCommand* Cmd56_ClearAnimation_Construct(ScriptCommand* command);
ScriptCommand* Cmd72_ColliderLaunchNow_Construct(ScriptCommand* command);
// The title classes' constructors, in the same form.
ScriptCommand* Cmd524_SetKeyNearestPlayer_Construct(
    ScriptCommand* command);  // FUN_001216d8 (SetKeyNearestPlayerCommand)
ScriptCommand* Cmd525_RaycastFocusPosition_Construct(
    ScriptCommand* command);  // FUN_00121130 (RaycastFocusPositionCommand)
ScriptCommand* Cmd528_ReduceHitPoints_Construct(
    ScriptCommand* command);  // FUN_0011f658 (ReduceHitPointsCommand)
ScriptCommand* Cmd529_SetHitPoints_Construct(
    ScriptCommand* command);  // FUN_0011f780 (SetHitPointsCommand)
ScriptCommand* Cmd530_DUMMY_SetRayTests_Construct(
    ScriptCommand* command);  // FUN_0011f370 (NoOpSetRayTestsCommand)
ScriptCommand* Cmd539_HX_SetPickup_Construct(
    ScriptCommand* command);  // FUN_001292c0 (SetCustomPickupCommand)
ScriptCommand* Cmd549_GetShortRoute_Construct(
    ScriptCommand* command);  // FUN_0011ccd0 (GetShortRouteCommand)
ScriptCommand* Cmd557_RequestFocus_Construct(
    ScriptCommand* command);  // FUN_0011d4a0 (RequestFocusCommand, ids 557, 564 and 565)

// Whether the agent's last user message arrived at most `seconds` before the tick at `clock`
// (false for NaN); the second form first wants that message to be `message`.
bool SecondsSinceUserMessage(InstanceNodeType0* agent, const s32* clock, f32 seconds);
bool UserMessageWithinSeconds(InstanceNodeType0* agent, u16 message, const s32* clock, f32 seconds);

// Calls entry `slot` of the class table at `table` with the object (plus the entry's adjustment),
// the float and the vector, through the EABI trampoline; answers the trampoline's result word.
template <typename R, typename... A>
u64 CallVirtual(void* object, u32 table, u32 slot, A... args);
template <>
u64 CallVirtual<void, f32, Vector4*>(void* object, u32 table, u32 slot, f32 value, Vector4* vector);
