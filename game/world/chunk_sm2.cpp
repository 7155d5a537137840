// The world's side of a chunk's SM2 file: the SM2 sub-loader's own operations (its step, the
// loading and unloading polls, the unload start, Holds, the link update), its decision object by
// link depth, and the SM2 item's queueing, end and destructor.
#include "game/world/chunk_sm2.h"

#include "game/core/checked_alloc.h"
#include "game/core/game_string.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/graphics/graphics_item.h"
#include "game/graphics/graphics_release.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/reader_storage.h"
#include "game/platform/ports.h"
#include "game/world/chunk_link.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_scenery.h"
#include "game/world/chunk_world.h"
#include "game/world/scenery_cell.h"

namespace {

u32 LinkDepth(const ChunkLoader* loader) { return loader->flags & kLoaderDepthMask; }

ChunkData* LoaderChunk(ChunkSm2Loader* loader) { return HolderChunk(&loader->chunk_holder); }

// Bit 24 of a chunk's flags: its parts are released through the load queue.
constexpr u32 kChunkQueueReleases = 1u << 24;
// The SM2 file's section version.
constexpr u32 kSm2SectionVersion = 1;

}  // namespace

// ---- the sub-loader ----

ChunkSm2Loader* Sm2Loader_Construct(ChunkSm2Loader* loader, ChunkLoader* owner) {
  loader->item = nullptr;
  loader->chunk_holder = nullptr;
  InitChunkSubLoader(&loader->base, owner);
  loader->base.table = qr::guest::kChunkSm2LoaderMethods;
  loader->base.state = chunk_layout::kQueued;
  ChunkLoadUtil* policy = QR_NEW(ChunkLoadUtil, "Sm2Loader::Construct");
  if (policy != nullptr) policy->table = qr::guest::kChunkLoadUtilSm2Methods;
  loader->base.util = policy;
  return loader;
}

s32 Sm2Loader_Step(ChunkSm2Loader* loader, u32 blocking) {
  if (ChunkData* chunk = LoaderChunk(loader); chunk != nullptr) {
    const u32 depth = LinkDepth(loader->base.loader);
    // The focus chunk and its neighbours update every node kind, the next ring kind 3 only.
    chunk->update_mask = depth < 2 ? 0xFFFFFFFFu : depth == 2 ? 1u << 3 : 0u;
  }
  return ChunkLoaderBase_StepStates(&loader->base, blocking);
}

s32 Sm2Loader_ContinueLoading(ChunkSm2Loader* loader, u32, u32) {
  SM2Item* item = loader->item;
  if (item == nullptr) return 0;
  if (item->loading != 0) return 1;
  Sm2Reader_Destroy(item, 3);
  loader->item = nullptr;
  return 0;
}

s32 Sm2Loader_StartUnloading(ChunkSm2Loader* loader, u32, u32) {
  ChunkData* chunk = LoaderChunk(loader);
  if (chunk == nullptr) return 1;  // nothing to release
  if (chunk->rm2_count != 0) return 0;  // part releases in flight: asked again later
  chunk->flags = (chunk->flags & ~kChunkStateMask) | (kChunkReleasing << kChunkStateShift) |
                 kChunkQueueReleases;
  return 1;
}

s32 Sm2Loader_ContinueUnloading(ChunkSm2Loader* loader, u32, u32) {
  ChunkData* chunk = LoaderChunk(loader);
  if (chunk == nullptr) {
    // Torn down already (the frame's chunk step reached its end first): the loader's links go all
    // the same, or the next load would add a second set of them.
    UnlinkAll(loader->base.loader);
    return 0;
  }
  if (StepChunkData(chunk, 1, 0) != 0) return 1;
  ChunkListRemove(GetChunkListData_(), chunk);
  DestroyChunkData(chunk, 3);
  AssignChunkData(&loader->chunk_holder, nullptr);
  UnlinkAll(loader->base.loader);
  return 0;
}

s32 Sm2Loader_Holds(ChunkSm2Loader* loader, InstanceContext* context) {
  ChunkData* chunk = LoaderChunk(loader);
  return chunk != nullptr && chunk == context->chunk ? 1 : 0;
}

void Sm2Loader_UpdateLink(ChunkSm2Loader* loader, ChunkLink* link, ChunkSm2Loader* far) {
  if (ChunkData* own = LoaderChunk(loader); own != nullptr) ChunkDataLink(own, &link->view);
  if (far == nullptr) return;
  // A far chunk whose SM2 or RM2 file could not be read holds nothing to stand on or to draw: the
  // link names no chunk, as while it is not loaded, so nothing crosses into it.
  link->view.chunk = ChunkLoaderFailed(far->base.loader) ? nullptr : LoaderChunk(far);
  link->view.flags = link->view.chunk != nullptr ? link->view.flags | kLinkViewFarChunkKnown
                                                 : link->view.flags & ~kLinkViewFarChunkKnown;
}

void Sm2Loader_Unlink(ChunkSm2Loader* loader, ChunkLink* link) {
  if (ChunkData* own = LoaderChunk(loader); own != nullptr) ChunkDataUnlink(own, &link->view);
}

// ---- the decision object ----

s32 Sm2UtilShouldLoad(ChunkLoadUtil*, ChunkLoader* loader) { return LinkDepth(loader) < 2 ? 1 : 0; }
s32 Sm2UtilShouldUnload(ChunkLoadUtil*, ChunkLoader* loader) {
  return LinkDepth(loader) >= 2 ? 1 : 0;
}
s32 Sm2UtilAtEdge(ChunkLoadUtil*, ChunkLoader* loader) { return LinkDepth(loader) == 2 ? 1 : 0; }

void Sm2WantPolicy_Destroy(ChunkLoadUtil* util, u32 flags) { WantPolicy_BaseDestroy(util, flags); }

// ---- the SM2 item ----

void Sm2Reader_Queue(SM2Item* item, u32 blocking, u32 queue) {
  if (queue != 0) {
    GameString name{0, 0, 0};
    CopyToString(&name, item->name.text != 0 ? TextOf(&item->name) : "");
    if (const u32 extension = qr::guest::Sm2FileExtension(); extension != 0) {
      ConcatenateString(&name, GuestPointer<const char>(extension));
    }
    AddResourcePackageToLoadQueue(&item->base, TextOf(&name), 0);
    StringDelete(&name);
  }
  if (blocking != 0) LoadQueuedSectionsIntoMemory_();
}

void ChunkSceneryRead(ChunkData* chunk) {
  if (chunk->scenery == 0) return;
  CallClassTableAt(GuestPointer<void>(chunk->scenery), SceneryCell::kTableWord,
                   cell_slot::kSetChunk, chunk);
}

void Sm2Reader_Finish(SM2Item* item, u32, u32, u32) {
  // The chunk exists from the loader's start on; an item without one only finishes its graphics.
  ChunkData* chunk = item->owner != nullptr ? LoaderChunk(item->owner) : nullptr;
  if (chunk != nullptr) {
    ChunkSceneryRead(chunk);
    // A chunk already listed (a file read twice) stays where it is: adding it again would link it
    // to itself.
    ChunkList* list = GetChunkListData_();
    if (list->head != chunk && chunk->previous == nullptr) ChunkListAdd(list, chunk);
  }
  FinishGraphicsReading(&item->graphics);
  item->loading = 0;
}

void Sm2Reader_Unload(SM2Item* item) {
  ChunkData* chunk = item->owner != nullptr ? LoaderChunk(item->owner) : nullptr;
  if (chunk != nullptr && chunk->scenery != 0) {
    CallClassTableAt(GuestPointer<void>(chunk->scenery), SceneryCell::kTableWord,
                     cell_slot::kDestroy, 3u);
    chunk->scenery = 0;
  }
  ReleaseGraphicsResources();
}

namespace {

// The file-name suffixes by section kind: short strings of the retail data image, eight bytes
// apart (kind 1 names kind 0's but never appends it).
constexpr u32 kSm2KindSuffixes[6] = {0x0030A018u, 0x0030A018u, 0x0030A020u,
                                     0x0030A028u, 0x0030A030u, 0x0030A038u};

}  // namespace

void Sm2ItemFilePath(SM2Item* item, u32 kind, GameString* out) {
  CreateStringFromChar(out, item->name.text != 0 ? TextOf(&item->name) : "");
  if (kind <= 5 && kind != 1)
    ConcatenateString(out, GuestPointer<const char>(kSm2KindSuffixes[kind]));
}

u32 Sm2Reader_SectionType(SM2Item*) { return kSm2SectionVersion; }
u32 Sm2Reader_CanRead(SM2Item*, u32 version) { return version == kSm2SectionVersion ? 1 : 0; }

void Sm2Reader_Destroy(SM2Item* item, u32 flags) {
  UnloadGraphics(&item->graphics, 2);
  StringDelete(&item->name);
  item->base.table = qr::guest::kItemInterfaceMethods;
  if ((flags & 1u) != 0) MemoryDeallocate2_(item);
}

QR_RETAIL_PORT(0x001F4560, Sm2Loader_Construct);
QR_RETAIL_PORT(0x001F47E8, Sm2Loader_Step);
QR_RETAIL_PORT(0x001F5A18, Sm2Loader_ContinueLoading);
QR_RETAIL_PORT(0x001F5A70, Sm2Loader_StartUnloading);
QR_RETAIL_PORT(0x001F4998, Sm2Loader_ContinueUnloading);
QR_RETAIL_PORT(0x001F5AA8, Sm2Loader_Holds);
QR_RETAIL_PORT(0x001F4750, Sm2Loader_UpdateLink);
QR_RETAIL_PORT(0x001F59D0, Sm2Loader_Unlink);
QR_RETAIL_PORT(0x001F5800, Sm2WantPolicy_Destroy);
QR_RETAIL_PORT(0x001F5838, Sm2UtilShouldLoad);
QR_RETAIL_PORT(0x001F5848, Sm2UtilShouldUnload);
QR_RETAIL_PORT(0x001F5860, Sm2UtilAtEdge);
QR_RETAIL_PORT(0x001F5950, Sm2Reader_Destroy);
QR_RETAIL_PORT(0x001F5C30, Sm2Reader_Queue);
QR_RETAIL_PORT(0x001F5D50, Sm2Reader_Finish);
QR_RETAIL_PORT(0x001F22A0, ChunkSceneryRead);
QR_RETAIL_PORT(0x001F5DB8, Sm2Reader_Unload);
QR_RETAIL_PORT(0x001F5AE8, Sm2ItemFilePath);
QR_RETAIL_PORT(0x001F5CB8, Sm2Reader_SectionType);
QR_RETAIL_PORT(0x001F5CC0, Sm2Reader_CanRead);
