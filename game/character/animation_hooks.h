// How a character's parts join and leave the animation of their instance: the part's class
// operation at byte 16 (join) or 24 (leave) called with the animator of the instance's animation
// node (node class 3, its word +36); nothing when the instance has no such node or animator.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;

void FUN_00299060(void* part, InstanceContext* context);
void FUN_002990b8(void* part, InstanceContext* context);
