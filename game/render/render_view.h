// RenderView: the camera half of a renderer (360 bytes): projection, world-to-camera matrix and the
// products the scene drawing and the host read, kept up to date from a camera instance and the
// current screen aspect; and the aspect rules that also fit 2D placements given for a 4:3 screen
// (0..1 screen units) to wider screens. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/platform/module.h"

struct GameNode;
struct InstanceContext;
struct RenderTargetDescription;
struct Renderer;

inline constexpr u32 kCameraLensClass = 9;  // the camera instance's node that carries the lens
inline constexpr gm::FloatConstant kAspect4x3{0x3FAAAAABu};   // 1.3333334
inline constexpr gm::FloatConstant kAspect16x9{0x3FE38E39u};  // 1.7777778

struct RenderView {
  Matrix4x4 projection;       // camera space to clip space
  Matrix4x4 world_to_camera;  // the inverse of the camera's placement
  Matrix4x4 world_to_clip;    // world_to_camera x projection
  Matrix4x4 world_to_screen;  // world_to_clip x the target's viewport matrix
  Matrix4x4 camera_to_screen; // projection x the target's viewport matrix
  f32 inverse_scales[2];      // 1 / the floats at ViewScaleSources
  f32 ones[2];                // 1.0, 1.0
  Vector4 forward;            // (0, 0, 1, 0) turned by the camera's placement
  InstanceContext** camera;   // the word that holds the camera instance, 0 = no camera
  f32 x_scale;                // 1 / (lens scale x aspect) of the last rebuild, 1.0 when made

  static RenderView* Construct(RenderView* view);  // FUN_0026ef30
  // Rebuilds the projection from the lens with the view's present x scale.
  static void SetProjection(RenderView* view, GameNode* lens);
  // Follows the camera instance and rebuilds the projection when the lens says it changed or the
  // aspect gives another x scale. No camera, or a camera instance without a lens: nothing changes.
  static void Update(RenderView* view, f32 aspect);
  static void MakeMatrices(RenderView* view, const RenderTargetDescription* target);
};
static_assert(offsetof(RenderView, world_to_camera) == 64);
static_assert(offsetof(RenderView, world_to_screen) == 192);
static_assert(offsetof(RenderView, camera_to_screen) == 256);
static_assert(offsetof(RenderView, inverse_scales) == 320);
static_assert(offsetof(RenderView, ones) == 328);
static_assert(offsetof(RenderView, forward) == 336);
static_assert(offsetof(RenderView, camera) == 352);
static_assert(offsetof(RenderView, x_scale) == 356);
static_assert(sizeof(RenderView) == 360);

// The lens node's fields (the camera instance's class-9 node).
struct CameraLens {
  u8 node[24];
  u32 flags;         // bit 0: the projection changed
  s32 angle;         // field of view, 16-bit angle units
  f32 scale;         // horizontal scale factor
  f32 near_distance;
  f32 far_distance;
};
static_assert(offsetof(CameraLens, flags) == 24);
static_assert(offsetof(CameraLens, far_distance) == 40);
inline constexpr u32 kLensProjectionChanged = 1;

// The camera instance a view's reference holds and its lens; null when there is none.
inline InstanceContext* ViewCamera(const RenderView* view) {
  if (view == nullptr || view->camera == nullptr) return nullptr;
  return *view->camera;
}
CameraLens* CameraLensOf(InstanceContext* camera);

// The aspect the picture is drawn at: the host's widescreen aspect when the game's widescreen flag
// is set and the host gives one, else 16:9 with the flag, 4:3 without. Also named TvAspect; defined
// with the screen fitting (screen_fitting.cpp).
f32 CurrentAspect();

// Refreshes the view for the current aspect and makes it the renderer's view (FUN_001a0d70).
void SetRendererView(Renderer* renderer, RenderView* view);

// A 4:3 placement fitted to the screen: the point's x moves with its anchor into a centred 16:9
// area and its distance from the anchor shrinks by 4:3 over the aspect; toPixels then scales x and
// y by the screen size. The anchor is not written (FUN_001a0730).
void FitPlaceToScreen(bool to_pixels, const f32* anchor, Vector2* point);
// A 4:3 size fitted the same way (widths only), then in pixels when asked (FUN_001a07c0).
void FitSizeToScreen(bool to_pixels, Vector2* size);
