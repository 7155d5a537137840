// Sound items (the records of a resource set's sound table), as the loading code reaches them; the
// game's sound code builds them. Game fiber only.
#pragma once

#include "game/sound/game_sound.h"

using SoundItem = GameSound;

// The sound item's deleting destructor (bit 0 of `flags` frees it).
void DestroySoundItem(SoundItem* sound, u32 flags);

struct BinaryReader;

// The sound item's constructor: builds a sound or voice record on a 44-byte block from the
// reader's bytes and answers the block.
SoundItem* InitSoundItem(SoundItem* block, BinaryReader* reader);
