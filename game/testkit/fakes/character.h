// What tests set for the kit's fakes of the playable character's code (character.cpp). Game fiber
// only.
#pragma once

#include "game/platform/module.h"

namespace qt {

// The current tick of every gun part's clock as WithinTicksOfMark reads it (0 at start).
void SetGunClockTick(s32 tick);

}  // namespace qt
