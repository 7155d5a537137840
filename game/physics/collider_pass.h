// The per-frame collider pass of one chunk's objects over its body register (ChunkData +356):
// contact passes of the contact list, motion passes of the motion list. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkBodyRegister;

void CollideChunkRigidBodies(ChunkBodyRegister* block);
