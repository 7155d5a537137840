// Recording fake of the agents' head tracking (built with the agents): records the start and marks
// the controller active, as starting does.
#include "game/agents/head_tracking.h"
#include "game/agents/instance_node.h"
#include "game/testkit/qtest.h"

void StartHeadTracking(HeadTrackingController* controller, InstanceNodeType0* agent) {
  qt::NeighbourCall("StartHeadTracking", 0, controller, agent);
  controller->state |= kHeadActive;
}

// Stopping, freeing (the word cleared) and the new target, recorded.
void StopHeadTracker(HeadTrackingController* controller) {
  qt::NeighbourCall("StopHeadTracker", 0, controller);
}
void FreeHeadTracker(InstanceNodeType0* agent) {
  qt::NeighbourCall("FreeHeadTracker", 0, agent);
  agent->hearing = nullptr;
}
void SetHeadTrackerTarget(HeadTrackingController* controller, InstanceContext* target,
                          InstanceNodeType0* agent, u32 second, f32 rate) {
  qt::NeighbourCall("SetHeadTrackerTarget", 0, controller, target, agent, second,
                    __builtin_bit_cast(u32, rate));
}
