// The archive index (ZORBI6/ZORBI.BH) reader.
#include <cstdint>
#include <string>
#include <vector>

#include "hle/disc/archive_index.h"

// Parses a copy of the input and drops the records and the reason.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<qr::archive::Record> records;
  std::string why;
  qr::archive::ParseIndex(std::vector<uint8_t>(data, data + size), 4096, &records, &why);
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  // Each record is a little-endian length, that many name bytes, then two 32-bit words: 16 and 32
  // for the first, 256 and 512 for the second.
  static const uint8_t seed[] = {
      1, 0, 0, 0,                                         // header word
      5, 0, 0, 0, 'A', '\\', 'B', 0, 0, 16, 0, 0, 0, 32, 0, 0, 0,  // "A\B" + two NULs
      2, 0, 0, 0, 'C', 'D', 0, 1, 0, 0, 0, 2, 0, 0,       // "CD"
  };
  *data = seed;
  return sizeof seed;
}
