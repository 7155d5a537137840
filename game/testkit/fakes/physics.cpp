// Recording fakes of the physics services not built yet: the chunk's collider pass.
#include "game/physics/collider_pass.h"
#include "game/testkit/qtest.h"

void FUN_002433e8(ChunkBodyRegister* block) { qt::NeighbourCall("FUN_002433e8", 0, block); }
