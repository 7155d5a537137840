// The render placement of a model node, which the rendering front keeps up to date. Game fiber only.
#pragma once

struct GameNode;

// Brings the render placement of a new model node up to date.
void RefreshModelNodePlacement(GameNode* model_node);
