// Recording fakes of the camera subsystem: its nodes and the reader of a camera description.
// The nodes are GameNodes of a kit class (camera nodes class 8, camera view nodes class 9) with the
// rest of their record zero; the test may answer 0 to have none made.
#include "game/camera/camera_nodes.h"
#include "game/camera/main_camera.h"
#include "game/libc/string.h"
#include "game/loading/stream.h"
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

// The description as its contract gives it: constructed (cleared), then its 144 bytes read raw from
// the stream, as many as it still holds.
void ReadMainCamera(void* block, Stream* stream) {
  qt::NeighbourCall("ReadMainCamera", 0, block, stream);
  memset(block, 0, kCameraDescriptionBytes);
  const u32 left = StreamBytesLeft(stream);
  StreamReadBytes(stream, block, left < kCameraDescriptionBytes ? left : kCameraDescriptionBytes, 1);
}

#include "game/camera/camera_shake.h"
// Floats are recorded by their bits.
void ShakeFromPoint(u32 camera, const Vector4* point, f32 strength, f32 falloff) {
  qt::NeighbourCall("ShakeFromPoint", 0, camera, point, __builtin_bit_cast(u32, strength),
                    __builtin_bit_cast(u32, falloff));
}
void ShakeFromPointDirected(u32 camera, const Vector4* point, f32 first, f32 second, f32 third,
                            f32 falloff) {
  qt::NeighbourCall("ShakeFromPointDirected", 0, camera, point, __builtin_bit_cast(u32, first),
                    __builtin_bit_cast(u32, second), __builtin_bit_cast(u32, third),
                    __builtin_bit_cast(u32, falloff));
}
void RumblePads(f32 strength) {
  qt::NeighbourCall("RumblePads", 0, __builtin_bit_cast(u32, strength));
}

#include "game/camera/controls_handoff.h"
// The hand-over is recorded with the node and the table.
void ReplaceControlsHandler(GameNode* controls, u32 table) {
  qt::NeighbourCall("ReplaceControlsHandler", 0, controls, table);
}
