// What an agent's route and perception code ask of the instances around it: the nearby-instance
// query record, the gathering into a caller's list and the id test of a controller record. The
// perception gathering itself (`FUN_002349c0`) is declared with the perception update. Game fiber
// only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"
#include "game/world/placement_query.h"

struct InstanceNodeType0;
struct Perception;

// The record an agent's nearby-instance queries fill (52 bytes): the grid query's record (room 56,
// distance 1e30, settings 2, 16 and 1, the agent's instance skipped, +32 0), three cleared words,
// and at +48 the controller's value (+32). The scenery gathering reads the grid query's part.
struct AgentNearbyQuery {
  PlacementQuery query;
  u32 words_24[3];
  f32 value;  // +48
};
static_assert(offsetof(AgentNearbyQuery, words_24) == 36);
static_assert(offsetof(AgentNearbyQuery, value) == 48);
static_assert(sizeof(AgentNearbyQuery) == 52);

inline constexpr u32 kNearbyQueryRoom = 56;

// True when `id` is among the controller record's ids (u16 at +12 and on, the count u8 at +28;
// count 0 holds none). The count comes from script data: at most the 8 ids before it are read.
bool FUN_0023eff0(const Perception* controller, u32 id);
// Stores the low 16 bits of `id` as the controller's first id (+12).
void FUN_0023f038(void* controller, u32 id);
// Gathers the instances of the agent's chunk near it into `list` (room for kNearbyQueryRoom
// instance addresses) with the gathering parameter `parameter`: how many were added.
u32 FUN_002348b8(const Perception* controller, InstanceNodeType0* node, u32* list, u32 parameter);
