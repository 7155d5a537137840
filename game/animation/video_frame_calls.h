// The cutscene player's calls that the game's frame steps and a game reset make (the player at
// guest VideoController). Game fiber only.
#pragma once

#include "game/platform/module.h"

// Stops and forgets what the cutscene player plays. Also known as `VideoController::Reset`.
void FUN_0029e5a0(u32 player);
// Pauses and resumes what it plays (the frame step settling a pause or a resume). Also known as
// `VideoController::Pause` and `VideoController::Resume`.
void FUN_0029eed8(u32 player);
void FUN_0029eef0(u32 player);
// One frame of the cutscene player. Also known as `VideoController::Update`.
void FUN_0029ec60(u32 player);
