// Zip file reader (PKWARE zip with its ZIP64 extensions), read-only.
//
// Lists the central directory, streams stored (method 0) and deflated (method 8) entries through a
// sink and checks each extracted entry's size and CRC-32. Split zips, encrypted entries and other
// methods are refused with a message that tells the user what to do. A zip is outside input: every
// count, size and offset it gives is checked against the file before it is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modtool/formats/files.h"

namespace qr::modimport {

class ZipReader {
 public:
  // One central-directory record as read.
  struct Entry {
    std::string name;              // UTF-8, "\" turned into "/" (see NameOf)
    uint64_t compressed_size = 0;
    uint64_t size = 0;             // uncompressed
    uint32_t crc32 = 0;            // of the uncompressed bytes
    uint16_t method = 0;           // 0 stored, 8 deflated
    uint16_t flags = 0;            // bit 0: encrypted; bit 11: UTF-8 name
    uint64_t local_offset = 0;     // file offset of the local header
    bool is_dir = false;           // name ends in "/"
    bool is_link = false;          // a symbolic link (Unix mode): its data is the link's text
  };

  // Receives an entry's bytes in order; returns false to stop.
  using Sink = std::function<bool(const uint8_t* bytes, size_t count)>;

  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Closes what was open, opens the file and reads its central directory. On failure the reader
  // is closed and `error` (when given) says why, speaking of the zip in the third person.
  bool Open(const std::string& path, std::string* error);
  void Close();

  // The entries in central-directory order.
  const std::vector<Entry>& entries() const { return entries_; }

  // Where the entry's data begins; checks that the local header reads and that the compressed
  // data lies inside the file.
  bool DataOffset(const Entry& entry, uint64_t* data_offset, std::string* error) const;

  // Streams the entry's uncompressed bytes through `sink` (which may be empty: the entry is then
  // only verified) and checks their count and CRC-32. "stopped" when the sink refused.
  bool Extract(const Entry& entry, const Sink& sink, std::string* error) const;

  // Up to the first `limit` bytes of the entry, unchecked. False without a message for encrypted
  // entries and other methods.
  bool ReadHead(const Entry& entry, size_t limit, std::vector<uint8_t>* out, std::string* error) const;

  // Whether the bytes start like a zip file: "PK" then 3, 4 (a local header) or 5, 6 (the end
  // record of an empty zip).
  static bool LooksLikeZip(const uint8_t* bytes, size_t count);

  // The entry name as a safe relative path: "/"- or "\"-separated parts, empty and "." parts
  // dropped; refused (false, `out` untouched) when empty afterwards, absolute, holding ":" or a
  // byte below 0x20, or holding a ".." part, with what the name is in `why` (may be null): "an
  // empty name", "a name with a control character in it" or "a name that leads outside its
  // folder". The only way an entry name may become a path.
  static bool SafeName(const std::string& name, std::string* out, const char** why = nullptr);

  // The text of a name as stored: with the UTF-8 flag the bytes as they are, otherwise code page
  // 437 turned into UTF-8; "\" becomes "/" either way.
  static std::string NameOf(const uint8_t* bytes, size_t length, bool utf8);

 private:
  // Open's work; on failure the reader is left for Open to close.
  bool ReadDirectory(const std::string& path, std::string* error);

  mutable io::File file_;  // reads move its position
  uint64_t file_size_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace qr::modimport
