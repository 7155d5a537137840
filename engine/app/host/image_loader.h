#pragma once
// Loading a retail executable's data image into a memory span (guest memory in the game program,
// a plain buffer in the mod tool's map check): natively, at its own addresses, or through a region
// map onto the European layout. The executable (a 32-bit little-endian MIPS ELF) is outside
// input: every header count, offset and size is checked against the file before use, and every
// write is checked against the span. Both loaders make all their checks before the first write,
// so a failed load leaves the memory untouched.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/host/region_map.h"

namespace orvo::app {

// One PT_LOAD program header.
struct Load {
  uint32_t vaddr = 0;
  uint32_t file_offset = 0;
  uint32_t file_size = 0;
  uint32_t mem_size = 0;  // kept, not used
};

struct MapLoadReport {
  uint32_t segments_copied = 0;  // segments that placed at least one byte
  uint64_t bytes_copied = 0;
  uint32_t pointer_words = 0;  // code + data + range + unmapped
  uint32_t code_words = 0;
  uint32_t data_words = 0;
  uint32_t range_words = 0;
  uint32_t unmapped_words = 0;
  uint32_t kept_words = 0;  // fill words written
};

// The loadable program headers (in header order) and the entry address.
bool ReadLoads(const std::vector<uint8_t>& elf, std::vector<Load>* loads, uint32_t* entry,
               std::string* error);

// Lays the other release's executable out at the PAL addresses through `map`. `report` and
// `error` may be null.
bool LoadImageThroughMap(const std::vector<uint8_t>& elf, const RegionMap& map, uint8_t* memory,
                         uint64_t memory_size, MapLoadReport* report, std::string* error);

// Zeroes [start, bss_start), copies the loadable file bytes that fall inside it to their own
// addresses, and zeroes [bss_start, end).
bool LoadImageNative(const std::vector<uint8_t>& elf, uint32_t start, uint32_t bss_start, uint32_t end,
                     uint8_t* memory, uint64_t memory_size, std::string* error);

}  // namespace orvo::app
