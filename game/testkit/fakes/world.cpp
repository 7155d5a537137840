// Recording fakes of the world's services, acting as the world's contract gives them: the chunk
// operations move the instance through its chunk's ChunkNodeLists (there is no placement grid);
// the re-homing after a collision step answers the chunk the instance stands in unless the test
// answers otherwise. The active camera is the kit's (game/testkit/fakes/world.h).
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

// ---- the kit's camera (fakes/world.h) ----

namespace {
InstanceContext* g_camera;
}  // namespace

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

InstanceContext* GetActiveCameraInstance() {
  return GuestPointer<InstanceContext>(
      static_cast<u32>(qt::NeighbourCall("GetActiveCameraInstance", GuestAddress(g_camera))));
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

// ---- the re-homing of moved instances ----

ChunkData* UpdateInstanceChunk(InstanceContext* instance) {
  const u32 chunk = GuestAddress(instance->chunk);
  return GuestPointer<ChunkData>(static_cast<u32>(qt::NeighbourCall("UpdateInstanceChunk", chunk, instance)));
}

void SetHullSurface(CollisionInformation* info, u32 hull, u32 word) {
  qt::NeighbourCall("SetHullSurface", 0, info, hull, word);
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
