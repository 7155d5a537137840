// Recording fakes of the rendering front's model-node services.
#include "game/render/model_node.h"
#include "game/render/model_placement.h"
#include "game/testkit/qtest.h"

void RefreshModelNodePlacement(GameNode* model_node) { qt::NeighbourCall("RefreshModelNodePlacement", 0, model_node); }

void ModelNodeSetSolid(GameNode* model_node, bool solid) {
  qt::NeighbourCall("ModelNodeSetSolid", 0, model_node, solid ? 1u : 0u);
}
