// The fuzz entry of the script readers (tests/fuzz/script_module_fuzz.cpp feeds it): the input is
// one item of a code section's script sub-section, read as a main script (its states, bodies,
// command lists and conditions built by the script factories and read as the readers read them),
// then the same bytes as a header script (its starter entries), whose entries are linked through
// a script table holding the main script; both are then destroyed. Outside a fuzz run nothing is
// read.
#include "game/core/heap.h"
#include "game/core/virtual_call.h"
#include "game/libc/string.h"
#include "game/instances/object_builder.h"
#include "game/script/script_factories.h"
#include "game/script/script_records.h"
#include "game/testkit/fuzz_input.h"
#include "game/testkit/qtest.h"

namespace {

// A script table (the resource table's capacity word and its records) of `capacity` records.
constexpr u32 kTableRecords = 256;

}  // namespace

QT_TEST(ReaderFuzz, Script) {
  if (qt::FuzzInputSize() == 0) return;
  if (!RegisterScriptFactoryBuilders(GetObjectBuilderList())) return;
  auto* table = static_cast<u32*>(MemoryAllocate(8));
  auto* records = static_cast<u32*>(MemoryAllocate(4 * kTableRecords));
  if (table == nullptr || records == nullptr) return;
  memset(records, 0, 4 * kTableRecords);
  table[0] = kTableRecords;
  table[1] = GuestAddress(records);
  BinaryReader* reader = qt::FuzzInputReader();
  auto* main = static_cast<MajorScript*>(MemoryAllocate(sizeof(MajorScript)));
  auto* header = static_cast<HeaderScript*>(MemoryAllocate(sizeof(HeaderScript)));
  if (reader == nullptr || main == nullptr || header == nullptr) return;
  InitMajorScript(main);
  ReadMainScript(main, AsStream(reader));
  const u32 id = GetMajorScriptId(main);
  if (id < kTableRecords) records[id] = GuestAddress(main);
  InitHeaderScript(header);
  reader = qt::FuzzInputReader();
  if (reader == nullptr) return;
  ReadHeaderScript(header, AsStream(reader));
  LoadMajorScriptData(header, GuestAddress(table));
  for (u32 i = 0; i < 8; ++i) StarterScriptData(GuestAddress(header), i);
  CallClassTableAt(header, 24, kScriptDestroySlot, 3u);
  CallClassTableAt(main, 24, kScriptDestroySlot, 3u);
}
