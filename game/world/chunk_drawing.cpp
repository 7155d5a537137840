// The frame's world drawing: the camera's chunk, the chunks seen through its links, their view
// matrices and culling planes, and the shadow pass over the same chunks.
#include "game/world/scene_drawing.h"

#include "game/camera/camera_tuning.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/platform/imports.h"
#include "game/platform/platform.h"
#include "game/platform/ports.h"
#include "game/render/render_view.h"
#include "game/render/shadows.h"
#include "game/world/bounding_box.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_view.h"
#include "game/world/load_wall.h"
#include "game/world/scenery_cell.h"
#include "game/world/scenery_render.h"

namespace {

// The low 16 bits of a chunk's flags hold the frame it was last drawn in. Frame 0x12345 is stored
// as 0x2345, and the bits above keep their own meanings.
constexpr u32 kChunkStampMask = 0xFFFFu;
constexpr u32 kPlaneCount = 6;
constexpr f32 kViewPlaneScale = 1.0f;
constexpr f32 kFarPlaneScale = 5.0f;

// ChunkMatrices views the chunk's memory from offset 16 as one ChunkViewMatrices. The 64-byte
// matrix ends at 80, where world_data adds 192 bytes, room for three more matrices, so the two
// fields must stay adjacent.
static_assert(offsetof(ChunkData, matrix) == 16 && offsetof(ChunkData, world_data) == 80 &&
              sizeof(ChunkData::world_data) == 192);

// The kind is not shifted down, so the comparisons with 1 and 0x7E below work on the flag bits in
// place.
u32 DrawKind(const LinkView* link) { return link->flags & kLinkDrawKindMask; }
u32 VisibilityClass(const LinkView* link) {
  return (link->flags & kLinkVisibilityMask) >> kLinkVisibilityShift;
}
// Only two bits are stored, so a result of 4 would read back as 0, which DrawChunk takes as not
// visible.
void SetVisibilityClass(LinkView* link, u32 visibility) {
  link->flags = (link->flags & ~kLinkVisibilityMask) | ((visibility & 3u) << kLinkVisibilityShift);
}
const LoadWall* WallOf(const LinkView* link) { return GuestPointer<LoadWall>(link->load_wall); }

// The view matrix of the chunk (+80): its matrix into the camera chunk's times the bound view's
// +192; a view bound to no render view has no such matrix, and the chunk keeps the one it had.
void RebuildViewMatrices(ChunkViewMatrices* m, const ChunkView* view) {
  if (const RenderView* rv = view->render_view; rv != nullptr) {
    MultiplyMatrices(&m->to_camera_chunk, &rv->world_to_screen, &m->view);
  }
  // The inverse is rebuilt even without a render view, because it depends on to_camera_chunk
  // alone.
  VuInvertRigid(&m->inverse, &m->to_camera_chunk);
}

// The count returned by the tree's render decides kChunkDrawn, which DrawChunkShadows later reads
// to choose between drawing and swapping the chunk's shadows.
void DrawTree(ChunkData* chunk, ChunkView* view) {
  auto* root = GuestPointer<SceneryCell>(chunk->scenery);
  const u32 n = CallClassTableAt(root, SceneryCell::kTableWord, cell_slot::kRender, 2, view,
                                 GuestAddress(chunk));
  DrawDeferredInstances(view);
  chunk->flags = n > 0 ? chunk->flags | kChunkDrawn : chunk->flags & ~kChunkDrawn;
}

}  // namespace

ChunkViewMatrices* ChunkMatrices(ChunkData* chunk) {
  return reinterpret_cast<ChunkViewMatrices*>(&chunk->matrix);
}

// The view keeps a pointer into the chunk's own block, so the chunk must outlive the view's use of
// it. to_camera_chunk must already be set, since the rebuild reads it.
void SetUpChunkView(ChunkViewMatrices* block, ChunkView* view, const Matrix4x4* camera) {
  block->camera = *camera;
  Platform::Graphics::LoadChunkPlanes(&block->camera);
  view->camera_place = &block->camera;
  RebuildViewMatrices(block, view);
}

// Differs from SetUpChunkView only in culling by the given portal planes instead of the planes
// loaded for the whole view.
void SetUpLinkedChunkView(ChunkViewMatrices* block, ChunkView* view, const Matrix4x4* camera,
                          const Vector4* planes) {
  block->camera = *camera;
  Platform::Graphics::LoadPortalPlanes(&block->camera, planes);
  view->camera_place = &block->camera;
  RebuildViewMatrices(block, view);
}

// Fills two shared plane sets that differ only in scale, 1 and 5. DrawChunkShadows starts from the
// first.
void Platform::SetViewFrustum(ViewFrustum* frustum, f32 near_distance, f32 far_distance,
                              f32 aspect) {
  orve_gfx2_resources_changed();
  const s32 angle = frustum->angle;
  auto* near_set = reinterpret_cast<Vector4*>(qr::guest::ViewPlanes());
  auto* far_set = reinterpret_cast<Vector4*>(qr::guest::FarViewPlanes());
  ViewFrustumPlanes(near_distance, far_distance, aspect, kViewPlaneScale, near_set, &angle);
  ViewFrustumPlanes(near_distance, far_distance, aspect, kFarPlaneScale, far_set, &angle);
}

// Depth 1 reaches the camera's chunk and those directly behind its links, no further. The instance
// draw list is reset before the chunks and drawn after them, so it gathers instances from the
// whole walk.
void DrawScene(ChunkData* chunk, ObjectPlace* camera, RenderView* render_view) {
  ChunkView view;
  ChunkViewConstructFor(&view, render_view);
  ResetInstanceDrawList();
  memcpy(&view.eye, &camera->matrix.m[12], sizeof(Vector4));
  ChunkViewLoad(&view);
  DrawChunk(chunk, &view, &camera->matrix, 1, nullptr);
  DrawQueuedInstances();
  ChunkViewDestroy(&view, 0);
}

void DrawChunk(ChunkData* chunk, ChunkView* view, const Matrix4x4* camera, s32 depth,
               const Vector4* planes) {
  // StepChunkData updates the wind only while this flag is set, so it is refreshed even when the
  // chunk has no scenery and is not drawn.
  chunk->flags = chunk->scenery != 0 ? chunk->flags | kChunkHasTree : chunk->flags & ~kChunkHasTree;
  if (chunk->scenery == 0) return;
  // The stamp keeps 16 bits: a chunk not drawn for exactly 65,536 frames is taken as drawn once.
  const u32 frame = qr::guest::FrameCounter();
  if ((frame & kChunkStampMask) == (chunk->flags & kChunkStampMask)) return;
  // Stamped before the links are followed, so a chunk reached again in the same frame returns
  // above and keeps the view of its first visit.
  chunk->flags = (chunk->flags & ~kChunkStampMask) | (frame & kChunkStampMask);
  ChunkViewMatrices* m = ChunkMatrices(chunk);
  if (planes != nullptr) {
    SetUpLinkedChunkView(m, view, camera, planes);
  } else {
    SetUpChunkView(m, view, camera);
  }
  chunk->drawing_stamp = frame;
  DrawTree(chunk, view);
  if (depth < 1 || qr::guest::LinkDrawSwitch() == 0) return;
  LinksVisibility(chunk, view);
  for (auto* link = GuestPointer<LinkView>(chunk->link_views); link != nullptr; link = link->next) {
    if (VisibilityClass(link) != 0) DrawLinkedChunk(link, view, camera, depth - 1);
  }
}

// With links A and C walled and B without a wall, A's test starts, B gets class 1 at once, A's
// answer is read just before C's test starts, and C's is read after the loop.
void LinksVisibility(ChunkData* chunk, ChunkView* view) {
  // Each opening's test is answered when the next one starts, the last after the loop.
  LinkView* tested = nullptr;
  for (auto* link = GuestPointer<LinkView>(chunk->link_views); link != nullptr; link = link->next) {
    const LoadWall* wall = WallOf(link);
    if (wall == nullptr || DrawKind(link) == 1) {
      SetVisibilityClass(link, 1);
      continue;
    }
    BoundingBox box;
    CreateDefaultBBox(&box);
    for (const Vector4& corner : wall->corners) GrowBoxByPoint(&box, &corner);
    if (tested != nullptr) SetVisibilityClass(tested, static_cast<u32>(ChunkViewCellResult(view)));
    ViewTestCell(view, &box);
    tested = link;
  }
  if (tested != nullptr) SetVisibilityClass(tested, static_cast<u32>(ChunkViewCellResult(view)));
}

void DrawLinkedChunk(LinkView* link, ChunkView* view, const Matrix4x4* camera, s32 depth) {
  ChunkData* far = link->chunk;
  if (far == nullptr || (link->flags & kLinkViewFarChunkKnown) == 0 || DrawKind(link) == 0) return;
  // second_transform leads back into the near chunk. It must be stored before DrawChunk, which
  // derives the far chunk's view matrix and inverse from it.
  ChunkMatrices(far)->to_camera_chunk = link->second_transform;
  LinkedChunkView linked;
  LinkedChunkView::Construct(&linked, &link->second_transform, &link->transform);
  linked.base.eye = view->eye;
  Matrix4x4 placed;
  MultiplyMatrices(camera, &link->transform, &placed);
  Vector4 planes[kPlaneCount];
  const Vector4* portal = nullptr;
  // Kind 1 has no bit in 0x7E and so never gets portal planes, while kind 2 does. Untested links
  // also carry class 1, but they have no wall or are of kind 1, so class 1 here is a test's
  // answer. Without a portal, DrawChunk uses the whole view's planes.
  if (const LoadWall* wall = WallOf(link);
      wall != nullptr && (DrawKind(link) & 0x7Eu) != 0 && VisibilityClass(link) == 1) {
    Vector4 eye;
    memcpy(&eye, &camera->m[12], sizeof(Vector4));
    PortalPlanes(wall->corners, planes, &eye);
    // The planes are built from the corners and eye in the near chunk's frame, then carried into
    // the far chunk's, where the placed camera lies.
    TransformPlanes(planes, &link->transform);
    portal = planes;
  }
  DrawChunk(far, &linked.base, &placed, depth, portal);
  linked.base.table = qr::guest::kLinkedChunkViewMethods;
  ChunkViewDestroy(&linked.base, 2);
}

// If the camera's chunk has no shadow table, the linked chunks' shadows are skipped as well.
void DrawShadows(ChunkData* chunk, const Matrix4x4* camera, const Matrix4x4* frustum) {
  if (ChunkShadowTable(chunk) == nullptr) return;
  Platform::Graphics::BeginShadows();
  DrawChunkShadows(chunk, 1, camera, frustum);
  Platform::Graphics::EndShadows();
}

void DrawChunkShadows(ChunkData* chunk, s32 depth, const Matrix4x4* camera,
                      const Matrix4x4* to_camera) {
  ChunkShadows* table = ChunkShadowTable(chunk);
  if (ChunkState(chunk) == kChunkShown && table != nullptr && table->count != 0 &&
      *GuestPointer<u32>(table->count) != 0) {
    // Relies on DrawTree's flag and the camera matrix stored while drawing, so the scene must be
    // drawn first.
    if ((chunk->flags & kChunkDrawn) != 0) {
      Vector4 planes[kPlaneCount];
      // TransformPlanes works in place, so the shared view planes are copied for each chunk.
      memcpy(planes, qr::guest::ViewPlanes(), sizeof(planes));
      TransformPlanes(planes, &ChunkMatrices(chunk)->camera);
      Matrix4x4 world;
      MultiplyMatrices(to_camera, camera, &world);
      ChunkShadows::Draw(table, planes, &world, to_camera);
    } else {
      ChunkShadows::Swap(table);
    }
  }
  if (depth <= 0) return;
  for (auto* link = GuestPointer<LinkView>(chunk->link_views); link != nullptr; link = link->next) {
    if (link->chunk == nullptr || (link->flags & kLinkViewFarChunkKnown) == 0 ||
        DrawKind(link) == 0) {
      continue;
    }
    // The camera stays the same down the walk; only the matrix multiplied before it changes, to
    // that of the link just crossed.
    DrawChunkShadows(link->chunk, depth - 1, camera, &link->second_transform);
  }
}

QR_RETAIL_PORT(0x001E8F08, SetUpChunkView);
QR_RETAIL_PORT(0x001E90A0, SetUpLinkedChunkView);
QR_RETAIL_PORT(0x001EA3A8, DrawLinkedChunk);
QR_RETAIL_PORT(0x001ED188, LinksVisibility);
QR_RETAIL_PORT(0x001ED2E8, DrawChunk);
QR_RETAIL_PORT(0x001ED468, DrawChunkShadows);
QR_RETAIL_PORT(0x001EF410, Platform::SetViewFrustum);
QR_RETAIL_PORT(0x001F1968, DrawScene);
QR_RETAIL_PORT(0x001F1A10, DrawShadows);
