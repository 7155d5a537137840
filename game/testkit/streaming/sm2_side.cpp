// Recording fakes of the world's SM2-side operations of the chunk loaders, acting as the world's
// contract gives them: the SM2 file is queued as a package (name plus the scenery extension) and
// read by the SM2 item; the release of a chunk takes as many chunk ticks as the test answers busy.
// They call into the loaders, so only the tests that link the loaders name this file.
#include "game/core/game_string.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/instances/instance_context.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_loader.h"
#include "game/loading/reader_storage.h"
#include "game/testkit/qtest.h"
#include "game/world/chunk_list.h"
#include "game/world/chunk_sm2.h"
#include "game/world/chunk_world.h"

// The update mask follows the loader's depth: 0 and 1 get all bits, 2 gets only bit 3 (value 8),
// and deeper loaders get 0. It is written before the base step, so whatever that step calls
// already sees the new mask. With no chunk held, only the step runs.
s32 Sm2LoaderStep(ChunkSm2Loader* loader, u32 blocking) {
  qt::NeighbourCall("Sm2LoaderStep", 0, loader, blocking);
  if (ChunkData* chunk = HolderChunk(&loader->chunk_holder); chunk != nullptr) {
    const u32 d = loader->base.loader->flags & kLoaderDepthMask;
    chunk->update_mask = d < 2 ? 0xFFFFFFFFu : d == 2 ? 8u : 0u;
  }
  return StepChunkSubLoader(&loader->base, blocking);
}

// The item's own loading value is the default answer, so the poll reports busy until the item is
// done, and a loader without an item answers 0 at once.
s32 Sm2LoaderLoadingPoll(ChunkSm2Loader* loader, u32 argument, u32 blocking) {
  SM2Item* item = loader->item;
  const u32 loading = item != nullptr ? item->loading : 0;
  const s32 answer = static_cast<s32>(qt::NeighbourCall("Sm2LoaderLoadingPoll", loading, loader, argument, blocking));
  if (answer != 0) return answer;
  // Reached only when the answer is 0. The pointer is cleared after this call, so a later poll
  // takes the path without an item and does not make the call twice.
  if (item != nullptr) CallClassTable<void>(item, 8, 3u);
  loader->item = nullptr;
  return 0;
}

s32 Sm2LoaderStartUnloading(ChunkSm2Loader* loader, u32 argument, u32 blocking) {
  ChunkData* chunk = HolderChunk(&loader->chunk_holder);
  // Unloading may start by default only when no RM2 side counts on the chunk any more, or when
  // there is no chunk at all.
  const u32 can = chunk == nullptr || chunk->rm2_count == 0;
  const s32 answer = static_cast<s32>(qt::NeighbourCall("Sm2LoaderStartUnloading", can, loader, argument, blocking));
  if (answer != 0 && chunk != nullptr) {
    // The old state bits are masked out first, because ORing the releasing state over them would
    // mix two states. The other flags stay.
    chunk->flags = (chunk->flags & ~kChunkStateMask) | (kChunkReleasing << kChunkStateShift) | (1u << 24);
  }
  return answer;
}

s32 Sm2LoaderUnloadingPoll(ChunkSm2Loader* loader, u32 argument, u32 blocking) {
  qt::NeighbourCall("Sm2LoaderUnloadingPoll", 0, loader, argument, blocking);
  ChunkData* chunk = HolderChunk(&loader->chunk_holder);
  if (chunk == nullptr) return 0;
  // A nonzero tick means the release is still going on: nothing is torn down and the next poll
  // ticks again. The chunk leaves the world's list before it is destroyed, so the list does not
  // keep a destroyed chunk, and the emptied holder makes a further poll answer 0 at the null check
  // above.
  if (ChunkTick(chunk, 1, 0) != 0) return 1;
  ChunkListRemove(GetChunkListData_(), chunk);
  DestroyChunkData(chunk, 3);
  SetChunkDataReference(&loader->chunk_holder, nullptr);
  UnlinkAll(loader->base.loader);
  return 0;
}

s32 Sm2LoaderHolds(ChunkSm2Loader* loader, InstanceContext* context) {
  ChunkData* chunk = HolderChunk(&loader->chunk_holder);
  // The null test matters: without it a loader with no chunk would claim every instance that is in
  // no chunk.
  return static_cast<s32>(qt::NeighbourCall("Sm2LoaderHolds", chunk != nullptr && chunk == context->chunk, loader, context));
}

void Sm2LoaderBindLink(ChunkSm2Loader* loader, ChunkLink* link, ChunkSm2Loader* far) {
  qt::NeighbourCall("Sm2LoaderBindLink", 0, loader, link, far);
  if (ChunkData* own = HolderChunk(&loader->chunk_holder); own != nullptr) ChunkDataLink(own, &link->view);
  // Without a far loader the view's chunk and flag stay as they were; with one, the flag is set
  // exactly when the far chunk exists.
  if (far == nullptr) return;
  link->view.chunk = HolderChunk(&far->chunk_holder);
  link->view.flags = link->view.chunk != nullptr ? link->view.flags | kLinkViewFarChunkKnown
                                                 : link->view.flags & ~kLinkViewFarChunkKnown;
}

// The two switches are independent: queueing alone returns without loading, and blocking alone
// loads what was queued earlier.
void QueueSm2File(SM2Item* item, u32 blocking, u32 queue) {
  qt::NeighbourCall("QueueSm2File", 0, item, blocking, queue);
  if (queue != 0) {
    GameString name{0, 0, 0};
    CopyToString(&name, item->name.text != 0 ? TextOf(&item->name) : "");
    const u32 extension = qr::guest::Sm2FileExtension();
    if (extension != 0) ConcatenateString(&name, GuestPointer<const char>(extension));
    AddResourcePackageToLoadQueue(&item->base, TextOf(&name), 0);
    StringDelete(&name);
  }
  if (blocking != 0) LoadQueuedSectionsIntoMemory_();
}
