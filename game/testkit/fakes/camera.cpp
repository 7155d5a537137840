// Recording fakes of the camera subsystem's nodes: each is a GameNode of a kit class (camera nodes
// class 8, camera view nodes class 9) with the rest of its record zero; the test may answer 0 to
// have none made.
#include "game/camera/camera_nodes.h"
#include "game/camera/main_camera.h"
#include "game/loading/stream.h"
#include "game/core/heap.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {

void CameraNodeMessage(GameNode*, ReferenceRecord** holder) { ReleaseEventCaller(holder); }
template <u32 kClass>
u32 CameraNodeClass(GameNode*) {
  return kClass;
}
template <u32 kClass>
u32 CameraNodeTable() {
  static u32 table;  // module data: fresh in every test
  if (table == 0) {
    table = qt::ClassTable::New(10)
                .Entry(node_slot::kHandleMessage, &CameraNodeMessage)
                .Entry(node_slot::kDestroy, &DestroyNode_)
                .Entry(node_slot::kAttachToContext, &SetContextIfNone)
                .Entry(node_slot::kCanChangeChunk, &NodeAgreesToChange)
                .Entry(node_slot::kGetNodeIndex, &CameraNodeClass<kClass>)
                .Entry(node_slot::kLeaveChunk, &NodeIgnoresFlag)
                .Entry(node_slot::kRestart, &NodeIgnoresRestart)
                .Entry(node_slot::kUpdate, &UpdateNode)
                .Entry(node_slot::kOnUnlisted, &NodeIgnoresUnlisted)
                .address();
  }
  return table;
}

template <u32 kClass>
GameNode* MakeNode(void* memory, u32 bytes) {
  memset(memory, 0, bytes);
  auto* node = static_cast<GameNode*>(memory);
  InitGameNode_(node);
  node->table = CameraNodeTable<kClass>();
  return node;
}

}  // namespace

GameNode* InitCameraNode(void* node, ChunkData* chunk, const LayoutTrigger* camera) {
  if (qt::NeighbourCall("InitCameraNode", 1, node, chunk, camera) == 0) return nullptr;
  return MakeNode<8>(node, kCameraNodeBytes);
}

CameraViewNode* InitCameraViewNode(void* node) {
  if (qt::NeighbourCall("InitCameraViewNode", 1, node) == 0) return nullptr;
  return reinterpret_cast<CameraViewNode*>(MakeNode<9>(node, kCameraViewNodeBytes));
}

// The description as its contract gives it: constructed (cleared), then its 144 bytes read raw from
// the stream, as many as it still holds.
void ReadMainCamera(void* block, Stream* stream) {
  qt::NeighbourCall("ReadMainCamera", 0, block, stream);
  memset(block, 0, kCameraDescriptionBytes);
  const u32 left = StreamBytesLeft(stream);
  StreamReadBytes(stream, block, left < kCameraDescriptionBytes ? left : kCameraDescriptionBytes, 1);
}
