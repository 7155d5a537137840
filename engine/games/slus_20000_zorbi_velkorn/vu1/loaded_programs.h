#pragma once
// The table of the micro programs the game uploads to VU1 (23 rows: a content hash, the size of
// the micro code, the name), and which of them a unit snapshot says is loaded at a micro address.
// The hashes stand for the game's own micro code, which this project does not have: they are
// placeholders that match nothing, and nothing reads them.

#include <cstdint>
#include <vector>

#include "engine/games/slus_20000_zorbi_velkorn/vu1/vu1_program.h"

namespace title {

class Vu1LoadedPrograms {
 public:
  using Kind = uint32_t;  // the row number, 0..22
  static constexpr uint16_t kNone = 0xFFFF;

  struct Row {
    uint64_t hash;
    uint32_t size_bytes;
    const char* name;
  };
  // What `Vu1HleInput::loadedPrograms` points to: programs in upload order.
  struct Entry {
    uint16_t address;  // micro address of the upload
    uint16_t kind;
  };
  struct Map {
    std::vector<Entry> entries;
  };

  static const Row* Table();
  static uint32_t Count();
  // The kind of the first entry at `address` whose kind is a row (entries with a larger kind are
  // passed over); kNone without a map or a match.
  static uint16_t At(const Vu1HleInput& in, uint32_t address);
  // The row's size, 0 for a kind above 22.
  static uint32_t SizeBytes(Kind kind);
};

}  // namespace title
