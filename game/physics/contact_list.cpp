/*
 * Caches the collision triangles around a box in a chain of heap blocks, so that a box moving a
 * little needs no new search. FUN_00293048 refreshes the list when the box leaves the cached
 * region; FUN_00293298 and FUN_002932c0 then walk it, and FUN_00293140 uses that walk to cast a
 * segment. The position of the walk is stored in the list itself, so one list supports one walk at
 * a time. The list owns its blocks, and a refresh that replaces them ends the use of triangle
 * pointers handed out before.
 */
#include "game/physics/contact_list.h"

#include "game/core/checked_alloc.h"
#include "game/instances/instance_context.h"
#include "game/libc/string.h"
#include "game/loading/chunk_data.h"
#include "game/platform/ports.h"
#include "game/world/segment_cast.h"
#include "game/world/triangle_gathering.h"

namespace {

constexpr u16 kNoCursor = 0xFFFF;

// Touching the edge counts as inside: in a region from -1 to 3, a box from 1 to 3 is kept and one
// from 1.1 to 3.1 forces a refresh.
bool Inside(const BoundingBox& box, const ContactList& list) {
  return box.min.x >= list.region_min.x && box.min.y >= list.region_min.y &&
         box.min.z >= list.region_min.z && box.max.x <= list.region_max.x &&
         box.max.y <= list.region_max.y && box.max.z <= list.region_max.z;
}

ContactBlock* Block(u32 address) { return GuestPointer<ContactBlock>(address); }

// A chain of `blocks` blocks, or 0 (none kept) when the heap refuses one.
u32 NewChain(u32 blocks) {
  u32 first = 0;
  ContactBlock* last = nullptr;
  for (u32 k = 0; k < blocks; ++k) {
    ContactBlock* b = QR_NEW(ContactBlock, "FUN_00293048");
    if (b == nullptr) {
      while (first != 0) {
        // The link is read before its block is freed; afterwards it may no longer be touched.
        const u32 next = Block(first)->next;
        MemoryDeallocate2_(Block(first));
        first = next;
      }
      return 0;
    }
    b->next = 0;
    if (last == nullptr) {
      first = GuestAddress(b);
    } else {
      last->next = GuestAddress(b);
    }
    last = b;
  }
  return first;
}

// The walk's triangle words unpacked into the chain in order (a word naming a vertex past the array
// gives a zeroed triangle).
void FillChain(ContactList* list, const CollisionArrays& a, const u32* words, u32 count) {
  ContactBlock* block = Block(list->first);
  for (u32 i = 0; i < count; ++i) {
    // The chain must already hold enough blocks for count. The step is taken before the first
    // triangle of a new block, so a count that exactly fills the last block does not follow its
    // zero link.
    if (i != 0 && i % kContactBlockTriangles == 0) block = Block(block->next);
    CollisionTriangle* t = &block->triangles[i % kContactBlockTriangles];
    // A word is the guest address of a packed triangle; one lying three records past the start of
    // the array gives index 3.
    const u32 index = (words[i] - GuestAddress(a.triangles)) / sizeof(PackedTriangle);
    if (!UnpackCollisionTriangle(a.data, a.triangles, a.vertices, index, t)) memset(t, 0, 50);
  }
  // Leaves the position at the end of the data, so a walk has to begin with FUN_00293298, which
  // resets both fields.
  list->cursor = static_cast<u16>(count);
  list->current = GuestAddress(block);
}

}  // namespace

ContactList* ConstructCollisionCache(ContactList* list, InstanceContext* owner, u32 mask) {
  list->owner = GuestAddress(owner);
  // No box with any extent fits in this region of zeros, so its first refresh does a search.
  list->region_min = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  list->region_max = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  list->margin = 1.0f;
  list->mask = mask;
  list->count = 0;
  list->cursor = kNoCursor;
  list->current = 0;
  list->first = 0;
  return list;
}

// Clears only the head of the chain, which makes a second call harmless; the count is left to the
// caller.
void FUN_00292fb8(ContactList* list) {
  u32 block = list->first;
  while (block != 0) {
    const u32 next = Block(block)->next;
    MemoryDeallocate2_(Block(block));
    block = next;
  }
  list->first = 0;
}

void FUN_00292f70(ContactList* list, u32 flags) {
  FUN_00292fb8(list);
  // Bit 0 also frees the list object, after its blocks, because the chain is reached through it.
  if ((flags & 1u) != 0) MemoryDeallocate2_(list);
}

// Replaces the chain with empty blocks and answers the last one, while the head is in the list.
// Null means a refused allocation or a request for no blocks.
ContactBlock* FUN_00290c58(ContactList* list, u32 blocks) {
  FUN_00292fb8(list);
  ContactBlock* last = nullptr;
  for (u32 k = 0; k < blocks; ++k) {
    ContactBlock* b = QR_NEW(ContactBlock, "FUN_00290c58");
    if (b == nullptr) {
      // Each block was linked as soon as it was made, so freeing through the list reaches all of
      // them.
      FUN_00292fb8(list);
      return nullptr;
    }
    b->next = 0;
    if (last == nullptr) {
      list->first = GuestAddress(b);
    } else {
      last->next = GuestAddress(b);
    }
    last = b;
  }
  return last;
}

s32 FUN_00293048(ContactList* list, const BoundingBox* box) {
  // 0 means that the list was kept as it was; 1 means that a refresh ran, even if it found nothing
  // or could not store what it found.
  if (Inside(*box, *list)) return 0;
  BoundingBox region = *box;
  // The search region is wider than the box asked for, which lets later boxes that moved slightly
  // pass the test above.
  GrowBox(&region, list->margin);
  list->region_min = region.min;
  list->region_max = region.max;
  const InstanceContext* owner = GuestPointer<const InstanceContext>(list->owner);
  // Without an owner, chunk or collision data the list becomes empty but the region is still
  // recorded, so the search is not repeated until the box leaves it.
  ChunkData* chunk = owner != nullptr ? owner->chunk : nullptr;
  CollisionData* data =
      chunk != nullptr ? GuestPointer<CollisionData>(chunk->collision_data) : nullptr;
  u32 words[kMostListedTriangles];
  CollisionArrays arrays;
  u32 found = 0;
  if (data != nullptr && ResolveCollisionArrays(data, &arrays)) {
    found = static_cast<u32>(FUN_0027f648(data, &region, list->mask, words, kMostListedTriangles));
  }
  list->count = static_cast<u16>(found);
  FUN_00292fb8(list);
  if (found == 0) return 1;
  // Rounds up: if a block held 8 triangles, 17 of them would take (17 + 7) / 8 = 3 blocks.
  list->first = NewChain((found + kContactBlockTriangles - 1) / kContactBlockTriangles);
  if (list->first == 0) {
    // Nothing listed; the empty region makes the next refresh try again.
    list->count = 0;
    list->region_min = Vector4{gm::kLargeFloat, gm::kLargeFloat, gm::kLargeFloat, 1.0f};
    list->region_max = Vector4{-gm::kLargeFloat, -gm::kLargeFloat, -gm::kLargeFloat, 1.0f};
    return 1;
  }
  FillChain(list, arrays, words, found);
  return 1;
}

CollisionTriangle* FUN_00293298(ContactList* list) {
  if (list->count == 0) return nullptr;
  list->cursor = 0;
  list->current = list->first;
  return &Block(list->first)->triangles[0];
}

CollisionTriangle* FUN_002932c0(ContactList* list) {
  const u16 c = list->cursor;
  list->cursor = static_cast<u16>(c + 1);
  // The end is tested by equality, so a caller must stop at the first null. The test comes before
  // the block step, so a full last block is not left through its zero link.
  if (list->cursor == list->count) return nullptr;
  if (c % kContactBlockTriangles == kContactBlockTriangles - 1)
    list->current = Block(list->current)->next;
  return &Block(list->current)->triangles[(c + 1u) % kContactBlockTriangles];
}

// Finds the hit with the smallest parameter over the whole list. It restarts the list's own walk,
// so it must not be called from inside another walk of the same list.
s32 FUN_00293140(ContactList* list, const Vector4* start, const Vector4* end, f32* parameter,
                 Vector4* point, CollisionTriangle* triangle) {
  f32 best = gm::kLargeFloat;
  if (list->count != 0) {
    for (CollisionTriangle* t = FUN_00293298(list); t != nullptr; t = FUN_002932c0(list)) {
      Vector4 at;
      const f32 s = CheckTriangleIntersection(t->points, start, end, &at);
      // A miss is reported as kLargeFloat, and the negated tests also reject NaN. On equal
      // parameters the earlier triangle stays.
      if (!(s < gm::kLargeFloat) || !(s < best)) continue;
      if (point != nullptr) *point = at;
      if (triangle != nullptr) memcpy(triangle, t, 52);
      best = s;
    }
  }
  // Without a hit the parameter becomes kLargeFloat, while point and triangle keep what the caller
  // had in them.
  if (parameter != nullptr) *parameter = best;
  return best < gm::kLargeFloat ? 1 : 0;
}

QR_RETAIL_PORT(0x00292F28, ConstructCollisionCache);
QR_RETAIL_PORT(0x00292F70, FUN_00292f70);
QR_RETAIL_PORT(0x00292FB8, FUN_00292fb8);
QR_RETAIL_PORT(0x00293048, FUN_00293048);
QR_RETAIL_PORT(0x00290C58, FUN_00290c58);
QR_RETAIL_PORT(0x00293140, FUN_00293140);
QR_RETAIL_PORT(0x00293298, FUN_00293298);
QR_RETAIL_PORT(0x002932C0, FUN_002932c0);
