// The sound system's part in a change of chunks or a reset of the game. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Also known as `ResetSoundForChunkChange`: silences every taken voice (their key-offs follow in
// the next core updates), clears both cores' reverb, stops the music slots, empties the instance
// sounds, stops the music emitters, ends the group fade and sends the groups' stored levels again.
void StopAllSound();
