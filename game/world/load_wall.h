// The world's load walls (a chunk link's doorway): the record starts with its four corners
// (Vector4 each, 64 bytes); the world derives the rest from them. Game fiber only.
#pragma once

#include "game/platform/module.h"

// Builds the wall from its corners: the face plane from corners 0, 2 and 1, the bounding box and
// the edge planes.
void BuildWallFromCorners(void* wall, const void* corners);
