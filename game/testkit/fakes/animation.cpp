// Recording fakes of the animation code's services that are not built yet.
#include "game/testkit/qtest.h"

#include "game/animation/ogi_animator.h"
// The skeleton's chunk change, recorded with the animator, the chunk and the link; answers 0 unless
// a test set an answer.
s32 FUN_00295fd0(u32 animator, ChunkData* from, LinkView* link) {
  return static_cast<s32>(qt::NeighbourCall("FUN_00295fd0", 0, animator, from, link));
}
