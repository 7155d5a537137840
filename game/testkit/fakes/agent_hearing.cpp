// Recording fake of the agents' head tracking (built with the agents): records the start and marks
// the controller active, as starting does.
#include "game/agents/head_tracking.h"
#include "game/testkit/qtest.h"

void StartHeadTracking(HeadTrackingController* controller, InstanceNodeType0* agent) {
  qt::NeighbourCall("StartHeadTracking", 0, controller, agent);
  controller->state |= kHeadActive;
}
