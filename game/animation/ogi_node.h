// The model node (node class 3, 48 bytes) that shows an instance's OGI model; the animation code
// gives it its class and behaviour. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;

inline constexpr u32 kOgiNodeBytes = 48;

// Constructs a model node without a model in the 48 bytes; null when no model node can be made
// (the memory is then the caller's to free).
GameNode* InitOgiNode(void* node);
