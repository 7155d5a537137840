// Recording fakes of the camera subsystem's unbuilt parts.
#include "game/testkit/qtest.h"

#include "game/camera/controls_handoff.h"
// The hand-over is recorded with the node and the table.
void ReplaceControlsHandler(GameNode* controls, u32 table) {
  qt::NeighbourCall("ReplaceControlsHandler", 0, controls, table);
}
