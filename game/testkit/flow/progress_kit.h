// The module test kit's game progress: a progress record built as the game controller's
// construction builds one (fields zero, three checkpoints from the game heap, a reset of kind 0
// without a chunk list). Areas that use it name game/testkit/flow/*.cpp with the progress sources.
#pragma once

#include "game/flow/game_progress.h"

namespace qt {

// Builds `progress` in place (inside a kit controller, say) and answers it.
GameProgress* BuildProgress(GameProgress* progress);
// A progress of its own on the game heap.
GameProgress* NewProgress();

}  // namespace qt
