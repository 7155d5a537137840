/*
 * Presents a disc image as a flat run of 2,048-byte user sectors and finds files and folders in
 * it. Open detects the sector layout and stores the geometry that ReadBytes uses to turn volume
 * offsets into file offsets. Directory access goes through ReadDirectory, which loads a whole
 * extent, and WalkRecords, which checks each record before handing it to a visitor. Find descends
 * one path component at a time from the root, while List collects a whole folder.
 */
#include "engine/app/host/iso_fs.h"

#include <algorithm>
#include <cstring>

#include "engine/base/ascii_case.h"
#include "engine/base/bytes.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"

namespace orvo::app {
namespace {

constexpr uint64_t kUserBytes = 2048;
constexpr uint64_t kRawBytes = 2352;
// The fixed part of a directory record; the identifier starts at byte 33.
constexpr uint32_t kMinRecord = 33;

// Positioned reads repeated until `length` bytes arrived or a read gives 0 or less.
uint64_t PreadFully(int fd, uint8_t* out, uint64_t length, uint64_t offset) {
  uint64_t done = 0;
  while (done < length) {
    const int64_t got = orvo::host::FdPread(fd, out + done, size_t(length - done), offset + done);
    // End of file and a read error look the same to the caller: a count below `length`.
    if (got <= 0) break;
    done += uint64_t(got);
  }
  return done;
}

// Compares only the first `a_length` characters of `a`, so a version suffix can be left out
// without a copy.
bool EqualNoCase(const std::string& a, size_t a_length, const std::string& b) {
  if (a_length != b.size()) return false;
  for (size_t i = 0; i < a_length; ++i)
    if (ascii::Upper(a[i]) != ascii::Upper(b[i])) return false;
  return true;
}

IsoFs::Entry EntryFromRecord(const uint8_t* record, std::string name) {
  IsoFs::Entry e;
  // ISO 9660 stores these numbers in both byte orders, little-endian first, so only the first half
  // is read.
  e.sector = bytes::Load32(record + 2);
  e.size = bytes::Load32(record + 10);
  std::memcpy(e.recorded, record + 18, 7);
  e.directory = (record[25] & 2) != 0;
  e.name = std::move(name);
  return e;
}

}  // namespace

IsoFs::~IsoFs() {
  // Not through the vtable: a derived volume has already torn itself down.
  IsoFs::Close();
}

void IsoFs::Close() {
  if (fd_ >= 0) orvo::host::FdClose(fd_);
  fd_ = -1;
  image_bytes_ = 0;
  file_bytes_ = 0;
  sector_size_ = 2048;
  data_offset_ = 0;
  volume_sectors_ = 0;
  // The empty root is not a directory and has size 0.
  root = Entry{};
  volume_id_.clear();
}

bool IsoFs::Open(const std::string& path, std::string* error) {
  Close();
  // A FIFO or device named as the image would block or never end: only regular files open.
  orvo::file::ReadFault fault;
  fd_ = orvo::file::OpenRegular(path, &fault, nullptr);
  if (fd_ < 0) {
    fd_ = -1;
    if (error) {
      *error = "cannot open " + path;
      if (fault == orvo::file::ReadFault::kNotRegular) *error += ": not a regular file";
    }
    return false;
  }
  const int64_t size = orvo::host::FdSize(fd_);
  file_bytes_ = size > 0 ? uint64_t(size) : 0;
  image_bytes_ = file_bytes_;

  if (file_bytes_ >= kRawBytes) {
    uint8_t head[16];
    static const uint8_t kSync[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    if (PreadFully(fd_, head, sizeof head, 0) == sizeof head && std::memcmp(head, kSync, 12) == 0) {
      sector_size_ = uint32_t(kRawBytes);
      // Byte 15 is the sector mode. User data follows 12 sync and 4 header bytes, plus 8 subheader
      // bytes in mode 2.
      data_offset_ = head[15] == 2 ? 24 : 16;
      // An incomplete last sector is dropped: 100 raw sectors and 500 spare bytes give 204,800
      // bytes.
      image_bytes_ = file_bytes_ / kRawBytes * kUserBytes;
    }
  }

  uint8_t pvd[kUserBytes];
  // Goes through ReadBytes, so the sector layout must already be set.
  if (ReadBytes(16 * kUserBytes, kUserBytes, pvd) < kUserBytes || pvd[0] != 1 ||
      std::memcmp(pvd + 1, "CD001", 5) != 0) {
    if (error) *error = path + ": no ISO9660 primary volume descriptor at sector 16";
    Close();
    return false;
  }
  // Kept for callers only; bounds checks use the real image size, not this claim.
  volume_sectors_ = bytes::Load32(pvd + 80);
  size_t id_length = 32;
  while (id_length > 0 && pvd[40 + id_length - 1] == ' ') --id_length;
  volume_id_.assign(reinterpret_cast<const char*>(pvd + 40), id_length);

  const uint8_t* record = pvd + 156;
  if (record[0] <= 32) {
    if (error) *error = path + ": malformed root directory record";
    Close();
    return false;
  }
  root = EntryFromRecord(record, "/");
  return true;
}

uint64_t IsoFs::ReadBytes(uint64_t offset, uint64_t length, void* buffer) const {
  if (length == 0 || fd_ < 0 || offset >= image_bytes_) return 0;
  // The offset is already known to be below image_bytes_, so the subtraction cannot wrap, and
  // `offset + length` is never formed before clipping.
  if (length > image_bytes_ - offset) length = image_bytes_ - offset;
  auto* out = static_cast<uint8_t*>(buffer);
  if (sector_size_ == kUserBytes) return PreadFully(fd_, out, length, offset);

  uint64_t done = 0;
  while (done < length) {
    const uint64_t position = offset + done;
    const uint64_t within = position % kUserBytes;
    const uint64_t chunk = std::min(kUserBytes - within, length - done);
    // In a mode 2 raw image, volume offset 5000 is byte 904 of sector 2, at file offset 2 * 2352 +
    // 24 + 904 = 5632. Each chunk stops at its sector's end because the bytes between sectors are
    // not user data.
    const uint64_t file_at = position / kUserBytes * sector_size_ + data_offset_ + within;
    const uint64_t got = PreadFully(fd_, out + done, chunk, file_at);
    done += got;
    if (got < chunk) break;
  }
  return done;
}

uint32_t IsoFs::ReadSectors(uint32_t first, uint32_t count, void* buffer) const {
  // The division drops a partly read last sector from the count, though its bytes may already be
  // in the buffer.
  return uint32_t(ReadBytes(uint64_t(first) * kUserBytes, uint64_t(count) * kUserBytes, buffer) /
                  kUserBytes);
}

// A recorded "ZORBI.BH;1" matches "zorbi.bh" and "zorbi.bh;1" but not "zorbi.bh;2". A name
// recorded without a version does not match a wanted one that has it.
bool IsoFs::IdentifierMatches(const std::string& recorded, const std::string& wanted) {
  if (EqualNoCase(recorded, recorded.size(), wanted)) return true;
  const size_t semicolon = recorded.find(';');
  return semicolon != std::string::npos && EqualNoCase(recorded, semicolon, wanted);
}

bool IsoFs::ReadDirectory(const Entry& directory, std::vector<uint8_t>* buffer) const {
  if (fd_ < 0 || directory.size == 0) return false;
  // Rounds up to whole sectors in 64 bits: 2,049 bytes become 4,096.
  const uint64_t bytes = (uint64_t(directory.size) + kUserBytes - 1) / kUserBytes * kUserBytes;
  const uint64_t start = uint64_t(directory.sector) * kUserBytes;
  // A damaged record may claim gigabytes: an extent outside the volume can never read whole, so
  // refuse it before anything is allocated.
  if (start > image_bytes_ || bytes > image_bytes_ - start) return false;
  buffer->assign(size_t(bytes), 0);
  return ReadBytes(start, bytes, buffer->data()) == bytes;
}

template <typename Visit>
int IsoFs::WalkRecords(const std::vector<uint8_t>& buffer, uint32_t size, Visit visit) {
  uint64_t position = 0;
  while (position < size) {
    const uint32_t length = buffer[size_t(position)];
    if (length == 0) {  // padding to the end of the sector
      // Records do not cross sectors, so a zero length at position 100 moves on to 2,048.
      position = (position / kUserBytes + 1) * kUserBytes;
      continue;
    }
    // Lengths are checked against the buffer, not `size`, so a last record may run into the
    // rounded-up tail.
    if (length < kMinRecord || position + length > buffer.size()) return -1;
    const uint8_t* record = buffer.data() + position;
    const uint32_t id_length = record[32];
    if (kMinRecord + id_length > length) return -1;  // identifier overruns its record
    // The one-byte identifiers 0 and 1 stand for the folder itself and its parent. Skipping them
    // keeps List from offering a way back up and Find from following one.
    const bool self_or_parent = id_length == 1 && (record[33] == 0 || record[33] == 1);
    if (!self_or_parent &&
        visit(record, std::string(reinterpret_cast<const char*>(record + 33), id_length)))
      return 0;
    position += length;
  }
  return 1;
}

bool IsoFs::FindInDirectory(const Entry& directory, const std::string& name, Entry* entry) const {
  std::vector<uint8_t> buffer;
  if (!ReadDirectory(directory, &buffer)) return false;
  bool found = false;
  // The walk's result is not used: a match found before a malformed record still counts, and one
  // after it is never reached. The first match wins.
  WalkRecords(buffer, directory.size, [&](const uint8_t* record, std::string id) {
    if (!IdentifierMatches(id, name)) return false;
    if (entry) *entry = EntryFromRecord(record, std::move(id));
    found = true;
    return true;
  });
  return found;
}

bool IsoFs::List(const Entry& directory, std::vector<Entry>* entries) const {
  entries->clear();
  if (fd_ < 0 || !directory.directory || directory.size == 0) return false;
  std::vector<uint8_t> buffer;
  if (!ReadDirectory(directory, &buffer)) return false;
  // The visitor never stops the walk, so the result is either 1 or -1.
  return WalkRecords(buffer, directory.size, [&](const uint8_t* record, std::string id) {
           entries->push_back(EntryFromRecord(record, std::move(id)));
           return false;
         }) == 1;
}

bool IsoFs::Find(const std::string& path, Entry* entry) const {
  if (fd_ < 0) return false;
  std::string rest = path;
  const size_t colon = rest.find(':');
  // Turns "cdrom0:\DIR\A.BIN;1" into "\DIR\A.BIN;1". The prefix must be lower case; a colon after
  // anything else stays part of the name.
  if (colon != std::string::npos && rest.compare(0, 5, "cdrom") == 0) rest.erase(0, colon + 1);

  Entry current = root;
  bool any = false;
  size_t at = 0;
  while (at < rest.size()) {
    // Skips leading, repeated and trailing separators, so "/DIR//A.BIN" has two components.
    if (rest[at] == '/' || rest[at] == '\\') {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < rest.size() && rest[end] != '/' && rest[end] != '\\') ++end;
    // A file in the middle of a path ends the search.
    if (!current.directory) return false;
    Entry next;
    if (!FindInDirectory(current, rest.substr(at, end - at), &next)) return false;
    current = std::move(next);
    any = true;
    at = end;
  }
  // An empty path, or one of separators alone, names nothing, which is why the root is never
  // returned.
  if (!any) return false;
  if (entry) *entry = std::move(current);
  return true;
}

}  // namespace orvo::app
