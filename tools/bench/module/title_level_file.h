// The title chunk's resource file (".rm2") of the synthetic title disc's level, made in module code
// for the Playing frame workload with the fixtures' freestanding writers: the same records the
// disc's writers put on the disc (tests/fixtures/title_disc.cpp, title_trigger.cpp,
// title_volume.cpp, title_hero.cpp, title_view.cpp; docs/title-disc.md, "What each file holds"):
// the code and instance sections of the crate, the bell and its trigger volume, the placed camera
// and the hero, the room's collision and the floor's surface, less what needs the host's sound (the
// bell's sound sub-section and its bank) and the flow (the crate's wait for Playing). Every value
// is the fixture's own.
#pragma once

#include "game/platform/module.h"

namespace title_level {

// The level's numbers the workload checks its frames against.
inline constexpr u16 kCrateObject = 1;
inline constexpr u16 kBellObject = 2;
inline constexpr u16 kHeroObject = 8;
inline constexpr f32 kCrateRadius = 2.0f;
inline constexpr f32 kHeroStart[3] = {
    0.0f, 0.0f, 16.0f};  // the object node's collision radius: the body's sphere
inline constexpr u32 kMostFileBytes = 8192;

// Writes the file into `buffer` (room for kMostFileBytes); answers its size, 0 when it did not fit.
u32 WriteTitleResources(u8* buffer, u32 capacity);

}  // namespace title_level
