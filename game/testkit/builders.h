// Builders of guest records and class tables for module tests, in one place: later subsystems add
// their records' builders here (a context with nodes, a chunk with its lists, a recording node
// class) rather than beside their tests.
//
//   Visitor* v = qt::NewRecord<Visitor>();                 zeroed, on the game heap
//   TextLineBuffer* log = qt::RecordAt<TextLineBuffer>(a); zeroed, at a fixed guest address
//   qt::ClassTable(qr::guest::kTextLineBufferMethods).Entry(48, &FUN_00204090);
//   v->methods = qt::ClassTable::New(32).Entry(248, &VisitSize).Entry(32, &VisitText).address();
#pragma once

#include "game/core/class_table.h"
#include "game/guest_map.h"
#include "game/libc/string.h"
#include "game/platform/module.h"

void* MemoryAllocate(u32 bytes);  // the game heap (game/core/heap.h): NewRecord needs it linked

namespace qt {

// A class table at `address`, filled entry by entry with the methods a test gives.
class ClassTable {
 public:
  explicit ClassTable(u32 address) : address_(address) {}
  // A zeroed table of `entries` entries of the kit's own (module data, fresh in every test), for a
  // class that exists only in the test.
  static ClassTable New(u32 entries);

  // The entry at byte `offset` calls `method` with the object's address plus `adjust`.
  template <typename F>
  ClassTable& Entry(u32 offset, F method, s32 adjust = 0) {
    FillClassSlot(ClassSlotFill{address_, offset, adjust, ClassMethod(method)});
    return *this;
  }
  // The entry of a named slot: the method must have the slot's signature.
  template <u32 kOffset, typename Signature, typename F>
  ClassTable& Entry(ClassSlot<kOffset, Signature> slot, F method, s32 adjust = 0) {
    static_assert(SlotAccepts<ClassSlot<kOffset, Signature>, F>::kValue,
                  "the method does not have its slot's signature");
    return Entry(u32{slot}, method, adjust);
  }
  u32 address() const { return address_; }

 private:
  u32 address_;
};

// A zeroed T at a fixed guest address (a retail global's, or a place the test chose).
template <typename T>
T* RecordAt(u32 address) {
  T* record = GuestPointer<T>(address);
  memset(record, 0, sizeof(T));
  return record;
}

// A zeroed T on the game heap, where the game's own records of that kind live.
template <typename T>
T* NewRecord() {
  T* record = static_cast<T*>(MemoryAllocate(sizeof(T)));
  if (record != nullptr) memset(record, 0, sizeof(T));
  return record;
}

// A zeroed block of `bytes` on the game heap, for a record a test fills by offset.
inline u8* NewBlock(u32 bytes) {
  auto* block = static_cast<u8*>(MemoryAllocate(bytes));
  if (block != nullptr) memset(block, 0, bytes);
  return block;
}
// The T at byte `offset` of a guest record.
template <typename T>
T& FieldAt(void* record, u32 offset) {
  return *reinterpret_cast<T*>(static_cast<u8*>(record) + offset);
}

// Fills 1 KiB of the free data stack below the caller's frame with `word`: a function the caller
// runs next finds it in every slot of its frame it reads before writing, so a read past the end of
// one of its locals meets `word` whatever the slot held before.
void FillFreeDataStack(u32 word);

// Starts the C library's generator (GetRand, GetRandFloat_, ...) from `seed` on a state record of
// the kit's own, as the game's start-up leaves the library's state word.
inline void SeedLibraryRandom(u32 seed) {
  u32* state = static_cast<u32*>(MemoryAllocate(96));
  memset(state, 0, 96);
  state[22] = seed;  // the seed word at +88
  qr::guest::CLibraryState() = GuestAddress(state);
}

// The C library's casing table (retail data) for the ASCII letters: bit 0 upper case, bit 1 lower
// case, as ToUpperCase and ToLowerCase read it.
inline void FillCasingTable() {
  u8* table = qr::guest::CasingTable();
  for (u32 c = 'A'; c <= 'Z'; ++c) table[c] |= 1u;
  for (u32 c = 'a'; c <= 'z'; ++c) table[c] |= 2u;
}

}  // namespace qt
