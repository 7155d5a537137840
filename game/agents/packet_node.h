// What the title's held-body command asks of an instance's object node: the node when it is active
// and the start of the motion record queued on its trajectory. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;
struct InstanceContext;

// The instance's object node when that node's activity test (slot 15) answers non-zero, else null.
GameNode* PacketNodeOf(InstanceContext* instance);
// FollowOwnMotionBlock for a node held as a GameNode: the node starts the motion record queued on
// its trajectory unless that record already runs.
// Also known as `FUN_0023ddd8`.
void FollowNodeOwnMotionBlock(GameNode* node);
