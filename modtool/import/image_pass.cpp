/*
 * Hashes an image in one sequential read, using two buffers that swap roles. ImagePass reads the
 * next piece on its own thread while WholeDigest and ExtentDigests each take in the current piece
 * on a worker. The workers share nothing but that piece, which they only read, and both are joined
 * before the buffers swap, so no lock is needed. Pieces have to be fed in ascending order, with
 * Finish called once after the last.
 */
#include "modtool/import/image_pass.h"

#include <algorithm>
#include <numeric>
#include <thread>

#include "engine/base/failure.h"
#include "engine/hash/sha256.h"
#include "modtool/formats/digests.h"
#include "modtool/formats/files.h"

namespace qr::modimport::detail {

namespace {

constexpr uint64_t kPieceSectors = 2048;  // 4 MiB of 2,048-byte sectors
constexpr uint64_t kUserBytes = 2048;

using Extent = ImagePassRequest::Extent;

// The SHA-256 of each extent, fed the image's user data in ascending order. Extents past the
// volume or overlapping one taken before them are left out.
class ExtentDigests {
 public:
  ExtentDigests(const std::vector<Extent>& extents, uint64_t volume_bytes) : extents_(extents) {
    std::vector<size_t> order(extents.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return extents[a].start < extents[b].start; });
    uint64_t taken_end = 0;
    for (size_t i : order) {
      const Extent& e = extents[i];
      // Written as a subtraction because start + size could wrap. In a volume of 4,096 bytes, an
      // extent at 2,048 of size 4,096 is left out, as only 2,048 bytes remain.
      if (e.start > volume_bytes || e.size > volume_bytes - e.start) continue;
      // After an extent covering 0 to 4,096, one starting at 2,048 is skipped and one starting at
      // 4,096 is taken.
      if (e.start < taken_end) continue;
      taken_.push_back(i);
      taken_end = e.start + e.size;
    }
    // Both vectors are indexed by the extent's place in the request, not by its place in taken_.
    sha_.resize(extents.size());
    fed_.assign(extents.size(), 0);
  }

  // An extent may span several feeds. One at 3,000 of size 2,000 gets 1,096 bytes, from offset
  // 952, out of the feed covering 2,048 to 4,096, and its last 904 from the next feed.
  void Feed(uint64_t at, const uint8_t* bytes, uint64_t count) {
    while (next_ < taken_.size() && End(taken_[next_]) <= at) ++next_;
    for (size_t k = next_; k < taken_.size(); ++k) {
      const size_t i = taken_[k];
      const Extent& e = extents_[i];
      if (e.start >= at + count) break;
      const uint64_t from = std::max(e.start, at);
      const uint64_t to = std::min(End(i), at + count);
      if (to <= from) continue;
      sha_[i].Update(bytes + (from - at), size_t(to - from));
      fed_[i] += to - from;
    }
  }

  std::vector<std::string> Finish() {
    std::vector<std::string> out(extents_.size());
    for (size_t i : taken_) {
      // An extent that was not fed in full keeps an empty string, which callers read as not
      // computed.
      if (fed_[i] != extents_[i].size) continue;
      uint8_t digest[orvo::hash::Sha256::kDigestSize];
      sha_[i].Finish(digest);
      out[i] = orvo::hash::Sha256::Hex(digest);
    }
    return out;
  }

 private:
  uint64_t End(size_t i) const { return extents_[i].start + extents_[i].size; }

  // Held by reference, so the request must outlive this object.
  const std::vector<Extent>& extents_;
  std::vector<size_t> taken_;  // indices, by ascending start
  std::vector<orvo::hash::Sha256> sha_;
  std::vector<uint64_t> fed_;
  size_t next_ = 0;  // the first taken extent not wholly before the last feed
};

// The whole file's digest, SHA-1 or SHA-256.
class WholeDigest {
 public:
  explicit WholeDigest(ImagePassRequest::Whole kind) : kind_(kind) { sha1_.Reset(); }
  void Feed(const uint8_t* bytes, size_t count) {
    if (kind_ == ImagePassRequest::kSha1) sha1_.Update(bytes, count);
    if (kind_ == ImagePassRequest::kSha256) sha256_.Update(bytes, count);
  }
  std::string Finish() {
    if (kind_ == ImagePassRequest::kSha1) return sha1_.HexDigest();
    if (kind_ != ImagePassRequest::kSha256) return "";
    uint8_t digest[orvo::hash::Sha256::kDigestSize];
    sha256_.Finish(digest);
    return orvo::hash::Sha256::Hex(digest);
  }

 private:
  ImagePassRequest::Whole kind_;
  Sha1 sha1_;
  orvo::hash::Sha256 sha256_;
};

using orvo::Fail;

}  // namespace

bool ImagePass(const std::string& path, const ImagePassRequest& request, Plan* plan,
               ImagePassResult* result, std::string* error) {
  io::File file;
  if (!file.OpenRead(path)) return Fail(error, "does not read");
  const uint64_t size = file.size;
  const uint64_t sector = request.sector_bytes == 0 ? kUserBytes : request.sector_bytes;
  const bool raw = sector != kUserBytes;
  // Keeps feed_extents inside each sector: with 2,352-byte sectors an offset of 304 just fits and
  // 305 is refused.
  if (raw && request.data_offset + kUserBytes > sector) return Fail(error, "does not read");
  // Dividing first drops a partial last sector: 5,000 bytes in 2,048-byte sectors give a volume of
  // 4,096.
  const uint64_t volume_bytes = size / sector * kUserBytes;
  WholeDigest whole(request.whole);
  ExtentDigests extents(request.extents, volume_bytes);
  const bool per_file = !request.extents.empty();

  // A whole number of sectors, so no raw sector is split between two pieces.
  const uint64_t piece = kPieceSectors * sector;
  std::vector<uint8_t> buffers[2];
  uint64_t bytes_read = 0;
  auto read = [&](uint64_t at, std::vector<uint8_t>& into) {
    const uint64_t n = std::min(piece, size - at);
    into.resize(size_t(n));
    if (!file.ReadAt(at, into.data(), size_t(n))) return false;
    bytes_read += n;
    return true;
  };
  // The extents' user data in a piece that starts on a sector boundary.
  auto feed_extents = [&](uint64_t at, const std::vector<uint8_t>& bytes) {
    if (!raw) {
      extents.Feed(at, bytes.data(), bytes.size());
      return;
    }
    // The user bytes are placed as if the sectors were packed together: sector 2,049 of the file
    // is fed at 2,049 * 2,048 = 4,196,352, whatever the raw sector size.
    for (uint64_t s = 0; (s + 1) * sector <= bytes.size(); ++s)
      extents.Feed((at / sector + s) * kUserBytes, bytes.data() + s * sector + request.data_offset,
                   kUserBytes);
  };

  if (size > 0 && !read(0, buffers[0])) return Fail(error, "does not read");
  int current = 0;
  for (uint64_t at = 0; at < size;) {
    const std::vector<uint8_t>& bytes = buffers[current];
    std::thread files_thread;
    // The lambdas capture at and bytes by reference, so neither may change until both threads are
    // joined.
    if (per_file) files_thread = std::thread([&] { feed_extents(at, bytes); });
    std::thread whole_thread([&] { whole.Feed(bytes.data(), bytes.size()); });
    const uint64_t next = at + bytes.size();
    const bool more = next < size;
    const bool got = !more || read(next, buffers[1 - current]);
    whole_thread.join();
    if (files_thread.joinable()) files_thread.join();
    // A failed read is reported only after the joins, because destroying a std::thread that is
    // still joinable ends the program.
    if (!got) return Fail(error, "does not read");
    at = next;
    current = 1 - current;
    if (plan != nullptr && !plan->Step(double(at) / double(size))) return Fail(error, "stopped");
  }
  result->whole = whole.Finish();
  result->extents = extents.Finish();
  result->bytes_read = bytes_read;
  return true;
}

}  // namespace qr::modimport::detail
