// Render views: construction, the projection's entries, the update from the camera with its rebuild
// test, the matrix products for a target, and the view handed to a renderer.
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/instances/instance_context.h"
#include "game/platform/platform.h"
#include "game/render/render_target.h"
#include "game/render/render_view.h"
#include "game/testkit/instances/attachment_kit.h"
#include "game/testkit/instances/instances_kit.h"
#include "game/testkit/qtest.h"
#include "game/testkit/render/render_kit.h"

namespace {

// A view of a camera standing at (1, 2, 3), its lens 90 degrees wide from 1 to 3, flags 0x10.
qt::KitCameraView NewCameraView() {
  qt::KitCameraView v = qt::NewCameraView(qt::NewTestChunk(), 1.0f, 2.0f, 3.0f, 16384, 1.0f, 3.0f);
  v.lens->flags = 0x10;
  return v;
}

bool IsIdentity(const Matrix4x4& m) {
  for (u32 i = 0; i < 16; ++i) {
    if (m.m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  }
  return true;
}

constexpr f32 kMarker = 99.0f;

}  // namespace

QT_TEST(RenderViews, ConstructSetsTheFixedFields) {
  qr::guest::ViewScaleSources()[0] = 2.0f;
  qr::guest::ViewScaleSources()[1] = 4.0f;
  RenderView view;
  memset(&view, 0xEE, sizeof(view));
  QT_EXPECT_EQ(RenderView::Construct(&view), &view);
  QT_EXPECT_TRUE(view.camera == nullptr);
  QT_EXPECT_EQ(view.x_scale, 1.0f);
  QT_EXPECT_TRUE(IsIdentity(view.projection));
  QT_EXPECT_TRUE(IsIdentity(view.world_to_clip));
  QT_EXPECT_EQ(view.inverse_scales[0], 0.5f);
  QT_EXPECT_EQ(view.inverse_scales[1], 0.25f);
  QT_EXPECT_EQ(view.ones[0] + view.ones[1], 2.0f);
}

// The projection of a 90-degree lens from 1 to 3 with x scale 0.75, and the lens's changed flag
// cleared (its other bits kept).
QT_TEST(RenderViews, TheProjectionsEntries) {
  qt::KitCameraView v = NewCameraView();
  v.view->x_scale = 0.75f;
  v.lens->flags |= kLensProjectionChanged;
  RenderView::SetProjection(v.view, reinterpret_cast<GameNode*>(v.lens));
  const f32* p = v.view->projection.m;
  QT_EXPECT_NEAR(p[5], 1.0f, 1e-6f);
  QT_EXPECT_NEAR(p[0], 0.75f, 1e-6f);
  QT_EXPECT_EQ(p[10], 2.0f);
  QT_EXPECT_EQ(p[11], 1.0f);
  QT_EXPECT_EQ(p[14], -3.0f);
  const u32 zeros[] = {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15};
  for (const u32 i : zeros) QT_EXPECT_EQ(p[i], 0.0f);
  QT_EXPECT_EQ(v.lens->flags, 0x10u);
  // Angles at the ends of the range give a tangent without trapping.
  const s32 angles[] = {INT32_MIN, INT32_MAX, 0};
  for (const s32 a : angles) {
    v.lens->angle = a;
    RenderView::SetProjection(v.view, reinterpret_cast<GameNode*>(v.lens));
  }
}

// Update follows the camera: the inverse placement, the forward direction, and a rebuild only
// when the lens says it changed or the aspect gives another x scale.
QT_TEST(RenderViews, UpdateRebuildsOnlyWhenTheScaleOrTheLensChanged) {
  qt::KitCameraView v = NewCameraView();
  const struct {
    f32 aspect;
    bool lens_changed;
    bool rebuilt;
    f32 x_scale;
  } steps[] = {{1.3333334f, false, true, 0.75f},   // 1.0 before: another scale
               {1.3333334f, false, false, 0.75f},  // the same
               {1.3333333f, false, false, 0.75f},  // within the tolerance
               {1.3333334f, true, true, 0.75f},    // the lens changed
               {1.7777778f, false, true, 0.5625f}};
  for (const auto& s : steps) {
    v.view->projection.m[7] = kMarker;
    if (s.lens_changed) v.lens->flags |= kLensProjectionChanged;
    RenderView::Update(v.view, s.aspect);
    QT_EXPECT_EQ(v.view->projection.m[7] != kMarker, s.rebuilt);
    QT_EXPECT_NEAR(v.view->x_scale, s.x_scale, 1e-6f);
    QT_EXPECT_EQ(v.lens->flags & kLensProjectionChanged, 0u);
  }
  QT_EXPECT_NEAR(v.view->projection.m[0], 0.5625f, 1e-6f);
  const f32* w = v.view->world_to_camera.m;
  QT_EXPECT_EQ(w[12], -1.0f);
  QT_EXPECT_EQ(w[13], -2.0f);
  QT_EXPECT_EQ(w[14], -3.0f);
  QT_EXPECT_EQ(w[0], 1.0f);
  QT_EXPECT_EQ(v.view->forward.z, 1.0f);
  QT_EXPECT_EQ(v.view->forward.x, 0.0f);
}

// Without a camera reference, with an empty one, or with a camera that has no lens, the view keeps
// everything it had.
QT_TEST(RenderViews, UpdateWithoutACameraChangesNothing) {
  for (u32 k = 0; k < 3; ++k) {
    qt::KitCameraView v = NewCameraView();
    if (k == 0) v.view->camera = nullptr;
    if (k == 1) *v.holder = nullptr;
    if (k == 2) v.camera->nodes.nodes[kCameraLensClass] = nullptr;
    v.view->projection.m[7] = kMarker;
    v.view->world_to_camera.m[3] = kMarker;
    RenderView::Update(v.view, 2.0f);
    QT_EXPECT_EQ(v.view->projection.m[7], kMarker);
    QT_EXPECT_EQ(v.view->world_to_camera.m[3], kMarker);
    QT_EXPECT_EQ(v.view->x_scale, 1.0f);
  }
}

// The products for a target: world to clip, camera to screen and world to screen.
QT_TEST(RenderViews, MakeMatricesForATarget) {
  RenderView view;
  RenderView::Construct(&view);
  InitIdentityMatrix(&view.world_to_camera);
  view.world_to_camera.m[12] = 1.0f;
  for (u32 i = 0; i < 16; ++i) {
    view.projection.m[i] = i % 5 == 0 ? static_cast<f32>(i / 5 + 2) : 0.0f;  // diag(2, 3, 4, 5)
  }
  RenderTargetDescription target;
  InitIdentityMatrix(&target.viewport);
  target.viewport.m[0] = 8.0f;
  target.viewport.m[12] = 100.0f;
  RenderView::MakeMatrices(&view, &target);
  QT_EXPECT_EQ(view.world_to_clip.m[12], 2.0f);
  QT_EXPECT_EQ(view.world_to_clip.m[0], 2.0f);
  QT_EXPECT_EQ(view.camera_to_screen.m[0], 16.0f);
  QT_EXPECT_EQ(view.camera_to_screen.m[12], 500.0f);
  QT_EXPECT_EQ(view.world_to_screen.m[12], 16.0f + 500.0f);
  QT_EXPECT_EQ(view.world_to_screen.m[5], 3.0f);
}

// SetRendererView refreshes the view for the current aspect and hands it to the renderer.
QT_TEST(RenderViews, SetRendererViewUsesTheCurrentAspect) {
  qt::KitCameraView v = NewCameraView();
  Renderer* r = qt::NewRenderer(qt::NewRendererController(), 0, 0, 640, 448, true);
  qr::guest::WidescreenOn() = 1;
  SetRendererView(r, v.view);
  QT_EXPECT_EQ(r->view, v.view);
  QT_EXPECT_NEAR(v.view->x_scale, 0.5625f, 1e-6f);
}
