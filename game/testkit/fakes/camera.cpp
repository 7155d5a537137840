// Recording fakes of the camera subsystem's unbuilt parts.
#include "game/testkit/qtest.h"

#include "game/camera/controls_handoff.h"
// The hand-over is recorded with the node and the table.
void ReplaceControlsHandler(GameNode* controls, u32 table) {
  qt::NeighbourCall("ReplaceControlsHandler", 0, controls, table);
}

#include "game/camera/follow_camera_rig.h"
// The follow camera rig's calls, recorded with their arguments; the option switches also set or
// clear their option bit (0, 1, 2) as the camera describes.
void FUN_00143368(void* rig, InstanceContext* target) { qt::NeighbourCall("FUN_00143368", 0, rig, target); }
void FUN_0015e4a8(void* rig) { qt::NeighbourCall("FUN_0015e4a8", 0, rig); }
void SetFollowCameraSmoothed(u32* options, u32 on) {
  qt::NeighbourCall("SetFollowCameraSmoothed", 0, options, on);
  *options = (*options & ~1u) | (on & 1u);
}
void SetFollowCameraSteers(u32* options, u32 on) {
  qt::NeighbourCall("SetFollowCameraSteers", 0, options, on);
  *options = (*options & ~2u) | (on & 1u) << 1;
}
void SetFollowCameraIgnoresTriggers(u32* options, u32 on) {
  qt::NeighbourCall("SetFollowCameraIgnoresTriggers", 0, options, on);
  *options = (*options & ~4u) | (on & 1u) << 2;
}
void PutFollowCameraOnLens(u32* options, InstanceContext* camera) {
  qt::NeighbourCall("PutFollowCameraOnLens", 0, options, camera);
}
void FUN_002749c8(void* positioner) { qt::NeighbourCall("FUN_002749c8", 0, positioner); }
void FUN_0027c980(void* target) { qt::NeighbourCall("FUN_0027c980", 0, target); }

#include "game/camera/follow_positioner.h"
// The positioner's view ray and clear-place search answer what the test queued (else nothing blocks
// and no place is found); a clear place is the record the test queues for `out` (qt::AnswerWith,
// argument 3). The move toward the orbit is only recorded.
bool FollowCameraCastView(FollowCameraPositioner* p, const Vector4* from, const Vector4* to, u32 detailed, u32 mask) {
  return qt::NeighbourCall("FollowCameraCastView", 0, p, from, to, detailed, mask) != 0;
}
bool FollowCameraFindClearPlace(FollowCameraPositioner* p, const Vector4* position, const Vector4* from, Vector4* out,
                                u32 detailed) {
  return qt::NeighbourCall("FollowCameraFindClearPlace", 0, p, position, from, out, detailed) != 0;
}
void FollowCameraMoveToward(FollowCameraPositioner* p, const Vector4* pivot, Vector4* position, u32 keep_angles) {
  qt::NeighbourCall("FollowCameraMoveToward", 0, p, pivot, position, keep_angles);
}
