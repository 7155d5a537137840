// What character placement uses of a character's object node (the instance node of node class 1):
// its embedded target placement and the choice of the placement in force. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct CharacterPlacement;
struct GameNode;

// The node's embedded target placement.
CharacterPlacement* NodeTargetPlacement(GameNode* node);
// Makes the embedded placement the one in force and frees the optional separate one.
void UseOwnPlacement(GameNode* node);
