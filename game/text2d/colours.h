// The game's colour table as the HUD keeps it. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Writes the packed colour of entry `id` of the colour table.
void GetColor(u32* out, u32 id);
