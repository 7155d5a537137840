// The per-frame update of an agent's perceptions (its PerceptionSet, perception_set.h): each
// enabled perception updates at most once a period, by kind: 0 senses the instances around the
// agent (a value from their strength, facing and distance, and the direction toward them), 1
// drifts, 2 reads the agent's own speed. Perception records are script data. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;
struct InstanceNodeType0;
struct PerceptionSet;
struct TimeClock;

// A perception record (the data of the command that added it; read only).
struct Perception {
  u32 kind;              // +0 bits 0-2 the kind; bit 3 also senses the played instance (kind 0)
  f32 divisor;           // +4 each sensed strength is divided by it in the sum (kind 0)
  u32 gathering;         // +8 the gathering's parameter (kind 0)
  u32 words_c[5];        // +12 the gathering's type ids
  f32 range;             // +32 sensing range (kind 0)
  f32 distance_scale;    // +36 the squared distance is divided by it (kind 0)
  f32 drift;             // +40 per update, applied as drift x 0.3
  f32 period;            // +44 seconds between updates
  f32 low;               // +48 lowest value
  f32 high;              // +52 highest value
  f32 speed_scale;       // +56 kind 2
  f32 facing_weight;     // +60 weight of the facing term (kind 0)
};
static_assert(offsetof(Perception, range) == 32);
static_assert(offsetof(Perception, period) == 44);
static_assert(offsetof(Perception, facing_weight) == 60);

inline constexpr u32 kPerceptionSensesPlayer = 1u << 3;
// The most instances one kind-0 update senses.
inline constexpr u32 kMostSensedInstances = 64;

// Updates every enabled perception of the set whose period has passed since its last update
// (a period of 0 updates on every call), by its kind; other kinds only take the time.
void StepPerception(PerceptionSet* set, TimeClock* clock, InstanceNodeType0* node);
// Kind 0: the value and the direction from the instances the gathering senses.
void FUN_00234ac8(const Perception* p, u32 unused, InstanceNodeType0* node, f32* value,
                  Vector4* direction);
// Kind 1: the value drifts by drift x 0.3 within [low, high]; answers the new value.
f32 FUN_0023efa0(const Perception* p, u32 unused, u32 unused2, f32* value);
// Kind 2: the value is speed scale x the agent's speed within [low, high]; answers it.
f32 FUN_0023eec0(const Perception* p, u32 unused, InstanceNodeType0* node, f32* value);
// How squarely `other` faces the node, weighted by its own kind-2 perception: 2 x weight x the
// cosine between its facing (place matrix row 2) and the direction from it to the node; 0 when it
// has no object node, takes no part in contacts (slot 15 answers 0) or has no kind-2 perception.
f32 FUN_00234e70(u32 unused, InstanceNodeType0* node, InstanceContext* other);
// The instances a kind-0 perception senses around the node (within its range, of the types it
// lists, and the played instance under kPerceptionSensesPlayer), at most `capacity` of them written
// to `out`; answers how many.
u32 FUN_002349c0(const Perception* p, InstanceNodeType0* node, InstanceContext** out, u32 capacity);
