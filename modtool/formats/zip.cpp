// Zip file reader. See zip.h.
#include "modtool/formats/zip.h"

#include <algorithm>
#include <memory>

#include "engine/app/host/crc32.h"
#include "engine/base/bytes.h"
#include "engine/base/failure.h"
#include "modtool/formats/inflate.h"

namespace qr::modimport {
namespace {

// The signatures are little-endian values: 0x04034B50 is the bytes "PK", 3, 4 in the file, the
// same start that LooksLikeZip tests byte by byte.
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndSize = 22;
constexpr size_t kTailMax = kEndSize + 65535;  // the end record and the longest comment
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
// ReadDirectory holds the whole directory in memory, so this limit of 256 MiB bounds that buffer
// even when the file itself is larger.
constexpr uint64_t kDirectoryMax = 256u << 20;
constexpr size_t kChunk = 1u << 20;
constexpr size_t kHeadReadMax = 4096;

// Code page 437, bytes 0x80 to 0xFF.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Encodes one code point in one, two or three bytes, which covers everything up to 0xFFFF and so
// every value in the table above. For example, 0x00E9 becomes C3 A9 and 0x2588 becomes E2 96 88.
void AppendUtf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | c >> 6));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | c >> 12));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

ZipReader::~ZipReader() { Close(); }

void ZipReader::Close() {
  file_.Close();
  file_size_ = 0;
  entries_.clear();
}

// The first Close drops the entries of an earlier zip, so that two directories never mix. The
// second drops records already added when a later one turned out damaged, so a failed Open leaves
// an empty list and not a partial one.
bool ZipReader::Open(const std::string& path, std::string* error) {
  Close();
  if (ReadDirectory(path, error)) return true;
  Close();
  return false;
}

namespace {

// Where the central directory lies and how many records it holds.
struct DirectoryPlace {
  uint64_t count = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
};

// Finds the end record nearest the end of the file, whatever its comment length says, and the
// directory's place from it (from the ZIP64 end record where it says so).
bool FindDirectory(io::File& file, uint64_t file_size, DirectoryPlace* place, std::string* error) {
  const size_t tail_size = static_cast<size_t>(std::min<uint64_t>(file_size, kTailMax));
  const uint64_t tail_offset = file_size - tail_size;
  std::vector<uint8_t> tail(tail_size);
  if (!file.ReadAt(tail_offset, tail.data(), tail_size))
    return orvo::Fail(error, "it does not read");
  // Starts at the last place a whole end record fits and steps back a byte at a time. Without a
  // zip comment the first test hits; a 10-byte comment takes ten steps. The fixed fields read
  // below always lie inside the tail, because `at` never exceeds tail_size - kEndSize.
  size_t at = tail_size - kEndSize;
  while (orvo::bytes::Load32(tail.data() + at) != kEndSignature) {
    if (at == 0) return orvo::Fail(error, "it is not a zip file (no end of central directory)");
    --at;
  }
  const uint8_t* end = tail.data() + at;
  const uint64_t end_offset = tail_offset + at;
  // These are the number of this disk and of the disk where the directory starts; both are 0 when
  // the zip is a single file.
  if (orvo::bytes::Load16(end + 4) != 0 || orvo::bytes::Load16(end + 6) != 0)
    return orvo::Fail(error, "it is one part of a split zip file");
  place->count = orvo::bytes::Load16(end + 10);
  place->size = orvo::bytes::Load32(end + 12);
  place->offset = orvo::bytes::Load32(end + 16);
  // A field filled with ones means its real value is in the ZIP64 end record. If none of the three
  // is filled, the values just read are final.
  if (place->count != 0xFFFF && place->size != 0xFFFFFFFF && place->offset != 0xFFFFFFFF)
    return true;
  uint8_t locator[20];
  // The locator is the 20 bytes directly before the end record. The length test comes first so
  // that the subtraction cannot wrap below the start of the file.
  if (end_offset < sizeof locator ||
      !file.ReadAt(end_offset - sizeof locator, locator, sizeof locator) ||
      orvo::bytes::Load32(locator) != kZip64LocatorSignature)
    return orvo::Fail(error, "a ZIP64 zip without its locator");
  uint8_t record[56];
  if (!file.ReadAt(orvo::bytes::Load64(locator + 8), record, sizeof record) ||
      orvo::bytes::Load32(record) != kZip64EndSignature)
    return orvo::Fail(error, "a ZIP64 zip whose end record does not read");
  // All three values are replaced, also those that fitted in the old record. They are still
  // unchecked here; ReadDirectory compares them with the file size.
  place->count = orvo::bytes::Load64(record + 32);
  place->size = orvo::bytes::Load64(record + 40);
  place->offset = orvo::bytes::Load64(record + 48);
  return true;
}

// ZIP64 extended information: the 64-bit forms of the values that hold 0xFFFFFFFF, in order.
void ReadZip64Extra(const uint8_t* extra, size_t extra_length, uint32_t size32,
                    uint32_t compressed32, uint32_t offset32, ZipReader::Entry* e) {
  // `field` never passes extra_length, since a block whose stated size overruns the rest ends the
  // walk. That keeps the unsigned subtractions from wrapping, and a malformed tail is ignored
  // without failing the record.
  size_t field = 0;
  while (extra_length >= 4 && extra_length - field >= 4) {
    const uint16_t id = orvo::bytes::Load16(extra + field);
    const size_t data_size = orvo::bytes::Load16(extra + field + 2);
    const size_t data = field + 4;
    if (data_size > extra_length - data) break;
    if (id == 0x0001) {
      size_t v = 0;
      // Consumes 8 bytes only for a value whose 32-bit form is 0xFFFFFFFF. With size 0xFFFFFFFF,
      // compressed size 1000 and offset 0xFFFFFFFF, the block holds 16 bytes: the first 8 are the
      // size, the next 8 the offset, and the compressed size stays 1000. A block that is too short
      // leaves the 32-bit value in place.
      auto take = [&](uint32_t header_value, uint64_t* target) {
        if (header_value == 0xFFFFFFFF && data_size - v >= 8) {
          *target = orvo::bytes::Load64(extra + data + v);
          v += 8;
        }
      };
      // The order of these calls is the order of the fields in the block; swapping them would
      // assign the values to the wrong members.
      take(size32, &e->size);
      take(compressed32, &e->compressed_size);
      take(offset32, &e->local_offset);
    }
    field = data + data_size;
  }
}

// Reads the central record at `h` (`left` bytes of the directory from it) into `e`, and its
// size into `record_size`.
bool ReadCentralRecord(const uint8_t* h, size_t left, ZipReader::Entry* e, size_t* record_size,
                       std::string* error) {
  // The length test must come before the signature and every other field, as `h` may point at
  // fewer than 46 bytes, or at none when the directory ends early.
  if (left < kCentralSize || orvo::bytes::Load32(h) != kCentralSignature)
    return orvo::Fail(error, "its central directory is damaged");
  const size_t name_length = orvo::bytes::Load16(h + 28);
  const size_t extra_length = orvo::bytes::Load16(h + 30);
  const size_t comment_length = orvo::bytes::Load16(h + 32);
  *record_size = kCentralSize + name_length + extra_length + comment_length;
  // Checked before the name and the extra field are touched, since both lie behind the fixed 46
  // bytes. It also guarantees the caller that stepping on by record_size stays inside the
  // directory.
  if (*record_size > left) return orvo::Fail(error, "its central directory is damaged");
  e->flags = orvo::bytes::Load16(h + 8);
  e->method = orvo::bytes::Load16(h + 10);
  e->crc32 = orvo::bytes::Load32(h + 16);
  const uint32_t compressed32 = orvo::bytes::Load32(h + 20);
  const uint32_t size32 = orvo::bytes::Load32(h + 24);
  const uint32_t offset32 = orvo::bytes::Load32(h + 42);
  e->compressed_size = compressed32;
  e->size = size32;
  e->local_offset = offset32;
  e->name = ZipReader::NameOf(h + kCentralSize, name_length, (e->flags & 0x0800) != 0);
  // Runs after the 32-bit values are stored, because it overwrites only the ones that the extra
  // field widens.
  ReadZip64Extra(h + kCentralSize + name_length, extra_length, size32, compressed32, offset32, e);
  e->is_dir = !e->name.empty() && e->name.back() == '/';
  // A zip made on a Unix host keeps the file's mode in the high half of its external attributes.
  constexpr uint8_t kUnixHost = 3;
  constexpr uint32_t kTypeMask = 0170000, kLinkType = 0120000;
  // Byte 5 is the host that made the zip, and the mode means something only for Unix. A mode of
  // 0120777 masks to 0120000 and is a link; 0100644 masks to 0100000, a regular file.
  e->is_link = h[5] == kUnixHost && ((orvo::bytes::Load32(h + 38) >> 16) & kTypeMask) == kLinkType;
  return true;
}

}  // namespace

bool ZipReader::ReadDirectory(const std::string& path, std::string* error) {
  if (!file_.OpenRead(path)) return orvo::Fail(error, "cannot open " + path);
  // FindDirectory subtracts kEndSize from the length of the tail it reads, so a file shorter than
  // 22 bytes has to be refused before it is called.
  if (file_.size < kEndSize) return orvo::Fail(error, "it is too short to be a zip file");
  file_size_ = file_.size;
  DirectoryPlace place;
  if (!FindDirectory(file_, file_size_, &place, error)) return false;
  // The offset is compared first so that the subtraction on the next line cannot wrap. Comparing
  // offset + size with the file size instead could overflow on values taken from a ZIP64 record.
  if (place.offset > file_size_ || place.size > kDirectoryMax ||
      place.size > file_size_ - place.offset)
    return orvo::Fail(error, "its central directory is outside the file");

  std::vector<uint8_t> directory(static_cast<size_t>(place.size));
  if (place.size != 0 && !file_.ReadAt(place.offset, directory.data(), directory.size()))
    return orvo::Fail(error, "its central directory does not read");
  // Every record takes at least 46 bytes, so a count the directory cannot hold is damage found
  // before any record is parsed. Entries grow only as records are actually read.
  if (place.count > directory.size() / kCentralSize)
    return orvo::Fail(error, "its central directory is damaged");
  size_t pos = 0;
  for (uint64_t i = 0; i < place.count; ++i) {
    Entry e;
    size_t record_size = 0;
    // `pos` is at most the directory's size here, because ReadCentralRecord refuses a record
    // longer than what is left. A count larger than the records present therefore ends in its
    // "damaged" error, not in a read past the buffer.
    if (!ReadCentralRecord(directory.data() + pos, directory.size() - pos, &e, &record_size, error))
      return false;
    entries_.push_back(std::move(e));
    pos += record_size;
  }
  return true;
}

// Works byte by byte even for UTF-8, which is sound because 0x5C never occurs inside a multi-byte
// sequence. UTF-8 input is not validated. A code page 437 name may outgrow `length`, which is only
// the reserved minimum.
std::string ZipReader::NameOf(const uint8_t* bytes, size_t length, bool utf8) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    if (b == '\\') out.push_back('/');
    else if (utf8 || b < 0x80) out.push_back(static_cast<char>(b));
    else AppendUtf8(&out, kCp437High[b - 0x80]);
  }
  return out;
}

bool ZipReader::DataOffset(const Entry& entry, uint64_t* data_offset, std::string* error) const {
  uint8_t h[kLocalSize];
  if (!file_.IsOpen() || entry.local_offset > file_size_ ||
      !file_.ReadAt(entry.local_offset, h, sizeof h) || orvo::bytes::Load32(h) != kLocalSignature) {
    orvo::Fail(error, entry.name + ": its local header does not read");
    return false;
  }
  // The name and extra lengths come from the local header, not the central record: the two may
  // differ, and using the central ones could put the start of the data a few bytes off.
  const uint64_t offset =
      entry.local_offset + kLocalSize + orvo::bytes::Load16(h + 26) + orvo::bytes::Load16(h + 28);
  *data_offset = offset;
  if (offset > file_size_ || entry.compressed_size > file_size_ - offset) {
    orvo::Fail(error, entry.name + ": its data is outside the file");
    return false;
  }
  return true;
}

// The sink receives bytes before the checksum is known, so whatever it has stored must be thrown
// away when this returns false. Both branches feed `crc` and `count`, and the test at the end
// covers them together.
bool ZipReader::Extract(const Entry& entry, const Sink& sink, std::string* error) const {
  if (entry.flags & 1) {
    orvo::Fail(error, entry.name + " is encrypted (a password-protected zip): extract it with the password first");
    return false;
  }
  if (entry.method != 0 && entry.method != 8) {
    orvo::Fail(error, entry.name + " is compressed with method " + std::to_string(entry.method) +
                        " (only stored and deflated entries are read): extract the zip first");
    return false;
  }
  uint64_t data = 0;
  if (!DataOffset(entry, &data, error)) return false;

  orvo::app::Crc32 crc;
  uint64_t count = 0;
  if (entry.method == 0) {
    // Stored data is its own output, so the sizes must agree. DataOffset checked only
    // compressed_size against the file, and the loop below runs to entry.size.
    if (entry.compressed_size != entry.size) {
      orvo::Fail(error, entry.name + ": a stored entry whose sizes disagree");
      return false;
    }
    // The size was checked against the file above, so the buffer is bounded by the file too.
    const size_t buffer_size = static_cast<size_t>(std::min<uint64_t>(entry.size, kChunk));
    std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(buffer_size);
    while (count < entry.size) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(entry.size - count, kChunk));
      if (!file_.ReadAt(data + count, buffer.get(), n)) {
        orvo::Fail(error, entry.name + ": does not read");
        return false;
      }
      crc.Update(buffer.get(), n);
      count += n;
      if (sink && !sink(buffer.get(), n)) {
        orvo::Fail(error, "stopped");
        return false;
      }
    }
  } else {
    uint64_t taken = 0;
    // Hands Inflate at most the entry's own compressed bytes, so it cannot run on into the next
    // entry. A failed read also returns 0 and looks like the end of the input.
    InflateReader read = [&](uint8_t* buffer, size_t capacity) -> size_t {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(capacity, entry.compressed_size - taken));
      if (n == 0 || !file_.ReadAt(data + taken, buffer, n)) return 0;
      taken += n;
      return n;
    };
    // `count` grows before it is compared, so after an overrun it stays above entry.size and the
    // error branch can tell that case from a refusing sink. The excess bytes are never passed to
    // the sink.
    InflateSink write = [&](const uint8_t* bytes, size_t n) {
      crc.Update(bytes, n);
      count += n;
      if (count > entry.size) return false;
      return !sink || sink(bytes, n);
    };
    std::string message;
    if (!Inflate(read, write, &message, nullptr, nullptr)) {
      // The overrun is tested first because `write` returns false both for it and for a sink that
      // stops; the message alone would not separate them.
      if (count > entry.size) orvo::Fail(error, entry.name + ": longer than its recorded size");
      else if (message == "stopped") orvo::Fail(error, "stopped");
      else orvo::Fail(error, entry.name + ": its compressed data is damaged (" + message + ")");
      return false;
    }
  }
  // The count is needed beside the checksum to catch output that ends early. The running CRC value
  // is kept uninverted, hence the final complement.
  if (count != entry.size || ~crc.value != entry.crc32) {
    orvo::Fail(error, entry.name + ": its checksum does not match (the zip is damaged or incomplete)");
    return false;
  }
  return true;
}

// Checks neither size nor checksum, so the result suits a look at the first bytes but does not
// prove the entry intact. `out` is emptied first and may hold fewer than `limit` bytes on success.
bool ZipReader::ReadHead(const Entry& entry, size_t limit, std::vector<uint8_t>* out, std::string* error) const {
  out->clear();
  if ((entry.flags & 1) || (entry.method != 0 && entry.method != 8)) return false;
  uint64_t data = 0;
  if (!DataOffset(entry, &data, error)) return false;
  if (entry.method == 0) {
    // Never past the entry's own data, even when its two sizes disagree.
    const uint64_t n = std::min<uint64_t>({entry.size, entry.compressed_size, limit});
    out->resize(static_cast<size_t>(n));
    if (n == 0) return true;
    return file_.ReadAt(data, out->data(), out->size());
  }
  uint64_t taken = 0;
  InflateReader read = [&](uint8_t* buffer, size_t capacity) -> size_t {
    // Small input steps keep a short look at a large entry from reading much more of the file than
    // it needs.
    const size_t n = static_cast<size_t>(std::min<uint64_t>({capacity, kHeadReadMax, entry.compressed_size - taken}));
    if (n == 0 || !file_.ReadAt(data + taken, buffer, n)) return 0;
    taken += n;
    return n;
  };
  // Keeps only what still fits and then stops Inflate. With a limit of 10 and 8 bytes held, a
  // block of 5 adds 2 and returns false. As `out` never exceeds `limit`, `room` cannot wrap.
  InflateSink write = [&](const uint8_t* bytes, size_t n) {
    const size_t room = limit - out->size();
    out->insert(out->end(), bytes, bytes + std::min(n, room));
    return out->size() < limit;
  };
  // The result is ignored because stopping at the limit also ends Inflate early. What counts is
  // whether bytes arrived, so data damaged further on still yields its head.
  Inflate(read, write, nullptr, nullptr, nullptr);
  return !out->empty() || entry.size == 0;
}

bool ZipReader::LooksLikeZip(const uint8_t* bytes, size_t count) {
  return count >= 4 && bytes[0] == 'P' && bytes[1] == 'K' &&
         ((bytes[2] == 3 && bytes[3] == 4) || (bytes[2] == 5 && bytes[3] == 6));
}

// Rebuilds the name from its parts instead of editing it, so "a/./b//c" gives "a/b/c". A colon is
// refused anywhere, which covers drive letters such as "C:".
bool ZipReader::SafeName(const std::string& name, std::string* out, const char** why) {
  const char* reason = nullptr;
  const char* kOutside = "a name that leads outside its folder";
  std::string result;
  if (name.empty()) reason = "an empty name";
  else if (name[0] == '/' || name.find(':') != std::string::npos) reason = kOutside;
  // `start` may equal the length, which happens after a trailing separator: "a/" gives "a" and
  // then an empty part that is dropped. The next step moves `start` past the end and finishes the
  // loop.
  for (size_t start = 0; !reason && start <= name.size();) {
    size_t stop = name.find_first_of("/\\", start);
    if (stop == std::string::npos) stop = name.size();
    const std::string_view part(name.data() + start, stop - start);
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20) reason = "a name with a control character in it";
    if (part == "..") reason = kOutside;
    if (!reason && !part.empty() && part != ".") {
      if (!result.empty()) result.push_back('/');
      result.append(part);
    }
    start = stop + 1;
  }
  // Catches names such as "." or "./" that are not empty themselves but have no part left.
  if (!reason && result.empty()) reason = "an empty name";
  if (reason) {
    if (why) *why = reason;
    return false;
  }
  *out = std::move(result);
  return true;
}

}  // namespace qr::modimport
