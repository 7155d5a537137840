#pragma once
// The byte form of the archive index ZORBI6/ZORBI.BH as the host reads it: a u32 header word
// (skipped), then records to the end: u32 name length n (1 to 512), n name bytes, u32 offset and
// u32 size in ZORBI.BD; little-endian, no padding; 1 to 3 stray bytes at the end are ignored.
// The index is outside input: every length is checked against the bytes left and every entry
// against the data file's size before it is taken.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::archive {

inline constexpr uint32_t kMaxIndexBytes = 0x100000;
inline constexpr uint32_t kMaxName = 512;

struct Record {
  std::string name;     // as stored, trailing NULs removed
  uint32_t offset = 0;  // in ZORBI.BD
  uint32_t size = 0;
};

// Every record in index order. False, with one reason and `records` untouched, when the index is
// unusable: shorter than 4 or longer than 1 MiB, a name length outside 1 to 512, a record that runs
// past the index's end, or an entry past `data_size`.
bool ParseIndex(const std::vector<uint8_t>& index, uint64_t data_size, std::vector<Record>* records,
                std::string* why);

}  // namespace qr::archive
