// The chunks' per-frame update that the game's update step makes. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkList;
struct GameClockController;

// One frame of every chunk of the list (its paused form while the game is paused): the focus
// chunk first, then the others from the head; a chunk whose step answers false leaves the list and
// is torn down.
void UpdateChunks(ChunkList* list, u32 paused, GameClockController* controller);
