/*
 * Keeps a chunk's rigid bodies in two fixed-size lists, with each body storing its own slot in
 * either list so that removal needs no search. Adding appends, and removing moves the last entry
 * into the gap, so list order is not kept. A body may be in both lists at once; its register
 * pointer is set by the first add that finds it null, and a removal clears it once the body is in
 * neither.
 */
#include "game/world/body_register.h"

#include "game/core/heap.h"
#include "game/physics/object_rigid_body.h"
#include "game/platform/ports.h"

namespace {

// Keeps the clearing loops inside the arrays even if a stored count exceeds the room.
u32 Bounded(u32 count) { return count < kBodyRegisterRoom ? count : kBodyRegisterRoom; }

// Leaves register_ alone, since the second list may still hold the body; callers decide.
void LeaveFirst(ObjectRigidBody* body) {
  body->first_index = kBodyNotInFirst;
  body->flags_f &= ~kBodyInContactList;
}

}  // namespace

void BodyRegisterInit(ChunkBodyRegister* r) {
  r->second_count = 0;
  r->first_count = 0;
}

// A full list answers 0 and leaves the body unchanged. The body must not already be in this list,
// because its index can name only one slot.
s32 BodyRegisterAddFirst(ChunkBodyRegister* r, ObjectRigidBody* body) {
  if (r->first_count >= kBodyRegisterRoom) return 0;
  if (body->register_ == nullptr) body->register_ = r;
  body->first_index = r->first_count;
  r->first[r->first_count++] = body;
  return 1;
}
QR_RETAIL_PORT(0x00252C88, BodyRegisterAddFirst);

s32 BodyRegisterAddSecond(ChunkBodyRegister* r, ObjectRigidBody* body) {
  if (r->second_count >= kBodyRegisterRoom) return 0;
  if (body->register_ == nullptr) body->register_ = r;
  // The index is a byte, so the room must stay small enough for every slot to differ from
  // kBodyNotInSecond.
  body->second_index = static_cast<u8>(r->second_count);
  r->second[r->second_count++] = body;
  return 1;
}
QR_RETAIL_PORT(0x00252E10, BodyRegisterAddSecond);

// An index that does not name the member in this register (another register's, or a stale one)
// is refused like an unlisted member: the swap would otherwise move a stranger.
s32 BodyRegisterRemoveFirst(ChunkBodyRegister* r, ObjectRigidBody* body) {
  const u32 index = body->first_index;
  if (index == kBodyNotInFirst || index >= r->first_count || r->first[index] != body) return 0;
  // With A, B, C listed, removing A moves C to slot 0 and leaves C, B.
  r->first_count -= 1;
  ObjectRigidBody* last = r->first[r->first_count];
  r->first[index] = last;
  last->first_index = static_cast<u16>(index);
  // Must follow the index write above: when the body is itself the last entry, that write has just
  // given it a valid index again.
  LeaveFirst(body);
  if (body->second_index == kBodyNotInSecond) body->register_ = nullptr;
  return 1;
}
QR_RETAIL_PORT(0x00252CE0, BodyRegisterRemoveFirst);

s32 BodyRegisterRemoveSecond(ChunkBodyRegister* r, ObjectRigidBody* body) {
  const u32 index = body->second_index;
  if (index == kBodyNotInSecond || index >= r->second_count || r->second[index] != body) return 0;
  r->second_count -= 1;
  ObjectRigidBody* last = r->second[r->second_count];
  r->second[index] = last;
  last->second_index = static_cast<u8>(index);
  body->second_index = kBodyNotInSecond;
  if (body->first_index == kBodyNotInFirst) body->register_ = nullptr;
  return 1;
}
QR_RETAIL_PORT(0x00252E68, BodyRegisterRemoveSecond);

void BodyRegisterClear(ChunkBodyRegister* r) {
  for (u32 i = 0; i < Bounded(r->first_count); ++i) LeaveFirst(r->first[i]);
  for (u32 i = 0; i < Bounded(r->second_count); ++i) {
    ObjectRigidBody* body = r->second[i];
    body->second_index = kBodyNotInSecond;
    if (body->first_index == kBodyNotInFirst) body->register_ = nullptr;
  }
  // The counts are zeroed last because both loops run on them.
  BodyRegisterInit(r);
}

void DestroyChunkRigidBodies(ChunkBodyRegister* r, u32 flags) {
  for (u32 i = 0; i < Bounded(r->first_count); ++i) LeaveFirst(r->first[i]);
  for (u32 i = 0; i < Bounded(r->second_count); ++i) r->second[i]->second_index = kBodyNotInSecond;
  // Bit 0 asks for the register's memory to be freed too, which has to wait until both loops have
  // read it.
  if ((flags & 1u) != 0) MemoryDeallocate2_(r);
}
QR_RETAIL_PORT(0x00252BE0, DestroyChunkRigidBodies);  // also known as `DestroyChunkBodyRegister`
