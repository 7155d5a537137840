// The game controller's fields that the title's script commands read and write, and the progress
// services they call (the game flow's; its record's address is held at GameContext). Game fiber
// only.
#pragma once

#include "game/guest_map.h"
#include "game/platform/module.h"

namespace game_controller {
inline constexpr u32 kModeWord = 1284;       // bits 8-11 active character slot, 16-20 level index
inline constexpr u32 kProgressWords = 1332;  // u32 per level id: bits 0-5 gems, bit 8 crystal
inline constexpr u32 kLevelIds = 19;         // progress words before the character slots
inline constexpr u32 kCharacterSlots = 1408;  // counted references, word +0 the InstanceContext
inline constexpr u32 kSlotCount = 6;          // slot 6 and above: none
inline constexpr u32 kHud = 1504;             // RendererRelatedInGameController
inline constexpr u32 kCollectibleGroups = 1816;  // u64 HUD group mask shown for a collectible
inline constexpr u32 kLastCollectible = 2288;    // u8: 20 crystal, 13 + k gem of kind k
inline constexpr u32 kMirloCount = 2289;         // u8
inline constexpr u32 kLastGem = 2290;            // u16, bits 0-3 the kind of the last gem
}  // namespace game_controller

// The game controller's record, null when there is none.
inline u8* GameControllerRecord() { return GuestPointer<u8>(qr::guest::GameContext()); }

// Sets the crystal bit (8) of a level's progress word when clear; 1 when newly set.
u32 FUN_0017a2c0(u32* progress);
// Sets bit (kind & 31) of the progress word's low byte when clear; 1 when newly set.
u32 FUN_0017a2e8(u32* progress, s32 kind);
// The gem kind of a keyword token: keyword - 648 when that is 0-5, else -1.
s32 FUN_0017a318(u32 keyword);
