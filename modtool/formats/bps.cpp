/*
 * Rebuilds a disc image from a BPS patch in a single forward pass. ApplyBps reads the header and
 * footer, checks the patch's CRC, then the image's size and CRC, and creates the output after
 * those checks pass. BpsActions then decodes actions from wherever the stream stands, so the parse
 * has to leave it at the first action. Output bytes go through Builder, whose running CRC is
 * compared with the footer's target CRC once the file is closed.
 */
#include "modtool/formats/bps.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "modtool/formats/digests.h"

namespace qr::modimport::detail {
namespace {

// Three 4-byte checksums end the patch: the source's at +0, the target's at +4 and the patch's own
// at +8.
constexpr uint64_t kFooter = 12;
// Caps the buffer that a length from the header can ask for before any of the metadata has been
// read.
constexpr uint64_t kMaxMetadata = 1u << 20;
// Output bytes between two progress reports; a single action longer than this still reports once,
// after it ends.
constexpr uint64_t kProgressStep = 64u << 20;

// Output of the actions: every byte goes to the target and into the running CRC.
struct Builder {
  Target& target;
  // Starts at 0 because Crc32Update takes and returns finished CRC values.
  uint32_t crc = 0;

  bool Put(const uint8_t* bytes, uint64_t n) {
    crc = Crc32Update(crc, bytes, n);
    return target.Put(bytes, n);
  }
};

// A signed step from a BPS offset number: magnitude D >> 1, negative when D & 1. Applies it to
// at, failing when the result would leave [0, 2^64).
bool Step(uint64_t d, uint64_t* at) {
  // With *at = 10, d = 6 gives 13 and d = 7 gives 7; d = 1 is a minus zero and changes nothing.
  const uint64_t magnitude = d >> 1;
  if (d & 1) {
    if (magnitude > *at) return false;
    *at -= magnitude;
  } else {
    // The builtin stores the wrapped sum even when it reports overflow, so *at must not be used
    // after a false return.
    if (__builtin_add_overflow(*at, magnitude, at)) return false;
  }
  return true;
}

}  // namespace

bool BpsParse(Stream& stream, PatchHeader* header, uint64_t* first_action, std::string* error) {
  const uint64_t s = stream.Size();
  uint8_t magic[4];
  // The smallest patch has 4 magic bytes, three numbers of at least one byte and the 12-byte
  // footer, 19 in all. This also keeps s - kFooter and s - 4 from wrapping in the code that
  // follows.
  if (s <= 18 || !stream.Bytes(magic, 4) || std::memcmp(magic, "BPS1", 4) != 0)
    return orvo::Fail(error, "it is not a BPS patch");
  uint64_t metadata = 0;
  if (!stream.Bps(&header->source_size) || !stream.Bps(&header->target_size) ||
      !stream.Bps(&metadata))
    return orvo::Fail(error, "the BPS patch is damaged (its header)");
  // The metadata has to end before the footer begins, not merely before the end of the file.
  if (metadata > kMaxMetadata || !FitsWithin(stream.Position(), metadata, s - kFooter))
    return orvo::Fail(error, "the BPS patch is damaged (its header)");
  header->description.resize(metadata);
  if (!stream.Bytes(header->description.data(), metadata))
    return orvo::Fail(error, "the BPS patch is damaged (its header)");
  header->format = PatchFormat::kBps;
  header->format_name = "BPS";
  *first_action = stream.Position();

  uint8_t footer[kFooter];
  // Read by absolute offset from the file rather than through the stream, whose position must stay
  // at the first action for BpsActions::Run.
  if (!stream.file.ReadAt(s - kFooter, footer, kFooter))
    return orvo::Fail(error, "the BPS patch does not read");
  header->source_crc = orvo::bytes::Load32(footer);
  header->target_crc = orvo::bytes::Load32(footer + 4);
  header->has_crcs = true;
  return true;
}

namespace {

// The patch's own checksum over everything before it.
bool CheckPatch(Stream& stream, std::string* error) {
  const uint64_t s = stream.Size();
  uint32_t patch_crc = 0;
  uint8_t stored[4];
  // The sum covers all but the last 4 bytes, so the two image checksums in the footer are
  // protected too. The empty PatchProgress keeps this pass out of the caller's progress.
  if (!FileCrc(stream.file, s - 4, &patch_crc, PatchProgress(), 1.0) ||
      !stream.file.ReadAt(s - 4, stored, 4))
    return orvo::Fail(error, "the BPS patch does not read");
  if (patch_crc != orvo::bytes::Load32(stored))
    return orvo::Fail(error, "the BPS patch is damaged (its checksum does not match)");
  return true;
}

// The image the patch was made for: its size and checksum (the first 30 % of the progress).
bool CheckSource(io::File& image, const PatchHeader& header, const PatchProgress& progress,
                 std::string* error) {
  const uint64_t image_size = image.size;
  // Comparing sizes first turns away a wrong image without reading it through.
  if (image_size != header.source_size) {
    return orvo::Fail(error, "this BPS patch was made for a disc image of " +
                                std::to_string(header.source_size) + " bytes; yours has " +
                                std::to_string(image_size) + ": it is for a different disc");
  }
  bool stopped = false;
  // FileCrc returns false both for a failed read and for a stop asked for by the callback; the
  // flag tells them apart for the message. An empty progress counts as "go on".
  PatchProgress wrapper = [&](double fraction) {
    if (!progress) return true;
    if (!progress(fraction)) {
      stopped = true;
      return false;
    }
    return true;
  };
  uint32_t image_crc = 0;
  if (!FileCrc(image, image_size, &image_crc, wrapper, 0.3))
    return orvo::Fail(error, stopped ? "stopped" : "the disc image cannot be read");
  if (image_crc != header.source_crc) {
    return orvo::Fail(error,
                     "this BPS patch was made for a different disc image than yours (its "
                     "checksum of the image differs)");
  }
  return true;
}

constexpr const char* kWriteFail = "the temporary image cannot be written";

// The patch's actions, each writing `n` bytes at the output's position `p`.
class BpsActions {
 public:
  // Keeps references to the stream and target and a pointer to the image, so all three must
  // outlive this object.
  BpsActions(Stream& stream, io::File& image, Target& target, uint64_t actions_end, uint64_t target_size)
      : stream_(stream), image_size_(image.size), cached_(&image), target_(target), out_{target},
        actions_end_(actions_end), target_size_(target_size) {}

  // An action is one number: the low two bits pick the kind and the rest is the length minus one.
  // For example 13 is binary 11 01, a target read of 3 + 1 = 4 bytes.
  bool Run(const PatchProgress& progress, std::string* error) {
    uint64_t mark = 0;
    while (stream_.Position() < actions_end_) {
      uint64_t a;
      if (!stream_.Bps(&a)) return orvo::Fail(error, "the BPS patch is damaged (an action)");
      const uint64_t n = (a >> 2) + 1;
      // This check keeps p_ <= target_size_ after each action, which is why the subtraction cannot
      // wrap. It runs before the action writes anything.
      if (n > target_size_ - p_)
        return orvo::Fail(error, "the BPS patch is damaged (an action past the image it makes)");
      bool ok = false;
      switch (static_cast<unsigned>(a & 3)) {
        case 0: ok = SourceRead(n, error); break;
        case 1: ok = TargetRead(n, error); break;
        case 2: ok = SourceCopy(n, error); break;
        default: ok = TargetCopy(n, error); break;
      }
      if (!ok) return false;
      // Advanced only after the action succeeds: the handlers take p_ as the position where their
      // output starts.
      p_ += n;
      // mark begins at 0, so the first action already reports.
      if (p_ >= mark) {
        mark = p_ + kProgressStep;
        if (progress &&
            !progress(0.3 + 0.7 * static_cast<double>(p_) /
                                static_cast<double>(std::max<uint64_t>(target_size_, 1))))
          return orvo::Fail(error, "stopped");
      }
    }
    // p_ cannot be larger here, so a difference means that the actions ran out early.
    if (p_ != target_size_)
      return orvo::Fail(error, "the BPS patch is damaged (it makes fewer bytes than it says)");
    return true;
  }

  uint32_t crc() const { return out_.crc; }

 private:
  // Copies n image bytes from offset at through the cache.
  bool FromImage(uint64_t at, uint64_t n) {
    // Works in pieces of at most kBlock, so a long run needs no buffer of its own length. Callers
    // check the range against the image first.
    while (n > 0) {
      const uint64_t k = std::min(n, kBlock);
      if (copy_.size() < k) copy_.resize(k);
      if (!cached_.Read(at, copy_.data(), k) || !out_.Put(copy_.data(), k)) return false;
      at += k;
      n -= k;
    }
    return true;
  }

  // Source read: the image's bytes at the output's own position.
  bool SourceRead(uint64_t n, std::string* error) {
    // The target may be longer than the source, so p_ can lie past the image's end. The source
    // copy cursor so_ takes no part here and stays as it was.
    if (!FitsWithin(p_, n, image_size_))
      return orvo::Fail(error, "the BPS patch is damaged (a read past the source)");
    return FromImage(p_, n) || orvo::Fail(error, kWriteFail);
  }

  // Target read: bytes stored in the patch.
  bool TargetRead(uint64_t n, std::string* error) {
    uint64_t left = n;
    while (left > 0) {
      const uint64_t k = std::min(left, kBlock);
      if (copy_.size() < k) copy_.resize(k);
      // The limit is the end of the actions, so literal bytes cannot be taken from the footer.
      if (!FitsWithin(stream_.Position(), k, actions_end_) || !stream_.Bytes(copy_.data(), k))
        return orvo::Fail(error, "the BPS patch is damaged (a read past its end)");
      if (!out_.Put(copy_.data(), k)) return orvo::Fail(error, kWriteFail);
      left -= k;
    }
    return true;
  }

  // Source copy: image bytes from a relative source offset.
  bool SourceCopy(uint64_t n, std::string* error) {
    uint64_t d;
    if (!stream_.Bps(&d)) return orvo::Fail(error, "the BPS patch is damaged (an offset)");
    // The offset counts from the end of the previous source copy. With so_ = 100, d = 5 and n = 4,
    // the step is -2, bytes 98 to 101 are copied and so_ becomes 102.
    if (!Step(d, &so_) || !FitsWithin(so_, n, image_size_))
      return orvo::Fail(error, "the BPS patch is damaged (a copy past the source)");
    if (!FromImage(so_, n)) return orvo::Fail(error, kWriteFail);
    so_ += n;
    return true;
  }

  // Target copy: output bytes from a relative offset; overlaps repeat.
  bool TargetCopy(uint64_t n, std::string* error) {
    uint64_t d;
    if (!stream_.Bps(&d)) return orvo::Fail(error, "the BPS patch is damaged (an offset)");
    // The first byte must already be written, so the distance below is at least 1 and can be
    // divided by. The end of the range may pass p_; that is the repeating case.
    if (!Step(d, &to_) || to_ >= p_)
      return orvo::Fail(error, "the BPS patch is damaged (a copy from ahead of itself)");
    // Bytes [to, to + n) are copied to [p, p + n) in order; with a distance of p - to the
    // output repeats its last (p - to) bytes, so one read back of that period gives a
    // pattern that is put again as many times as needed.
    const uint64_t distance = p_ - to_;
    uint64_t left = n;
    // The read position stays exactly distance behind the output's end, so a block of at most
    // kBlock bytes reads only what has been put already.
    if (distance >= kBlock) {
      uint64_t from = to_;
      while (left > 0) {
        const uint64_t k = std::min(left, kBlock);
        if (copy_.size() < k) copy_.resize(k);
        if (!target_.ReadBack(from, copy_.data(), k) || !out_.Put(copy_.data(), k))
          return orvo::Fail(error, kWriteFail);
        from += k;
        left -= k;
      }
    } else {
      // With distance 3, n = 8 and a kBlock of at least 8, period is 3, reps is 2 and chunk is 6:
      // the loop below puts 6 bytes, then 2. When n is below the distance, period and chunk are
      // both n and one put does it.
      const uint64_t period = std::min(distance, n);
      const uint64_t reps = std::max<uint64_t>(1, std::min(n, kBlock) / distance);
      const uint64_t chunk = std::min(n, reps * distance);
      if (copy_.size() < chunk) copy_.resize(chunk);
      if (!target_.ReadBack(to_, copy_.data(), period)) return orvo::Fail(error, kWriteFail);
      // Doubles the filled part from the buffer's start; k never exceeds filled, so the memcpy
      // ranges do not overlap.
      for (uint64_t filled = period; filled < chunk;) {
        const uint64_t k = std::min(filled, chunk - filled);
        std::memcpy(copy_.data() + filled, copy_.data(), k);
        filled += k;
      }
      // A chunk that is put again holds whole periods, so each put starts at the pattern's first
      // byte.
      while (left > 0) {
        const uint64_t k = std::min(left, chunk);
        if (!out_.Put(copy_.data(), k)) return orvo::Fail(error, kWriteFail);
        left -= k;
      }
    }
    // Both to_ and p_ move on by n, so to_ stays behind the output.
    to_ += n;
    return true;
  }

  Stream& stream_;
  const uint64_t image_size_;
  Cached cached_;
  Target& target_;
  Builder out_;
  const uint64_t actions_end_;
  const uint64_t target_size_;
  // Scratch shared by the handlers; it grows to the largest piece needed and is not shrunk.
  std::vector<uint8_t> copy_;
  // Output position, source copy cursor and target copy cursor. The last two persist between
  // actions because their offsets are relative.
  uint64_t p_ = 0, so_ = 0, to_ = 0;
};

}  // namespace

bool ApplyBps(const std::string& patch_path, const std::string& image_path,
              const std::string& output_path, const PatchProgress& progress, PatchHeader* header,
              std::string* error) {
  Stream stream;
  if (!stream.Open(patch_path)) return orvo::Fail(error, "the patch cannot be read");
  uint64_t first_action = 0;
  if (!BpsParse(stream, header, &first_action, error)) return false;
  // The patch judges itself before the image is opened.
  if (!CheckPatch(stream, error)) return false;
  io::File image;
  if (!image.OpenRead(image_path)) return orvo::Fail(error, "the disc image cannot be read");
  if (!CheckSource(image, *header, progress, error)) return false;

  Target target;
  if (!target.Create(output_path)) return orvo::Fail(error, kWriteFail);
  BpsActions actions(stream, image, target, stream.Size() - kFooter, header->target_size);
  if (!actions.Run(progress, error)) return false;
  // Closed before the checksum is compared, so a failure to finish the file gets its own message.
  if (!target.Close())
    return orvo::Fail(error, "the temporary image cannot be written (is the disk full?)");
  // This CRC is of the bytes handed to the target, not of the file read back. The output file
  // exists by now, so a caller must go by the return value.
  if (actions.crc() != header->target_crc)
    return orvo::Fail(error, "the patched image does not check out (its checksum differs from the "
                            "patch's)");
  return true;
}

}  // namespace qr::modimport::detail
