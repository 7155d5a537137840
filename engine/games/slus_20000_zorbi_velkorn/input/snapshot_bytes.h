#pragma once
// title::SnapshotBytes: the fields of a snapshot payload at fixed widths, little-endian, with a
// byte limit. One object either reads a source or appends to a sink; a codec runs the same
// sequence of field calls over a reader or a writer, so its two directions cannot drift apart.
//
// The source is outside input (a savestate blob): every read checks the bytes left first, and a
// field that fails leaves the caller's value as it was. After a failed field the object is of no
// further use; callers stop at the first failure.
//
// No lock; one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace title {

class SnapshotBytes {
 public:
  // A reader of `source`: position 0, limit = the source's size.
  explicit SnapshotBytes(const std::vector<uint8_t>& source);
  // A writer appending to `sink`, which may hold at most `limit` bytes in all (what it held before
  // included).
  SnapshotBytes(std::vector<uint8_t>& sink, uint64_t limit);

  bool reading() const { return source_ != nullptr; }
  uint64_t position() const { return position_; }
  uint64_t limit() const { return limit_; }

  // Whether n more bytes fit: after the position (reader) or after the sink's bytes (writer).
  bool Room(uint64_t n) const;
  // `width` bytes (1, 2, 4 or 8), least significant first; a reader zero-extends.
  [[nodiscard]] bool Integer(uint64_t& value, unsigned width);
  [[nodiscard]] bool U8(uint8_t& value);
  [[nodiscard]] bool U16(uint16_t& value);
  [[nodiscard]] bool U32(uint32_t& value);
  [[nodiscard]] bool I32(int32_t& value);  // travels as its two's-complement 32 bits
  [[nodiscard]] bool U64(uint64_t& value);
  // One byte, 0 or 1; a read of any other byte fails and leaves the flag.
  [[nodiscard]] bool Boolean(bool& flag);
  // n bytes as they are; n = 0 always succeeds.
  [[nodiscard]] bool Raw(void* buffer, size_t n);
  // A u32 length, then that many bytes; refused above `maximum`, or past the source or the limit.
  [[nodiscard]] bool Text(std::string& text, uint64_t maximum);
  [[nodiscard]] bool Bytes(std::vector<uint8_t>& bytes, uint64_t maximum);
  // A writer: always true. A reader: every byte of the source consumed.
  bool Done() const;

 private:
  uint64_t Used() const;
  template <typename Container>
  bool Counted(Container& bytes, uint64_t maximum);

  const std::vector<uint8_t>* source_ = nullptr;
  std::vector<uint8_t>* sink_ = nullptr;
  uint64_t position_ = 0;
  uint64_t limit_ = 0;
};

}  // namespace title
