// The fuzz entry of the module's archive index reader (tests/fuzz/module_archive_index_fuzz.cpp
// feeds it): the input is an archive index (ZORBI.BH) as the section reader hands its bytes over,
// unpacked into a fresh memory file table, which is then searched for a few names. Outside a fuzz
// run the input is empty and nothing is read.
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/loading/memory_file_table.h"
#include "game/testkit/qtest.h"

QT_TEST(ReaderFuzz, ArchiveIndex) {
  const u32 size = qt::FuzzInputSize();
  void* block = size != 0 ? MemoryAllocateAligned(GetHeapManager_(), size, 64) : nullptr;
  auto* table = static_cast<MemoryFileTable*>(MemoryAllocate(sizeof(MemoryFileTable)));
  if (block == nullptr || table == nullptr) return;
  qt::CopyFuzzInput(block, size);
  InitMemoryFileTable(table, kArchiveTableGrowth);
  ArchiveLoader loader;
  InitArchiveLoader(&loader, table, "ZORBI6\\ZORBI");
  UnpackArchiveIntoMemory(&loader, GuestAddress(block), size, nullptr);
  DeleteArchiveLoader(&loader, 0);
  const char* names[] = {"TITLE.SM2", "title.rm2", "LANGUAGE\\LOADING.PIC", "", "Z"};
  for (const char* name : names) FindMemoryFile(table, name);
}
