// Stand-ins of the animation code's services until they are built (game/platform/pending.h).
#include "game/platform/pending.h"

#include "game/animation/ogi_animator.h"
// No skeleton follows a chunk change yet: its joints stay in the old chunk's frame.
QR_PENDING_STAND_IN(FUN_00295fd0);
s32 FUN_00295fd0(u32, ChunkData*, LinkView*) {
  QR_NOT_BUILT_YET(FUN_00295fd0);
  return 0;
}
