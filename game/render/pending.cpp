// Stand-ins of the rendering front's model-node services until they are built
// (game/platform/pending.h).
#include "game/platform/pending.h"
#include "game/render/model_node.h"
#include "game/render/model_placement.h"

// No render placements are kept yet.
QR_PENDING_STAND_IN(RefreshModelNodePlacement);
void RefreshModelNodePlacement(GameNode*) { QR_NOT_BUILT_YET(RefreshModelNodePlacement); }

// The model's solid flag stays as it is.
QR_PENDING_STAND_IN(ModelNodeSetSolid);
void ModelNodeSetSolid(GameNode*, bool) { QR_NOT_BUILT_YET(ModelNodeSetSolid); }
