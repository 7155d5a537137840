// What module tests steer in the kit's fakes of the playable character's code (character.cpp).
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;

namespace qt {

// The instances the next damage-hull query meets (at most 8; the query's room bounds them too).
void QueueDamageHullHits(InstanceContext* const* instances, u32 count);

}  // namespace qt
