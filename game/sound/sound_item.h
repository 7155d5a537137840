// Sound items (the records of a resource set's sound table), as the loading code reaches them; the
// game's sound code builds them. Game fiber only.
#pragma once

#include "game/sound/game_sound.h"

using SoundItem = GameSound;

// The loading code builds sound items with GameSoundConstruct (also known as InitSoundItem) and
// destroys them with GameSoundDestroy (also known as DestroySoundItem).
