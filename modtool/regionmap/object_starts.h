#pragma once
// Where data objects start: what the symbol list names, the starts of the data sections, the data
// addresses the code refers to, and words of the initialised data that point into the window
// (at a word boundary, or at the start of a text). Pointers into the code are never objects.

#include <cstdint>
#include <vector>

#include "modtool/regionmap/elf.h"
#include "modtool/regionmap/json_writer.h"

namespace orvo::app {

// The object starts in [lo, hi), ascending, each once.
std::vector<uint32_t> ObjectStarts(const Elf& elf, const std::vector<uint32_t>& refs,
                                   const std::vector<uint32_t>& symbols, uint32_t lo, uint32_t hi);

// An array of the two addresses as "0x%08X" strings, `a` first.
J Pair(uint32_t a, uint32_t b);

}  // namespace orvo::app
