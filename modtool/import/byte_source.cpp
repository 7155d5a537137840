/*
 * Gives uniform ranged reads over disc files, memory, host files and composites of these, and
 * describes an output as a recipe of base, data and zero segments. SameOffsetDiff fills such a
 * recipe by comparing a source with a base at matching positions, first asking Maps whether the
 * bytes are already known to be the same. Composites and recipes hold plain pointers to their
 * sources, which must therefore outlive them. A range outside a source fails as a whole and is not
 * shortened.
 */
#include "modtool/import/byte_source.h"

#include <algorithm>
#include <cstring>

#include "engine/app/host/iso_fs.h"
#include "modtool/formats/progress.h"

namespace qr::modimport {
namespace {

// Written without position + count, which could wrap. For a size of 100, position 90 with count 10
// passes and with 11 fails; a count of 0 is still inside at position 100.
bool Inside(uint64_t position, uint64_t count, uint64_t size) {
  return position <= size && count <= size - position;
}

constexpr uint64_t kChunk = 1048576;
constexpr uint64_t kReportEvery = 4194304;
constexpr uint64_t kShortEqual = 4096;

}  // namespace

namespace detail {
// The callback keeps the plan's pointer, so the plan must outlive the returned control. With a
// null plan it always says to go on.
DiffControl Control(Plan* plan) {
  DiffControl control;
  control.progress = [plan](uint64_t) { return plan == nullptr || plan->Step(-1); };
  return control;
}
}  // namespace detail

// By default nothing is known about where the bytes come from, so SameOffsetDiff has to compare
// them.
bool ByteSource::Maps(uint64_t, uint64_t, const ByteSource*, uint64_t*) const { return false; }

bool ImageFileSource::Read(uint64_t position, void* buffer, uint64_t count) const {
  // The check is against this file's own size, so a read cannot stray into whatever follows it in
  // the image.
  if (!Inside(position, count, size_)) return false;
  if (count == 0) return true;
  return volume_->ReadBytes(position + static_cast<uint64_t>(sector_) * 2048, count, buffer) == count;
}

bool MemorySource::Read(uint64_t position, void* buffer, uint64_t count) const {
  if (!Inside(position, count, bytes_.size())) return false;
  if (count != 0) std::memcpy(buffer, bytes_.data() + position, count);
  return true;
}

bool HostFileSource::Open(const std::string& path) {
  if (!file_.OpenRead(path)) return false;
  path_ = path;
  size_ = file_.size;
  return true;
}

bool HostFileSource::Read(uint64_t position, void* buffer, uint64_t count) const {
  if (count == 0) return true;
  if (!Inside(position, count, size_)) return false;
  return file_.ReadAt(position, buffer, count);
}

// Leaving out empty pieces keeps the piece ends strictly increasing, which the search in PieceAt
// relies on. A null source stands for zeros.
void CompositeSource::Append(const ByteSource* source, uint64_t offset, uint64_t length) {
  if (length == 0) return;
  pieces_.push_back({size_, length, source, offset});
  size_ += length;
}

// Finds the first piece that ends after the position. With pieces of 100 and 50 bytes, 99 gives 0,
// 100 gives 1, and 150, the total size, gives the piece count, which is no valid index.
size_t CompositeSource::PieceAt(uint64_t position) const {
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                             [](uint64_t p, const Piece& piece) { return p < piece.start + piece.length; });
  return static_cast<size_t>(it - pieces_.begin());
}

bool CompositeSource::Read(uint64_t position, void* buffer, uint64_t count) const {
  if (!Inside(position, count, size_)) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  for (size_t i = PieceAt(position); count > 0; ++i) {
    if (i >= pieces_.size()) return false;
    const Piece& p = pieces_[i];
    // Only the first piece can be entered in its middle; after that the position is exactly the
    // next piece's start.
    const uint64_t n = std::min(p.start + p.length - position, count);
    if (p.source == nullptr) {
      std::memset(out, 0, n);
    } else if (!p.source->Read(position - p.start + p.offset, out, n)) {
      return false;
    }
    out += n;
    position += n;
    count -= n;
  }
  return true;
}

bool CompositeSource::Maps(uint64_t position, uint64_t count, const ByteSource* other,
                           uint64_t* out_position) const {
  // The position test is needed before the lookup, since PieceAt returns an index past the end for
  // the total size.
  if (pieces_.empty() || other == nullptr || position >= size_) return false;
  const Piece& p = pieces_[PieceAt(position)];
  if (p.source == nullptr) return false;
  // A different object with an equal identity counts as the same source. The piece's source is not
  // asked to map any further.
  if (p.source != other && !(p.source->Identity() == other->Identity())) return false;
  const uint64_t r = position - p.start;
  // The whole range must lie in one piece, even if the next piece continues the same source.
  if (r + count > p.length) return false;
  *out_position = r + p.offset;
  return true;
}

// Extends the last segment when the new range continues it: Base(0, 100) and then Base(100, 50)
// leave one segment of 150. The totals are updated first, so they count merged bytes too.
void Recipe::Base(uint64_t offset, uint64_t length) {
  if (length == 0) return;
  size += length;
  base_bytes += length;
  if (!segments.empty()) {
    Segment& last = segments.back();
    if (last.kind == Segment::Base && last.base_offset + last.length == offset) {
      last.length += length;
      return;
    }
  }
  segments.push_back({Segment::Base, length, offset, nullptr, 0});
}

void Recipe::Data(const ByteSource* source, uint64_t offset, uint64_t length) {
  if (length == 0) return;
  size += length;
  data_bytes += length;
  if (!segments.empty()) {
    Segment& last = segments.back();
    // Offsets that meet are not enough here; the source must be the same as well.
    if (last.kind == Segment::Data && last.source == source &&
        last.source_offset + last.length == offset) {
      last.length += length;
      return;
    }
  }
  segments.push_back({Segment::Data, length, 0, source, offset});
}

void Recipe::Zero(uint64_t length) {
  if (length == 0) return;
  size += length;
  if (!segments.empty() && segments.back().kind == Segment::Zero) {
    segments.back().length += length;
    return;
  }
  segments.push_back({Segment::Zero, length, 0, nullptr, 0});
}

// Goes through the adding methods so that the totals grow and segments merge at the seam. `other`
// must be a different recipe, since adding segments would disturb the walk over its own list.
void Recipe::Append(const Recipe& other) {
  for (const Segment& s : other.segments) {
    switch (s.kind) {
      case Segment::Base: Base(s.base_offset, s.length); break;
      case Segment::Data: Data(s.source, s.source_offset, s.length); break;
      case Segment::Zero: Zero(s.length); break;
    }
  }
}

// On false the recipe may already hold part of the result, so the caller must discard it.
bool SameOffsetDiff(const ByteSource& source, uint64_t offset, uint64_t length,
                    const ByteSource& base, uint64_t base_offset, uint64_t base_length,
                    Recipe* recipe, const DiffControl& control) {
  const uint64_t common = std::min(length, base_length);
  uint64_t mapped = 0;
  // A mapping counts only if it leads to the same base position; then the common part is taken
  // over without reading a byte.
  if (common != 0 && source.Maps(offset, common, &base, &mapped) && mapped == base_offset) {
    recipe->Base(base_offset, common);
    if (base_length < length) recipe->Data(&source, offset + common, length - common);
    return control.progress ? control.progress(length) : true;
  }

  std::vector<uint8_t> mine(std::min(common, kChunk)), theirs(std::min(common, kChunk));
  enum class Run { None, Equal, Differ };
  Run kind = Run::None;
  uint64_t h = 0, f = 0;  // current run: start within the common range, length
  auto flush = [&](bool last) {
    if (kind == Run::Differ) {
      recipe->Data(&source, offset + h, f);
    } else if (kind == Run::Equal) {
      // A short equal run between differing ones is stored as data, so the neighbours merge: 100
      // differing, 50 equal and 150 differing bytes become one data segment of 300. A run at the
      // very start, or at the end with no tail behind it, would split nothing and stays base.
      const bool copy = f < kShortEqual && h != 0 && (!last || base_length < length);
      if (copy) {
        recipe->Data(&source, offset + h, f);
      } else {
        recipe->Base(base_offset + h, f);
      }
    }
    kind = Run::None;
  };
  // Runs continue across chunk borders, because the same kind only grows the length and a change
  // of kind flushes.
  auto extend = [&](Run k, uint64_t at, uint64_t n) {
    if (kind == k) {
      f += n;
      return;
    }
    flush(false);
    kind = k;
    h = at;
    f = n;
  };

  uint64_t done = 0, since_report = 0;
  while (done < common) {
    const uint64_t n = std::min(kChunk, common - done);
    if (!source.Read(offset + done, mine.data(), n) ||
        !base.Read(base_offset + done, theirs.data(), n)) {
      return false;
    }
    // Settles a fully equal chunk with one comparison; only chunks with a difference are walked
    // byte by byte.
    if (std::memcmp(mine.data(), theirs.data(), n) == 0) {
      extend(Run::Equal, done, n);
    } else {
      uint64_t i = 0;
      while (i < n) {
        const uint64_t from = i;
        if (mine[i] == theirs[i]) {
          while (i + 8 <= n && std::memcmp(&mine[i], &theirs[i], 8) == 0) i += 8;
          while (i < n && mine[i] == theirs[i]) ++i;
          extend(Run::Equal, done + from, i - from);
        } else {
          while (i < n && mine[i] != theirs[i]) ++i;
          extend(Run::Differ, done + from, i - from);
        }
      }
    }
    done += n;
    since_report += n;
    if (since_report >= kReportEvery) {
      if (control.progress && !control.progress(done)) return false;
      since_report = 0;
    }
  }
  // The last run must be written before the tail, as segments are in output order.
  flush(true);
  if (base_length < length) recipe->Data(&source, offset + common, length - common);
  return true;
}

}  // namespace qr::modimport
