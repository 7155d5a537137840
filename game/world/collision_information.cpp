/*
 * Resolves which hulls an instance collides with, where each one stands in the world and which
 * surface it carries. Queries take a fresh snapshot of the deciding source from HullsOf and pick a
 * hull with HullAt, so setting or clearing one source field redirects them at once. World matrices
 * run from the instance matrix through GetHullAndMatrix, which has CopyMatrixAtIndex supply the
 * joint part, and the bounds are merged from those results. The joint matrices and the surface
 * table are rebuilt together when model_record stops matching cache_key. The table is a copy of
 * the ids in the hull headers, so a write to one does not reach the other.
 */
#include "game/world/collision_information.h"

#include "game/animation/model_joints.h"
#include "game/core/checked_alloc.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/platform/ports.h"
#include "game/world/box_hull_cache.h"
#include "game/world/chunk_placement.h"
#include "game/world/collision_hull.h"
#include "game/world/collision_surface.h"

namespace {

constexpr u32 kCollisionSolid = 0x80000u;
constexpr u32 kHullSetNodeKind = 4;
constexpr u32 kRenderNodeKind = 3;
constexpr u32 kHullSetOffset = 24;   // kind-4 node: the hull set
constexpr u32 kJointSetOffset = 36;  // kind-3 node: the joint transform set
constexpr f32 kThinBox = 0.05f;

enum class Source : u32 { kNone, kBoxHull, kBorrowed, kModel, kNodeSet };

// The deciding source: its hull count, first hull header and (model) joint bytes.
struct Hulls {
  Source source;
  s32 count;
  u32 first;
  u32 joints;
};

// Does no null test: 0 as the record would read from the bare offset, so each caller here tests
// the record first.
template <typename T>
T Field(u32 record, u32 offset) {
  return *GuestPointer<T>(record + offset);
}

// The first non-zero source wins outright and the later ones are not consulted, even if it turns
// out to hold no hulls.
Hulls HullsOf(const CollisionInformation* info) {
  if (info->box_hull != 0) return {Source::kBoxHull, 1, info->box_hull, 0};
  if (info->borrowed_hull != 0) return {Source::kBorrowed, 1, info->borrowed_hull, 0};
  if (const u32 model = info->model_record) {
    // A model record with a hull count of 0 still decides: the answer is kModel with 0 hulls, and
    // the owner's node set is not tried.
    return {Source::kModel, Field<u8>(model, kModelRecordHullCount),
            Field<u32>(model, kModelRecordHulls), Field<u32>(model, kModelRecordJoints)};
  }
  GameNode* node =
      info->owner != nullptr ? GetGameNode_(&info->owner->nodes, kHullSetNodeKind) : nullptr;
  const u32 set = node != nullptr ? Field<u32>(GuestAddress(node), kHullSetOffset) : 0;
  if (set == 0) return {Source::kNone, 0, 0, 0};
  const s32 count = Field<s32>(set, 4);
  // A negative count becomes 0, so loops and index checks downstream see an empty set.
  return {Source::kNodeSet, count > 0 ? count : 0, Field<u32>(set, 8), 0};
}

// Hull k of the source: the one hull of sources 1 and 2 whatever k is; 0 outside the hulls.
CollisionHull* HullAt(const Hulls& h, s32 k) {
  if (h.source == Source::kBoxHull || h.source == Source::kBorrowed) {
    return GuestPointer<CollisionHull>(h.first);
  }
  if (h.first == 0 || k < 0 || k >= h.count) return nullptr;
  // Headers lie back to back, so with 32-byte headers hull 2 starts 64 bytes after the first.
  return GuestPointer<CollisionHull>(h.first + sizeof(CollisionHull) * static_cast<u32>(k));
}

// The surface table keeps its entry count in the word before the entries.
u32 SurfaceEntries(const CollisionInformation* info) {
  return info->surface_table != 0 ? *GuestPointer<u32>(info->surface_table - 4) : 0;
}
u16* Surfaces(const CollisionInformation* info) { return GuestPointer<u16>(info->surface_table); }

void FreeSurfaceTable(CollisionInformation* info) {
  // The allocation starts at the count word, 4 bytes before the address the record keeps, and that
  // start is what must be freed.
  if (info->surface_table != 0) MemoryDeallocate_(GuestPointer<void>(info->surface_table - 4));
  info->surface_table = 0;
}

// A missing array and the -1 count left by destruction both come out as 0 slots, so JointMatrix
// needs just one upper bound test.
u32 JointMatrixSlots(const CollisionInformation* info) {
  return info->joint_matrices != 0 && info->joint_matrix_count > 0
             ? static_cast<u32>(info->joint_matrix_count)
             : 0;
}
// Slots go by hull index, not joint number: two hulls on the same joint each have their own copy.
Matrix4x4* JointMatrix(const CollisionInformation* info, s32 k) {
  if (k < 0 || static_cast<u32>(k) >= JointMatrixSlots(info)) return nullptr;
  return GuestPointer<Matrix4x4>(info->joint_matrices) + k;
}

// The joint transform set of the owner's render node, 0 when none.
u32 JointSetOf(const CollisionInformation* info) {
  GameNode* node =
      info->owner != nullptr ? GetGameNode_(&info->owner->nodes, kRenderNodeKind) : nullptr;
  return node != nullptr ? Field<u32>(GuestAddress(node), kJointSetOffset) : 0;
}

// The absolute value lets a box with swapped corners still measure properly: low 1 and high -2
// give 3.
f32 Extent(f32 low, f32 high) {
  const f32 d = high - low;
  return d < 0.0f ? -d : d;
}

}  // namespace

CollisionInformation* InitCollisionInformation_(CollisionInformation* info,
                                                InstanceContext* owner) {
  info->owner = owner;
  // The pointers are overwritten, not freed, so the record must own nothing when this runs.
  info->box_hull = info->borrowed_hull = info->scenery_cell = info->grid = 0;
  info->grid_cell = -1;
  info->skip_partner = info->fixed_matrix = 0;
  info->model_record = info->joint_matrices = 0;
  info->joint_matrix_count = 0;
  info->cache_key = info->surface_table = 0;
  // The other bits keep what the memory held: flags of 0x15 become 0x12.
  info->flags = (info->flags & ~(kCollisionUnusedBit | kCollisionThinBox)) | kCollisionCacheJoints;
  return info;
}

void DestroyObjectCollision(CollisionInformation* info, u32 flags) {
  ReleaseCollisionHull(info);
  // Allocation and release come in pairs: QR_NEW with MemoryDeallocate2_ for this matrix,
  // QR_ALLOCATE2 with MemoryDeallocate_ for the joint matrices and the surface table.
  if (info->fixed_matrix != 0) MemoryDeallocate2_(GuestPointer<void>(info->fixed_matrix));
  info->fixed_matrix = 0;
  if (info->joint_matrices != 0) MemoryDeallocate_(GuestPointer<void>(info->joint_matrices));
  info->joint_matrices = 0;
  info->joint_matrix_count = -1;
  FreeSurfaceTable(info);
  // Has to come last, since the steps above still read the record.
  if ((flags & 1u) != 0) MemoryDeallocate2_(info);
}

s32 GetHullCount(CollisionInformation* info) { return HullsOf(info).count; }

CollisionHull* GetCollisionModel(CollisionInformation* info, s32 k) {
  return HullAt(HullsOf(info), k);
}

// out_matrix must not be the same object as matrix: for a jointed hull the joint matrix is written
// there before matrix is multiplied in.
void GetHullAndMatrix(CollisionInformation* info, const Matrix4x4* matrix, s32 k,
                      CollisionHull** out_hull, Matrix4x4* out_matrix) {
  const Hulls h = HullsOf(info);
  CollisionHull* hull = HullAt(h, k);
  *out_hull = hull;
  if (hull == nullptr) return;
  // HullAt has already refused a k outside the model's hulls, so this read stays within the joint
  // bytes.
  const s8 joint =
      h.source == Source::kModel && h.joints != 0 ? Field<s8>(h.joints, static_cast<u32>(k)) : -1;
  if (joint == -1) {
    *out_matrix = *matrix;
    return;
  }
  // k goes along with the joint because it picks the cache slot, while the joint picks the bone
  // transform.
  CopyMatrixAtIndex(info, joint, k, out_matrix);
  MultiplyMatByMat(out_matrix, matrix);
}

void GetInstanceHull(CollisionInformation* info, s32 k, CollisionHull** out_hull,
                     Matrix4x4* out_matrix) {
  GetHullAndMatrix(info, UpdateObjectMatrix(info->owner), k, out_hull, out_matrix);
}

void CopyMatrixAtIndex(CollisionInformation* info, s32 joint, s32 k, Matrix4x4* out) {
  const u32 set = JointSetOf(info);
  // The live skeleton is preferred; the cache below answers only when there is no joint set or it
  // refuses this joint.
  if (set != 0 && CopyJointTransform(set, joint, out)) {
    if ((info->flags & kCollisionCacheJoints) == 0) return;
    // The cache must belong to the current model before it is written. The rebuild also replaces
    // the surface table, so entries set through SetHullSurface fall back to the hulls' own ids.
    if (info->joint_matrices == 0 || info->cache_key != info->model_record) MakeJointMatrices(info);
    // No slot means a refused allocation or a k outside the model's hulls; the caller still gets
    // its matrix, which is already in out.
    if (Matrix4x4* slot = JointMatrix(info, k)) *slot = *out;
    return;
  }
  // With a different key the stored matrices describe another model's hulls, so identity is used
  // instead.
  const Matrix4x4* kept = info->cache_key == info->model_record ? JointMatrix(info, k) : nullptr;
  if (kept != nullptr) {
    *out = *kept;
  } else {
    InitIdentityMatrix(out);
  }
}

void MakeJointMatrices(CollisionInformation* info) {
  if (info->joint_matrices != 0) MemoryDeallocate_(GuestPointer<void>(info->joint_matrices));
  info->joint_matrices = 0;
  // Set even when there are no hulls or the heap refuses the matrices, so StepObjectCollision does
  // not repeat the rebuild on every step.
  info->cache_key = info->model_record;
  const u32 n = info->model_record != 0 ? Field<u8>(info->model_record, kModelRecordHullCount) : 0;
  auto* matrices =
      n != 0 ? static_cast<Matrix4x4*>(QR_ALLOCATE2(sizeof(Matrix4x4) * n, "MakeJointMatrices"))
             : nullptr;
  info->joint_matrices = GuestAddress(matrices);
  info->joint_matrix_count = matrices != nullptr ? static_cast<s32>(n) : 0;
  // Identity makes a slot that is read before the skeleton has filled it place its hull by the
  // instance matrix alone.
  for (u32 i = 0; matrices != nullptr && i < n; ++i) InitIdentityMatrix(&matrices[i]);
  const Hulls h = HullsOf(info);
  u16* table = AllocateHullSurfaces(info, static_cast<s32>(n));
  // The size follows the model but the ids follow the deciding source: with a box hull set and a
  // model of 3 hulls, all 3 entries take the box hull's id.
  for (u32 i = 0; table != nullptr && i < n; ++i) {
    const CollisionHull* hull =
        h.source == Source::kNodeSet ? nullptr : HullAt(h, static_cast<s32>(i));
    table[i] = hull != nullptr ? hull->surface : kNoSurfaceId;
  }
}

void GetInstanceHullBounds(CollisionInformation* info, const Matrix4x4* matrix, BoundingBox* box) {
  const s32 count = GetHullCount(info);
  CollisionHull* hull = nullptr;
  Matrix4x4 placed = *matrix;
  // A single hull is boxed straight into the result, with no merging. If its header is missing,
  // hull stays null and the local box is used at the end.
  if (count == 1) GetHullAndMatrix(info, matrix, 0, &hull, &placed);
  if (hull != nullptr) {
    GetHullBoundingBox(hull, &placed, box);
    return;
  }
  if (count > 1) {
    // Starting value for the merge. A source that counts several hulls but has no headers leaves
    // this default box as the result.
    CreateDefaultBBox(box);
    for (s32 k = 0; k < count; ++k) {
      GetHullAndMatrix(info, matrix, k, &hull, &placed);
      if (hull == nullptr) continue;
      BoundingBox one;
      GetHullBoundingBox(hull, &placed, &one);
      MergeBBox(box, &one);
    }
    return;
  }
  *box = *LocalBox(info);
  // Works in place: box holds the model-space box on entry and the one under matrix afterwards.
  CreateBBoxFromModelMatrix(box, matrix);
}

u16 GetHullSurface(CollisionInformation* info, s32 k) {
  const Hulls h = HullsOf(info);
  // Node set hulls can be fetched through GetCollisionModel, but their surface field is not
  // consulted for an id.
  const CollisionHull* hull = h.source == Source::kNodeSet ? nullptr : HullAt(h, k);
  return hull != nullptr ? hull->surface : kNoSurfaceId;
}

u16 HullSurfaceIndex(CollisionInformation* info, s32 k) {
  // Both limits are needed because the source may have changed since the table was made. The 0
  // given for a refused index is also a valid surface index.
  if (k < 0 || k >= GetHullCount(info) || static_cast<u32>(k) >= SurfaceEntries(info)) return 0;
  return Surfaces(info)[k];
}

CollisionSurface* GetHullCollisionSurface(CollisionInformation* info, u8 k) {
  if (GetHullCount(info) <= 0 || k >= SurfaceEntries(info)) return nullptr;
  const u16 entry = Surfaces(info)[k];
  // Stricter than CollisionSurfaceAt, which answers defaults: entry 127 gives a record, while 128
  // or 0xFFFF gives null.
  if (entry >= kMostCollisionSurfaces) return nullptr;
  return CollisionSurfaceAt(entry);
}

// The old table is gone even if the new allocation fails. The entries start with arbitrary
// contents, so the caller must fill them.
u16* AllocateHullSurfaces(CollisionInformation* info, s32 n) {
  FreeSurfaceTable(info);
  const u32 entries = n > 0 ? static_cast<u32>(n) : 0;
  // One count word, then two bytes per entry: 3 hulls take 10 bytes. For n of 0 or less a table
  // with just the count word is made.
  auto* block = static_cast<u32*>(QR_ALLOCATE2(4 + 2 * entries, "AllocateHullSurfaces"));
  if (block == nullptr) return nullptr;
  block[0] = entries;
  info->surface_table = GuestAddress(block + 1);
  return Surfaces(info);
}

void CopyHullSurfaces(CollisionInformation* info) {
  const s32 n = GetHullCount(info);
  // Without hulls an existing table is left in place rather than freed.
  if (n <= 0) return;
  u16* table = AllocateHullSurfaces(info, n);
  for (s32 i = 0; table != nullptr && i < n; ++i) table[i] = GetHullSurface(info, i);
}

void SetAllHullSurfaces(CollisionInformation* info, u16 value) {
  const s32 n = GetHullCount(info);
  // Creates no table: with none the entry count is 0 and nothing is written. With 5 hulls and 3
  // entries, 3 are set.
  for (s32 i = 0; i < n && static_cast<u32>(i) < SurfaceEntries(info); ++i) {
    Surfaces(info)[i] = value;
  }
}

void SetHullSurface(CollisionInformation* info, u32 hull, u32 word) {
  const Hulls h = HullsOf(info);
  // A box or borrowed hull is the record's only one: every index names it, as entry 0.
  const bool single = h.source == Source::kBoxHull || h.source == Source::kBorrowed;
  const u32 k = single ? 0 : hull;
  if (h.count <= 0 || k >= static_cast<u32>(h.count)) return;
  // Filling the whole table first gives the other hulls their own ids instead of uninitialised
  // entries.
  if (info->surface_table == 0) CopyHullSurfaces(info);
  // A heap that refused the table, or a table made for fewer hulls, has no entry to set.
  if (k >= SurfaceEntries(info)) return;
  Surfaces(info)[k] = static_cast<u16>(word);
}

// Writes into the hull header itself. A borrowed, model or node set hull is not the record's, so
// other users of that header see the change, while a table already made keeps the earlier id.
void SetHullOwnSurface(CollisionInformation* info, s32 k, u16 value) {
  if (CollisionHull* hull = GetCollisionModel(info, k)) hull->surface = value;
}

void MarkThinAndCopySurfaces(CollisionInformation* info) {
  const BoundingBox* b = LocalBox(info);
  f32 thinnest = Extent(b->min.x, b->max.x);
  const f32 dy = Extent(b->min.y, b->max.y);
  const f32 dz = Extent(b->min.z, b->max.z);
  if (dy < thinnest) thinnest = dy;
  if (dz < thinnest) thinnest = dz;
  // The smallest extent decides: sides of 2, 0.04 and 1 set the bit, a smallest side of exactly
  // kThinBox does not.
  if (thinnest < kThinBox) info->flags |= kCollisionThinBox;
  CopyHullSurfaces(info);
}

void SetCollisionBox(CollisionInformation* info, const Vector4* minimum, const Vector4* maximum,
                     s32 rebuild_hull, s32 keep_box) {
  if (rebuild_hull != 0) {
    ReleaseCollisionHull(info);
    if (auto* hull = QR_NEW(CollisionHull, "SetCollisionBox")) {
      // From here on the box hull outranks a borrowed hull, the model and the node set in HullsOf.
      info->box_hull = GuestAddress(InitHull(hull));
      BuildBoxHull(hull, minimum, maximum);
    }
  }
  // Both corners are copied before either box is written, so the arguments may point into the
  // record's own boxes.
  const BoundingBox box{*minimum, *maximum};
  *WorldBox(info) = box;
  if (keep_box != 0) *LocalBox(info) = box;
}

void SetCentredCollisionBox(CollisionInformation* info, const Vector4* half, s32 rebuild_hull,
                            s32 keep_box) {
  auto flip = [](f32 v) {
    // Toggles the sign bit alone: 2.0 (0x40000000) becomes -2.0 (0xC0000000). The half extents
    // should be non-negative, or minimum and maximum trade places.
    return __builtin_bit_cast(f32, __builtin_bit_cast(u32, v) ^ 0x80000000u);
  };
  const Vector4 minimum{flip(half->x), flip(half->y), flip(half->z), half->w};
  const Vector4 maximum = *half;
  SetCollisionBox(info, &minimum, &maximum, rebuild_hull, keep_box);
}

void SetCollisionMatrix(CollisionInformation* info, const Matrix4x4* matrix) {
  // The old copy is freed before matrix is read, so matrix must not be the current fixed matrix
  // that UpdateObjectMatrix hands out.
  if (info->fixed_matrix != 0) MemoryDeallocate2_(GuestPointer<void>(info->fixed_matrix));
  info->fixed_matrix = 0;
  if (auto* copy = QR_NEW(Matrix4x4, "SetCollisionMatrix")) {
    *copy = *matrix;
    info->fixed_matrix = GuestAddress(copy);
  }
  // Uses the caller's matrix, so the world box is right even when the copy was refused.
  GetInstanceHullBounds(info, matrix, WorldBox(info));
}

void SetCollisionSolid(CollisionInformation* info, s32 on) {
  InstanceContext* owner = info->owner;
  owner->flags = on != 0 ? owner->flags | kCollisionSolid : owner->flags & ~kCollisionSolid;
  CreateContextRef(owner);
}

ChunkData* StepObjectCollision(CollisionInformation* info) {
  InstanceContext* owner = info->owner;
  // Comes before the bounds, which read and write the joint cache for the current model.
  if (info->cache_key != info->model_record) MakeJointMatrices(info);
  // With a fixed matrix the world box from SetCollisionMatrix stands, so nothing is recomputed.
  if (info->fixed_matrix == 0 && owner->place != nullptr) {
    RotateAndTranslate(owner->place);
    GetInstanceHullBounds(info, &owner->place->matrix, WorldBox(info));
  }
  // Owners outside a scenery cell are re-homed by chunk, those in one by cell. A scenery owner
  // with a fixed matrix does not move, so its present chunk is the answer.
  if (info->scenery_cell == 0) return UpdateInstanceChunk(owner);
  if (info->fixed_matrix == 0) return UpdateCollisionCell(info, owner);
  return owner->chunk;
}

// Answers live storage, not a copy: the fixed matrix is freed by the next SetCollisionMatrix or by
// destruction. Without a fixed matrix the instance must have a place.
Matrix4x4* UpdateObjectMatrix(InstanceContext* instance) {
  if (instance->collision.fixed_matrix != 0) {
    return GuestPointer<Matrix4x4>(instance->collision.fixed_matrix);
  }
  RotateAndTranslate(instance->place);
  return &instance->place->matrix;
}

QR_RETAIL_PORT(0x001978E0, UpdateObjectMatrix);
QR_RETAIL_PORT(0x001EB468, MakeJointMatrices);
QR_RETAIL_PORT(0x001EB570, CopyMatrixAtIndex);
QR_RETAIL_PORT(0x001EB6A0, MarkThinAndCopySurfaces);
QR_RETAIL_PORT(0x001EB8E8, GetInstanceHullBounds);
QR_RETAIL_PORT(0x001EB9F8, GetHullAndMatrix);
QR_RETAIL_PORT(0x001EBB40, GetHullCollisionSurface);
QR_RETAIL_PORT(0x001F06F0, SetCollisionSolid);
QR_RETAIL_PORT(0x001F0748, InitCollisionInformation_);
QR_RETAIL_PORT(0x001F07A8, CopyHullSurfaces);
QR_RETAIL_PORT(0x001F0830, GetHullSurface);
QR_RETAIL_PORT(0x001F0870, DestroyObjectCollision);
QR_RETAIL_PORT(0x001F08F8, SetCollisionBox);
QR_RETAIL_PORT(0x001F09A8, SetCentredCollisionBox);
QR_RETAIL_PORT(0x001F0A78, SetCollisionMatrix);
QR_RETAIL_PORT(0x001F0AF8, StepObjectCollision);
QR_RETAIL_PORT(0x001F0C48, GetHullCount);
QR_RETAIL_PORT(0x001F0CC8, GetInstanceHull);
QR_RETAIL_PORT(0x001F0D30, GetCollisionModel);
QR_RETAIL_PORT(0x001F0DC8, SetAllHullSurfaces);
QR_RETAIL_PORT(0x001F0E78, AllocateHullSurfaces);
QR_RETAIL_PORT(0x001F0EC0, SetHullOwnSurface);
QR_RETAIL_PORT(0x001F0F68, HullSurfaceIndex);
