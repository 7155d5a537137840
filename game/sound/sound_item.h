// Sound items (the records of a resource set's sound table), as the loading code reaches them; the
// game's sound code builds them. Game fiber only.
#pragma once

#include "game/sound/game_sound.h"

using SoundItem = GameSound;

// The sound item's deleting destructor (bit 0 of `flags` frees it).
void DestroySoundItem(SoundItem* sound, u32 flags);
