/*
 * Turns the surroundings of a hull into contact volumes in the two lists of a contact set.
 * Triangles go from the chunk through one shared array into AddGatheredTriangles. Placed instances
 * come from a query and are sorted by flag 0x10: with it they go to list A as a sphere or as hull
 * volumes, without it to list B as hull volumes. A volume is built in place in the slot at the
 * list's count, and the count rises only when the build succeeds, so a refused volume is never
 * counted.
 */
#include "game/physics/contact_gathering.h"

#include "game/core/math/matrix.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/physics/contact_set.h"
#include "game/physics/dynamic_body.h"
#include "game/physics/volume_planes.h"
#include "game/platform/ports.h"
#include "game/platform/say.h"
#include "game/world/collision_hull.h"
#include "game/world/placement_query.h"
#include "game/world/triangle_gathering.h"

namespace {

constexpr u32 kGatherMask = 0x10;
constexpr s32 kSweepPasses = 5;
constexpr f32 kTriangleMargin = 0.3f;
constexpr f32 kInstanceMargin = 0.1f;
constexpr u32 kFoundInstances = 64;
constexpr u32 kInstanceSolid = 0x10;
constexpr u32 kInstanceTaken = 0x18;
constexpr u32 kInstanceRejected = 0x01;
constexpr u32 kBodyNodeKind = 5;

bool ListFull(const VolumeList& list) { return list.count >= static_cast<s32>(kVolumesPerList); }

// Each call fills the same GatheredTriangles array, so the hits must be added before the next call
// replaces them. The set keeps the box of the last call, which after a shortened sweep is the
// smaller one.
void Gather(ContactSet* set, ChunkData* chunk, const BoundingBox& box, s32* count) {
  *count = FUN_002828b8(chunk, &box, kGatherMask, GatheredTriangles(), kGatheredTriangles);
  set->box_min = box.min;
  set->box_max = box.max;
}

BoundingBox Moved(const BoundingBox& b, const Vector4* by) {
  BoundingBox out = b;
  out.min.x += by->x;
  out.min.y += by->y;
  out.min.z += by->z;
  out.max.x += by->x;
  out.max.y += by->y;
  out.max.z += by->z;
  return out;
}

bool Excluded(const InstanceContext* instance, const u32* excluded, s32 count) {
  for (s32 k = 0; k < count; ++k) {
    if (excluded[k] == GuestAddress(instance)) return true;
  }
  return false;
}

// A sphere volume for a sized body; false when the instance has no sized body.
bool AddBodySphere(ContactSet* set, InstanceContext* instance) {
  DynamicBody* body = reinterpret_cast<DynamicBody*>(GetGameNode_(&instance->nodes, kBodyNodeKind));
  // The class table is asked first because the size is read through a cast to SizedBody, which
  // holds only after a nonzero answer.
  if (body == nullptr || CallClassTableAt(body, GameNode::kTableWord, body_slot::kSizedQuery) == 0)
    return false;
  // The caller must have checked that list A has a free slot; the index is not tested here.
  ContactVolume& v = set->a.volumes[set->a.count];
  // A sphere is described by centre and radius alone, so the slot asks for an array of no planes.
  ReallocateVolumePlanes(&v, 0);
  v.owner = GuestAddress(instance);
  v.hull_index = 0;
  v.kind = kVolumeSphere | kVolumeHull;
  // Elements 12 to 14 of the matrix are the body's world position.
  const f32* at = &body->rigid.body_to_world.m[12];
  v.centre[0] = at[0];
  v.centre[1] = at[1];
  v.centre[2] = at[2];
  v.radius = reinterpret_cast<SizedBody*>(body)->size;
  set->a.count += 1;
  return true;
}

}  // namespace

bool FUN_002847f0(ContactSet* set, ChunkData* chunk, const BoundingBox* box,
                  const CollisionHull* hull) {
  s32 count = 0;
  Gather(set, chunk, *box, &count);
  AddGatheredTriangles(set, count < kGatheredTriangles ? count : kGatheredTriangles, hull);
  // A count at the cap cannot be told from a search that was cut off, so true means that triangles
  // may be missing from the set.
  return count >= kGatheredTriangles;
}

s32 GatherTriangleContacts(ContactSet* set, ChunkData* chunk, const Vector4* point,
                           Vector4* sweep, const CollisionHull* hull) {
  BoundingBox own;
  GetBBFromModelColData(hull, &own);
  // Kept because *sweep is overwritten in each pass: the scale applies to the sweep asked for, not
  // to the last shortened one.
  const Vector4 asked = *sweep;
  for (s32 i = 0; i < kSweepPasses; ++i) {
    BoundingBox box = Moved(own, point);
    // The factors run 1.0, 0.8, 0.6, 0.4, 0.2, so for a sweep of 5 along x the pass with i = 2
    // tries 3.
    const f32 scale = 0.2f * static_cast<f32>(kSweepPasses - i);
    *sweep = Vector4{asked.x * scale, asked.y * scale, asked.z * scale, 1.0f};
    GrowBoxByVector(&box, sweep);
    GrowBox(&box, kTriangleMargin);
    s32 count = 0;
    Gather(set, chunk, box, &count);
    // A full array leads to a shorter sweep; the last pass takes what it has, so the set gets the
    // triangles of exactly one pass.
    if (count < kGatheredTriangles || i == kSweepPasses - 1) {
      AddGatheredTriangles(set, count, hull);
      break;
    }
  }
  return 0;
}

s32 GatherInstanceContacts(ContactSet* set, ChunkData* chunk, const Vector4* point,
                           const Vector4* sweep, const u32* category, const u32* excluded,
                           s32 excluded_count, const CollisionHull* hull) {
  BoundingBox own;
  GetBBFromModelColData(hull, &own);
  GrowBoxByVector(&own, sweep);
  GrowBox(&own, kInstanceMargin);
  const BoundingBox box = Moved(own, point);
  u32 results[kFoundInstances];
  PlacementQuery q;
  InitGatherQuery(&q, results, kFoundInstances);
  q.words_12[kQueryFlags] = 0;
  q.words_12[kQueryRequired] = kInstanceTaken;
  q.words_12[kQueryRejected] = kInstanceRejected;
  const s32 found = static_cast<s32>(QueryChunkInstances(chunk, &box, *category, &q));
  // The count is also held to the size of the results array, which bounds the reads whatever the
  // query reports.
  for (u32 k = 0; k < q.count && k < kFoundInstances; ++k) {
    InstanceContext* instance = GuestPointer<InstanceContext>(results[k]);
    if (Excluded(instance, excluded, excluded_count)) continue;
    if ((instance->flags & kInstanceSolid) == 0) {
      FUN_00284c40(set, &box, instance, hull, 0);
      continue;
    }
    // A full list A ends the whole loop, so later results bound for list B are not visited either.
    if (ListFull(set->a)) break;
    // A sized body is represented by one sphere; the instance's hulls are used only when it has no
    // such body.
    if (!AddBodySphere(set, instance)) FUN_00284c40(set, &box, instance, hull, 1);
  }
  return found;
}

void FUN_00284c40(ContactSet* set, const BoundingBox* box, InstanceContext* instance,
                  const CollisionHull* hull, u32 list_a) {
  VolumeList* list = list_a != 0 ? &set->a : &set->b;
  // The placed hull comes with its world matrix, while the moving hull is passed with the identity
  // and so is taken in its own axes, unrotated.
  Matrix4x4 identity;
  InitIdentityMatrix(&identity);
  const s32 hulls = GetHullCount(&instance->collision);
  for (s32 n = 0; n < hulls; ++n) {
    CollisionHull* placed = nullptr;
    Matrix4x4 world;
    GetInstanceHull(&instance->collision, n, &placed, &world);
    if (placed == nullptr) continue;
    BoundingBox bounds;
    GetHullBoundingBox(placed, &world, &bounds);
    if (!BoxesOverlap(box, &bounds)) continue;
    if (ListFull(*list)) return;
    ContactVolume& v = list->volumes[list->count];
    v.hull_index = n;
    v.owner = GuestAddress(instance);
    // On a refusal the count stays, and the next hull reuses the slot and overwrites the index and
    // owner just written.
    if (FUN_002843a8(&v, placed, &world, hull, &identity) == 0) continue;
    list->count += 1;
    v.kind = kVolumeHull;
  }
}

void AddTriangleContact(ContactSet* set, const CollisionTriangle* triangle,
                        const CollisionHull* hull, u32 list_a) {
  VolumeList* list = list_a != 0 ? &set->a : &set->b;
  static bool said = false;
  if (ListFull(*list) || list->count < 0) {
    SayOnce("[quillrun] AddTriangleContact: the list holds 32 volumes, no contact\n", &said);
    return;
  }
  ContactVolume& v = list->volumes[list->count];
  TriangleVolumeCacheEntry* cache = TriangleVolumeCache();
  for (u32 k = 0; k < kTriangleCacheEntries; ++k) {
    if (FUN_002884e8(&cache[k], triangle, hull) == 0) continue;
    // The ring entry is read as a volume, so its start must keep the layout of ContactVolume.
    const ContactVolume* cached = reinterpret_cast<const ContactVolume*>(&cache[k]);
    if (!ReallocateVolumePlanes(&v, cached->plane_count)) return;
    // A plane takes 16 bytes, so six planes copy 96. The list's volume gets its own copy because
    // the ring entry can be replaced later.
    memcpy(VolumePlanes(&v), VolumePlanes(cached), static_cast<u32>(cached->plane_count) * 16u);
    list->count += 1;
    v.kind = kVolumeTriangle;
    return;
  }
  if (FUN_00284278(&v, triangle, hull) == 0) return;
  // The cursor persists between calls; a value outside the ring restarts at 0 before it is used as
  // an index.
  s32& cursor = qr::guest::HullPlaneCacheNext();
  if (cursor < 0 || cursor >= static_cast<s32>(kTriangleCacheEntries)) cursor = 0;
  FUN_00288430(&cache[cursor], triangle, hull, &v);
  // Only a newly built volume moves the cursor. Entries are therefore replaced in ring order,
  // however recently one was matched.
  cursor = cursor == static_cast<s32>(kTriangleCacheEntries) - 1 ? 0 : cursor + 1;
  list->count += 1;
  v.kind = kVolumeTriangle;
}

QR_RETAIL_PORT(0x002847F0, FUN_002847f0);
QR_RETAIL_PORT(0x00284978, GatherTriangleContacts);
QR_RETAIL_PORT(0x00284C40, FUN_00284c40);
QR_RETAIL_PORT(0x00284DA8, AddTriangleContact);
QR_RETAIL_PORT(0x00284F40, GatherInstanceContacts);
