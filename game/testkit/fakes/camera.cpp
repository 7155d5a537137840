// Recording fakes of the camera subsystem: the camera view node (a GameNode of a kit class 9 with
// the rest of its record zero; the test may answer 0 to have none made).
#include "game/camera/camera_nodes.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

u32 CameraNodeClass(GameNode*) { return 9; }
u32 CameraNodeTable() {
  static u32 table;  // module data: fresh in every test
  if (table == 0) table = qt::DefaultNodeClass(10, &CameraNodeClass).address();
  return table;
}

}  // namespace

CameraViewNode* InitCameraViewNode(void* node) {
  if (qt::NeighbourCall("InitCameraViewNode", 1, node) == 0) return nullptr;
  return reinterpret_cast<CameraViewNode*>(qt::NewKitNode(node, kCameraViewNodeBytes, CameraNodeTable()));
}

#include "game/camera/controls_handoff.h"
// The hand-over is recorded with the node and the table.
void ReplaceControlsHandler(GameNode* controls, u32 table) {
  qt::NeighbourCall("ReplaceControlsHandler", 0, controls, table);
}
