// Slot pools, linked lists, placed-link chains and the iterator classes (see containers.h).
#include "game/core/containers.h"

#include "game/core/checked_alloc.h"
#include "game/core/heap.h"
#include "game/guest_map.h"
#include "game/libc/string.h"

namespace {

inline LinkedListNode* ListNode(u32 address) { return GuestPointer<LinkedListNode>(address); }
inline LinkedList* ListOf(const ListIterator* it) { return GuestPointer<LinkedList>(it->list); }
// Offsets arrive one too high: a link word at byte 12 of the node is passed as 13.
inline u32& LinkAt(u32 node, u32 offset_plus_one) {
  return *GuestPointer<u32>(node + offset_plus_one - 1);
}

// Shared body of the iterator and base-class destructors: it stores the class table in the first
// word and, when bit 0 of flags is set, frees the object itself. The list or array an iterator
// refers to is not touched.
void Destroy(void* object, u32 methods, u32 flags) {
  *static_cast<u32*>(object) = methods;
  if ((flags & 1) != 0) MemoryDeallocate2_(object);
}

// Moves the pool to larger arrays and chains the added slots as free. It is for a pool with no
// free slot left: the old slots are marked in use and first_free moves to the first added one.
void GrowSlotPool(SlotPool* pool) {
  const s32 original = pool->capacity;  // the slots that have entries in the old arrays
  // Capacity and step are both rounded up to even. With capacity 5 and step 3, old_capacity is 6,
  // step 4 and the new capacity 10.
  const s32 old_capacity = original + (original & 1);
  const s32 step = pool->step + (pool->step & 1);
  const s32 capacity = old_capacity + step;
  // A pool cannot shrink, and its slot numbers are 16-bit.
  if (original < 0 || step <= 0 || capacity > 0x7FFF) return;
  pool->capacity = static_cast<s16>(old_capacity);
  pool->step = static_cast<s16>(step);
  u32* items = static_cast<u32*>(QR_ALLOCATE2(static_cast<u32>(capacity) * 4, "GrowSlotPool"));
  s16* chain = static_cast<s16*>(QR_ALLOCATE2(static_cast<u32>(capacity) * 2, "GrowSlotPool"));
  if (chain == nullptr || items == nullptr) {
    MemoryDeallocate_(items);
    MemoryDeallocate_(chain);
    return;
  }
  if (old_capacity != 0) {
    const s16* old_chain = GuestPointer<s16>(pool->chain);
    const u32* old_items = GuestPointer<u32>(pool->items);
    for (s32 k = 0; k < old_capacity; ++k) {
      // Only the first `original` slots exist in the old arrays, so the test of k comes before the
      // read of old_chain. A pool that had no arrays yet gets zeroed items.
      const bool kept = k < original && pool->chain != 0 && pool->items != 0 && old_chain[k] == -1;
      items[k] = kept ? old_items[k] : 0;
      chain[k] = -1;
    }
    // The old arrays are freed only now, after their entries have been copied.
    if (pool->items != 0) MemoryDeallocate_(GuestPointer<void>(pool->items));
    if (pool->chain != 0) MemoryDeallocate_(GuestPointer<void>(pool->chain));
  }
  for (s32 k = old_capacity; k < capacity; ++k) {
    chain[k] = static_cast<s16>(k + 1);
    items[k] = 0;
  }
  // The loop linked the last slot to one past the end; -2 ends the chain instead.
  chain[capacity - 1] = -2;
  // The slot that evened an odd capacity was never handed out: it joins the end of the free chain,
  // so that the free slots are exactly capacity - used.
  if (original < old_capacity) {
    // In the example with capacity 5 and step 3 the free chain becomes 6, 7, 8, 9, 5, end: five
    // free slots, which is 10 less the 5 in use.
    chain[capacity - 1] = static_cast<s16>(original);
    chain[original] = -2;
  }
  pool->items = GuestAddress(items);
  pool->chain = GuestAddress(chain);
  pool->first_free = static_cast<s16>(old_capacity);
  pool->capacity = static_cast<s16>(capacity);
}

}  // namespace

// --- slot pools --------------------------------------------------------------------------------

void FUN_00100dc8(SlotPool* pool) { GrowSlotPool(pool); }
void FUN_00100f58(SlotPool* pool) { GrowSlotPool(pool); }

// --- linked list -------------------------------------------------------------------------------

LinkedListNode* ObjectBuilder_Add(LinkedList* list, u32 value) {
  // A refused allocation returns null before the list is changed.
  LinkedListNode* node = QR_NEW(LinkedListNode, "ObjectBuilder_Add");
  if (node == nullptr) return nullptr;
  node->next = 0;
  node->previous = 0;
  node->value = value;
  // The old last node must be linked to the new one before `last` is overwritten below. In an
  // empty list the new node becomes first as well.
  if (list->last != 0) {
    node->previous = list->last;
    ListNode(list->last)->next = GuestAddress(node);
  } else {
    list->first = GuestAddress(node);
  }
  list->count += 1;
  list->last = GuestAddress(node);
  list->appends += 1;
  return node;
}

// --- list iterators ----------------------------------------------------------------------------

#define QR_LIST_ITERATOR_CLASS(methods, dtor1_, dtor2_, reset_, done_, step_, current_)       \
  void dtor1_(ListIterator* it, u32 flags) { Destroy(it, methods, flags); }                    \
  void dtor2_(ListIterator* it, u32 flags) { Destroy(it, methods, flags); }                    \
  void reset_(ListIterator* it) { it->current = ListOf(it)->last; }                            \
  u32 done_(ListIterator* it) { return it->current == 0 ? 1 : 0; }                             \
  void step_(ListIterator* it) { it->current = ListNode(it->current)->previous; }              \
  u32* current_(ListIterator* it) { return &ListNode(it->current)->value; }
// Each use defines one class: two identical destructors, then reset, done, step and current. A
// walk is reset, then current and step until done returns 1, which happens once step has read the
// 0 in the first node's previous link. An empty list is done right after reset. Step and current
// read through the node, so neither may be called once done. Current returns the address of the
// value, so a caller can also change it.
QR_LIST_ITERATOR_CLASS(qr::guest::kListIteratorAMethods, FUN_00204238, FUN_00204268, FUN_00204298,
                       FUN_002042a8, FUN_002042b8, FUN_002042c8)
QR_LIST_ITERATOR_CLASS(qr::guest::kListIteratorBMethods, FUN_00204180, FUN_002041b0, FUN_002041e0,
                       FUN_002041f0, FUN_00204200, FUN_00204210)
QR_LIST_ITERATOR_CLASS(qr::guest::kListIteratorCMethods, FUN_002b5968, FUN_002b5998, FUN_002b59c8,
                       FUN_002b59d8, FUN_002b59e8, FUN_002b59f8)
#undef QR_LIST_ITERATOR_CLASS

void func_00205F08(ListIterator* it) { it->current = ListOf(it)->first; }
void func_00205F40(ListIterator* it) { it->current = ListOf(it)->first; }
// Needs a current node. The last node's next is 0, which leaves current at 0, the end of the walk.
void func_00205EF8(ListIterator* it) { it->current = ListNode(it->current)->next; }
void func_00205F30(ListIterator* it) { it->current = ListNode(it->current)->next; }
// The methods word is not copied, so the target keeps its own class. Both iterators then walk the
// same list independently.
ListIterator* func_00205F18(ListIterator* it, const ListIterator* from) {
  it->list = from->list;
  it->current = from->current;
  return it;
}
ListIterator* func_00205F50(ListIterator* it, const ListIterator* from) {
  it->list = from->list;
  it->current = from->current;
  return it;
}

// --- placed-link chains ------------------------------------------------------------------------

void StoreInCacheChain(void* node, u32* head, u32 previous_offset, u32 next_offset) {
  // Pushes the node at the front of the chain. The node must not already be in a chain that uses
  // these links.
  const u32 n = GuestAddress(node);
  if (*head != 0) {
    // Only the old head's previous link is written here, not the new node's own, which must
    // already be 0. FUN_00205f70 leaves it so when it removes a node.
    LinkAt(*head, previous_offset) = n;
    LinkAt(n, next_offset) = *head;
  } else {
    LinkAt(n, previous_offset) = 0;
    LinkAt(n, next_offset) = 0;
  }
  *head = n;
}

// Unlinks a node from anywhere in its chain. The node must belong to the chain of `head`: one with
// both links 0 is taken for the sole member, and the head becomes 0.
void FUN_00205f70(void* node, u32* head, u32 previous_offset, u32 next_offset) {
  const u32 n = GuestAddress(node);
  const u32 previous = LinkAt(n, previous_offset);
  const u32 next = LinkAt(n, next_offset);
  // No previous node means this one is the head, so the head moves on to the next node, or to 0
  // when the chain is now empty.
  if (previous != 0) {
    LinkAt(previous, next_offset) = next;
  } else {
    *head = next;
  }
  if (next != 0) LinkAt(next, previous_offset) = previous;
  // Cleared links let StoreInCacheChain take the node again.
  LinkAt(n, previous_offset) = 0;
  LinkAt(n, next_offset) = 0;
}

// --- the counted-array iterator ----------------------------------------------------------------

void FUN_0013e438(CountedArrayIterator* it, u32 flags) {
  Destroy(it, qr::guest::kCountedIteratorMethods, flags);
}
void FUN_0013e468(CountedArrayIterator* it, u32 flags) {
  Destroy(it, qr::guest::kCountedIteratorMethods, flags);
}
void FUN_0013e498(CountedArrayIterator* it) { it->index = 0; }
u32 FUN_0013e4a0(CountedArrayIterator* it) {
  return it->index >= GuestPointer<CountedArray>(it->array)->count ? 1 : 0;
}
// The elements start right after the 4-byte count, so index 3 is at array + 16. There is no range
// check: call it only while FUN_0013e4a0 returns 0.
u32* FUN_0013e4b8(CountedArrayIterator* it) {
  return GuestPointer<u32>(it->array + 4 + 4 * it->index);
}
void FUN_0013e4d0(CountedArrayIterator* it) {
  // The index stops at the count, so extra calls at the end change nothing. The ArrayIterator
  // methods below have no such stop.
  if (it->index < GuestPointer<CountedArray>(it->array)->count) it->index += 1;
}

// --- growable lists ----------------------------------------------------------------------------

bool AppendToGrowableList(GrowableList* list, u32 value) {
  if (list->count >= list->capacity) {
    // Growth is count plus step: a full list of 4 with step 8 gets room for 12 entries, 48 bytes.
    const u32 capacity = list->count + list->step;
    // The first test catches a step of 0 and a sum that wraps past 32 bits. The second keeps 4 *
    // capacity within 32 bits: 4 * 0x3FFFFFFF is 0xFFFFFFFC.
    if (capacity <= list->count || capacity > 0x3FFFFFFFu) return false;
    u32* grown = static_cast<u32*>(QR_ALLOCATE2(4 * capacity, "AppendToGrowableList"));
    if (grown == nullptr) return false;
    const u32* old = GuestPointer<const u32>(list->array);
    for (u32 i = 0; i < list->count && old != nullptr; ++i) grown[i] = old[i];
    // The entries have moved, so pointers into the old storage are invalid from here on. The
    // list's fields change only after the new storage is filled.
    if (list->array != 0) MemoryDeallocate_(GuestPointer<void>(list->array));
    list->array = GuestAddress(grown);
    list->capacity = capacity;
  }
  GuestPointer<u32>(list->array)[list->count] = value;
  list->count += 1;
  return true;
}

// Earlier contents are overwritten without being freed, so a list that owns storage needs
// FreeGrowableList first. When no storage is obtained, the first append can still allocate `step`
// entries; with a step of 0 the list never grows.
void InitGrowableList(GrowableList* list, u32 capacity, u32 step) {
  list->count = 0;
  list->step = step;
  const bool sized = capacity != 0 && capacity <= 0x3FFFFFFFu;
  list->array = sized ? GuestAddress(QR_ALLOCATE2(4 * capacity, "InitGrowableList")) : 0;
  list->capacity = list->array != 0 ? capacity : 0;
}

void FreeGrowableList(GrowableList* list) {
  if (list->array != 0) MemoryDeallocate_(GuestPointer<void>(list->array));
  // Zeroing the address makes a second call free nothing and lets a later append start again from
  // empty.
  list->array = 0;
  list->count = 0;
  list->capacity = 0;
}

// --- the array iterator classes ----------------------------------------------------------------

namespace {
// Here the elements are reached through an address held in the PointerArray, whereas a
// CountedArray has them directly behind its count.
inline PointerArray* ArrayOf(const ArrayIterator* it) {
  return GuestPointer<PointerArray>(it->array);
}
// Covers both directions: a forward walk ends at index == count, a backward walk at -1. An empty
// array is done from either end, since to_last gives 0 - 1 = -1. The sign is tested first because
// a negative index must not reach the unsigned comparison as a position.
u32 ArrayDone(const ArrayIterator* it) {
  return it->index < 0 || static_cast<u32>(it->index) >= ArrayOf(it)->count ? 1 : 0;
}
// Returns the address of the element, not its value: index 2 is elements + 8. The index is not
// checked, so ArrayDone must be 0 first.
u32* ArrayCurrent(const ArrayIterator* it) {
  return GuestPointer<u32>(ArrayOf(it)->elements + 4 * static_cast<u32>(it->index));
}
// Copies the position but not the methods word, so the target keeps its class.
ArrayIterator* ArrayCopy(ArrayIterator* it, const ArrayIterator* from) {
  it->array = from->array;
  it->index = from->index;
  return it;
}
}  // namespace

#define QR_ARRAY_DESTRUCTOR(name, methods) \
  void name(ArrayIterator* it, u32 flags) { Destroy(it, methods, flags); }
// Most classes have two destructors with the same body. FUN_0019aa48 stores the same table as the
// counted-array iterators, but its object is an ArrayIterator, in which the array comes before the
// index; the two structs are not interchangeable.
QR_ARRAY_DESTRUCTOR(FUN_001ac938, qr::guest::kTextIteratorAMethods)
QR_ARRAY_DESTRUCTOR(FUN_001ac968, qr::guest::kTextIteratorAMethods)
QR_ARRAY_DESTRUCTOR(FUN_001acc50, qr::guest::kTextIteratorBMethods)
QR_ARRAY_DESTRUCTOR(FUN_001acc80, qr::guest::kTextIteratorBMethods)
QR_ARRAY_DESTRUCTOR(FUN_0019aa48, qr::guest::kCountedIteratorMethods)
QR_ARRAY_DESTRUCTOR(FUN_001a0a60, qr::guest::kSectionIteratorAMethods)
QR_ARRAY_DESTRUCTOR(FUN_001a0a90, qr::guest::kSectionIteratorAMethods)
QR_ARRAY_DESTRUCTOR(FUN_001a12e0, qr::guest::kSectionIteratorBMethods)
QR_ARRAY_DESTRUCTOR(FUN_001a1310, qr::guest::kSectionIteratorBMethods)
QR_ARRAY_DESTRUCTOR(FUN_001913b0, qr::guest::kPhysicsIteratorAMethods)
QR_ARRAY_DESTRUCTOR(FUN_001913e0, qr::guest::kPhysicsIteratorAMethods)
QR_ARRAY_DESTRUCTOR(FUN_001915f8, qr::guest::kPhysicsIteratorBMethods)
QR_ARRAY_DESTRUCTOR(FUN_00191628, qr::guest::kPhysicsIteratorBMethods)
QR_ARRAY_DESTRUCTOR(FUN_001916c0, qr::guest::kPhysicsIteratorCMethods)
QR_ARRAY_DESTRUCTOR(FUN_001916f0, qr::guest::kPhysicsIteratorCMethods)
QR_ARRAY_DESTRUCTOR(DestroyArrayIterator, qr::guest::kScriptArrayIteratorMethods)
#undef QR_ARRAY_DESTRUCTOR

#define QR_ARRAY_ITERATOR_METHODS(reset, done, current, next, back, to_last)      \
  void reset(ArrayIterator* it) { it->index = 0; }                               \
  u32 done(ArrayIterator* it) { return ArrayDone(it); }                          \
  u32* current(ArrayIterator* it) { return ArrayCurrent(it); }                   \
  void next(ArrayIterator* it) { it->index += 1; }                               \
  void back(ArrayIterator* it) { it->index -= 1; }                               \
  void to_last(ArrayIterator* it) { it->index = static_cast<s32>(ArrayOf(it)->count) - 1; }
QR_ARRAY_ITERATOR_METHODS(FUN_001ac998, FUN_001ac9a0, FUN_001ac9e0, FUN_001ac9d0, FUN_001ad100,
                          FUN_001ad110)
QR_ARRAY_ITERATOR_METHODS(FUN_001accb0, FUN_001accb8, FUN_001accf8, FUN_001acce8, FUN_001ad0a8,
                          FUN_001ad0b8)
QR_ARRAY_ITERATOR_METHODS(FUN_0019aa78, FUN_0019aa80, FUN_0019aac0, FUN_0019aab0, FUN_0019ab10,
                          FUN_0019ab20)
QR_ARRAY_ITERATOR_METHODS(FUN_001a0ac0, FUN_001a0ac8, FUN_001a0b08, FUN_001a0af8, FUN_001a2948,
                          FUN_001a2958)
QR_ARRAY_ITERATOR_METHODS(FUN_001a1340, FUN_001a1348, FUN_001a1388, FUN_001a1378, FUN_001a28d0,
                          FUN_001a28e0)
QR_ARRAY_ITERATOR_METHODS(FUN_00191410, FUN_00191418, FUN_00191458, FUN_00191448, FUN_00191d08,
                          FUN_00191d18)
QR_ARRAY_ITERATOR_METHODS(FUN_00191658, FUN_00191660, FUN_001916a0, FUN_00191690, FUN_00191cb0,
                          FUN_00191cc0)
QR_ARRAY_ITERATOR_METHODS(FUN_00191720, FUN_00191728, FUN_00191768, FUN_00191758, FUN_00191c58,
                          FUN_00191c68)
QR_ARRAY_ITERATOR_METHODS(ArrayIteratorFirst, ArrayIteratorAtEnd, ArrayIteratorCurrent,
                          ArrayIteratorNext, ArrayIteratorPrevious, ArrayIteratorLast)
#undef QR_ARRAY_ITERATOR_METHODS

u32* FUN_001ad128(ArrayIterator* it) { return ArrayCurrent(it); }
u32* FUN_001ad0d0(ArrayIterator* it) { return ArrayCurrent(it); }
u32* FUN_0019ab38(ArrayIterator* it) { return ArrayCurrent(it); }
u32* FUN_00191d30(ArrayIterator* it) { return ArrayCurrent(it); }
u32* FUN_00191cd8(ArrayIterator* it) { return ArrayCurrent(it); }
u32* FUN_00191c80(ArrayIterator* it) { return ArrayCurrent(it); }
ArrayIterator* FUN_001ad140(ArrayIterator* it, const ArrayIterator* from) {
  return ArrayCopy(it, from);
}
ArrayIterator* FUN_0019ab50(ArrayIterator* it, const ArrayIterator* from) {
  return ArrayCopy(it, from);
}
ArrayIterator* FUN_001a2970(ArrayIterator* it, const ArrayIterator* from) {
  return ArrayCopy(it, from);
}
ArrayIterator* FUN_001a28f8(ArrayIterator* it, const ArrayIterator* from) {
  return ArrayCopy(it, from);
}
ArrayIterator* ArrayIteratorAssign(ArrayIterator* it, const ArrayIterator* from) {
  return ArrayCopy(it, from);
}

// --- other small functions ---------------------------------------------------------------------

// The Stream destructor (the base of every reader).
void FUN_002b5ae0(void* object, u32 flags) { Destroy(object, qr::guest::kStreamMethods, flags); }
// The class at 0x2F03E8 is the builders' base (BuilderBaseFunctions).
void FUN_002b5a98(void* object, u32 flags) {
  Destroy(object, qr::guest::kBuilderBaseFunctions, flags);
}
u32 FUN_002b5ac8() { return 0; }

// Fills five words, so the record needs at least 20 bytes: a, b, c, 1000.0 and 0.
void* FUN_00191520_n32(void* record, s32 a, s32 b, f32 c) {
  u32* words = static_cast<u32*>(record);
  words[0] = static_cast<u32>(a);
  words[1] = static_cast<u32>(b);
  // The float is copied bit for bit; assigning it to a u32 would convert its value instead.
  memcpy(&words[2], &c, 4);
  const f32 thousand = 1000.0f;
  memcpy(&words[3], &thousand, 4);
  words[4] = 0;
  return record;
}

// The record owns nothing that needs releasing here; bit 0 asks for its own storage to be freed.
void FUN_00191548(void* record, u32 flags) {
  if ((flags & 1) != 0) MemoryDeallocate2_(record);
}

void FUN_00191580(void* record) {
  const f32* box = reinterpret_cast<const f32*>(qr::guest::DefaultBbox());
  // Two vectors of four floats go to bytes 32 to 63, so the record must be at least 64 bytes long.
  // The fourth component of each is 1.0.
  f32* v = reinterpret_cast<f32*>(static_cast<u8*>(record) + 32);
  for (u32 k = 0; k < 2; ++k) {
    v[4 * k + 0] = box[0];
    v[4 * k + 1] = box[1];
    v[4 * k + 2] = box[2];
    v[4 * k + 3] = 1.0f;
  }
}
