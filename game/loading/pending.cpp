// Stand-ins of the loading services built with the section loading and the archive loader
// (game/platform/pending.h).
#include "game/loading/memory_file_table.h"
#include "game/loading/reader_storage.h"
#include "game/platform/pending.h"

// No reader storage: the file is not read and the reader stays empty.
QR_PENDING_STAND_IN(ReadFileIntoBinaryReader);
s32 ReadFileIntoBinaryReader(BinaryReader*, const char*, u32) {
  QR_NOT_BUILT_YET(ReadFileIntoBinaryReader);
  return 0;
}

// No archive table is ever filled: no file is found in it.
QR_PENDING_STAND_IN(FindMemoryFile);
MemoryFileEntry* FindMemoryFile(MemoryFileTable*, const char*) {
  QR_NOT_BUILT_YET(FindMemoryFile);
  return nullptr;
}
