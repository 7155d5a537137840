#include "hle/disc/archive_index.h"

#include <cstdio>

#include "engine/base/bytes.h"
#include "engine/base/failure.h"

namespace qr::archive {
namespace {

// One line of the index's faults: `format` takes the two numbers.
std::string Line(const char* format, unsigned long long a, unsigned long long b) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

bool ParseIndex(const std::vector<uint8_t>& index, uint64_t data_size, std::vector<Record>* records,
                std::string* why) {
  if (index.size() < 4 || index.size() > kMaxIndexBytes) {
    return orvo::Fail(why, Line("%llu bytes (4 to %llu allowed)", index.size(), kMaxIndexBytes));
  }
  std::vector<Record> out;
  size_t pos = 4;
  while (pos + 4 <= index.size()) {
    const uint32_t n = orvo::bytes::Load32(&index[pos]);
    if (n < 1 || n > kMaxName) {
      return orvo::Fail(why, Line("a name of %llu bytes at byte %llu (1 to 512 allowed)", n, pos));
    }
    if (pos + 12 + n > index.size()) {
      return orvo::Fail(
          why, Line("the record at byte %llu runs past the end (%llu bytes)", pos, index.size()));
    }
    Record record;
    record.name.assign(reinterpret_cast<const char*>(index.data() + pos + 4), n);
    while (!record.name.empty() && record.name.back() == '\0') record.name.pop_back();
    record.offset = orvo::bytes::Load32(&index[pos + 4 + n]);
    record.size = orvo::bytes::Load32(&index[pos + 8 + n]);
    if (uint64_t(record.offset) + record.size > data_size) {
      return orvo::Fail(
          why, Line("the record at byte %llu lies past the end of ZORBI.BD (%llu bytes)", pos,
                    data_size));
    }
    out.push_back(std::move(record));
    pos += size_t(n) + 12;
  }
  *records = std::move(out);
  return true;
}

}  // namespace qr::archive
