#pragma once
// Seeds of the item readers' fuzz programs: the items of one sub-section type of a two-level
// section (a code section: top entries {position, size, type}, each a sub-section of entries
// {position, size, id word}, positions from the section's start), as the synthetic title disc's
// writers lay them out. Entries that do not fit the bytes are skipped.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qr::fuzz {

inline uint32_t WordAt(const std::string& bytes, uint64_t at) {
  uint32_t w = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&w, bytes.data() + at, 4);
  return w;
}

// The items of every sub-section of `type` in `section`.
inline std::vector<std::string> CodeItems(const std::string& section, uint32_t type) {
  std::vector<std::string> items;
  const uint32_t entries = WordAt(section, 4);
  for (uint64_t e = 0; e < entries && 12 + 12 * (e + 1) <= section.size(); ++e) {
    const uint64_t entry = 12 + 12 * e;
    if (WordAt(section, entry + 8) != type) continue;
    const uint64_t sub = WordAt(section, entry);
    const uint32_t count = WordAt(section, sub + 4);
    for (uint64_t i = 0; i < count && sub + 12 + 12 * (i + 1) <= section.size(); ++i) {
      const uint64_t item = sub + 12 + 12 * i;
      const uint64_t at = sub + WordAt(section, item);
      const uint64_t size = WordAt(section, item + 4);
      if (at + size <= section.size()) items.push_back(section.substr(at, size));
    }
  }
  return items;
}

}  // namespace qr::fuzz
