// What the renderers use of the world: the view frustum a camera's angle and distances give, and
// the drawing of a chunk's scenery and shadows for a view. The world gives them their behaviour.
// Game fiber only.
#pragma once

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct ChunkData;
struct ObjectPlace;
struct RenderView;

// A camera's field-of-view angle (16-bit units) and the matrix the frustum fills.
struct ViewFrustum {
  s32 angle;
  Matrix4x4 matrix;
};
static_assert(sizeof(ViewFrustum) == 68);

namespace Platform {
// Fills the record's matrix (and the world's view planes) for the distances and aspect.
void SetViewFrustum(ViewFrustum* frustum, f32 near_distance, f32 far_distance, f32 aspect);
}  // namespace Platform

// Draws the chunk's scenery for the view seen from the camera's placement.
void DrawScene(ChunkData* chunk, ObjectPlace* camera, RenderView* view);
// Draws the chunk's shadows (when it has a shadow table) with the view's camera matrix and the
// frustum matrix.
void DrawShadows(ChunkData* chunk, const Matrix4x4* camera, const Matrix4x4* frustum);
