// Character routines that colleagues' changes build at the same time as the ground contact and the
// limb push-out, declared with the parameter lists their callers use. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct PlayableCharacterContext;

// The character's collision bit number by its motion mode (0 none).
u32 FUN_00132fe8(PlayableCharacterContext* agent);
