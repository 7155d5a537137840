#pragma once
// The game archive's index (ZORBI6/ZORBI.BH) as the mod tool reads and writes it, the key by which
// entry names match, and the comparison that expresses a modified archive data file as a recipe
// over the player's own data file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "modtool/import/byte_source.h"

namespace qr::modimport {

struct BhEntry {
  std::string name;  // 1 to 1023 bytes as stored
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct BhIndex {
  uint32_t header = 0;
  std::vector<BhEntry> entries;
};

struct ArchiveDiffStats {
  uint32_t unchanged = 0;
  uint32_t changed = 0;
  uint32_t added = 0;
  uint32_t missing = 0;
  std::vector<std::string> changed_names;
  std::vector<std::string> added_names;
  std::vector<std::string> missing_names;
};

bool ParseBh(const std::vector<uint8_t>& bytes, BhIndex* index, std::string* error);
std::vector<uint8_t> WriteBh(const BhIndex& index);
// '/' becomes '\', a-z become A-Z; all other bytes stay.
std::string ArchiveKey(std::string_view name);

// Appends to `recipe` the pieces that rebuild the modified data file byte for byte over the base
// data file. False when a data file cannot be read or the control asks to stop.
bool ArchiveDiff(const BhIndex& modified, const ByteSource& modified_data, const BhIndex& base,
                 const ByteSource& base_data, Recipe* recipe, ArchiveDiffStats* stats,
                 const DiffControl& control);

}  // namespace qr::modimport
