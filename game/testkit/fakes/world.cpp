// Recording fakes of the world's services, acting as the world's contract gives them: the chunk
// operations move the instance through its chunk's ChunkNodeLists (there is no placement grid);
// the re-homing after a collision step answers the chunk the instance stands in unless the test
// answers otherwise. The segment test, the ray cast and the hull overlap answer from the kit's
// world (game/testkit/fakes/world.h).
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/context_lists.h"
#include "game/instances/instance_context.h"
#include "game/instances/reference.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/testkit/qtest.h"
#include "game/core/math/matrix.h"
#include "game/core/object_place.h"
#include "game/world/chunk_link.h"
#include "game/world/link_view_list.h"
#include "game/world/chunk_walk.h"
#include "game/world/chunk_world.h"
#include "game/world/ray_cast.h"
#include "game/world/load_wall.h"
#include "game/world/placement_query.h"
#include "game/world/query_volume.h"
#include "game/world/collision_information.h"
#include "game/world/contact_report.h"
#include "game/world/collision_surface.h"
#include "game/world/chunk_placement.h"
#include "game/world/sound_zones.h"
#include "game/guest_map.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/testkit/fakes/world.h"
#include "game/world/chunk_view.h"
#include "game/world/collision_hull.h"

s32 ChunkWakeInstance(ChunkData* chunk, InstanceContext* context) {
  qt::NeighbourCall("ChunkWakeInstance", 0, chunk, context);
  if (context->chunk == nullptr || chunk->node_lists == nullptr) return 0;
  return WakeInChunkLists(chunk->node_lists, context);
}

s32 ChunkSleepInstance(ChunkData* chunk, InstanceContext* context) {
  qt::NeighbourCall("ChunkSleepInstance", 0, chunk, context);
  if (context->chunk == nullptr || chunk->node_lists == nullptr) return 0;
  return SleepInChunkLists(chunk->node_lists, context);
}

s32 ChunkReleaseInstance(ChunkData* chunk, InstanceContext* context) {
  qt::NeighbourCall("ChunkReleaseInstance", 0, chunk, context);
  s32 r = 0;
  if (context->chunk != nullptr) {
    context->chunk = nullptr;
    if (chunk->node_lists != nullptr) LeaveChunkLists(chunk->node_lists, context);
    r = 1;
  }
  if (chunk->node_lists != nullptr) {
    RemoveFromChunkLists(chunk->node_lists, context);
  } else {
    QueueContextForDeletion(context);
  }
  return r;
}

// The teardown as its contract gives it for a chunk with nothing of the world on it: the record
// forgets the chunk, which is freed on bit 0.
void DestroyChunkData(ChunkData* chunk, u32 flags) {
  qt::NeighbourCall("DestroyChunkData", 0, chunk, flags);
  if (chunk->reference != nullptr) chunk->reference->target = nullptr;
  StringDelete(&chunk->file_name);
  StringDelete(&chunk->name);
  StringDelete(&chunk->third_name);
  if ((flags & 1u) != 0) MemoryDeallocate2_(chunk);
}

void BuildWallFromCorners(void* wall, const void* corners) {
  qt::NeighbourCall("BuildWallFromCorners", 0, wall, corners);
}

s32 ChunkMoveContext(ChunkData* chunk, InstanceContext* context) {
  qt::NeighbourCall("ChunkMoveContext", 0, chunk, context);
  if (ChunkData* old = context->chunk) {
    context->chunk = nullptr;
    if (old->node_lists != nullptr) LeaveChunkLists(old->node_lists, context);
  }
  if (chunk->node_lists == nullptr) return CallRemove(context);
  context->chunk = chunk;
  JoinChunkLists(chunk->node_lists, context);
  return 1;
}

// The instance enters the chunk's lists (there is no placement grid).
void RegisterWithChunk(ChunkData* chunk, InstanceContext* context) {
  qt::NeighbourCall("RegisterWithChunk", 0, chunk, context);
  if (chunk == nullptr) return;
  context->chunk = chunk;
  if (chunk->node_lists != nullptr) JoinChunkLists(chunk->node_lists, context);
}


s32 ChunkDismissContext(ChunkData* chunk, s32 check, s32 flag, InstanceContext* context) {
  qt::NeighbourCall("ChunkDismissContext", 0, chunk, check, flag, context);
  if (check != 0 && (ChunkState(chunk) == kChunkReleasing || ChunkState(chunk) == kChunkReleased)) return 0;
  if ((context->flags & kContextDormant) == 0) CallDeactivate(context);
  if (chunk->node_lists != nullptr) UnlinkToHomeless(&chunk->node_lists->dormant, flag, context);
  return 1;
}

void PlaceAtChunkLink(LinkView* link, InstanceContext* context) {
  qt::NeighbourCall("PlaceAtChunkLink", 0, link, context);
  RotateAndTranslate(context->place);
  Matrix4x4 m;
  MultiplyMatrices(&context->place->matrix, &link->transform, &m);
  if (FUN_0018b6d0(context->place, &m) != 0) CreateContextRef(context);
}

s32 EnterChunkOfLink(LinkView* link, InstanceContext* context) {
  const s32 fallback = link->chunk != nullptr ? 1 : 0;
  const s32 r = static_cast<s32>(qt::NeighbourCall("EnterChunkOfLink", fallback, link, context));
  if (r != 0 && link->chunk != nullptr) ChunkMoveContext(link->chunk, context);
  return r;
}

// ---- the kit's world: static boxes, placed instances, the camera (fakes/world.h) ----

namespace {

struct KitBox {
  ChunkData* chunk;
  BoundingBox box;
  u32 surface_flags;
};
struct KitInstance {
  ChunkData* chunk;
  InstanceContext* instance;
  u32 kinds;
};
KitBox g_boxes[qt::kKitWorldBoxes];
u32 g_box_count;
KitInstance g_instances[qt::kKitWorldInstances];
u32 g_instance_count;
InstanceContext* g_camera;

constexpr f32 kNoHit = 1e30f;
constexpr f32 kStill = 5e-5f;
constexpr u32 kQueryOverflow = 1;

bool Still(const Vector4& d) {
  return __builtin_fabsf(d.x) <= kStill && __builtin_fabsf(d.y) <= kStill &&
         __builtin_fabsf(d.z) <= kStill;
}

// The fraction of the segment from `s` along `d` at which it first meets the box (0 when it starts
// inside), kNoHit when it misses the box within the segment.
f32 SegmentMeetsBox(const BoundingBox& box, const Vector4& s, const Vector4& d) {
  const f32 start[3] = {s.x, s.y, s.z}, step[3] = {d.x, d.y, d.z};
  const f32 low[3] = {box.min.x, box.min.y, box.min.z}, high[3] = {box.max.x, box.max.y, box.max.z};
  f32 enter = 0.0f, leave = 1.0f;
  for (u32 k = 0; k < 3; ++k) {
    if (step[k] == 0.0f) {
      if (start[k] < low[k] || start[k] > high[k]) return kNoHit;
      continue;
    }
    f32 a = (low[k] - start[k]) / step[k], b = (high[k] - start[k]) / step[k];
    if (a > b) {
      const f32 t = a;
      a = b;
      b = t;
    }
    if (a > enter) enter = a;
    if (b < leave) leave = b;
    if (enter > leave) return kNoHit;
  }
  return enter;
}

f32 NearestStaticHit(ChunkData* chunk, const Vector4& s, const Vector4& d, u32 mask) {
  f32 best = kNoHit;
  for (u32 i = 0; i < g_box_count; ++i) {
    const KitBox& b = g_boxes[i];
    if (b.chunk != chunk || (b.surface_flags & mask) == 0) continue;
    const f32 t = SegmentMeetsBox(b.box, s, d);
    if (t < best) best = t;
  }
  return best;
}

bool Skipped(const PlacementQuery* query, const InstanceContext* c) {
  return GuestAddress(c) == query->skipped[0] || GuestAddress(c) == query->skipped[1];
}

InstanceContext* NearestInstanceHit(ChunkData* chunk, const Vector4& s, const Vector4& d,
                                    u32 kinds, const PlacementQuery* query, f32* fraction) {
  InstanceContext* nearest = nullptr;
  f32 best = kNoHit;
  for (u32 i = 0; i < g_instance_count; ++i) {
    const KitInstance& k = g_instances[i];
    if (k.chunk != chunk || (k.kinds & kinds) == 0 || Skipped(query, k.instance)) continue;
    const f32 t = SegmentMeetsBox(*WorldBox(&k.instance->collision), s, d);
    if (t < best) {
      best = t;
      nearest = k.instance;
    }
  }
  *fraction = best;
  return nearest;
}

void AddToQuery(PlacementQuery* query, InstanceContext* instance) {
  if (query->count < query->capacity) {
    GuestPointer<u32>(query->results)[query->count++] = GuestAddress(instance);
  } else {
    query->words_12[0] |= kQueryOverflow;
  }
}

void Scale(Vector4* d, f32 t) {
  d->x *= t;
  d->y *= t;
  d->z *= t;
}

// The cast as the world's contract gives it, over the kit's world.
s32 KitRayCast(ChunkData* chunk, const Vector4* origin, Vector4* offset, u32 mask,
               PlacementQuery* query, u32 kinds) {
  if (Still(*offset)) return 0;
  s32 hit = 0;
  const f32 t = NearestStaticHit(chunk, *origin, *offset, mask);
  if (t != kNoHit) {
    Scale(offset, t);
    hit = 1;
  }
  if (query == nullptr || Still(*offset)) return hit;
  f32 g = kNoHit;
  InstanceContext* instance = NearestInstanceHit(chunk, *origin, *offset, kinds, query, &g);
  if (instance == nullptr) return hit;
  Scale(offset, g);
  query->distance = g;
  query->hit = instance;
  AddToQuery(query, instance);
  return 1;
}

// Hands `add` the guest address of each kit world instance of `chunk` whose kinds meet `kinds`.
template <typename F>
void KitPlacementsOf(ChunkData* chunk, u32 kinds, F add) {
  for (u32 i = 0; i < g_instance_count; ++i) {
    const KitInstance& k = g_instances[i];
    if (k.chunk == chunk && (k.kinds & kinds) != 0) add(GuestAddress(k.instance));
  }
}

bool BoxesOverlapStrictly(const BoundingBox& a, const BoundingBox& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y &&
         a.min.z < b.max.z && b.min.z < a.max.z;
}

}  // namespace

// The placements of the chunk as the grid would give them: every context with a listed node in
// the chunk's class lists, then the kit world's instances of the chunk whose kinds meet the mask,
// once each, up to the query's room.
u32 GatherChunkPlacements(ChunkData* chunk, u32 kind_mask, PlacementQuery* query) {
  qt::NeighbourCall("GatherChunkPlacements", 0, chunk, kind_mask, query);
  u32* results = GuestPointer<u32>(query->results);
  const u16 before = query->count;
  auto add = [&](u32 c) {
    bool seen = c == 0;
    for (u32 i = 0; i < query->count && !seen; ++i) seen = results[i] == c;
    if (!seen && query->count < query->capacity) results[query->count++] = c;
  };
  if (chunk->node_lists != nullptr) {
    for (GameNode* head : chunk->node_lists->classes) {
      for (GameNode* n = head; n != nullptr; n = n->next) add(GuestAddress(n->owner));
    }
  }
  KitPlacementsOf(chunk, kind_mask, add);
  return static_cast<u32>(query->count - before);
}

void qt::AddWorldBox(ChunkData* chunk, const Vector4& min, const Vector4& max, u32 surface_flags) {
  if (g_box_count < kKitWorldBoxes) {
    g_boxes[g_box_count++] = KitBox{chunk, {min, max}, surface_flags};
  }
}

void qt::PlaceWorldInstance(ChunkData* chunk, InstanceContext* instance, u32 kinds) {
  if (g_instance_count < kKitWorldInstances) {
    g_instances[g_instance_count++] = KitInstance{chunk, instance, kinds};
  }
}

void qt::SetWorldCamera(InstanceContext* camera, const Matrix4x4& clip) {
  g_camera = camera;
  auto* view = static_cast<RenderView*>(MemoryAllocate(sizeof(RenderView)));
  auto* renderer = static_cast<Renderer*>(MemoryAllocate(sizeof(Renderer)));
  memset(view, 0, sizeof(RenderView));
  memset(renderer, 0, sizeof(Renderer));
  view->world_to_clip = clip;
  renderer->view = view;
  qr::guest::MainRenderer() = GuestAddress(renderer);
}

// The kit world's cast (a segment starting inside a box meets it at once); a test's answer for
// "RayCastChunk" (qt::AnswerWith can shorten the direction, argument 2) overrides it, and a hit
// answered with a query hits the instance answered for "RayCastHitInstance" (by default the one the
// kit world found, none for the static world), as the query's count and hit fields say.
s32 RayCastChunk(ChunkData* chunk, const Vector4* origin, Vector4* direction, u32 option,
                 void* query, u32 mask) {
  auto* q = static_cast<PlacementQuery*>(query);
  const s32 found = KitRayCast(chunk, origin, direction, option, q, mask);
  const s32 hit =
      static_cast<s32>(qt::NeighbourCall("RayCastChunk", found, chunk, origin, direction, option,
                                         query, mask));
  if (hit != 0 && q != nullptr) {
    const u32 kit = found != 0 ? GuestAddress(q->hit) : 0;
    auto* instance = GuestPointer<InstanceContext>(
        static_cast<u32>(qt::NeighbourCall("RayCastHitInstance", kit, query)));
    if (instance != nullptr) {
      if (q->count == 0) q->count = 1;
      q->hit = instance;
    }
  }
  return hit;
}

// The kit world's static boxes: the nearest box of a surface of the mask; the triangle out is not
// written (the kit world has no triangles).
s32 GetCollisionCheck(ChunkData* chunk, const Vector4* start, const Vector4* end, u32 mask,
                      f32* fraction, Vector4* point, CollisionTriangle* triangle) {
  s32 found = 0;
  if (chunk != nullptr) {
    const Vector4 d{end->x - start->x, end->y - start->y, end->z - start->z, 0.0f};
    const f32 t = NearestStaticHit(chunk, *start, d, mask);
    if (t != kNoHit) {
      found = 1;
      if (fraction != nullptr) *fraction = t;
      if (point != nullptr) {
        *point = Vector4{start->x + d.x * t, start->y + d.y * t, start->z + d.z * t, 1.0f};
      }
    }
  }
  return static_cast<s32>(
      qt::NeighbourCall("GetCollisionCheck", found, chunk, start, end, mask, fraction, point,
                        triangle));
}

// The kit world's placed instances whose world box overlaps the placed hull's box (strictly: boxes
// that only touch do not).
u32 QueryHullOverlap(ChunkData* chunk, const CollisionHull* hull, const Matrix4x4* placement,
                     u32 kind_mask, PlacementQuery* query, u32 word) {
  BoundingBox placed;
  GetHullBoundingBox(hull, placement, &placed);
  const u16 before = query->count;
  for (u32 i = 0; i < g_instance_count; ++i) {
    const KitInstance& k = g_instances[i];
    if (k.chunk != chunk || (k.kinds & kind_mask) == 0 || Skipped(query, k.instance)) continue;
    if (BoxesOverlapStrictly(placed, *WorldBox(&k.instance->collision))) {
      AddToQuery(query, k.instance);
    }
  }
  const u32 added = static_cast<u32>(query->count - before);
  return static_cast<u32>(
      qt::NeighbourCall("QueryHullOverlap", added, chunk, hull, placement, kind_mask, query, word));
}

namespace {
// Squared distance from `p` to the nearest point of the box (0 inside).
f32 BoxDistanceSquared(const BoundingBox& b, const Vector4& p) {
  auto axis = [](f32 v, f32 lo, f32 hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
  const f32 dx = axis(p.x, b.min.x, b.max.x), dy = axis(p.y, b.min.y, b.max.y), dz = axis(p.z, b.min.z, b.max.z);
  return dx * dx + dy * dy + dz * dz;
}
// Adds each kit world instance of the chunk and the mask, not skipped, that `meets`, in the order
// they were placed.
template <typename F>
u32 AddKitInstances(ChunkData* chunk, u32 mask, PlacementQuery* query, F meets) {
  const u16 before = query->count;
  for (u32 i = 0; i < g_instance_count; ++i) {
    const KitInstance& k = g_instances[i];
    if (k.chunk != chunk || (k.kinds & mask) == 0 || Skipped(query, k.instance)) continue;
    if (meets(*WorldBox(&k.instance->collision))) AddToQuery(query, k.instance);
  }
  return static_cast<u32>(query->count - before);
}
}  // namespace

// The kit world's instances whose world box overlaps the cube (touching counts). Recorded after
// the five arguments: the centre's w, x, y and z as float bits.
u32 ChunkInstancesInSphere(ChunkData* chunk, const Vector4* centre, u32 class_mask, PlacementQuery* query,
                           u32 flag) {
  const Vector4 c = *centre;
  const u32 added = AddKitInstances(chunk, class_mask, query, [&](const BoundingBox& b) {
    return b.min.x <= c.x + c.w && c.x - c.w <= b.max.x && b.min.y <= c.y + c.w && c.y - c.w <= b.max.y &&
           b.min.z <= c.z + c.w && c.z - c.w <= b.max.z;
  });
  return static_cast<u32>(qt::NeighbourCall("ChunkInstancesInSphere", added, chunk, centre, class_mask, query,
                                            flag, __builtin_bit_cast(u32, c.w), __builtin_bit_cast(u32, c.x),
                                            __builtin_bit_cast(u32, c.y), __builtin_bit_cast(u32, c.z)));
}

// The kit world's instances whose world box comes within the radius of the centre. Recorded after
// the five arguments: the radius as float bits.
u32 FUN_001f2080_n32(ChunkData* chunk, const Vector4* centre, u32 kind_mask, PlacementQuery* query, f32 value) {
  const Vector4 c = *centre;
  const u32 added = AddKitInstances(chunk, kind_mask, query, [&](const BoundingBox& b) {
    return BoxDistanceSquared(b, c) <= c.w * c.w;
  });
  return static_cast<u32>(qt::NeighbourCall("FUN_001f2080_n32", added, chunk, centre, kind_mask, query,
                                            __builtin_bit_cast(u32, value), __builtin_bit_cast(u32, c.w)));
}

InstanceContext* GetActiveCameraInstance() {
  return GuestPointer<InstanceContext>(
      static_cast<u32>(qt::NeighbourCall("GetActiveCameraInstance", GuestAddress(g_camera))));
}

void SetQuerySkip(PlacementQuery* query, InstanceContext* source) {
  qt::NeighbourCall("SetQuerySkip", 0, query, source);
  query->skipped[0] = GuestAddress(source);
  query->skipped[1] = GuestAddress(source != nullptr ? source->attachment_parent : nullptr);
}

// Meets what the test answers: the answer of "ChunkInstancesRayCast" is taken as the guest address
// of a block {u32 count, f32 fraction, u32 contexts...} whose contexts are added up to the query's
// room; none: 1e30, nothing added. Recorded after the six arguments: the segment's two y values
// (float bits), the query's room, its settings words 1 and 2 and the instance it skips.
f32 ChunkInstancesRayCast(ChunkData* chunk, const Vector4* segment, u32 class_mask, PlacementQuery* query,
                          u32 word_4, u32 word_5) {
  const u32 block = static_cast<u32>(qt::NeighbourCall(
      "ChunkInstancesRayCast", 0, chunk, segment, class_mask, query, word_4, word_5,
      __builtin_bit_cast(u32, segment[0].y), __builtin_bit_cast(u32, segment[1].y), u32{query->capacity},
      query->words_12[1], query->words_12[2], query->skipped[0]));
  if (block == 0) return gm::Bits(0x7149F2CAu);
  const u32* b = GuestPointer<u32>(block);
  u32* results = GuestPointer<u32>(query->results);
  for (u32 i = 0; i < b[0] && query->count < query->capacity; ++i) results[query->count++] = b[2 + i];
  return *reinterpret_cast<const f32*>(&b[1]);
}

// The contexts of the chunk's node lists and the kit world's instances of the chunk whose
// position lies inside the sphere (no scenery world needed), the skipped ones left out.
u32 GatherChunkInstances(ChunkData* chunk, const f32* sphere, u32 scenery_world,
                         PlacementQuery* query, u32 flag) {
  qt::NeighbourCall("GatherChunkInstances", 0, chunk, sphere, scenery_world, query, flag);
  if (chunk == nullptr) return 0;
  u32* results = GuestPointer<u32>(query->results);
  const u16 before = query->count;
  auto add = [&](InstanceContext* c) {
    if (c == nullptr || Skipped(query, c)) return;
    const Vector4& p = FUN_0019ab68(c->place)->position;
    const f32 dx = p.x - sphere[0], dy = p.y - sphere[1], dz = p.z - sphere[2];
    if (dx * dx + dy * dy + dz * dz > sphere[3] * sphere[3]) return;
    bool seen = false;
    for (u32 i = 0; i < query->count && !seen; ++i) seen = results[i] == GuestAddress(c);
    if (!seen && query->count < query->capacity) results[query->count++] = GuestAddress(c);
  };
  if (chunk->node_lists != nullptr) {
    for (GameNode* head : chunk->node_lists->classes) {
      for (GameNode* n = head; n != nullptr; n = n->next) add(n->owner);
    }
  }
  KitPlacementsOf(chunk, ~0u, [&](u32 c) { add(GuestPointer<InstanceContext>(c)); });
  return static_cast<u32>(query->count - before);
}

// Recorded; the point is moved by the link's translation row, so tests see that it was carried.
void TransformPointByPlacement(LinkView* link, Vector4* point, u32 cached) {
  qt::NeighbourCall("TransformPointByPlacement", 0, link, point, cached);
  point->x += link->transform.m[12];
  point->y += link->transform.m[13];
  point->z += link->transform.m[14];
}

void InitContactReport(ReferenceSet* report, InstanceContext* instance) {
  qt::NeighbourCall("InitContactReport", 0, report, instance);
  InitReferenceSet(report);
}

// The walk as its contract gives it: every context with a listed node in a loaded chunk's class
// lists, chunk by chunk from the head of the list, once each; filled when the request is accepted.
struct ChunkWalkIterator {
  u32 count;
  u32 index;
  u32 items[256];
};

ChunkWalkIterator* InitChunkWalkIterator(u32 word_a, u32 word_b) {
  qt::NeighbourCall("InitChunkWalkIterator", 0, word_a, word_b);
  auto* walk = static_cast<ChunkWalkIterator*>(MemoryAllocate2(sizeof(ChunkWalkIterator)));
  walk->count = 0;
  walk->index = 0;
  return walk;
}

s32 ChunkListAcceptRequest(ChunkList* list, ChunkWalkIterator* walk, u32 kind_mask) {
  const s32 accepted = static_cast<s32>(qt::NeighbourCall("ChunkListAcceptRequest", 1, list, walk, kind_mask));
  if (accepted == 0) return 0;
  for (ChunkData* chunk = list->head; chunk != nullptr; chunk = chunk->next) {
    if (chunk->node_lists == nullptr) continue;
    for (GameNode* head : chunk->node_lists->classes) {
      for (GameNode* n = head; n != nullptr; n = n->next) {
        const u32 c = GuestAddress(n->owner);
        bool seen = c == 0;
        for (u32 i = 0; i < walk->count && !seen; ++i) seen = walk->items[i] == c;
        if (!seen && walk->count < 256) walk->items[walk->count++] = c;
      }
    }
  }
  return accepted;
}

void ChunkWalkIteratorFirst(ChunkWalkIterator* walk) { walk->index = 0; }
void ChunkWalkIteratorNext(ChunkWalkIterator* walk) {
  if (walk->index < walk->count) walk->index += 1;
}
s32 ChunkWalkIteratorAtEnd(ChunkWalkIterator* walk) { return walk->index >= walk->count ? 1 : 0; }
InstanceContext* ChunkWalkIteratorCurrent(ChunkWalkIterator* walk) {
  return walk->index < walk->count ? GuestPointer<InstanceContext>(walk->items[walk->index]) : nullptr;
}

void DestroyChunkWalkIterator(ChunkWalkIterator* walk) {
  qt::NeighbourCall("DestroyChunkWalkIterator", 0, walk);
  MemoryDeallocate2_(walk);
}

void ForEachChunkInstanceNode(u32 word, const ChunkWalkRequest* request) {
  qt::NeighbourCall("ForEachChunkInstanceNode", 0, word, request->kind_mask, request->word_a, request->word_b);
}

// The chunk's seven zone words (+408) and their count (+440).
s32 AddChunkSoundZone(ChunkData* chunk, TriggerVolume* volume) {
  qt::NeighbourCall("AddChunkSoundZone", 0, chunk, volume);
  if (chunk->sound_zone_count >= kMostChunkSoundZones) return 0;
  reinterpret_cast<u32*>(chunk->sound_zones)[chunk->sound_zone_count] = GuestAddress(volume);
  chunk->sound_zone_count += 1;
  return 1;
}

// ---- link views, stored hulls, the SM2 decision object, chunk list and chunk parts ----

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_loader.h"
#include "game/world/chunk_sm2.h"

// The world's own format: flags (bits 16 to 18 cleared), two matrices and, with bit 19, the four
// corners of the load wall (kept in a 144-byte wall whose corners lead).
LinkView* InitLinkView(LinkView* view) {
  qt::NeighbourCall("InitLinkView", 0, view);
  memset(view, 0, sizeof(LinkView));
  return view;
}
void DestroyLinkView(LinkView* view, u32 flags) {
  qt::NeighbourCall("DestroyLinkView", 0, view, flags);
  if (view->load_wall != 0) MemoryDeallocate2_(GuestPointer<void>(view->load_wall));
  view->load_wall = 0;
  if ((flags & 1u) != 0) MemoryDeallocate2_(view);
}
void ReadLinkView(LinkView* view, BinaryReader* reader) {
  qt::NeighbourCall("ReadLinkView", 0, view, reader);
  Stream* s = AsStream(reader);
  StreamReadBytes(s, &view->flags, 4, 1);
  view->flags &= ~(kLinkViewRegistered | kLinkViewFarChunkKnown | kLinkViewPassesAttached);
  StreamReadBytes(s, &view->transform, sizeof(Matrix4x4), 1);
  StreamReadBytes(s, &view->second_transform, sizeof(Matrix4x4), 1);
  if ((view->flags & kLinkViewHasWall) != 0) {
    void* wall = MemoryAllocate(144);
    memset(wall, 0, 144);
    StreamReadBytes(s, wall, 64, 1);
    view->load_wall = GuestAddress(wall);
  }
}
void RegisterLinkView(ChunkData* chunk, LinkView* view) {
  qt::NeighbourCall("RegisterLinkView", 0, chunk, view);
  AddToLinkViews(chunk, view);
}
void UnregisterLinkView(ChunkData* chunk, LinkView* view) {
  qt::NeighbourCall("UnregisterLinkView", 0, chunk, view);
  RemoveFromLinkViews(chunk, view);
}


s32 Sm2UtilShouldLoad(ChunkLoadUtil* util, ChunkLoader* loader) {
  return static_cast<s32>(qt::NeighbourCall("Sm2UtilShouldLoad", (loader->flags & kLoaderDepthMask) < 2, util, loader));
}
s32 Sm2UtilShouldUnload(ChunkLoadUtil* util, ChunkLoader* loader) {
  return static_cast<s32>(qt::NeighbourCall("Sm2UtilShouldUnload", (loader->flags & kLoaderDepthMask) >= 2, util, loader));
}
s32 Sm2UtilAtEdge(ChunkLoadUtil* util, ChunkLoader* loader) {
  return static_cast<s32>(qt::NeighbourCall("Sm2UtilAtEdge", (loader->flags & kLoaderDepthMask) == 2, util, loader));
}
void DestroyChunkLoadUtilSm2(ChunkLoadUtil* util, u32 flags) {
  qt::NeighbourCall("DestroyChunkLoadUtilSm2", 0, util, flags);
  util->table = qr::guest::kChunkLoadUtilBaseMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(util);
}

void EnsureChunkLightController(ChunkData* chunk) {
  qt::NeighbourCall("EnsureChunkLightController", 0, chunk);
  chunk->flags |= kChunkLightMade;
}
void EnsureChunkNodeLists(ChunkData* chunk) { qt::NeighbourCall("EnsureChunkNodeLists", 0, chunk); }
// No release in progress unless the test answers otherwise.
s32 ChunkTick(ChunkData* chunk, u32 paused, u32 controller) {
  return static_cast<s32>(qt::NeighbourCall("ChunkTick", 0, chunk, paused, controller));
}
void AddChunkToList(ChunkList* list, ChunkData* chunk) {
  qt::NeighbourCall("AddChunkToList", 0, list, chunk);
  chunk->previous = nullptr;
  chunk->next = list->head;
  if (list->head != nullptr) list->head->previous = chunk;
  list->head = chunk;
}
void RemoveChunkFromList(ChunkList* list, ChunkData* chunk) {
  qt::NeighbourCall("RemoveChunkFromList", 0, list, chunk);
  ChunkData* p = chunk->previous;
  ChunkData* n = chunk->next;
  if (p != nullptr) {
    p->next = n;
  } else if (list->head == chunk) {
    list->head = n;
  }
  if (n != nullptr) n->previous = p;
  chunk->next = nullptr;
  chunk->previous = nullptr;
}

// ---- the world's side of the chunk files ----
//
// ReadDynamicScenery records what it is handed; the kit's dynamic-scenery format
// is a u16 entry count followed by that many 80-byte entries (the count is cut to the entries the
// bytes hold), and the record points at the entries in the reader's bytes. The chunk's graphics-set
// holder is made on first use at its +484. The SM2 item's end clears the loading byte.

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_files.h"
#include "game/world/chunk_scenery.h"
#include "game/testkit/instances/instances_kit.h"

namespace {

u32 ReaderLeft(const BinaryReader* r) { return r->start + r->size - r->position; }

}  // namespace

void ReadDynamicScenery(GraphicsSetHolder* holder, BinaryReader* reader) {
  qt::NeighbourCall("ReadDynamicScenery", 0, holder, reader->size);
  holder->dynamic.count = 0;
  holder->dynamic.entries = 0;
  if (ReaderLeft(reader) < 2) return;
  const u16 count = *GuestPointer<const u16>(reader->position);
  reader->position += 2;
  const u32 fits = ReaderLeft(reader) / kDynamicSceneryEntryBytes;
  holder->dynamic.count = static_cast<u16>(count < fits ? count : fits);
  holder->dynamic.entries = reader->position;
  reader->position += holder->dynamic.count * kDynamicSceneryEntryBytes;
}

GraphicsSetHolder* GetChunkGraphicsSetHolder(ChunkData* chunk) {
  if (chunk->word_484 == 0) {
    auto* holder = static_cast<GraphicsSetHolder*>(MemoryAllocate(sizeof(GraphicsSetHolder)));
    if (holder != nullptr) {
      memset(holder, 0, sizeof(GraphicsSetHolder));
      holder->chunk = chunk;
      chunk->word_484 = GuestAddress(holder);
    }
  }
  qt::NeighbourCall("GetChunkGraphicsSetHolder", 0, chunk);
  return GuestPointer<GraphicsSetHolder>(chunk->word_484);
}

// The dynamic-scenery node: a kit recording node of class 4 (none when the test answers 0); recorded.
GameNode* NewDynamicSceneryNode() {
  if (qt::NeighbourCall("NewDynamicSceneryNode", 1) == 0) return nullptr;
  return &qt::NewRecordingNode(4)->base;
}
u8 DynamicSceneryClockNumber() { return static_cast<u8>(qt::NeighbourCall("DynamicSceneryClockNumber", 0)); }
void SetUpDynamicSceneryCollision(InstanceContext* context, u32 hulls) {
  qt::NeighbourCall("SetUpDynamicSceneryCollision", 0, context, hulls);
}
void SetUpDynamicSceneryNode(GameNode* node, u32 entry) { qt::NeighbourCall("SetUpDynamicSceneryNode", 0, node, entry); }
void DoDynamicSceneryAnimation(GameNode* node, f32 time) {
  qt::NeighbourCall("DoDynamicSceneryAnimation", 0, node, __builtin_bit_cast(u32, time));
}

void FinishSm2Item(SM2Item* item, u32 handed_out, u32 count, u32 end_offset) {
  qt::NeighbourCall("FinishSm2Item", 0, item, handed_out, count, end_offset);
  item->loading = 0;
}

void DestroySm2Item(SM2Item* item, u32 flags) {
  qt::NeighbourCall("DestroySm2Item", 0, item, flags);
  UnloadGraphics(&item->graphics, 2);
  StringDelete(&item->name);
  item->base.table = qr::guest::kItemInterfaceMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(item);
}

u32 GetChunkLocalObject(ChunkData* chunk) { return static_cast<u32>(qt::NeighbourCall("GetChunkLocalObject", 0, chunk)); }
u32 GetChunkRenderHelper(ChunkData* chunk, u32 size) {
  return static_cast<u32>(qt::NeighbourCall("GetChunkRenderHelper", 0, chunk, size));
}
void ReleaseChunkResources(ChunkData* chunk, u32 a, u32 b, u32 c) {
  qt::NeighbourCall("ReleaseChunkResources", 0, chunk, a, b, c);
}

#include "game/world/scene_drawing.h"
// The frustum's matrix gets the aspect in row 0 column 0, so tests see which aspect was handed.
void Platform::SetViewFrustum(ViewFrustum* frustum, f32 near_distance, f32 far_distance,
                              f32 aspect) {
  qt::NeighbourCall("SetViewFrustum", 0, frustum, __builtin_bit_cast(u32, near_distance),
                    __builtin_bit_cast(u32, far_distance), __builtin_bit_cast(u32, aspect));
  frustum->matrix.m[0] = aspect;
}

void DrawScene(ChunkData* chunk, ObjectPlace* camera, RenderView* view) {
  qt::NeighbourCall("DrawScene", 0, chunk, camera, view);
}

void DrawShadows(ChunkData* chunk, const Matrix4x4* camera, const Matrix4x4* frustum) {
  qt::NeighbourCall("DrawShadows", 0, chunk, camera, frustum);
}

// Set up as the box volume's contract gives it: the corners (when both are given), then the centre,
// the half extents and the bounding radius from them.
void SetBox(BoxVolume* volume, const Vector4* minimum, const Vector4* maximum) {
  qt::NeighbourCall("SetBox", 0, volume, minimum, maximum);
  if (minimum != nullptr && maximum != nullptr) {
    volume->min = *minimum;
    volume->max = *maximum;
  }
  const Vector4 &lo = volume->min, &hi = volume->max;
  Vector4& c = volume->base.sphere;
  c = Vector4{(hi.x + lo.x) * 0.5f, (hi.y + lo.y) * 0.5f, (hi.z + lo.z) * 0.5f, 0.0f};
  volume->half = Vector4{c.x - lo.x, c.y - lo.y, c.z - lo.z, 0.0f};
  const Vector4& h = volume->half;
  c.w = gm::Sqrt((h.x * h.x + h.y * h.y) + h.z * h.z);
}

// Recorded with the box, the point and the plane's address; the plane is left as it was.
void BoxFacePlane(const void* box, const Vector4* point, Vector4* plane) {
  qt::NeighbourCall("BoxFacePlane", 0, box, point, plane);
}

// ---- the re-homing of moved instances ----

ChunkData* UpdateCollisionCell(CollisionInformation* info, InstanceContext* instance) {
  const u32 chunk = GuestAddress(instance->chunk);
  return GuestPointer<ChunkData>(static_cast<u32>(qt::NeighbourCall("UpdateCollisionCell", chunk, info, instance)));
}

ChunkData* UpdateInstanceChunk(InstanceContext* instance) {
  const u32 chunk = GuestAddress(instance->chunk);
  return GuestPointer<ChunkData>(static_cast<u32>(qt::NeighbourCall("UpdateInstanceChunk", chunk, instance)));
}

// The scenery cells' collections and placements record their calls; nothing is collected or
// filed, and the root holds no instance.
#include "game/world/scenery_classes.h"

void SceneryBaseCollectInstances(SceneryCell* cell, s32 mode, void* collector, u32 kinds,
                                 ChunkView* view) {
  qt::NeighbourCall("SceneryCollectInstances", 0, cell, mode, collector, kinds, view);
}
void SceneryTreeCollectInstances(SceneryTreeCell* node, s32 mode, void* collector, u32 kinds,
                                 ChunkView* view) {
  qt::NeighbourCall("SceneryCollectInstances", 0, node, mode, collector, kinds, view);
}
void SceneryBaseCollectCells(SceneryCell* cell, void* collector) {
  qt::NeighbourCall("SceneryCollectCells", 0, cell, collector);
}
void SceneryTreeCollectCells(SceneryTreeCell* node, void* collector) {
  qt::NeighbourCall("SceneryCollectCells", 0, node, collector);
}
void SceneryBaseCollectVisible(SceneryCell* cell, const void* box, void* collector) {
  qt::NeighbourCall("SceneryCollectVisible", 0, cell, box, collector);
}
void SceneryTreeCollectVisible(SceneryTreeCell* node, const void* box, void* collector) {
  qt::NeighbourCall("SceneryCollectVisible", 0, node, box, collector);
}
void SceneryBaseAddInstanceAt(SceneryCell* cell, const s16* path, InstanceContext* instance) {
  qt::NeighbourCall("SceneryAddInstanceAt", 0, cell, path, instance);
}
void SceneryTreeAddInstanceAt(SceneryTreeCell* node, const s16* path, InstanceContext* instance,
                              u32 x) {
  qt::NeighbourCall("SceneryAddInstanceAt", 0, node, path, instance, x);
}
u32 SceneryRootCollect(SceneryRoot* root, u32 kinds, void* collector) {
  return static_cast<u32>(qt::NeighbourCall("SceneryRootCollect", 0, root, kinds, collector));
}
SceneryCell* SceneryRootCellOf(SceneryRoot* root, InstanceContext* instance, const Matrix4x4* m) {
  const u64 cell = qt::NeighbourCall("SceneryRootCellOf", 0, root, instance, m);
  return GuestPointer<SceneryCell>(static_cast<u32>(cell));
}

void SetHullSurface(CollisionInformation* info, u32 hull, u32 word) {
  qt::NeighbourCall("SetHullSurface", 0, info, hull, word);
}

// Answers what the test queues (0 by default); the test writes the list itself.
u32 BoxQueryPlacements(ChunkData* chunk, const Vector4* box, u32 kind_mask, PlacementQuery* query) {
  return static_cast<u32>(qt::NeighbourCall("BoxQueryPlacements", 0, chunk, box, kind_mask, query));
}

#include "game/world/chunk_link_queries.h"
// The link a test answers for FindLinkTo (0: none); WallMiddle copies the Vector4 at the guest
// address a test answers (none: the origin, w 1). Both recorded with their arguments.
LinkView* FindLinkTo(ChunkData* from, ChunkData* to) {
  return GuestPointer<LinkView>(static_cast<u32>(qt::NeighbourCall("FindLinkTo", 0, from, to)));
}
void WallMiddle(Vector4* out, u32 wall) {
  const u32 point = static_cast<u32>(qt::NeighbourCall("WallMiddle", 0, wall));
  *out = point != 0 ? *GuestPointer<Vector4>(point) : Vector4{0.0f, 0.0f, 0.0f, 1.0f};
}
