// The checks of an archive index record that both readers of an index apply, the module's
// (UnpackArchiveIntoMemory, then the data file's open) and the host's (qr::archive::ParseIndex),
// and the words their lines say them in. A record is {u32 name length n, n name bytes, u32 offset,
// u32 size} in the data file. Plain integers only, so that both sides include this header.
#pragma once

#include <stdint.h>

namespace archive_rules {

inline constexpr uint32_t kRecordFixedBytes = 12;  // the name length, the offset and the size

enum class RecordFault : uint8_t {
  kNone,
  kNameLength,  // 0, or longer than the reader's longest name
  kPastIndex,   // the record runs past the end of the index
};

// What a record breaks whose name is `name_length` bytes, with `left` bytes of the index from its
// first byte on; `longest_name` is the reader's own bound (the module's name buffer is longer than
// the host's).
constexpr RecordFault RecordFaultOf(uint64_t left, uint32_t name_length, uint32_t longest_name) {
  if (name_length < 1 || name_length > longest_name) return RecordFault::kNameLength;
  if (uint64_t(name_length) + kRecordFixedBytes > left) return RecordFault::kPastIndex;
  return RecordFault::kNone;
}

// Whether the entry lies inside a data file of `data_size` bytes: its end taken in 64 bits, so a
// size near 2^32 past any offset does not wrap round to a small end.
constexpr bool EntryInsideData(uint32_t offset, uint32_t size, uint64_t data_size) {
  return uint64_t(offset) + size <= data_size;
}

// The words of the lines, each followed by numbers of the reader's own.
inline constexpr char kNameLengthWords[] = "a name of ";          // n " bytes at byte " p
inline constexpr char kPastIndexWords[] = " runs past the end";  // after "the record at byte " p
inline constexpr char kPastDataWords[] = " lies past the end of ";

}  // namespace archive_rules
