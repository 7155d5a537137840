/*
 * Moves fixed-width little-endian fields between variables and a byte vector, in the direction
 * chosen by the constructor. The integer fields and the flag go through Integer, and byte runs
 * through Raw or Counted; these test Room before they touch any bytes. A reader tracks its place
 * in position_, while a writer appends and measures itself by the size of its sink.
 */
#include "engine/games/slus_20000_zorbi_velkorn/input/snapshot_bytes.h"

#include <cstring>

namespace title {
namespace {

// A field of T's width through a copy: the field changes only when the bytes were there.
template <typename T>
bool Narrow(SnapshotBytes& io, T& value) {
  uint64_t v = value;
  if (!io.Integer(v, sizeof(T))) return false;
  value = T(v);
  return true;
}

}  // namespace

SnapshotBytes::SnapshotBytes(const std::vector<uint8_t>& source)
    : source_(&source), limit_(source.size()) {}

SnapshotBytes::SnapshotBytes(std::vector<uint8_t>& sink, uint64_t limit)
    : sink_(&sink), limit_(limit) {}

// A writer leaves position_ at 0, so its use is the sink's size, bytes from before this object
// included.
uint64_t SnapshotBytes::Used() const { return reading() ? position_ : sink_->size(); }

bool SnapshotBytes::Room(uint64_t n) const {
  const uint64_t used = Used();
  // The first test keeps the subtraction from wrapping when the sink already exceeds the limit,
  // and subtracting avoids an overflow of used + n. With limit 486 and 480 used, 6 bytes fit and 7
  // do not.
  return limit_ >= used && limit_ - used >= n;
}

bool SnapshotBytes::Integer(uint64_t& value, unsigned width) {
  if (width == 0 || width > 8 || !Room(width)) return false;
  if (reading()) {
    uint64_t v = 0;
    // Bytes 34 12 read with width 2 give 0x34 | 0x12 << 8 = 0x1234.
    for (unsigned i = 0; i < width; ++i) v |= uint64_t((*source_)[position_ + i]) << (8 * i);
    position_ += width;
    value = v;
  } else {
    for (unsigned i = 0; i < width; ++i) sink_->push_back(uint8_t(value >> (8 * i)));
  }
  return true;
}

bool SnapshotBytes::U8(uint8_t& value) { return Narrow(*this, value); }
bool SnapshotBytes::U16(uint16_t& value) { return Narrow(*this, value); }
bool SnapshotBytes::U32(uint32_t& value) { return Narrow(*this, value); }

bool SnapshotBytes::I32(int32_t& value) {
  // The cast through uint32_t avoids sign extension into the upper half: -1 becomes 0xFFFFFFFF and
  // travels as FF FF FF FF.
  uint64_t v = uint32_t(value);
  if (!Integer(v, 4)) return false;
  value = int32_t(uint32_t(v));
  return true;
}

bool SnapshotBytes::U64(uint64_t& value) { return Integer(value, 8); }

bool SnapshotBytes::Boolean(bool& flag) {
  uint64_t v = flag ? 1 : 0;
  // A byte above 1 has already been consumed when it is refused, so the reader cannot retry the
  // field.
  if (!Integer(v, 1) || v > 1) return false;
  flag = v == 1;
  return true;
}

bool SnapshotBytes::Raw(void* buffer, size_t n) {
  // Returns before the room test and the copy, so an empty run succeeds even with a sink already
  // past its limit.
  if (n == 0) return true;
  if (!Room(n)) return false;
  if (reading()) {
    std::memcpy(buffer, source_->data() + position_, n);
    position_ += n;
  } else {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    sink_->insert(sink_->end(), bytes, bytes + n);
  }
  return true;
}

template <typename Container>
bool SnapshotBytes::Counted(Container& bytes, uint64_t maximum) {
  if (reading()) {
    uint32_t length = 0;
    if (!U32(length)) return false;
    // Both tests come before the assign, so a false length cannot cause a large allocation or a
    // read past the source.
    if (length > maximum || !Room(length)) return false;
    const uint8_t* start = source_->data() + position_;
    bytes.assign(start, start + length);
    position_ += length;
    return true;
  }
  // The room for the length word and the data is tested together, so a refusal does not leave a
  // lone length in the sink. The UINT32_MAX test keeps the cast below exact.
  if (bytes.size() > maximum || bytes.size() > UINT32_MAX || !Room(4 + uint64_t(bytes.size()))) {
    return false;
  }
  uint32_t length = uint32_t(bytes.size());
  return U32(length) && Raw(bytes.data(), bytes.size());
}

bool SnapshotBytes::Text(std::string& text, uint64_t maximum) { return Counted(text, maximum); }

bool SnapshotBytes::Bytes(std::vector<uint8_t>& bytes, uint64_t maximum) {
  return Counted(bytes, maximum);
}

bool SnapshotBytes::Done() const { return !reading() || position_ == limit_; }

}  // namespace title
