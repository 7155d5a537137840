// The chunk streaming's benchmark workload, run inside a game module: a focus chunk linked to 63
// others, all 64 loaders loaded in mode 5 (the product's SM2 side and loader tables; the RM2 side's
// file operations answer at once, there being no disc), so that every call of its export is one
// non-blocking StepChunkLoading over 64 loaders: the traversal of 63 links, 128 sub-loader steps and
// the read step. The manager queues its chunks' files as the command line's RB has the game do;
// with no disc there is no load queue to read them, so the set-up ends each SM2 item's reading
// itself, as the queue does at the end of an empty file (the item's end-of-section method).
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/loading/chunk_files.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_streaming.h"
#include "game/loading/section_reader.h"
#include "game/platform/module.h"

namespace {

constexpr u32 kLoaders = 64;

ChunkLoadingManager* g_manager;
u32 g_ready = 0;  // ChunkStreamingReady's answer once set up
TimeClock g_clock;

s32 Starts(ChunkRm2Loader*, u32, u32) { return 1; }
s32 Done(ChunkRm2Loader*, u32, u32) { return 0; }

void Name(char* out, u32 n) {
  memcpy(out, "level\\chunk", 11);
  out[11] = static_cast<char>('0' + n / 10);
  out[12] = static_cast<char>('0' + n % 10);
  out[13] = 0;
}

GameString Text(const char* text) {
  GameString s{0, 0, 0};
  CopyToString(&s, text);
  return s;
}

void Step() {
  u8 more = 0;
  UpdateChunkLoading(g_manager, 0, &more);
}

// The load queue's part for every SM2 item still being read: its end of section, nothing handed out.
void EndSm2Reads() {
  for (ChunkLoader* l = g_manager->loaders; l != nullptr; l = l->next) {
    SM2Item* item = l->sm2 != nullptr ? l->sm2->item : nullptr;
    if (item != nullptr && item->loading != 0) {
      CallClassTable(item, owner_slot::kEndSection, 0u, 0u, 0u);
    }
  }
}

void SetUp() {
  using namespace subloader_slot;
  const u32 rm2 = qr::guest::kChunkRm2LoaderMethods;
  FillClassSlot(ClassSlotFill{rm2, kStartLoading, 0, ClassMethod(&Starts)});
  FillClassSlot(ClassSlotFill{rm2, kLoadingPoll, 0, ClassMethod(&Done)});
  FillClassSlot(ClassSlotFill{rm2, kStartUnloading, 0, ClassMethod(&Starts)});
  FillClassSlot(ClassSlotFill{rm2, kUnloadingPoll, 0, ClassMethod(&Done)});
  g_clock = TimeClock{kClockRunning, 0, 1};
  g_manager = ConstructChunkLoadingManager(static_cast<ChunkLoadingManager*>(MemoryAllocate(sizeof(ChunkLoadingManager))),
                                      &g_clock, 5);
  g_manager->flags |= kManagerQueueFiles;
  qr::guest::ChunkLoadingManager() = GuestAddress(g_manager);
  char name[16];
  Name(name, 0);
  GameString focus_name = Text(name);
  ChunkLoader* focus = QueueChunk(g_manager, &focus_name, 0);
  for (u32 n = 1; n < kLoaders; ++n) {
    Name(name, n);
    auto* link = static_cast<ChunkLink*>(MemoryAllocate(sizeof(ChunkLink)));
    InitChunkLink(link);
    CopyToString(&link->target_name, name);
    link->view.flags = kLinkViewKeepingMask & 0x80u;
    PushChunkLink(link, &focus->links);
  }
  // Every loader through waiting to load to loaded: the waits are passed by the clock. An ended
  // read lists its chunk: they go to a list of their own, and the game's list is put back as it
  // was, so that the benchmark's other workloads (the frame's chunk update walks it) meet only
  // their own chunks.
  ChunkList* list = GetChunkListData_();
  ChunkData* const listed = list->head;
  list->head = nullptr;
  for (u32 i = 0; i < 8; ++i) {
    Step();
    EndSm2Reads();
    g_clock.time += 100000;
  }
  list->head = listed;
  u32 loaded = 0;
  for (ChunkLoader* l = g_manager->loaders; l != nullptr; l = l->next) loaded += ChunkLoaderIsLoaded(l, 0) != 0 ? 1 : 0;
  g_ready = loaded == kLoaders ? 1 : 2;
}

}  // namespace

// The benchmark measures the loaded steady state only: 1 when the set-up (made by the first call)
// left every loader loaded, 2 when it did not; the host then reports the set-up's failure instead
// of running the workload, which traps.
QR_EXPORT("chunk_streaming_ready") u32 ChunkStreamingReady() {
  if (g_manager == nullptr) SetUp();
  return g_ready;
}

QR_EXPORT("chunk_streaming") void ChunkStreamingWorkload() {
  if (ChunkStreamingReady() != 1) __builtin_trap();
  Step();
}
