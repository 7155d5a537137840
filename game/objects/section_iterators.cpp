/*
 * Generates the operations of a family of array iterators from one template, parameterised by
 * class table address and entry width, and lists them in a constant table searched by class table
 * address. An iterator's state is its array and a signed index: First or Last sets the index, Next
 * or Previous moves it, and AtEnd has to be asked before Current.
 */
#include "game/objects/section_iterators.h"

#include "game/core/heap.h"
#include "game/guest_map.h"

namespace {

const PointerArray* ArrayOf(const ArrayIterator* it) {
  return GuestPointer<const PointerArray>(it->array);
}

template <u32 kTable, u32 kWidth>
struct Ops {
  static void Destroy(ArrayIterator* it, u32 flags) {
    it->methods = kTable;
    if ((flags & 1u) != 0) MemoryDeallocate2_(it);
  }
  static void First(ArrayIterator* it) { it->index = 0; }
  static u32 AtEnd(ArrayIterator* it) {
    // The sign is tested first because Previous can step from 0 to -1. An empty array is at its
    // end from either side: First gives 0, which is not below a count of 0, and Last gives -1.
    return it->index < 0 || static_cast<u32>(it->index) >= ArrayOf(it)->count ? 1 : 0;
  }
  static void Next(ArrayIterator* it) { it->index += 1; }
  static void* Current(ArrayIterator* it) {
    // Yields the address of the entry, not its content: with width 12 and index 3 it is elements +
    // 36.
    return GuestPointer<void>(ArrayOf(it)->elements + kWidth * static_cast<u32>(it->index));
  }
  static void* CurrentAgain(ArrayIterator* it) { return Current(it); }
  static void Previous(ArrayIterator* it) { it->index -= 1; }
  static void Last(ArrayIterator* it) { it->index = static_cast<s32>(ArrayOf(it)->count) - 1; }
  static ArrayIterator* Assign(ArrayIterator* it, const ArrayIterator* from) {
    // Both iterators then walk the same array, as no entries are copied; `methods` is left alone,
    // so the target keeps its own class.
    it->array = from->array;
    it->index = from->index;
    return it;
  }
};

template <u32 kTable, u32 kWidth>
constexpr SectionIteratorClass Class(bool back, bool again, bool assign) {
  using O = Ops<kTable, kWidth>;
  // Operations a class lacks become null pointers, so a caller must test the last four before
  // calling them.
  return SectionIteratorClass{kTable,
                              kWidth,
                              &O::Destroy,
                              &O::First,
                              &O::AtEnd,
                              &O::Next,
                              &O::Current,
                              back ? &O::Previous : nullptr,
                              back ? &O::Last : nullptr,
                              again ? &O::CurrentAgain : nullptr,
                              assign ? &O::Assign : nullptr};
}

}  // namespace

using namespace qr::guest;
// The three flags are back, again and assign, in that order. The 303BD8 row, for example, has
// 12-byte entries, no Previous or Last, a second Current and no Assign.
const SectionIteratorClass kSectionIteratorClasses[kSectionIteratorClassCount] = {
    Class<kArrayIterator302A68Methods, 4>(true, true, false),
    Class<kArrayIterator3029D8Methods, 4>(true, false, false),
    Class<kArrayIterator303430Methods, 2>(true, false, true),
    Class<kArrayIterator304188Methods, 4>(true, true, false),
    Class<kArrayIterator3040F8Methods, 4>(true, true, false),
    Class<kArrayIterator303BD8Methods, 12>(false, true, false),
    Class<kArrayIterator303B48Methods, 2>(true, true, true),
    Class<kArrayIterator303AB8Methods, 4>(true, true, false),
    Class<kArrayIterator3039A0Methods, 4>(true, true, false),
    Class<kArrayIterator303910Methods, 4>(true, true, false),
    Class<kArrayIterator303880Methods, 4>(true, true, false),
    Class<kArrayIterator3037F0Methods, 4>(true, true, false),
    Class<kArrayIterator303760Methods, 4>(true, true, false),
    Class<kArrayIterator304AB8Methods, 4>(true, true, false),
    Class<kArrayIterator305900Methods, 4>(true, true, true),
};

// A linear search, so the order of the rows does not matter as long as each table address appears
// once. The result points into the constant table and is not the caller's to free.
const SectionIteratorClass* FindSectionIteratorClass(u32 table) {
  for (const SectionIteratorClass& c : kSectionIteratorClasses) {
    if (c.table == table) return &c;
  }
  return nullptr;
}
