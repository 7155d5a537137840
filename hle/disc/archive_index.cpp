/*
 * Turns the raw bytes of the archive index into records in one forward pass, checking each
 * record's extent before its fields are read and its data range before it is kept. The first fault
 * ends the pass with a reason built by Line, and the caller's list is replaced only after the
 * whole index has passed.
 */
#include "hle/disc/archive_index.h"

#include <cstdio>

#include "engine/base/bytes.h"
#include "engine/base/failure.h"
#include "game/loading/archive_rules.h"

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
    // This check has to come before the reads below, which use n as a length and an index without
    // testing it again.
    switch (archive_rules::RecordFaultOf(index.size() - pos, n, kMaxName)) {
      case archive_rules::RecordFault::kNameLength:
        return orvo::Fail(why, std::string(archive_rules::kNameLengthWords) +
                                   Line("%llu bytes at byte %llu (1 to 512 allowed)", n, pos));
      case archive_rules::RecordFault::kPastIndex:
        return orvo::Fail(why, Line("the record at byte %llu", pos, 0) +
                                   archive_rules::kPastIndexWords +
                                   Line(" (%llu bytes)", index.size(), 0));
      case archive_rules::RecordFault::kNone:
        break;
    }
    Record record;
    record.name.assign(reinterpret_cast<const char*>(index.data() + pos + 4), n);
    while (!record.name.empty() && record.name.back() == '\0') record.name.pop_back();
    // With n = 5 and the record at byte 4, the name fills bytes 8 to 12, the offset begins at 13,
    // the size at 17 and the next record at 21.
    record.offset = orvo::bytes::Load32(&index[pos + 4 + n]);
    record.size = orvo::bytes::Load32(&index[pos + 8 + n]);
    if (!archive_rules::EntryInsideData(record.offset, record.size, data_size)) {
      return orvo::Fail(why, Line("the record at byte %llu", pos, 0) +
                                 archive_rules::kPastDataWords +
                                 Line("ZORBI.BD (%llu bytes)", data_size, 0));
    }
    out.push_back(std::move(record));
    // Advances by the stored length n, not by the name's, which may have lost its trailing NULs
    // above.
    pos += size_t(n) + 12;
  }
  *records = std::move(out);
  return true;
}

}  // namespace qr::archive
