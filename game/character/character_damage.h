// The damage hulls the title's damage command gathers with, and the hull it builds at start.
// Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceContext;
struct PlacementQuery;

// Adds to `query` the instances of `kind_mask` that damage hull `hull` (0 to 14), placed at the
// instance's matrix, meets; answers how many were added. Only hulls 5 (the default pyramid) and 8
// (the flat damage box) exist: any other index meets nothing.
u32 FUN_001415c8(InstanceContext* instance, u32 hull, u32 kind_mask, PlacementQuery* query);
// Builds the flat damage box (4 wide and deep, 0.3 high, about the origin), damage hull 8.
void MakeFlatBoxHull();
