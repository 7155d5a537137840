// What the sound system's core uses of the music emitters: their per-frame pass and stopping them
// all. Game fiber only.
#pragma once

#include "game/platform/module.h"

void UpdateMusicEmitters();
void StopMusicEmitters();
