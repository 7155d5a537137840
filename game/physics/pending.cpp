// Stand-ins of the physics services until the physics is built (game/platform/pending.h): the
// chunk's collider pass.
#include "game/platform/pending.h"

#include "game/physics/collider_pass.h"
// No object of the chunk collides.
QR_PENDING_STAND_IN(FUN_002433e8);
void FUN_002433e8(ChunkBodyRegister*) { QR_NOT_BUILT_YET(FUN_002433e8); }
