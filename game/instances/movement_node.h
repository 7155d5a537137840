// MovementNode (node class 0, 160 bytes): where its instance stood at the start of the frame and
// where it stands now, and how long the frame was, for the instance's motion over the frame.
// Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/instances/game_node.h"

inline constexpr u32 kMovementCaptured = 2u;  // the matrices hold real captures
inline constexpr s32 kMovementNodeTypeCode = 4873;

struct MovementNode {
  GameNode base;
  f32 step;           // seconds of the last frame
  u32 flags;          // bit 0 set by the constructor, kMovementCaptured
  Matrix4x4 start;    // the instance's matrix at the start of the frame
  Matrix4x4 current;  // and now
};
static_assert(offsetof(MovementNode, step) == 24);
static_assert(offsetof(MovementNode, start) == 32);
static_assert(offsetof(MovementNode, current) == 96);
static_assert(sizeof(MovementNode) == 160);

MovementNode* InitMovementNode(MovementNode* node);
void DestroyMovementNode(MovementNode* node, u32 flag);
// Step 1/60; both matrices from the instance's (current) matrix; sets Captured.
void CaptureMovementNodeTransform(MovementNode* node);
// Each captures first while Captured is clear.
Matrix4x4* GetStartMatrix(MovementNode* node);
Matrix4x4* GetCurrentMatrix(MovementNode* node);
f32 GetStep(MovementNode* node);
// The instance's velocity over the last frame (w: the current position's w).
void GetMovementNodeDelta(MovementNode* node, Vector4* out);
// The frame roll (a capture while the clock is stopped), then the GameNode update.
s32 UpdateMovementNode(MovementNode* node, TimeClock* clock);
u32 MovementNodeClass(MovementNode* node);  // 0
s32 MovementNodeTypeCode(MovementNode* node);  // 4873
