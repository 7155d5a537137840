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


// ---- the SM2 decision object and chunk parts ----

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_loader.h"
#include "game/world/chunk_sm2.h"



// ---- the world's side of the chunk files ----
//
// The chunk's graphics-set holder is made on first use at its +484. The SM2 item's end clears the
// loading byte.

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_files.h"
#include "game/world/chunk_scenery.h"
#include "game/testkit/instances/instances_kit.h"




u32 GetChunkLocalObject(ChunkData* chunk) { return static_cast<u32>(qt::NeighbourCall("GetChunkLocalObject", 0, chunk)); }
u32 GetChunkRenderHelper(ChunkData* chunk, u32 size) {
  return static_cast<u32>(qt::NeighbourCall("GetChunkRenderHelper", 0, chunk, size));
}
void ReleaseChunkResources(ChunkData* chunk, u32 a, u32 b, u32 c) {
  qt::NeighbourCall("ReleaseChunkResources", 0, chunk, a, b, c);
}

void SetHullSurface(CollisionInformation* info, u32 hull, u32 word) {
  qt::NeighbourCall("SetHullSurface", 0, info, hull, word);
}

#include "game/world/chunk_wind.h"
void UpdateChunkWind(u32 wind, u32 controller) { qt::NeighbourCall("UpdateChunkWind", 0, wind, controller); }
#include "game/world/chunk_update.h"
void FUN_001ecae0(ChunkTable* list, u32 paused, GameClockController* clock) {
  qt::NeighbourCall("FUN_001ecae0", 0, list, paused, clock);
}
