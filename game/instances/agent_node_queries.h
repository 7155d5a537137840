// Small queries and stores on an instance's agent node (a node whose word +24 names its agent
// record) that the playable character's sub-state part uses on its target and hand tool.
// Game fiber only.
#pragma once

#include "game/core/math/vector.h"

struct GameNode;

// 1 when the node's agent (its +24) is a character of type 1 (integer property 0 of the agent's
// property holder, its +12); 0 without an agent or holder.
s32 FUN_0017abd8(GameNode* node);
// Copies the vector at `a` to record +128 and the one at `b` to record +112.
void FUN_00140f18(u32 record, const Vector4* a, const Vector4* b);
