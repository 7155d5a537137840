// Dynamic scenery: the record of a chunk's SM2 dynamic-scenery sub-section, read by the world into
// the chunk's graphics-set holder. Making one instance per entry (its dynamic-scenery node, movement
// node, collision surfaces and animation) waits for the world's dynamic-scenery node; until then
// the entries are read and no instance is made.
#include "game/loading/chunk_files.h"
#include "game/world/chunk_scenery.h"

s32 LoadDynamicScenery(GraphicsSetHolder* holder, BinaryReader* reader) {
  ReadDynamicScenery(holder, reader);
  return 1;
}
