// The agent's perception set (the agent node's +272, 144 bytes): up to eight perceptions, each a
// record whose first word's low 3 bits are its kind, with a value kept within [0, 1], an enabled
// byte and the time of its last update, and the direction kind-0 perceptions sense. The set's
// count comes from the record itself: it is never taken past the eight entries. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceNodeType0;

inline constexpr u32 kPerceptionEntries = 8;

struct PerceptionSet {
  u32 entries[kPerceptionEntries];   // +0 guest addresses of the perception records
  f32 values[kPerceptionEntries];    // +32 the weights
  u8 enabled[kPerceptionEntries];    // +64 1 enabled (all 1 when made), 0 skipped
  s32 last_update[kPerceptionEntries];  // +72 clock ticks
  u32 unused_68[2];
  Vector4 direction;                 // +112 the stimulus, (0, 0, 0, 1) when made
  u32 count;                         // +128 bits 0-3 the entries in use
  u32 unused_84[3];
};
static_assert(offsetof(PerceptionSet, values) == 32);
static_assert(offsetof(PerceptionSet, enabled) == 64);
static_assert(offsetof(PerceptionSet, last_update) == 72);
static_assert(offsetof(PerceptionSet, direction) == 112);
static_assert(offsetof(PerceptionSet, count) == 128);
static_assert(sizeof(PerceptionSet) == 144);

// The entries in use: bits 0-3 of the count word, never more than the eight the set holds.
u32 PerceptionCount(const PerceptionSet* set);
// The first perception (in entry order) of kind `kind`, -1 when none; an empty entry matches none.
s32 FindPerceptionKind(const PerceptionSet* set, u32 kind);
// 1 when a perception of the kind is in the set, else 0.
u32 HasPerceptionKind(const PerceptionSet* set, u32 kind);
// Writes the entry of the first perception of the kind to `slot` and answers 1; 0 (nothing
// written) when there is none.
u32 PerceptionSlotOfKind(const PerceptionSet* set, u32 kind, s32* slot);
// Writes the weight of the first perception of the kind to `weight` and answers 1; 0 (nothing
// written) when there is none.
u32 PerceptionKindWeight(const PerceptionSet* set, u32 kind, f32* weight);
// The first perception of the kind gets `weight` clamped to [0, 1]; false when there is none.
bool SetPerceptionKindWeight(PerceptionSet* set, u32 kind, f32 weight);
// The first perception of the kind gets (its weight + `amount`) clamped to [0, 1]; false when
// there is none.
bool AddPerceptionKindWeight(PerceptionSet* set, u32 kind, f32 amount);
// Clears or sets the enabled byte of the first perception of the kind.
void DisablePerceptionKind(PerceptionSet* set, u32 kind);
void EnablePerceptionKind(PerceptionSet* set, u32 kind);
// A set as it is made: no perception, every switch on, the direction (0, 0, 0, 1).
void InitPerceptionSet(PerceptionSet* set);
// Appends the descriptor as the next perception: the new count, or 255 (nothing added) when the
// set holds eight or one of the descriptor's kind already.
u32 AppendPerception(PerceptionSet* set, const u32* descriptor);
// Adds the descriptor (its first word's bits 0-2 the kind; it must outlive the set) as the next
// perception of the agent's set, made on first use (144 bytes, switches on, direction w 1.0); a
// set of eight, one already of the kind or a heap refusing the set adds nothing.
void AddPerception(InstanceNodeType0* agent, const u32* descriptor);
// Frees the agent's perception set and clears its word.
void FreePerceptions(InstanceNodeType0* agent);
