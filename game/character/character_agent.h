// What the title's character, ride and state commands ask of a playable character's
// CharacterAgent (`agent`, the word +24 of its class-12 node): its fall, what it holds, its rides
// and its pairing with another character (its fall reset and full reset: resets_falls.h). Game
// fiber only.
#pragma once

#include "game/platform/module.h"

// Starts the ride of `type` (1 fighting ball, 3 sliding ride, 5 hoverboard, 6 wrestled creature,
// 7 wall-cling ride) with `companion` (a partner's CharacterAgent, the board's or the creature's
// Agent) and `option` (the hoverboard's flag); the new ride is at agent +184, any other type leaves
// the character on foot (game/vehicles/set_player_vehicle.cpp).
void SetPlayerVehicle(u32 agent, u32 type, u32 companion, u32 option);
// Mounts the character on the made ride `ride`: stores it at agent +184 and frees the walking parts
// (the gun too unless the ride keeps it); answers whether the body height offset moved the place
// (game/character/rides.cpp).
s32 CharacterAgent_TakeVehicle(u32 agent, u32 ride);
// Takes one character off its ride and places it at `at`: its parts are torn down (deleting the
// ride, +184 cleared) and rebuilt; `quiet` nonzero sends no step-off event; `partner_side` is true
// for the partner of a two-person ride.
struct Matrix4x4;
void StepOff(u32 agent, const Matrix4x4* at, u32 quiet, bool partner_side);
// Ends the ride at agent +184 (0 afterwards; the seated partner of a two-person ride steps off
// too); `quiet` nonzero sends no step-off event. Nothing on foot.
void CharacterAgent_LeaveVehicle(u32 agent, u32 quiet);
// Runs the ride's per-frame step (its operation 13); nothing on foot.
void CharacterAgent_DrawOverlay(u32 agent);
