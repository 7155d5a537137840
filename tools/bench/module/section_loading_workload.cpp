// The loading pass's benchmark workload, run inside a game module: every call of the entry queues
// the package the host put on the benchmark's disc (one section of 10,000 items of 16 bytes) and
// runs a loading pass over it, with an owner that hands out a source for every item.
#include "game/core/class_table.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/loading/reader_storage.h"
#include "game/loading/section_reader.h"
#include "game/loading/stream_file.h"
#include "game/platform/module.h"

namespace {

struct BenchSource {
  SectionReaderInterface base;
};

ItemInterface g_owner;
ClassEntry g_owner_table[9];
ClassEntry g_source_table[4];
u32 g_items_loaded = 0;
u32 g_bytes_sum = 0;  // keeps the items' bytes read

s32 Accepts(ItemInterface*, u32 kind) { return kind == 1 ? 1 : 0; }
SectionReaderInterface* ItemSource(ItemInterface*, u32, ItemRecord*, u32*) {
  auto* s = static_cast<BenchSource*>(MemoryAllocate(sizeof(BenchSource)));
  s->base.table = GuestAddress(g_source_table);
  return &s->base;
}
void Nothing(ItemInterface*, u32) {}
void End(ItemInterface*, u32, u32, u32) {}
void Loaded(BenchSource*, u32 data, u32 size, u32*) {
  g_items_loaded += 1;
  if (data != 0 && size >= 4) g_bytes_sum += *GuestPointer<u32>(data);
}

void Fill(ClassEntry* table, u32 offset, void (*method)()) {
  FillClassSlot(ClassSlotFill{GuestAddress(table), offset, 0, method});
}

void SetUp() {
  Fill(g_owner_table, owner_slot::kAcceptsSectionKind, ClassMethod(&Accepts));
  Fill(g_owner_table, owner_slot::kGetItemReader, ClassMethod(&ItemSource));
  Fill(g_owner_table, owner_slot::kSetItemCount, ClassMethod(&Nothing));
  Fill(g_owner_table, owner_slot::kEndSection, ClassMethod(&End));
  Fill(g_source_table, source_slot::kDestroy, ClassMethod(&SectionReaderInterface_dtor));
  Fill(g_source_table, source_slot::kDataLoaded, ClassMethod(&Loaded));
  g_owner.table = GuestAddress(g_owner_table);
  InitStreamSystem(9);
  InitReadersStorage(0);
  InitReadersStorage(1);
}

bool g_ready = false;

}  // namespace

QR_EXPORT("entry") void SectionLoadingWorkload() {
  if (!g_ready) {
    SetUp();
    g_ready = true;
  }
  AddResourcePackageToLoadQueue(&g_owner, "cdrom0:\\BENCH\\ITEMS.BIN;1", 0);
  LoadQueuedSectionsIntoMemory_();
}
