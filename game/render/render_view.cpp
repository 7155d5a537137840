/*
 * Keeps a renderer's camera matrices in step with a camera instance, its lens and the screen
 * aspect. Update refreshes the world-to-camera matrix on each call but rebuilds the projection
 * only on a change; MakeMatrices then multiplies both with a target's viewport, so it must come
 * after Update.
 */
#include "game/render/render_view.h"

#include "game/core/math/angles.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/render_target.h"
#include "game/render/renderer.h"

namespace {

// A new x scale that differs from the stored one by more than this (squared) rebuilds the
// projection.
inline constexpr gm::FloatConstant kRebuildEps = gm::kNormaliseEps;

// Depth maps near to -1 and far to +1 after the divide by w, which is the camera z. With near 1
// and far 3, m[10] is 2 and m[14] is -3: z = 1 gives -1 / 1, z = 3 gives 3 / 3. Near and far must
// differ and the angle must not be zero.
void BuildProjection(RenderView* view, CameraLens* lens) {
  Matrix4x4& p = view->projection;
  for (f32& v : p.m) v = 0.0f;
  const f32 n = lens->near_distance, f = lens->far_distance;
  const s32 half = FloatToInt(static_cast<f32>(lens->angle) * 0.5f);
  const f32 t = TanOfAngle(&half);
  p.m[11] = 1.0f;
  p.m[14] = n * -(2.0f * f) / (f - n);
  p.m[10] = (n + f) / (f - n);
  p.m[5] = 1.0f / t;
  p.m[0] = 1.0f / t * view->x_scale;
  // Acknowledges the lens's change; left set, it would force a rebuild on every Update.
  lens->flags &= ~kLensProjectionChanged;
}

}  // namespace

CameraLens* CameraLensOf(InstanceContext* camera) {
  return reinterpret_cast<CameraLens*>(GetGameNode_(&camera->nodes, kCameraLensClass));
}

RenderView* RenderView::Construct(RenderView* view) {
  view->camera = nullptr;
  view->x_scale = 1.0f;
  InitIdentityMatrix(&view->projection);
  view->ones[0] = view->ones[1] = 1.0f;
  view->inverse_scales[0] = 1.0f / qr::guest::ViewScaleSources()[0];
  view->inverse_scales[1] = 1.0f / qr::guest::ViewScaleSources()[1];
  InitIdentityMatrix(&view->world_to_clip);
  return view;
}
QR_RETAIL_PORT(0x0026EF30, RenderView::Construct);

void RenderView::SetProjection(RenderView* view, GameNode* lens) {
  BuildProjection(view, reinterpret_cast<CameraLens*>(lens));
}

void RenderView::Update(RenderView* view, f32 aspect) {
  InstanceContext* camera = ViewCamera(view);
  if (camera == nullptr) return;
  CameraLens* lens = CameraLensOf(camera);
  if (lens == nullptr) return;
  RotateAndTranslate(camera->place);
  const Matrix4x4* place = &camera->place->matrix;
  FUN_00183b60(place, 4, &view->world_to_camera);
  // With w = 0 this is a direction, so the camera's position does not enter into it.
  const Vector4 ahead = {0.0f, 0.0f, 1.0f, 0.0f};
  TransformVector_(place, &ahead, &view->forward);
  const f32 scale = 1.0f / (lens->scale * aspect);
  const f32 d = scale - view->x_scale;
  // Squaring makes a shrinking scale count like a growing one: going from 4:3 to 16:9 at lens
  // scale 1 takes it from 0.75 to 0.5625. The new scale is stored first because BuildProjection
  // reads it from the view.
  if ((lens->flags & kLensProjectionChanged) != 0 || d * d > kRebuildEps) {
    view->x_scale = scale;
    BuildProjection(view, lens);
  }
}

void RenderView::MakeMatrices(RenderView* view, const RenderTargetDescription* target) {
  MultiplyMatrices(&view->world_to_camera, &view->projection, &view->world_to_clip);
  MultiplyMatrices(&view->projection, &target->viewport, &view->camera_to_screen);
  MultiplyMatrices(&view->world_to_clip, &target->viewport, &view->world_to_screen);
}

// A null view is accepted: Update returns at once and the renderer is left without one.
void SetRendererView(Renderer* renderer, RenderView* view) {
  RenderView::Update(view, CurrentAspect());
  renderer->view = view;
}
QR_RETAIL_PORT(0x001A0D70, SetRendererView);
