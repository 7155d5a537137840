// ChunkView: the culling context of one scenery draw (a stack record of 264 bytes, vtable at +260):
// the view matrix and eye, the camera placement of the chunk being drawn, the screen and clip
// matrices and the detail value of the last culled model, and the answer of the last visibility
// test (0 outside, 1 wholly inside, 2 crossing). LinkedChunkView (336 bytes) serves a chunk seen
// through a chunk link: it applies the link matrix before every test. The clip arithmetic is the
// host's; the culling unit's tests are queued (a test started, its answer fetched by the next
// result call). Game fiber only.
#pragma once

#include <stddef.h>

#include "game/core/math/vector.h"
#include "game/core/virtual_call.h"
#include "game/platform/module.h"
#include "game/world/bounding_box.h"

struct InstanceContext;
struct RenderView;

struct ChunkView {
  static constexpr u32 kTableWord = 260;

  Matrix4x4 view;                 // the bound render view's +128; identity without one
  Matrix4x4 clip;                 // clip matrix of the last model culled while crossing the view
  Matrix4x4 screen;               // screen matrix of the last culled model
  f32 scales_a[2];                // render view +320, (0.2, 0.2) without one
  f32 scales_b[2];                // render view +328, (1.0, 1.0) without one
  Vector4 origin;                 // the origin point
  Vector4 eye;                    // eye position
  u32 detail;                     // detail value of the last cull result
  RenderView* render_view;        // 0 none
  s32 result_copy;                // last visibility answer, second copy
  s32 result;                     // last visibility answer
  const Matrix4x4* camera_place;  // camera placement of the chunk being drawn
  u32 table;
};
static_assert(offsetof(ChunkView, clip) == 64);
static_assert(offsetof(ChunkView, screen) == 128);
static_assert(offsetof(ChunkView, scales_a) == 192);
static_assert(offsetof(ChunkView, scales_b) == 200);
static_assert(offsetof(ChunkView, origin) == 208);
static_assert(offsetof(ChunkView, eye) == 224);
static_assert(offsetof(ChunkView, detail) == 240);
static_assert(offsetof(ChunkView, render_view) == 244);
static_assert(offsetof(ChunkView, result_copy) == 248);
static_assert(offsetof(ChunkView, result) == 252);
static_assert(offsetof(ChunkView, camera_place) == 256);
static_assert(offsetof(ChunkView, table) == ChunkView::kTableWord);
static_assert(sizeof(ChunkView) == 264);

struct LinkedChunkView {
  ChunkView base;
  u8 unused_264[8];
  Matrix4x4 link;  // carries the linked chunk's coordinates into the viewing chunk's

  // Retail 0x001F5748.
  static LinkedChunkView* Construct(LinkedChunkView* view, const Matrix4x4* link,
                                          const Matrix4x4* second);

  // Retail 0x001F6430.
  static void Destroy(LinkedChunkView* view, u32 flags);

  // Retail 0x001F6460.
  static const Matrix4x4* ChunkMatrix(LinkedChunkView* view, const Matrix4x4* matrix);

  // Retail 0x001F6498.
  static u32 IsLinked(LinkedChunkView* view);

  // Retail 0x001F64A0.
  static s32 TestBox(LinkedChunkView* view, const BoundingBox* box);

  // Retail 0x001F64C0.
  static s32 TestBoxAt(LinkedChunkView* view, const BoundingBox* box, const Matrix4x4* m);

  // Retail 0x001F6510.
  static s32 TestPoint(LinkedChunkView* view, const Vector4* point);

  // Retail 0x001F6548.
  static u32 Faces(LinkedChunkView* view, const Vector4* direction);
};
static_assert(offsetof(LinkedChunkView, link) == 272);
static_assert(sizeof(LinkedChunkView) == 336);

// Vtable entries callers dispatch (byte offsets).
namespace view_slot {
inline constexpr ClassSlot<2 * 8, s32(const BoundingBox*)> kTestBox{};
inline constexpr ClassSlot<3 * 8, s32(const BoundingBox*, const Matrix4x4*)> kTestBoxAt{};
inline constexpr ClassSlot<11 * 8, void(const Matrix4x4*)> kLoadModel{};
inline constexpr ClassSlot<12 * 8, void(const BoundingBox*)> kTestCell{};
}  // namespace view_slot

// Through the vtable.
s32 ViewTestBox(ChunkView* view, const BoundingBox* box);
s32 ViewTestBoxAt(ChunkView* view, const BoundingBox* box, const Matrix4x4* matrix);
void ViewLoadModel(ChunkView* view, const Matrix4x4* matrix);
void ViewTestCell(ChunkView* view, const BoundingBox* box);

// Bound to the main renderer's current render view (or the given one, which may be 0).
ChunkView* ChunkViewConstruct(ChunkView* view);
ChunkView* ChunkViewConstructFor(ChunkView* view, RenderView* render_view);
void ChunkViewDestroy(ChunkView* view, u32 flags);
void ChunkViewUseRendererView(ChunkView* view);
// The bound view's scales and matrix (the defaults without one), answers 0, detail 0, origin.
void ChunkViewReset(ChunkView* view);
void ChunkViewTakeViewMatrix(ChunkView* view);
// Loads the culling view: this view's matrix, the bound view's +192 and the eye.
void ChunkViewLoad(ChunkView* view);
// Clip-box tests; the answer goes to both result words and is returned.
s32 ChunkViewTestBox(ChunkView* view, const BoundingBox* box);
s32 ChunkViewTestBoxAt(ChunkView* view, const BoundingBox* box, const Matrix4x4* matrix);
s32 ChunkViewTestPoint(ChunkView* view, const Vector4* point);
const Matrix4x4* ChunkViewChunkMatrix(ChunkView* view, const Matrix4x4* matrix);
u32 ChunkViewIsLinked(ChunkView* view);
u32 ChunkViewUnused7(ChunkView* view);
u32 ChunkViewUnused8(ChunkView* view);
u32 ChunkViewFaces(ChunkView* view, const Vector4* direction);
// Queued tests: started here, answered by the next result call.
void ChunkViewLoadModel(ChunkView* view, const Matrix4x4* matrix);
void ChunkViewTestCell(ChunkView* view, const BoundingBox* box);
void ChunkViewTestBoxOnVu0(ChunkView* view, const BoundingBox* box, const Matrix4x4* matrix);
// The result calls: CellResult stores the class to +252 only; InstanceResult and MeshResult take
// the detail value and store both; DrawnModelResult takes the detail and the screen matrix.
s32 ChunkViewCellResult(ChunkView* view);
s32 ChunkViewInstanceResult(ChunkView* view);
void ChunkViewDrawnModelResult(ChunkView* view);
s32 ChunkViewMeshResult(ChunkView* view);


// The outcode record the host's clip-box entries write: the OR and the AND of the corner codes.
struct ClipOutcodes {
  u32 any;
  u32 all;
};
static_assert(sizeof(ClipOutcodes) == 8);
// 0 when every corner lies outside one view plane, 2 when some corner lies outside the clip
// region, else 1.
s32 ClassifyOutcodes(const ClipOutcodes& codes);

namespace Platform {
// Forward to orve_graphics_clip_box and orve_graphics_clip_box_at.
void ClipBox(const ChunkView* view, const BoundingBox* box, ClipOutcodes* out);
void ClipBoxAt(const ChunkView* view, const BoundingBox* box, ClipOutcodes* out,
               const Matrix4x4* matrix);
}  // namespace Platform

// The instance of the active game camera (through the renderer's current view and its camera word),
// null when there is no view, no camera word or no camera. Also known as
// `GetActiveCameraInstance` and FUN_002098a0.
InstanceContext* CameraInstance();
// The chunk views' start-up steps (nothing to do).
void InitChunkViews();
void ChunkViewsStaticInit();
