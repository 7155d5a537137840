// What other subsystems use of a model node (node class 3, the instance's animated model): its
// solid flag. The rendering front's model-node code builds it. Game fiber only.
#pragma once

struct GameNode;

// ModelNode::SetSolid: bit 27 of the node's flags word (+24) becomes `solid`; with a model set,
// the instance's collision record follows it.
// Also known as `SetModelHidden`.
void ModelNodeSetSolid(GameNode* model_node, bool solid);
