// The HUD's own widget helpers. Game fiber only.
#pragma once

#include "game/text2d/screen_emitters.h"

// Every slot of the pool free again in slot order (SlotPool::Clear): nothing when the pool has no
// slots or none is in use.
void SlotPoolClear(ItemPool* pool);
