// Instances crossing chunk links: which link an awake instance walked through, its hand-over to
// the chunk behind it, and the link transforms that carry matrices, points and directions across.
#include "game/world/chunk_link.h"

#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/loading/chunk_data.h"
#include "game/platform/imports.h"
#include "game/platform/ports.h"
#include "game/world/chunk_placement.h"
#include "game/world/chunk_world.h"
#include "game/world/load_wall.h"
#include "game/world/node_registration.h"
#include "game/world/scenery_cell.h"

namespace {

constexpr u32 kMayChangeChunk = 1u << 17;
constexpr f32 kWallReach = 2.0f;

LinkView* FirstLink(const ChunkData* chunk) { return GuestPointer<LinkView>(chunk->link_views); }

SceneryCell* CellOfIn(ChunkData* chunk, InstanceContext* instance, const Matrix4x4* m) {
  if (chunk == nullptr || chunk->scenery == 0) return nullptr;
  return CallClassTableAt(GuestPointer<SceneryCell>(chunk->scenery), SceneryCell::kTableWord,
                          cell_slot::kCellOf, instance, m);
}

// The link's transform, or its rotation part (row 3 the origin) when not `whole`.
Matrix4x4 LinkMatrix(const LinkView* link, u32 whole) {
  Matrix4x4 t = link->transform;
  if (whole == 0) {
    t.m[12] = 0.0f;
    t.m[13] = 0.0f;
    t.m[14] = 0.0f;
    t.m[15] = 1.0f;
  }
  return t;
}

bool WallTakes(const LoadWall* wall, InstanceContext* instance) {
  Vector4 p = FUN_0019ab68(instance->place)->position;
  const Vector4& f = wall->face;
  const f32 d = ((f.x * p.x + f.y * p.y) + f.z * p.z) + f.w;
  if (!(d > 0.0f && d < kWallReach) || PlaneSideOf(&f, &p) != kInFront) return false;
  Vector4 q;
  orve_vu0_transform_by_rows(GuestAddress(wall->edge_x), GuestAddress(&p), GuestAddress(&q));
  return q.x >= 0.0f && q.y >= 0.0f && q.z >= 0.0f && q.w >= 0.0f;
}

}  // namespace

ChunkData* UpdateInstanceChunk(InstanceContext* instance) {
  ChunkData* chunk = instance->chunk;
  if (chunk == nullptr || (instance->flags & kMayChangeChunk) == 0) return chunk;
  return ChunkUpdateInstanceChunk(chunk, instance);
}

ChunkData* ChunkUpdateInstanceChunk(ChunkData* chunk, InstanceContext* instance) {
  LinkView* best = nullptr;
  u32 best_priority = 1;
  for (LinkView* link = FirstLink(chunk); link != nullptr; link = link->next) {
    const u32 priority = LinkPriority(link);
    if (priority > best_priority && LinkTakesInstance(link, instance)) {
      best = link;
      best_priority = priority;
    }
  }
  if (best != nullptr) return MoveInstanceAcrossChunkLink(instance, best);
  if (CellOfIn(chunk, instance, nullptr) != nullptr) return chunk;
  for (LinkView* link = FirstLink(chunk); link != nullptr; link = link->next) {
    if (LinkTakesInstance(link, instance)) return MoveInstanceAcrossChunkLink(instance, link);
  }
  return nullptr;
}

// A link read from a chunk file never has bit 18 (the reader clears it), so without a wall it
// takes instances only once other code has set the bit. A wall that leads nowhere (the far chunk
// not loaded, or its files unreadable) takes none either: the instance would be carried through
// the link's transform into no chunk; it stays in its own and meets that chunk's collision.
bool LinkTakesInstance(LinkView* link, InstanceContext* instance) {
  if (link->chunk == nullptr) return false;
  if (link->load_wall == 0) {
    if ((link->flags & kLinkViewPassesAttached) == 0 || LinkPriority(link) == 0) {
      return false;
    }
    return CellOfIn(link->chunk, instance, &link->transform) != nullptr;
  }
  return WallTakes(GuestPointer<const LoadWall>(link->load_wall), instance);
}

s32 LinkedChunkTakeInstance(LinkView* link, InstanceContext* context) {
  if (link->chunk == nullptr) return 0;
  return MoveToChunk(link->chunk, context);
}

s32 MoveThroughLink(LinkView* link, InstanceContext* context) {
  RotateAndTranslate(context->place);
  Matrix4x4 m;
  MultiplyMatrices(&context->place->matrix, &link->transform, &m);
  if (SetPlaceMatrix(context->place, &m) == 0) return 0;
  CreateContextRef(context);
  return 1;
}

LinkView* FindLinkTo(ChunkData* from, ChunkData* to) {
  for (LinkView* link = FirstLink(from); link != nullptr; link = link->next) {
    if (link->chunk == to) return link;
  }
  return nullptr;
}

void TransformThroughLink(LinkView* link, Matrix4x4* m, u32 whole) {
  const Matrix4x4 t = LinkMatrix(link, whole);
  Matrix4x4 product;
  MultiplyMatrices(m, &t, &product);
  *m = product;
}

void TransformVectorThroughLink(LinkView* link, Vector4* v, u32 whole) {
  const Matrix4x4 t = LinkMatrix(link, whole);
  Vector4 out;
  orve_vu0_transform_by_rows(GuestAddress(&t), GuestAddress(v), GuestAddress(&out));
  *v = out;
}

QR_RETAIL_PORT(0x00198138, UpdateInstanceChunk);
QR_RETAIL_PORT(0x001EDE20, ChunkUpdateInstanceChunk);
QR_RETAIL_PORT(0x001EA2D8, LinkTakesInstance);
QR_RETAIL_PORT(0x001F0130, LinkedChunkTakeInstance);
QR_RETAIL_PORT(0x001F0160, MoveThroughLink);
QR_RETAIL_PORT(0x001F2450, FindLinkTo);
QR_RETAIL_PORT(0x001EA138, TransformThroughLink);
QR_RETAIL_PORT(0x001EA1F0, TransformVectorThroughLink);
