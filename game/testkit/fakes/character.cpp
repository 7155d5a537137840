// Recording fakes of the playable character's code. A part is recorded with its kind and block and
// zeroed; a part keeps its hulls and counted references at the kit's own places (hull n at +16 n of
// the 304-byte and 368-byte parts, holders at +64, +68 and +72 of the 368-byte part), so tests can
// give them some. The table and related parts get a class table whose destructor is recorded.
#include "game/character/character_parts.h"
#include "game/core/heap.h"
#include "game/libc/string.h"
#include "game/testkit/builders.h"
#include "game/testkit/qtest.h"

namespace {
// The table of the parts with a class table (the table and related parts): operation 1 records the
// destruction and frees the part.
void DestroyTablePart(void* part, u32 flags) {
  qt::NeighbourCall("DestroyCharacterPart", 0, part, flags);
  if ((flags & 1u) != 0) MemoryDeallocate_(part);
}
}  // namespace

void* InitCharacterPart(CharacterPartKind kind, void* block, PlayableCharacterContext* character) {
  qt::NeighbourCall("InitCharacterPart", 0, static_cast<u32>(kind), block, character);
  memset(block, 0, kCharacterPartSize[kind]);
  if (kind == kCharacterTablePart || kind == kCharacterRelatedPart) {
    *static_cast<u32*>(block) = qt::ClassTable::New(2).Entry(8, &DestroyTablePart).address();
  }
  return block;
}
void DestroyGun(void* gun) {
  qt::NeighbourCall("DestroyGun", 0, gun);
  if (gun != nullptr) MemoryDeallocate_(gun);
}
CollisionHull* CharacterPartHull(CharacterPartKind kind, void* part, u32 n) {
  const bool has = (kind == kCharacterPart304 && n < 2) || (kind == kCharacterPart368 && n == 0);
  return has ? GuestPointer<CollisionHull>(GuestAddress(part) + 16 * n + 4) : nullptr;
}
ReferenceRecord** CharacterPartHolder(void* part, u32 n) {
  return GuestPointer<ReferenceRecord*>(GuestAddress(part) + 64 + 4 * n);
}
