// What the title's character, ride and state commands ask of a playable character's
// CharacterAgent (`agent`, the word +24 of its class-12 node): its fall, what it holds, its rides
// and its pairing with another character. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Clears the falling state and restarts the fall timers. Also known as `CharacterAgent::ResetFall`.
void ResetFall(u32 agent);
// Lets go of what the character holds. Also known as `CharacterAgent::LetGoOfStanding`.
void LetGoOfStanding(u32 agent);
// Starts the ride of `type` (1 fighting ball, 3 sliding ride, 5 hoverboard, 6 wrestled creature)
// with `companion` (a partner's CharacterAgent, the board's or the creature's Agent) and `option`;
// the new ride is at agent +184.
void SetPlayerVehicle(u32 agent, u32 type, u32 companion, u32 option);
// Ends the ride at agent +184 (0 afterwards). Also known as `CharacterAgent::LeaveVehicle`.
void FUN_0013bc60(u32 agent, u32 flags);
// Queues what the character's ride adds on screen. Also known as `CharacterAgent::DrawOverlay`.
void FUN_0013fe28(u32 agent);
// Resets the agent's part (the part record at agent +16 may be replaced). Also known as
// `CharacterAgent::Reset`.
void FUN_001317f8(u32 agent);
