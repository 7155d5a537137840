// The save controller's snapshot of the progress (the saving status's service). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct Checkpoint;
struct ChunkTable;
struct GameProgress;
struct SaveController;

// Fills the save controller from the progress (lives, mode, characters, areas, time, the level
// words and the chunk states of `list`) and the chunk to continue in, at `checkpoint` when given.
// Also known as `SaveController::Take`.
void FUN_001684f0(SaveController* record, GameProgress* progress, ChunkTable* list, Checkpoint* checkpoint);
