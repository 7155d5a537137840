// What the resets call of the character code a colleague's change builds at the same time (stand-ins
// in game/character/pending.cpp until it lands). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct PlayableCharacterContext;

// The ground snap: sweeps the standing hull down from `lift` above the feet over `reach` and sets
// the character on the ground found; nonzero when ground was found.
s32 FUN_00136800_n32(PlayableCharacterContext* agent, f32 lift, f32 reach);
