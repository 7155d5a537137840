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
