// Recording fakes of the world's services not built yet, acting as the world's contract gives them.
// The active camera is the kit's (game/testkit/fakes/world.h).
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
#include "game/world/chunk_world.h"
#include "game/world/placement_query.h"
#include "game/world/query_volume.h"
#include "game/world/collision_information.h"
#include "game/world/collision_surface.h"
#include "game/world/sound_zones.h"
#include "game/guest_map.h"
#include "game/render/render_view.h"
#include "game/render/renderer.h"
#include "game/testkit/fakes/world.h"
#include "game/world/chunk_view.h"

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

// The chunk's seven zone words (+408) and their count (+440).
s32 AddChunkSoundZone(ChunkData* chunk, TriggerVolume* volume) {
  qt::NeighbourCall("AddChunkSoundZone", 0, chunk, volume);
  if (chunk->sound_zone_count >= kMostChunkSoundZones) return 0;
  reinterpret_cast<u32*>(chunk->sound_zones)[chunk->sound_zone_count] = GuestAddress(volume);
  chunk->sound_zone_count += 1;
  return 1;
}

// ---- the SM2 decision object and chunk parts ----

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_loader.h"
#include "game/world/chunk_sm2.h"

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

void SetHullSurface(CollisionInformation* info, u32 hull, u32 word) {
  qt::NeighbourCall("SetHullSurface", 0, info, hull, word);
}

#include "game/world/chunk_update.h"
void FUN_001ecae0(ChunkTable* list, u32 paused, GameClockController* clock) {
  qt::NeighbourCall("FUN_001ecae0", 0, list, paused, clock);
}
