// The array iterators of the instance-section classes: fifteen classes of the ArrayIterator family
// (class table, array record {first entry, entry count}, s32 index), alike but for their class
// table, the width of an entry and which of the further operations they have. Nothing in the game
// stores their class tables but their destructors, so what they walk is the caller's; the current
// entry is computed without a bound check (AtEnd answers whether the index is inside the array).
// Game fiber only.
#pragma once

#include "game/core/containers.h"

// One class: its table, entry width and operations (null where the class has none).
struct SectionIteratorClass {
  u32 table;
  u32 width;  // bytes an entry
  void (*destroy)(ArrayIterator* it, u32 flags);  // table back to the class's own; bit 0 frees
  void (*first)(ArrayIterator* it);                // index 0
  u32 (*at_end)(ArrayIterator* it);                // index below 0 or at or past the count
  void (*next)(ArrayIterator* it);
  void* (*current)(ArrayIterator* it);             // first entry + width x index
  void (*previous)(ArrayIterator* it);
  void (*last)(ArrayIterator* it);                 // index count - 1
  void* (*current_again)(ArrayIterator* it);       // the second entry point of `current`
  ArrayIterator* (*assign)(ArrayIterator* it, const ArrayIterator* from);  // array and index
};

inline constexpr u32 kSectionIteratorClassCount = 15;
extern const SectionIteratorClass kSectionIteratorClasses[kSectionIteratorClassCount];

// The class of a class table, null for one that is not of these fifteen.
const SectionIteratorClass* FindSectionIteratorClass(u32 table);
