// Character routines that colleagues' changes build at the same time as the ground contact and the
// limb push-out, declared with the parameter lists their callers use. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;
struct PlayableCharacterContext;

// The target kind of a touched instance for its event caller: 0 for the character's own instance
// or the follower it leads, 0x1000 for another character, else the first kind bit of its node
// table (0 none).
u32 FUN_00131e40(PlayableCharacterContext* agent, InstanceContext* context);
// The character's collision bit number by its motion mode (0 none).
u32 FUN_00132fe8(PlayableCharacterContext* agent);
