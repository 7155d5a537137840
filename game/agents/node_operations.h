// Small operations of the object node's class table: stopping its effects and its contact sound,
// and offering a behaviour to one of its runners. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct HeaderScript;
struct InstanceContext;
struct InstanceNodeType0;

// Node flags (+136) that keep parts through the effects stop.
inline constexpr u32 kNodeParticleEffects = 0x100u;     // stop the particle set's kind-1 effects
inline constexpr u32 kNodeKeepsTrajectory = 0x200u;
inline constexpr u32 kNodeKeepsPerceptions = 0x400000u;

// With kNodeParticleEffects the particle set's effects of kind 1 stop (when the node has a set),
// without it operation 24 runs; then the trajectory and the perception set are released unless
// their keep flags are set. Also known as `FUN_0023dfb0`.
void StopNodeEffects(InstanceNodeType0* node);
// Stops the continuous contact sound (+344) and forgets it; nothing when none plays (255). Also
// known as `FUN_0023dc68`.
void StopContactSound(InstanceNodeType0* node);
// Offers `behaviour` with `argument` to the runner of `slot` (its low byte, 0 or 1): an existing
// runner answers whether it took it at `priority`; a missing one is made with the behaviour
// pending and the answer is 1 (0 when the heap refuses it or the slot is above 1). Also known as
// `FUN_0023eb88`.
s32 OfferNodeBehaviour(InstanceNodeType0* node, HeaderScript* behaviour, InstanceContext* argument,
                       u32 priority, u32 slot);
// A function-table entry of the motion code: with `x` set and `id` 0xFFFF the motion callback
// word is cleared.
void FUN_00229060(u32 x, u32 id);
