// The module test kit's reader of the starters an instance has queued (script events, oldest
// first). Areas that use it name game/testkit/objects/*.cpp (or starter_kit.cpp alone) with the
// instance sources and the starters (game/script/starters.cpp).
#pragma once

#include "game/platform/module.h"

struct InstanceContext;

namespace qt {

struct QueuedStarter {
  u16 id;
  u8 flag;                 // bit 0 of the caller's start flag
  InstanceContext* other;  // the instance that asked
  u8 slot;                 // the runner slot that is to run it
};
// The starters queued on an instance, oldest first (at most `max`); answers how many.
u32 QueuedStarters(InstanceContext* context, QueuedStarter* out, u32 max);

}  // namespace qt
