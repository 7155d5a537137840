// The spin part of character types 0, 2, 3 and 5 (the block at +168): a fresh press of its drive
// button starts a timed spin that turns a ring of four probes around the character, touching what
// they meet and pushing the character back from walls; a recovery time follows. A linked
// character spins wider and tells its partner (events 18 at the start, 19 at the end). A chosen
// state waits in the pending nibble until the next step. Game fiber only.
#pragma once

#include "game/character/character_blocks.h"

struct InstanceContext;
struct InstanceCreationHelperPlayableCharacter;
struct PlayableCharacterContext;
struct TimeClock;

enum SpinState : u32 { kSpinIdle = 0, kSpinLinked = 1, kSpinAlone = 2, kSpinRecovering = 3 };

// One frame of the spin part with the drive value and the stick length (`unused` is not read).
void FUN_0014ebe0_n32(SpinPart* part, TimeClock* clock, f32 drive, f32 unused, f32 stick);
// The part machine's spin entry: the step with the drive (analog action 2 with a gun, else 1) and
// the stick length, then motion mode 3 becomes 6 while spinning (states 1, 2) and 6 becomes 3
// otherwise; without a spin part only pose flag 0x40 is cleared.
void FUN_0012e8e0(PlayableCharacterContext* character, TimeClock* clock,
                  InstanceCreationHelperPlayableCharacter* body);
// The state a spin starts in (1 linked, 2 alone; 0 while crouching, or linked with pose flag 0x2),
// and the state it ends in (3 recovering, or 0 without recovery time or outside a spin).
u32 FUN_0014e950(SpinPart* part);
u32 FUN_0014ea60(SpinPart* part);
// One frame of probes: the ring turns by 8,657 units and each of four probes of `radius` touches
// the first instance it meets and pushes the character by `push` times the probe's reach past it.
void FUN_0014e500_n32(SpinPart* part, f32 radius, f32 push);
// Tells the character it touched `instance` (its touch operation with the vector (0, 0, 0, 1)).
void FUN_0013fd50(PlayableCharacterContext* character, InstanceContext* instance);
