// Hits on a playable character: who a hit lands on (both characters of a two-character ride), the
// hurt blink that shields from small hits (and, with the port option, from explosions), death with
// event 67, and the knock-back away from the hit's source by the sector it comes from. The hit is
// the character class's take-damage operation (entry at byte 72). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;
struct PlayableCharacterContext;

// The hit record a caller builds (the record every context's take-damage operation gets).
struct CharacterHit {
  Vector4 point;  // where the hit happened
  u32 flags;      // kHitExplosion
  u8 damage;      // health taken, 0 to 255
  u8 unused[3];
};
static_assert(offsetof(CharacterHit, flags) == 16);
static_assert(offsetof(CharacterHit, damage) == 20);
static_assert(sizeof(CharacterHit) == 24);
inline constexpr u32 kHitExplosion = 0x2;

// Knock-back reaction codes (the push step's launch events), by where the source stands.
inline constexpr u32 kReactionFront = 80;
inline constexpr u32 kReactionBehind = 81;
inline constexpr u32 kReactionRight = 82;  // a relative angle below -45 degrees
inline constexpr u32 kReactionLeft = 83;   // a relative angle above 45 degrees

// Applies the hit from `source` (0: none) to the character and, on a two-character ride, to its
// partner as well (the main rider's health decides): nothing in the title and watching states,
// on a dead character, for a hit below 50 in hurt blink, or for an explosion in hurt blink while
// the port option InvincibleToExplosions is on. A survivor is knocked back and starts its hurt
// blink (2 s) unless already blinking; a hit that takes all health masks the input, sets the
// state's bit 0x4000 and sends event 67 with the source. `notify` is not read.
void FUN_00137510(PlayableCharacterContext* character, const CharacterHit* hit,
                  InstanceContext* source, u32 notify);
// Pushes the character away from `source` (0: the character's own position) with a reaction code
// by the source's sector relative to the character's facing, 12.5 up and 5 across, scaled by the
// character's float property 1; the knock-back pose bit is set.
void FUN_001371f0(PlayableCharacterContext* character, InstanceContext* source);
