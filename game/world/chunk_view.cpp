/*
 * Culls scenery boxes and points against the view of one draw and answers 0 outside, 1 inside or 2
 * crossing. A view copies its matrix and scales from a render view when it is reset. Box and point
 * tests then answer at once, while model and cell tests go to the culling unit and a later result
 * call fetches the answer, so each start must be paired with its result call before the next test.
 * The linked view reuses the base tests after applying its link matrix, and callers reach either
 * kind through the table word.
 */
#include "game/world/chunk_view.h"

#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/imports.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"

namespace {

constexpr f32 kDefaultScaleA = 0.2f;
constexpr f32 kDefaultScaleB = 1.0f;
constexpr u32 kViewPlaneCodes = 0xFC0;  // outcode bits 6-11: outside a view plane
constexpr u32 kClipRegionCodes = 0x3F;  // bits 0-5: outside the clip region
constexpr f32 kNormaliseEpsilon = 2.4999998e-9f;

// Null when there is no main renderer or it has no view; ChunkViewReset then falls back to its
// defaults.
RenderView* RendererView() {
  const auto* renderer = GuestPointer<Renderer>(qr::guest::MainRenderer());
  return renderer != nullptr ? renderer->view : nullptr;
}

void StoreBoth(ChunkView* v, s32 r) {
  v->result = r;
  v->result_copy = r;
}

// 0 wholly outside (word 0), 2 crossing (word 1), else 1.
s32 ClassifyCull(const Platform::Graphics::CullResultRecord& r) {
  // Word 0 is checked first, so a record with both words set still counts as outside.
  if (r.words[0] != 0) return 0;
  return r.words[1] != 0 ? 2 : 1;
}

// Takes the point to clip space and compares x, y and z with w. A point exactly on a plane is
// inside: with w = 10, x = 10 passes and x = 10.5 fails. A negative w fails for every x, which
// rejects points behind the eye without a separate check.
s32 InView(const ChunkView* v, const Vector4* point) {
  Vector4 p;
  MultiplyMatrixByVector(&v->view, point, &p);
  const f32 w = p.w;
  const bool out = p.x < -w || p.x > w || p.y < -w || p.y > w || p.z < -w || p.z > w;
  return out ? 0 : 1;
}

// Strictly positive dot product, so a direction perpendicular to the facing vector answers 0.
u32 FacesWith(const Vector4* d) {
  const f32* f = reinterpret_cast<const f32*>(qr::guest::ViewFacing());
  return d->x * f[0] + d->y * f[1] + d->z * f[2] > 0.0f ? 1 : 0;
}

}  // namespace

// The AND must be tested before the OR, because a box wholly beyond one view plane may also have
// clip-region bits set. With all = 0x40 and any = 0x41 the answer is 0; with all = 0 and any =
// 0x41 it is 2; with all = 0 and any = 0x40 it is 1, since leaving a view plane at some corners
// alone does not count as crossing.
s32 ClassifyOutcodes(const ClipOutcodes& codes) {
  if ((codes.all & 0xFFFFu & kViewPlaneCodes) != 0) return 0;
  return (codes.any & 0xFFu & kClipRegionCodes) != 0 ? 2 : 1;
}

void Platform::ClipBox(const ChunkView* view, const BoundingBox* box, ClipOutcodes* out) {
  orve_graphics_clip_box(GuestAddress(view), GuestAddress(box), GuestAddress(out));
}
void Platform::ClipBoxAt(const ChunkView* view, const BoundingBox* box, ClipOutcodes* out,
                         const Matrix4x4* matrix) {
  orve_graphics_clip_box_at(GuestAddress(view), GuestAddress(box), GuestAddress(out),
                            GuestAddress(matrix));
}

// Dispatching through the table word lets a LinkedChunkView, whose base is its first member, be
// passed here and still have its link applied.
s32 ViewTestBox(ChunkView* view, const BoundingBox* box) {
  return CallClassTableAt(view, ChunkView::kTableWord, view_slot::kTestBox, box);
}
s32 ViewTestBoxAt(ChunkView* view, const BoundingBox* box, const Matrix4x4* matrix) {
  return CallClassTableAt(view, ChunkView::kTableWord, view_slot::kTestBoxAt, box, matrix);
}
void ViewLoadModel(ChunkView* view, const Matrix4x4* matrix) {
  CallClassTableAt(view, ChunkView::kTableWord, view_slot::kLoadModel, matrix);
}
void ViewTestCell(ChunkView* view, const BoundingBox* box) {
  CallClassTableAt(view, ChunkView::kTableWord, view_slot::kTestCell, box);
}

ChunkView* ChunkViewConstruct(ChunkView* view) {
  return ChunkViewConstructFor(view, RendererView());
}

ChunkView* ChunkViewConstructFor(ChunkView* view, RenderView* render_view) {
  view->table = qr::guest::kChunkViewMethods;
  // Must be set before the reset, which reads its matrix and scales from it. The clip and screen
  // matrices, the eye and camera_place are not filled in by construction.
  view->render_view = render_view;
  ChunkViewReset(view);
  return view;
}

// Only bit 0 matters: flags 1 frees the record, flags 2 leaves the memory to the caller.
void ChunkViewDestroy(ChunkView* view, u32 flags) {
  view->table = qr::guest::kChunkViewMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(view);
}

// Rebinds the pointer only; the matrix and scales stay those of the former view until
// ChunkViewReset copies them again, or ChunkViewTakeViewMatrix for the matrix alone.
void ChunkViewUseRendererView(ChunkView* view) { view->render_view = RendererView(); }

void ChunkViewReset(ChunkView* view) {
  if (const RenderView* rv = view->render_view; rv != nullptr) {
    // Eight bytes are the two floats of each scale pair.
    memcpy(view->scales_a, rv->inverse_scales, 8);
    memcpy(view->scales_b, rv->ones, 8);
    view->view = rv->world_to_clip;
  } else {
    view->scales_a[0] = view->scales_a[1] = kDefaultScaleA;
    view->scales_b[0] = view->scales_b[1] = kDefaultScaleB;
    // With no render view nothing places the view: it is the identity.
    InitIdentityMatrix(&view->view);
  }
  // Until a test has run, the view reads as outside.
  StoreBoth(view, 0);
  view->detail = 0;
  memcpy(&view->origin, qr::guest::DefaultBbox(), sizeof(Vector4));
}

// Without a render view the present matrix is kept, unlike the reset, which falls back to the
// identity.
void ChunkViewTakeViewMatrix(ChunkView* view) {
  if (view->render_view != nullptr) view->view = view->render_view->world_to_clip;
}

void ChunkViewLoad(ChunkView* view) {
  // Points into the bound render view rather than at a copy, and is null when none is bound.
  const Matrix4x4* projection =
      view->render_view != nullptr ? &view->render_view->world_to_screen : nullptr;
  Platform::Graphics::LoadCullingView(&view->view, projection, &view->eye);
}

s32 ChunkViewTestBox(ChunkView* view, const BoundingBox* box) {
  ClipOutcodes codes{};
  Platform::ClipBox(view, box, &codes);
  const s32 r = ClassifyOutcodes(codes);
  StoreBoth(view, r);
  return r;
}

s32 ChunkViewTestBoxAt(ChunkView* view, const BoundingBox* box, const Matrix4x4* matrix) {
  ClipOutcodes codes{};
  Platform::ClipBoxAt(view, box, &codes, matrix);
  const s32 r = ClassifyOutcodes(codes);
  StoreBoth(view, r);
  return r;
}

s32 ChunkViewTestPoint(ChunkView* view, const Vector4* point) {
  const s32 r = InView(view, point);
  StoreBoth(view, r);
  return r;
}

const Matrix4x4* ChunkViewChunkMatrix(ChunkView*, const Matrix4x4* matrix) { return matrix; }
u32 ChunkViewIsLinked(ChunkView*) { return 0; }
u32 ChunkViewUnused7(ChunkView*) { return 1; }
u32 ChunkViewUnused8(ChunkView*) { return 0; }
u32 ChunkViewFaces(ChunkView*, const Vector4* direction) { return FacesWith(direction); }

// The view is not consulted: the matrix goes to the culling unit, whose state is shared by all
// views.
void ChunkViewLoadModel(ChunkView*, const Matrix4x4* matrix) {
  Platform::Graphics::CullLoadModel(matrix);
}
void ChunkViewTestCell(ChunkView*, const BoundingBox* box) {
  Platform::Graphics::CullTestBox(&box->min);
}
void ChunkViewTestBoxOnVu0(ChunkView*, const BoundingBox* box, const Matrix4x4* matrix) {
  Platform::Graphics::CullTestBoxAt(box, matrix);
}

s32 ChunkViewCellResult(ChunkView* view) {
  const s32 r = ClassifyCull(Platform::Graphics::CullResult());
  // Leaves result_copy alone, so it still holds the last answer stored by another test. After an
  // instance answer of 2 and a cell answer of 0, result is 0 and result_copy is 2.
  view->result = r;
  return r;
}

s32 ChunkViewInstanceResult(ChunkView* view) {
  const Platform::Graphics::CullResultRecord c = Platform::Graphics::CullResult();
  // Taken whatever the class turns out to be, even for an instance that is outside.
  view->detail = c.words[2];
  const s32 r = ClassifyCull(c);
  StoreBoth(view, r);
  return r;
}

// Fetches no visibility class, so both result words keep their earlier answers.
void ChunkViewDrawnModelResult(ChunkView* view) {
  view->detail = Platform::Graphics::CullResult().words[2];
  Platform::Graphics::CullMatrices(nullptr, &view->screen);
}

s32 ChunkViewMeshResult(ChunkView* view) {
  const Platform::Graphics::CullResultRecord c = Platform::Graphics::CullResult();
  view->detail = c.words[2];
  const s32 r = ClassifyCull(c);
  StoreBoth(view, r);
  // An outside mesh fetches no matrices; screen and clip still belong to an earlier model.
  if (r == 0) return 0;
  // The clip matrix is fetched only for a crossing mesh. After an answer of 1 screen is current
  // but clip is not, so read clip only when the answer is 2.
  Platform::Graphics::CullMatrices(r == 2 ? &view->clip : nullptr, &view->screen);
  return r;
}

// ---- the linked view ----

LinkedChunkView* LinkedChunkView::Construct(LinkedChunkView* view, const Matrix4x4* link,
                                          const Matrix4x4* second) {
  // Binds the current render view, not the main renderer's view that ChunkViewConstruct uses.
  ChunkViewConstructFor(&view->base, GuestPointer<RenderView>(qr::guest::CurrentRenderView()));
  // Has to follow the base construction, which stores the plain view's table.
  view->base.table = qr::guest::kLinkedChunkViewMethods;
  view->link = *link;
  // Hands the link to the culling unit as well, because the queued tests do not read view->link.
  Platform::Graphics::CullLoadLink(link, second);
  return view;
}

void LinkedChunkView::Destroy(LinkedChunkView* view, u32 flags) {
  view->base.table = qr::guest::kChunkViewMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(view);
}

s32 LinkedChunkView::TestBox(LinkedChunkView* view, const BoundingBox* box) {
  return ChunkViewTestBoxAt(&view->base, box, &view->link);
}

// The box is placed by m within the linked chunk first and then carried by the link into the
// viewing chunk, so the order of the two factors matters.
s32 LinkedChunkView::TestBoxAt(LinkedChunkView* view, const BoundingBox* box, const Matrix4x4* m) {
  Matrix4x4 placed;
  MultiplyMatrices(m, &view->link, &placed);
  return ChunkViewTestBoxAt(&view->base, box, &placed);
}

s32 LinkedChunkView::TestPoint(LinkedChunkView* view, const Vector4* point) {
  Vector4 q;
  MultiplyMatrixByVector(&view->link, point, &q);
  return ChunkViewTestPoint(&view->base, &q);
}

// The product is built in the view's own screen matrix. The returned pointer is good only until
// the next call here or the next drawn-model or mesh result, which overwrite it; the plain view
// returns its argument instead.
const Matrix4x4* LinkedChunkView::ChunkMatrix(LinkedChunkView* view, const Matrix4x4* matrix) {
  MultiplyMatrices(matrix, &view->link, &view->base.screen);
  return &view->base.screen;
}

u32 LinkedChunkView::IsLinked(LinkedChunkView*) { return 1; }

// Carries the direction through the link and rescales it by the inverse length before the same
// facing test as the plain view.
u32 LinkedChunkView::Faces(LinkedChunkView* view, const Vector4* direction) {
  Vector4 d;
  TransformVector_(&view->link, direction, &d);
  const f32 inverse = RSQRT_n32(&d, kNormaliseEpsilon);
  d.x *= inverse;
  d.y *= inverse;
  d.z *= inverse;
  return FacesWith(&d);
}

namespace {
const ClassTableSlot kChunkViewSlots[] = {
    QR_SLOT_METHOD(view_slot::kTestBox, 0, &ChunkViewTestBox),
    QR_SLOT_METHOD(view_slot::kTestBoxAt, 0, &ChunkViewTestBoxAt),
    QR_SLOT_METHOD(view_slot::kLoadModel, 0, &ChunkViewLoadModel),
    QR_SLOT_METHOD(view_slot::kTestCell, 0, &ChunkViewTestCell),
};
// Only the two box tests differ from the plain table. Model and cell tests are shared, as the
// culling unit received the link at construction.
const ClassTableSlot kLinkedChunkViewSlots[] = {
    QR_SLOT_METHOD(view_slot::kTestBox, 0, &LinkedChunkView::TestBox),
    QR_SLOT_METHOD(view_slot::kTestBoxAt, 0, &LinkedChunkView::TestBoxAt),
    QR_SLOT_METHOD(view_slot::kLoadModel, 0, &ChunkViewLoadModel),
    QR_SLOT_METHOD(view_slot::kTestCell, 0, &ChunkViewTestCell),
};
}  // namespace
// The address given here must be the one the constructors store in the table word, or dispatch
// would not find these slots.
QR_CLASS_TABLE(ChunkView, qr::guest::kChunkViewMethods, kChunkViewSlots);
QR_CLASS_TABLE(LinkedChunkView, qr::guest::kLinkedChunkViewMethods, kLinkedChunkViewSlots);

InstanceContext* CameraInstance() {
  const auto* renderer = GuestPointer<Renderer>(qr::guest::MainRenderer());
  const RenderView* view = renderer != nullptr ? renderer->view : nullptr;
  // The camera word points to a pointer, so the value returned below can itself be null.
  if (view == nullptr || view->camera == nullptr) return nullptr;
  return *view->camera;
}

// Start-up steps of the chunk views with nothing to do.
void InitChunkViews() {}
void ChunkViewsStaticInit() {}

QR_RETAIL_PORT(0x002098A0, CameraInstance);
QR_RETAIL_PORT(0x001F57F8, InitChunkViews);
QR_RETAIL_PORT(0x001F68B8, ChunkViewsStaticInit);
QR_RETAIL_PORT(0x001F5520, ChunkViewTestPoint);
QR_RETAIL_PORT(0x001F55E0, ChunkViewLoad);
QR_RETAIL_PORT(0x001F5748, LinkedChunkView::Construct);
QR_RETAIL_PORT(0x001F5888, ChunkViewChunkMatrix);
QR_RETAIL_PORT(0x001F5890, ChunkViewIsLinked);
QR_RETAIL_PORT(0x001F58A0, ChunkViewUnused7);
QR_RETAIL_PORT(0x001F58A8, ChunkViewUnused8);
QR_RETAIL_PORT(0x001F58B0, ChunkViewFaces);
QR_RETAIL_PORT(0x001F62F0, ChunkViewConstruct);
QR_RETAIL_PORT(0x001F6330, ChunkViewConstructFor);
QR_RETAIL_PORT(0x001F6368, ChunkViewDestroy);
QR_RETAIL_PORT(0x001F6398, ChunkViewUseRendererView);
QR_RETAIL_PORT(0x001F63B0, ChunkViewReset);
QR_RETAIL_PORT(0x001F6430, LinkedChunkView::Destroy);
QR_RETAIL_PORT(0x001F6460, LinkedChunkView::ChunkMatrix);
QR_RETAIL_PORT(0x001F6498, LinkedChunkView::IsLinked);
QR_RETAIL_PORT(0x001F64A0, LinkedChunkView::TestBox);
QR_RETAIL_PORT(0x001F64C0, LinkedChunkView::TestBoxAt);
QR_RETAIL_PORT(0x001F6510, LinkedChunkView::TestPoint);
QR_RETAIL_PORT(0x001F6548, LinkedChunkView::Faces);
QR_RETAIL_PORT(0x001F65E0, ChunkViewTestBox);
QR_RETAIL_PORT(0x001F6640, ChunkViewTestBoxAt);
QR_RETAIL_PORT(0x001F66A8, ChunkViewTakeViewMatrix);
QR_RETAIL_PORT(0x001F66D8, ChunkViewDrawnModelResult);
QR_RETAIL_PORT(0x001F6700, ChunkViewLoadModel);
QR_RETAIL_PORT(0x001F6720, ChunkViewTestCell);
QR_RETAIL_PORT(0x001F6740, ChunkViewCellResult);
QR_RETAIL_PORT(0x001F6778, ChunkViewTestBoxOnVu0);
QR_RETAIL_PORT(0x001F67B8, ChunkViewMeshResult);
QR_RETAIL_PORT(0x001F6838, ChunkViewInstanceResult);
QR_RETAIL_PORT(0x00201C68, Platform::ClipBoxAt);
QR_RETAIL_PORT(0x00201D0C, Platform::ClipBox);
