#pragma once
// Renaming entries of the game archive's index (ZORBI6/ZORBI.BH) to the names another release's
// program asks for. The index: a u32 header word, then entries to the end of the file, each a u32
// name length (1 to 1,024), the name's bytes, a u32 offset and a u32 size into ZORBI.BD; all
// little-endian. The index is outside input: every length is checked against the bytes left.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/host/region_map.h"

namespace orvo::app {

// For each name in order, every entry whose name (ignoring ASCII case) is `other`, or `other`
// followed by a full stop and an extension, is renamed to `pal` (plus that extension, in the
// entry's own case), unless the new name is taken already. Offsets and sizes never change. The
// output is written only on success; "old -> new" is appended to `changes` (may be null) per
// renamed entry. A new name longer than 1,024 bytes is not given.
bool RenameArchiveEntries(const std::vector<uint8_t>& index, const std::vector<RegionMap::Name>& names,
                          std::vector<uint8_t>* output, std::vector<std::string>* changes,
                          std::string* error);

}  // namespace orvo::app
