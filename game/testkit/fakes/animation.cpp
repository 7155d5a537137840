// Recording fakes of the cutscene player's services (the animation code's, until they are built).
#include "game/animation/cutscene_player.h"
#include "game/instances/instance_context.h"
#include "game/objects/game_object.h"
#include "game/testkit/qtest.h"

bool CutsceneStreamReady(u32 controller) {
  return qt::NeighbourCall("CutsceneStreamReady", 0, controller) != 0;
}

void QueueObjectCutscene(u32 controller, GameObject* object, InstanceContext* context, u32 word) {
  qt::NeighbourCall("QueueObjectCutscene", 0, controller, object, context, word);
}
bool QueueCutscene(u32 controller, s32 id, TimeClock* clock, u32 flag) {
  return qt::NeighbourCall("QueueCutscene", 0, controller, id, clock, flag) != 0;
}
void UpdateCutsceneController(u32 controller, TimeClock* clock) {
  qt::NeighbourCall("UpdateCutsceneController", 0, controller, clock);
}
void StartQueuedCutscene(u32 controller, TimeClock* clock) {
  qt::NeighbourCall("StartQueuedCutscene", 0, controller, clock);
}
void StopCutsceneTracks(u32 controller) { qt::NeighbourCall("StopCutsceneTracks", 0, controller); }
void StopCutscene(u32 controller) { qt::NeighbourCall("StopCutscene", 0, controller); }

#include "game/animation/video_frame_calls.h"
void FUN_0029e5a0(u32 player) { qt::NeighbourCall("FUN_0029e5a0", 0, player); }
void FUN_0029eed8(u32 player) { qt::NeighbourCall("FUN_0029eed8", 0, player); }
void FUN_0029eef0(u32 player) { qt::NeighbourCall("FUN_0029eef0", 0, player); }
void FUN_0029ec60(u32 player) { qt::NeighbourCall("FUN_0029ec60", 0, player); }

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
