// Stand-ins of the camera code until it is built (game/platform/pending.h).
#include "game/platform/pending.h"

#include "game/camera/controls_handoff.h"
// No controls hand-over yet: the controls node keeps its table.
QR_PENDING_STAND_IN(ReplaceControlsHandler);
void ReplaceControlsHandler(GameNode*, u32) { QR_NOT_BUILT_YET(ReplaceControlsHandler); }

#include "game/camera/follow_camera_rig.h"
// No follow camera record yet: the option switches and the lens hand-over change nothing.
QR_PENDING_STAND_IN(SetFollowCameraSmoothed);
void SetFollowCameraSmoothed(u32*, u32) { QR_NOT_BUILT_YET(SetFollowCameraSmoothed); }
QR_PENDING_STAND_IN(SetFollowCameraSteers);
void SetFollowCameraSteers(u32*, u32) { QR_NOT_BUILT_YET(SetFollowCameraSteers); }
QR_PENDING_STAND_IN(SetFollowCameraIgnoresTriggers);
void SetFollowCameraIgnoresTriggers(u32*, u32) { QR_NOT_BUILT_YET(SetFollowCameraIgnoresTriggers); }
QR_PENDING_STAND_IN(PutFollowCameraOnLens);
void PutFollowCameraOnLens(u32*, InstanceContext*) { QR_NOT_BUILT_YET(PutFollowCameraOnLens); }
