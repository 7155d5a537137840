#pragma once
// Byte sources and recipes: how the import describes bytes without copying whole files. A source
// is a readable fixed-size range (a file of the player's disc image, memory, a host file, or a
// composition of pieces of other sources and zero runs). A recipe describes an output file as
// pieces taken from the player's disc file (base), copied from a source (data) or zero.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modtool/formats/files.h"

namespace orvo::app {
class IsoFs;
}

namespace qr::modimport {

// Which stored bytes a source stands for; equal only when all three words are.
struct SourceIdentity {
  const void* object = nullptr;
  uint64_t start = 0;
  uint64_t size = 0;
  bool operator==(const SourceIdentity&) const = default;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // True when exactly `count` bytes at `position` were copied; a range not wholly inside the
  // source fails without reading.
  virtual bool Read(uint64_t position, void* buffer, uint64_t count) const = 0;
  // Whether the `count` bytes at `position` are known, without reading, to be the bytes at
  // `*out_position` of `other`.
  virtual bool Maps(uint64_t position, uint64_t count, const ByteSource* other,
                    uint64_t* out_position) const;
  virtual SourceIdentity Identity() const { return {this, 0, 0}; }
};

// A file of a disc image, read through the image reader (not owned).
class ImageFileSource : public ByteSource {
 public:
  ImageFileSource(const orvo::app::IsoFs* volume, uint32_t sector, uint64_t size)
      : volume_(volume), sector_(sector), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t position, void* buffer, uint64_t count) const override;
  SourceIdentity Identity() const override { return {volume_, sector_, size_}; }

 private:
  const orvo::app::IsoFs* volume_;
  uint32_t sector_;
  uint64_t size_;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t position, void* buffer, uint64_t count) const override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A host file, opened (and its size measured) by `Open`; closed with the source.
class HostFileSource : public ByteSource {
 public:
  bool Open(const std::string& path);
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t position, void* buffer, uint64_t count) const override;
  const std::string& path() const { return path_; }

 private:
  mutable io::File file_;
  std::string path_;
  uint64_t size_ = 0;
};

// Pieces of other sources (not owned) and zero runs, back to back from position 0.
class CompositeSource : public ByteSource {
 public:
  struct Piece {
    uint64_t start = 0;
    uint64_t length = 0;
    const ByteSource* source = nullptr;  // null: zeros
    uint64_t offset = 0;
  };
  void Append(const ByteSource* source, uint64_t offset, uint64_t length);
  void AppendZeros(uint64_t length) { Append(nullptr, 0, length); }
  size_t PieceAt(uint64_t position) const;
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t position, void* buffer, uint64_t count) const override;
  bool Maps(uint64_t position, uint64_t count, const ByteSource* other,
            uint64_t* out_position) const override;
  const std::vector<Piece>& pieces() const { return pieces_; }

 private:
  std::vector<Piece> pieces_;
  uint64_t size_ = 0;
};

struct Segment {
  enum Kind : uint8_t { Base = 0, Data = 1, Zero = 2 };
  Kind kind = Base;
  uint64_t length = 0;
  uint64_t base_offset = 0;
  const ByteSource* source = nullptr;
  uint64_t source_offset = 0;
};

struct Recipe {
  std::vector<Segment> segments;
  uint64_t size = 0;
  uint64_t data_bytes = 0;
  uint64_t base_bytes = 0;

  void Base(uint64_t offset, uint64_t length);
  void Data(const ByteSource* source, uint64_t offset, uint64_t length);
  void Zero(uint64_t length);
  void Append(const Recipe& other);
};

struct DiffControl {
  std::function<bool(uint64_t)> progress;  // bytes handled so far -> go on; empty: go on
};

namespace detail {
class Plan;
// The control the change-set builders hand to comparisons: it only asks the plan (when there is
// one) whether to go on.
DiffControl Control(Plan* plan);
}  // namespace detail

// Describes `length` bytes of `source` from `offset` as segments appended to `recipe`, byte k
// compared with byte k of the `base_length` bytes of `base` from `base_offset`. False when a read
// failed or the control asked to stop.
bool SameOffsetDiff(const ByteSource& source, uint64_t offset, uint64_t length,
                    const ByteSource& base, uint64_t base_offset, uint64_t base_length,
                    Recipe* recipe, const DiffControl& control);

}  // namespace qr::modimport
