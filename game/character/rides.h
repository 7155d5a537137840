// The character's side of its rides: getting on a made ride (`CharacterAgent_TakeVehicle`),
// stepping off (`StepOff`, `CharacterAgent_LeaveVehicle`) and the per-frame step
// (`CharacterAgent_DrawOverlay`), declared with the ride
// commands' view in character_agent.h; and the queries others ask of a riding character. A ride
// is reached only through its class table (game/vehicles/vehicle_base.h). Game fiber only.
#pragma once

#include "game/character/character_agent.h"
#include "game/core/math/vector.h"

// The velocity of the character's ride (its operation 9; answers 1) or, on foot, of the character
// (its own class operation at +88; answers 0).
s32 FUN_0013fdc0(u32 agent, Vector4* out);
// The camera focus point of a character: its placed position (taken from a newer translation row
// first) raised by the body height offset (+632) and 1.0; the weight is 0.9.
// Also known as `AgentFocusPoint`.
void FUN_0013f430(u32 agent, Vector4* out, f32* weight);
// A random sound of the ride partner's sound range at `volume`, when the character rides, the ride
// has a partner and the partner's object node may act and has a sound range.
void FUN_0013fad8_n32(u32 agent, f32 volume);
