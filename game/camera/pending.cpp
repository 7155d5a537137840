// Stand-ins of the camera code until it is built (game/platform/pending.h).
#include "game/platform/pending.h"

#include "game/camera/controls_handoff.h"
// No controls hand-over yet: the controls node keeps its table.
QR_PENDING_STAND_IN(ReplaceControlsHandler);
void ReplaceControlsHandler(GameNode*, u32) { QR_NOT_BUILT_YET(ReplaceControlsHandler); }
