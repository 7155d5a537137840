#include "tests/game/kit/retail_entries.h"

#include <cstdint>
#include <cstring>

#include "game/guest_map.h"
#include "hle/module/guest_memory.h"

namespace qr::testkit {

namespace {

struct LeftEntries {
  uint32_t table;         // the derived class's retail table
  uint32_t base;          // its base class's table, which the installer fills
  uint32_t offsets[4];    // the entries' byte offsets (0 ends the list)
};

// The object node's attach (24) and restart (56): the game node's.
constexpr LeftEntries kLeft[] = {
    {qr::guest::kInstanceNodeType0Methods, qr::guest::kGameNodeMethods, {24, 56, 0, 0}},
};

constexpr uint32_t kEntryBytes = 8;

}  // namespace

void FillRetailEntriesFromBases() {
  for (const LeftEntries& left : kLeft) {
    for (uint32_t offset : left.offsets) {
      if (offset == 0) break;
      uint8_t* entry = GuestRange(left.table + offset, kEntryBytes);
      const uint8_t* base = GuestRange(left.base + offset, kEntryBytes);
      if (entry == nullptr || base == nullptr) continue;
      uint32_t function = 0;
      std::memcpy(&function, entry + 4, 4);
      if (function == 0) std::memcpy(entry, base, kEntryBytes);
    }
  }
}

}  // namespace qr::testkit
