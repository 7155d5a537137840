// Recording fakes of the animation code's services that are not built yet.
#include "game/animation/cutscene_player.h"
#include "game/testkit/qtest.h"

// The skip's interpolation step, recorded; answers the test's value.
s32 StepSkippedInterpolation(InstanceNodeType0* node, BehaviourRunner* runner) {
  return static_cast<s32>(qt::NeighbourCall("StepSkippedInterpolation", 0, node, runner));
}

#include "game/animation/ogi_animator.h"
// The joint listeners, recorded with the animator, the joint and the listener.
void FUN_00298bd0(u32 animator, u32 joint, void* listener) {
  qt::NeighbourCall("AddJointListener", 0, animator, joint, listener);
}
void FUN_00295a50(u32 animator, u32 joint, void* listener) {
  qt::NeighbourCall("RemoveJointListener", 0, animator, joint, listener);
}
