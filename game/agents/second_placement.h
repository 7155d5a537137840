// An instance node's own placement copy (its "comeback" placement): the game flow puts a character
// back at a checkpoint through it, and drops it when the progress resets. Game fiber only.
#pragma once

#include "game/instances/instance_node.h"

// Drops the node's own copy (its name and record freed) and makes the embedded placement current.
void ClearComebackPlacement(InstanceNodePrototype* node);
// ClearComebackPlacement for `kind` 0 or 1; other kinds leave the node as it is.
void FUN_0023d300(InstanceNodePrototype* node, u32 kind);
// Copies `placement` into the node's own copy (made on first use) and makes the copy current;
// answers the copy. A full heap leaves the node as it was and answers null.
CharacterPlacement* SetComebackPlacement(InstanceNodePrototype* node,
                                         const CharacterPlacement* placement);
