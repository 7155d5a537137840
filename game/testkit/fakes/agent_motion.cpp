// Recording fakes of the agents' motion services not built yet, apart from the node services' fakes
// so that areas without character placement can link them.
#include "game/testkit/qtest.h"


#include "game/agents/agent_frame_steps.h"
// The agents' frame controllers not built yet, recorded.
void StepLookController(HeadTrackingController* look, TimeClock* clock, InstanceNodeType0* node) {
  qt::NeighbourCall("StepLookController", 0, look, clock, node);
}
void StepNodeMovement(InstanceNodeType0* node, TimeClock* clock) { qt::NeighbourCall("StepNodeMovement", 0, node, clock); }
