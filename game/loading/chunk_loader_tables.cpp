// The sub-loaders' class tables: the base, the SM2 side (its own operations are the world's) and
// the RM2 side (game/objects/rm2_loading.h); the decision objects' base and the SM2 one. Also the
// SM2 side's start, which makes the chunk.
#include "game/core/class_table.h"
#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_loader.h"
#include "game/objects/rm2_loading.h"
#include "game/world/chunk_sm2.h"
#include "game/platform/ports.h"

// Both blocks are allocated before either is constructed, so a refused allocation leaves only raw
// memory to give back and the holder still empty. Once the holder has its chunk, a further call
// returns 0 at the first test and makes no second chunk.
s32 StartLoadingSM2(ChunkSm2Loader* sub, u32 argument, u32 blocking) {
  if (argument != 0 || HolderChunk(&sub->chunk_holder) != nullptr) return 0;
  ChunkLoader* loader = sub->base.loader;
  auto* chunk = QR_NEW(ChunkData, "StartLoadingSM2");
  auto* item = chunk != nullptr ? QR_NEW(SM2Item, "StartLoadingSM2") : nullptr;
  // One test covers both refusals, because item is also null when the chunk block was refused.
  if (item == nullptr) {
    if (chunk != nullptr) MemoryDeallocate2_(chunk);
    return 0;  // not started: the next step asks again
  }
  // The chunk is constructed and held by the sub-loader before its lights, instances and SM2 item
  // are made. The chunk takes its name from the loader, whose name is in lower case.
  CreateChunkData(chunk, GetChunkListData_(), TextOf(&loader->name));
  AssignChunkData(&sub->chunk_holder, chunk);
  ChunkDataLights(chunk);
  ChunkDataInstances(chunk);
  sub->item = CreateSM2(item, sub);
  // The last argument is bit 8 of the loader's flags turned into 1 or 0; flags of 0x1F0 give 1,
  // flags of 0x0F0 give 0.
  Sm2Reader_Queue(sub->item, blocking, (loader->flags & kLoaderQueueFiles) != 0 ? 1u : 0u);
  return 1;
}
QR_RETAIL_PORT(0x001F4870, StartLoadingSM2);

namespace {

// The state machine calls the RM2 side's polls and its unload start as (sub-loader, 0, blocking).
s32 Rm2LoadingPoll(ChunkRm2Loader* sub, u32, u32) { return FinishRm2Load(sub); }
// These adapters drop the zero argument and the blocking switch, so a blocking step makes the RM2
// side's polls and unload start behave no differently from a plain one.
s32 Rm2StartUnloading(ChunkRm2Loader* sub, u32, u32) { return UnloadRm2Chunk(sub); }
s32 Rm2UnloadingPoll(ChunkRm2Loader* sub, u32, u32) { return Rm2LoaderAnswersNone(sub); }

using namespace subloader_slot;

// The base has no entry for starting, polling or holding. The base step may therefore run only on
// a sub-loader whose derived table supplies those operations.
const ClassTableSlot kChunkLoaderBaseSlots[] = {
    QR_SLOT_METHOD(kDestroy, 0, &DestroyChunkSubLoader),
    QR_SLOT_METHOD(kStep, 0, &ChunkLoaderBase_StepStates),
    QR_SLOT_METHOD(kWantsLoad, 0, &WantsLoad),
    QR_SLOT_METHOD(kWantsUnload, 0, &WantsUnload),
};
QR_CLASS_TABLE(ChunkLoaderBase, qr::guest::kChunkLoaderBaseMethods, kChunkLoaderBaseSlots);

// The SM2 side fills the step slot with its own function, while the RM2 side uses the base state
// machine directly. Whoever steps a loader must go through the slot to reach the right one.
const ClassTableSlot kChunkSm2LoaderSlots[] = {
    QR_SLOT_METHOD(kDestroy, 0, &Sm2Loader_Destroy),
    QR_SLOT_METHOD(kStartLoading, 0, &StartLoadingSM2),
    QR_SLOT_METHOD(kLoadingPoll, 0, &Sm2Loader_ContinueLoading),
    QR_SLOT_METHOD(kStartUnloading, 0, &Sm2Loader_StartUnloading),
    QR_SLOT_METHOD(kUnloadingPoll, 0, &Sm2Loader_ContinueUnloading),
    QR_SLOT_METHOD(kHolds, 0, &Sm2Loader_Holds),
    QR_SLOT_METHOD(kStep, 0, &Sm2Loader_Step),
    QR_SLOT_METHOD(kWantsLoad, 0, &WantsLoad),
    QR_SLOT_METHOD(kWantsUnload, 0, &WantsUnload),
};
QR_CLASS_TABLE(ChunkSm2Loader, qr::guest::kChunkSm2LoaderMethods, kChunkSm2LoaderSlots);

// The wants-load and wants-unload entries are the same functions as on the SM2 side; the two sides
// differ in the decision object that those functions ask.
const ClassTableSlot kChunkRm2LoaderSlots[] = {
    QR_SLOT_METHOD(kDestroy, 0, &DestroyChunkRm2Loader),
    QR_SLOT_METHOD(kStartLoading, 0, &StartRm2Load),
    QR_SLOT_METHOD(kLoadingPoll, 0, &Rm2LoadingPoll),
    QR_SLOT_METHOD(kStartUnloading, 0, &Rm2StartUnloading),
    QR_SLOT_METHOD(kUnloadingPoll, 0, &Rm2UnloadingPoll),
    QR_SLOT_METHOD(kHolds, 0, &ChunkRm2LoaderOwnsContext),
    QR_SLOT_METHOD(kStep, 0, &ChunkLoaderBase_StepStates),
    QR_SLOT_METHOD(kWantsLoad, 0, &WantsLoad),
    QR_SLOT_METHOD(kWantsUnload, 0, &WantsUnload),
};
QR_CLASS_TABLE(ChunkRm2Loader, qr::guest::kChunkRm2LoaderMethods, kChunkRm2LoaderSlots);

// Only destruction is filled in here, so an object carrying this base table cannot be asked
// whether to load or unload.
const ClassTableSlot kChunkLoadUtilBaseSlots[] = {
    QR_SLOT_METHOD(loadutil_slot::kDestroy, 0, &WantPolicy_BaseDestroy),
};
QR_CLASS_TABLE(ChunkLoadUtilBase, qr::guest::kChunkLoadUtilBaseMethods, kChunkLoadUtilBaseSlots);

// The slot at byte 32 is filled for the SM2 decision too, next to the load and unload answers.
const ClassTableSlot kChunkLoadUtilSm2Slots[] = {
    QR_SLOT_METHOD(loadutil_slot::kDestroy, 0, &Sm2WantPolicy_Destroy),
    QR_SLOT_METHOD(loadutil_slot::kShouldLoad, 0, &Sm2UtilShouldLoad),
    QR_SLOT_METHOD(loadutil_slot::kShouldUnload, 0, &Sm2UtilShouldUnload),
    QR_SLOT_METHOD(loadutil_slot::kAtEdge, 0, &Sm2UtilAtEdge),
};
QR_CLASS_TABLE(ChunkLoadUtilSm2, qr::guest::kChunkLoadUtilSm2Methods, kChunkLoadUtilSm2Slots);

}  // namespace
