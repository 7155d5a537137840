// Recording fakes of the camera subsystem's nodes: each is a GameNode of a kit class (camera nodes
// class 8, camera view nodes class 9) with the rest of its record zero; the test may answer 0 to
// have none made.
#include "game/camera/camera_nodes.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"

namespace {

template <u32 kClass>
u32 CameraNodeClass(GameNode*) {
  return kClass;
}
template <u32 kClass>
u32 CameraNodeTable() {
  static u32 table;  // module data: fresh in every test
  if (table == 0) table = qt::DefaultNodeClass(10, &CameraNodeClass<kClass>).address();
  return table;
}

}  // namespace

GameNode* InitCameraNode(void* node, ChunkData* chunk, const LayoutTrigger* camera) {
  if (qt::NeighbourCall("InitCameraNode", 1, node, chunk, camera) == 0) return nullptr;
  return qt::NewKitNode(node, kCameraNodeBytes, CameraNodeTable<8>());
}

CameraViewNode* InitCameraViewNode(void* node) {
  if (qt::NeighbourCall("InitCameraViewNode", 1, node) == 0) return nullptr;
  return reinterpret_cast<CameraViewNode*>(qt::NewKitNode(node, kCameraViewNodeBytes, CameraNodeTable<9>()));
}
