// The camera's hand-over of a character's controls: a ride's controls table replaced on the
// character's controls node (class 11). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;

// The controls node `controls` takes `table` as its controls table (0: the ride's table is dropped
// and the character's own controls act). Also known as `FUN_0017b330`.
void ReplaceControlsHandler(GameNode* controls, u32 table);
