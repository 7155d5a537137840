// Recording fakes of the loading services built with the section loading and the archive loader:
// the whole-file read reads nothing and an archive holds no file unless the test answers otherwise
// (an answer of FindMemoryFile is the guest address of an entry).
#include "game/loading/memory_file_table.h"
#include "game/loading/reader_storage.h"
#include "game/testkit/qtest.h"

s32 ReadFileIntoBinaryReader(BinaryReader* reader, const char* name, u32 extra) {
  return static_cast<s32>(qt::NeighbourCall("ReadFileIntoBinaryReader", 0, reader, name, extra));
}

MemoryFileEntry* FindMemoryFile(MemoryFileTable* table, const char* name) {
  return GuestPointer<MemoryFileEntry>(static_cast<u32>(qt::NeighbourCall("FindMemoryFile", 0, table, name)));
}
