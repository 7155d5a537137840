// The sound system's part in a change of chunks. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Stops voices and music channels, clears the reverb and restores the group volumes.
void ResetSoundForChunkChange();
