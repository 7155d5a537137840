// The input of a fuzz run as a reader of the game module gets it: a block of the game heap holding
// the bytes, with a BinaryReader over it. Module side; header only (the loading code's reader).
#pragma once

#include "game/core/heap.h"
#include "game/loading/binary_reader.h"
#include "game/testkit/qtest.h"

namespace qt {

// A reader over a copy of the input (the block not its own, no alignment); none for an empty input.
inline BinaryReader* FuzzInputReader() {
  const u32 size = FuzzInputSize();
  u8* bytes = size != 0 ? static_cast<u8*>(MemoryAllocate(size)) : nullptr;
  auto* reader =
      bytes != nullptr ? static_cast<BinaryReader*>(MemoryAllocate(sizeof(BinaryReader))) : nullptr;
  if (reader == nullptr) return nullptr;
  CopyFuzzInput(bytes, size);
  return CreateBinReader(reader, bytes, size, 0, 1);
}

}  // namespace qt
