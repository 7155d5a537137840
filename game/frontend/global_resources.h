// What the game loads before any level: the game font, the front-end package, the front-end
// pages and the default resource set. Game fiber only.
#pragma once

#include "game/platform/module.h"

namespace game_controller {
// (The flags word is kLayoutFlags, +16: bit 1 load the front-end package, bit 2 build no pages;
// the chunk manager is kChunkInfoTable, +48.)
inline constexpr u32 kRendererObject = 44;
inline constexpr u32 kPlayerPad = 60;
inline constexpr u32 kSoundTable = 68;
inline constexpr u32 kFont = 112;
}  // namespace game_controller

// Loads the global resources into the game controller `controller`; 1.
u32 LoadGlobalResources(u8* controller);
