// The game module's small containers: slot pools that grow by a fixed step, a doubly linked list of
// 32-bit values, chains whose link words sit at caller-given offsets, and the iterator classes the
// game walks lists and arrays with (small objects whose first word is their class table).
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct SlotPool {
  s16 capacity;
  s16 step;        // slots added by one growth
  s16 used;
  s16 first_free;
  u32 chain;       // one s16 a slot: next free slot, -2 at the end; -1 for a slot in use
  u32 items;       // one u32 a slot
};
static_assert(sizeof(SlotPool) == 16);
static_assert(offsetof(SlotPool, chain) == 8);

struct LinkedListNode {
  u32 next;      // towards the last
  u32 previous;  // towards the first
  u32 value;
};
static_assert(sizeof(LinkedListNode) == 12);

struct LinkedList {
  u32 last;
  u32 first;
  u32 count;
  u32 appends;
};
static_assert(sizeof(LinkedList) == 16);

struct ListIterator {
  u32 methods;
  u32 list;
  u32 current;
};
static_assert(sizeof(ListIterator) == 12);

struct CountedArray {
  u32 count;  // followed by count 4-byte elements
};

struct CountedArrayIterator {
  u32 methods;
  u32 index;
  u32 array;
};
static_assert(sizeof(CountedArrayIterator) == 12);

struct PointerArray {
  u32 elements;
  u32 count;
};
static_assert(sizeof(PointerArray) == 8);

// A growable list of 32-bit entries (record lists, template lists, id lists): a full list grows by
// its step into new storage (operator new[]) and keeps its entries in order.
struct GrowableList {
  u32 array;     // entries, 0 before the first
  u32 count;
  u32 capacity;
  u32 step;
};
static_assert(sizeof(GrowableList) == 16);

// Appends `value`, growing the storage by the step when full; false (nothing changed) when the
// heap refuses or the list cannot grow (a step of 0, or past 2^30 entries).
bool AppendToGrowableList(GrowableList* list, u32 value);
// A list with storage for `capacity` entries, count 0; storage 0 (and capacity 0) when `capacity`
// is 0 or the heap refuses it.
void InitGrowableList(GrowableList* list, u32 capacity, u32 step);
// Frees the storage (not the entries); the list keeps its step and is empty.
void FreeGrowableList(GrowableList* list);

struct ArrayIterator {
  u32 methods;
  u32 array;
  s32 index;
};
static_assert(sizeof(ArrayIterator) == 12);

// Slot pools.
void FUN_00100dc8(SlotPool* pool);
void FUN_00100f58(SlotPool* pool);

// Linked list: a node for `value` appended at the end (the object builder registry's Add, the
// list's one user).
LinkedListNode* ObjectBuilder_Add(LinkedList* list, u32 value);

// List iterators walking from the last node to the first.
#define QR_LIST_ITERATOR_CLASS(dtor1, dtor2, reset, done, step, current) \
  void dtor1(ListIterator* it, u32 flags);                              \
  void dtor2(ListIterator* it, u32 flags);                              \
  void reset(ListIterator* it);                                         \
  u32 done(ListIterator* it);                                           \
  void step(ListIterator* it);                                          \
  u32* current(ListIterator* it);
QR_LIST_ITERATOR_CLASS(FUN_00204238, FUN_00204268, FUN_00204298, FUN_002042a8, FUN_002042b8,
                       FUN_002042c8)
QR_LIST_ITERATOR_CLASS(FUN_00204180, FUN_002041b0, FUN_002041e0, FUN_002041f0, FUN_00204200,
                       FUN_00204210)
QR_LIST_ITERATOR_CLASS(FUN_002b5968, FUN_002b5998, FUN_002b59c8, FUN_002b59d8, FUN_002b59e8,
                       FUN_002b59f8)
#undef QR_LIST_ITERATOR_CLASS

// List iterators walking from the first node to the last.
void func_00205F08(ListIterator* it);
void func_00205F40(ListIterator* it);
void func_00205EF8(ListIterator* it);
void func_00205F30(ListIterator* it);
ListIterator* func_00205F18(ListIterator* it, const ListIterator* from);
ListIterator* func_00205F50(ListIterator* it, const ListIterator* from);

// Chains with placed links: the offsets are passed as offset + 1.
void StoreInCacheChain(void* node, u32* head, u32 previous_offset, u32 next_offset);
void FUN_00205f70(void* node, u32* head, u32 previous_offset, u32 next_offset);

// The counted-array iterator.
void FUN_0013e438(CountedArrayIterator* it, u32 flags);
void FUN_0013e468(CountedArrayIterator* it, u32 flags);
void FUN_0013e498(CountedArrayIterator* it);
u32 FUN_0013e4a0(CountedArrayIterator* it);
u32* FUN_0013e4b8(CountedArrayIterator* it);
void FUN_0013e4d0(CountedArrayIterator* it);

// The array iterator classes.
void FUN_001ac938(ArrayIterator* it, u32 flags);
void FUN_001ac968(ArrayIterator* it, u32 flags);
void FUN_001acc50(ArrayIterator* it, u32 flags);
void FUN_001acc80(ArrayIterator* it, u32 flags);
void FUN_0019aa48(ArrayIterator* it, u32 flags);
void FUN_001a0a60(ArrayIterator* it, u32 flags);
void FUN_001a0a90(ArrayIterator* it, u32 flags);
void FUN_001a12e0(ArrayIterator* it, u32 flags);
void FUN_001a1310(ArrayIterator* it, u32 flags);
void FUN_001913b0(ArrayIterator* it, u32 flags);
void FUN_001913e0(ArrayIterator* it, u32 flags);
void FUN_001915f8(ArrayIterator* it, u32 flags);
void FUN_00191628(ArrayIterator* it, u32 flags);
void FUN_001916c0(ArrayIterator* it, u32 flags);
void FUN_001916f0(ArrayIterator* it, u32 flags);
#define QR_ARRAY_ITERATOR_METHODS(reset, done, current, next, back, to_last) \
  void reset(ArrayIterator* it);                                            \
  u32 done(ArrayIterator* it);                                              \
  u32* current(ArrayIterator* it);                                          \
  void next(ArrayIterator* it);                                             \
  void back(ArrayIterator* it);                                             \
  void to_last(ArrayIterator* it);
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
#undef QR_ARRAY_ITERATOR_METHODS
// The second current method (for walking backwards) of the classes that have one.
u32* FUN_001ad128(ArrayIterator* it);
u32* FUN_001ad0d0(ArrayIterator* it);
u32* FUN_0019ab38(ArrayIterator* it);
u32* FUN_00191d30(ArrayIterator* it);
u32* FUN_00191cd8(ArrayIterator* it);
u32* FUN_00191c80(ArrayIterator* it);
// Copy, of the classes that have one.
ArrayIterator* FUN_001ad140(ArrayIterator* it, const ArrayIterator* from);
ArrayIterator* FUN_0019ab50(ArrayIterator* it, const ArrayIterator* from);
ArrayIterator* FUN_001a2970(ArrayIterator* it, const ArrayIterator* from);
ArrayIterator* FUN_001a28f8(ArrayIterator* it, const ArrayIterator* from);

// The script system's array iterator (class table 0x2FD210 once destroyed): at its end when the
// index is negative or not below the count.
void ArrayIteratorFirst(ArrayIterator* it);
void ArrayIteratorLast(ArrayIterator* it);
void ArrayIteratorNext(ArrayIterator* it);
void ArrayIteratorPrevious(ArrayIterator* it);
u32 ArrayIteratorAtEnd(ArrayIterator* it);
u32* ArrayIteratorCurrent(ArrayIterator* it);
ArrayIterator* ArrayIteratorAssign(ArrayIterator* it, const ArrayIterator* from);
void DestroyArrayIterator(ArrayIterator* it, u32 flags);

// Other small functions of this part of the module.
void FUN_002b5ae0(void* object, u32 flags);
void FUN_002b5a98(void* object, u32 flags);
u32 FUN_002b5ac8();
void* FUN_00191520_n32(void* record, s32 a, s32 b, f32 c);
void FUN_00191548(void* record, u32 flags);
void FUN_00191580(void* record);
