// What the title's damage commands ask of the playable character: the instances its damage hulls
// meet, and its push back. Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct InstanceContext;
struct PlacementQuery;

// Adds to `query` the instances of `kind_mask` that the instance's damage hull `hull` (0 to 14; an
// entry of its damage table placed at its matrix) meets; answers how many were added.
u32 FUN_001415c8(InstanceContext* instance, u32 hull, u32 kind_mask, PlacementQuery* query);
// Moves the character (`agent`, its CharacterAgent) back along `direction`; `kind` (111 from the
// scripts), `word` and `amount` as the character reads them. Also known as `CharacterAgent::PushBack`
// and `FUN_00137010_n32`.
void PushBack(void* agent, const Vector4* direction, u32 kind, u32 word, f32 amount);
// Builds damage hull 0, the flat default damage box (4 wide and deep, 0.3 high, about the
// origin). Also known as `MakeFlatBoxHull`.
void FUN_00141210();
