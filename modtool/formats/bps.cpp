#include "modtool/formats/bps.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"
#include "modtool/formats/digests.h"

namespace qr::modimport::detail {
namespace {

constexpr uint64_t kFooter = 12;
constexpr uint64_t kMaxMetadata = 1u << 20;
constexpr uint64_t kProgressStep = 64u << 20;

// Output of the actions: every byte goes to the target and into the running CRC.
struct Builder {
  Target& target;
  uint32_t crc = 0;

  bool Put(const uint8_t* bytes, uint64_t n) {
    crc = Crc32Update(crc, bytes, n);
    return target.Put(bytes, n);
  }
};

// A signed step from a BPS offset number: magnitude D >> 1, negative when D & 1. Applies it to
// at, failing when the result would leave [0, 2^64).
bool Step(uint64_t d, uint64_t* at) {
  const uint64_t magnitude = d >> 1;
  if (d & 1) {
    if (magnitude > *at) return false;
    *at -= magnitude;
  } else {
    if (__builtin_add_overflow(*at, magnitude, at)) return false;
  }
  return true;
}

}  // namespace

bool BpsParse(Stream& stream, PatchHeader* header, uint64_t* first_action, std::string* error) {
  const uint64_t s = stream.Size();
  uint8_t magic[4];
  if (s <= 18 || !stream.Bytes(magic, 4) || std::memcmp(magic, "BPS1", 4) != 0)
    return PatchFail(error, "it is not a BPS patch");
  uint64_t metadata = 0;
  if (!stream.Bps(&header->source_size) || !stream.Bps(&header->target_size) ||
      !stream.Bps(&metadata))
    return PatchFail(error, "the BPS patch is damaged (its header)");
  if (metadata > kMaxMetadata || !FitsWithin(stream.Position(), metadata, s - kFooter))
    return PatchFail(error, "the BPS patch is damaged (its header)");
  header->description.resize(metadata);
  if (!stream.Bytes(header->description.data(), metadata))
    return PatchFail(error, "the BPS patch is damaged (its header)");
  header->format = PatchFormat::kBps;
  header->format_name = "BPS";
  *first_action = stream.Position();

  uint8_t footer[kFooter];
  if (!stream.file.ReadAt(s - kFooter, footer, kFooter))
    return PatchFail(error, "the BPS patch does not read");
  header->source_crc = orvo::bytes::Load32(footer);
  header->target_crc = orvo::bytes::Load32(footer + 4);
  header->has_crcs = true;
  return true;
}

bool ApplyBps(const std::string& patch_path, const std::string& image_path,
              const std::string& output_path, const PatchProgress& progress, PatchHeader* header,
              std::string* error) {
  Stream stream;
  if (!stream.Open(patch_path)) return PatchFail(error, "the patch cannot be read");
  uint64_t first_action = 0;
  if (!BpsParse(stream, header, &first_action, error)) return false;
  const uint64_t s = stream.Size();
  const uint64_t actions_end = s - kFooter;

  // The patch judges itself before the image is opened.
  uint32_t patch_crc = 0;
  uint8_t stored[4];
  if (!FileCrc(stream.file, s - 4, &patch_crc, PatchProgress(), 1.0) ||
      !stream.file.ReadAt(s - 4, stored, 4))
    return PatchFail(error, "the BPS patch does not read");
  if (patch_crc != orvo::bytes::Load32(stored))
    return PatchFail(error, "the BPS patch is damaged (its checksum does not match)");

  io::File image;
  if (!image.OpenRead(image_path)) return PatchFail(error, "the disc image cannot be read");
  const uint64_t image_size = image.size;
  if (image_size != header->source_size) {
    return PatchFail(error, "this BPS patch was made for a disc image of " +
                                std::to_string(header->source_size) + " bytes; yours has " +
                                std::to_string(image_size) + ": it is for a different disc");
  }
  {
    bool stopped = false;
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
      return PatchFail(error, stopped ? "stopped" : "the disc image cannot be read");
    if (image_crc != header->source_crc) {
      return PatchFail(error,
                       "this BPS patch was made for a different disc image than yours (its "
                       "checksum of the image differs)");
    }
  }

  Target target;
  if (!target.Create(output_path))
    return PatchFail(error, "the temporary image cannot be written");
  Cached cached(&image);
  Builder out{target};
  std::vector<uint8_t> copy;
  const uint64_t target_size = header->target_size;
  uint64_t p = 0, so = 0, to = 0, mark = 0;
  constexpr const char* kWriteFail = "the temporary image cannot be written";

  // Copies n image bytes from offset at through the cache.
  auto from_image = [&](uint64_t at, uint64_t n) {
    while (n > 0) {
      const uint64_t k = std::min(n, kBlock);
      if (copy.size() < k) copy.resize(k);
      if (!cached.Read(at, copy.data(), k) || !out.Put(copy.data(), k)) return false;
      at += k;
      n -= k;
    }
    return true;
  };

  while (stream.Position() < actions_end) {
    uint64_t a;
    if (!stream.Bps(&a)) return PatchFail(error, "the BPS patch is damaged (an action)");
    const uint64_t n = (a >> 2) + 1;
    const unsigned command = static_cast<unsigned>(a & 3);
    if (n > target_size - p)
      return PatchFail(error, "the BPS patch is damaged (an action past the image it makes)");
    switch (command) {
      case 0:  // source read: the image's bytes at the output's own position
        if (!FitsWithin(p, n, image_size))
          return PatchFail(error, "the BPS patch is damaged (a read past the source)");
        if (!from_image(p, n)) return PatchFail(error, kWriteFail);
        break;
      case 1: {  // target read: bytes stored in the patch
        uint64_t left = n;
        while (left > 0) {
          const uint64_t k = std::min(left, kBlock);
          if (copy.size() < k) copy.resize(k);
          if (!FitsWithin(stream.Position(), k, actions_end) || !stream.Bytes(copy.data(), k))
            return PatchFail(error, "the BPS patch is damaged (a read past its end)");
          if (!out.Put(copy.data(), k)) return PatchFail(error, kWriteFail);
          left -= k;
        }
        break;
      }
      case 2: {  // source copy: image bytes from a relative source offset
        uint64_t d;
        if (!stream.Bps(&d)) return PatchFail(error, "the BPS patch is damaged (an offset)");
        if (!Step(d, &so) || !FitsWithin(so, n, image_size))
          return PatchFail(error, "the BPS patch is damaged (a copy past the source)");
        if (!from_image(so, n)) return PatchFail(error, kWriteFail);
        so += n;
        break;
      }
      default: {  // target copy: output bytes from a relative offset, overlaps repeat
        uint64_t d;
        if (!stream.Bps(&d)) return PatchFail(error, "the BPS patch is damaged (an offset)");
        if (!Step(d, &to) || to >= p)
          return PatchFail(error, "the BPS patch is damaged (a copy from ahead of itself)");
        // Bytes [to, to + n) are copied to [p, p + n) in order; with a distance of p - to the
        // output repeats its last (p - to) bytes, so one read back of that period gives a
        // pattern that is put again as many times as needed.
        const uint64_t distance = p - to;
        uint64_t left = n;
        if (distance >= kBlock) {
          uint64_t from = to;
          while (left > 0) {
            const uint64_t k = std::min(left, kBlock);
            if (copy.size() < k) copy.resize(k);
            if (!target.ReadBack(from, copy.data(), k) || !out.Put(copy.data(), k))
              return PatchFail(error, kWriteFail);
            from += k;
            left -= k;
          }
        } else {
          const uint64_t period = std::min(distance, n);
          const uint64_t reps = std::max<uint64_t>(1, std::min(n, kBlock) / distance);
          const uint64_t chunk = std::min(n, reps * distance);
          if (copy.size() < chunk) copy.resize(chunk);
          if (!target.ReadBack(to, copy.data(), period)) return PatchFail(error, kWriteFail);
          for (uint64_t filled = period; filled < chunk;) {
            const uint64_t k = std::min(filled, chunk - filled);
            std::memcpy(copy.data() + filled, copy.data(), k);
            filled += k;
          }
          while (left > 0) {
            const uint64_t k = std::min(left, chunk);
            if (!out.Put(copy.data(), k)) return PatchFail(error, kWriteFail);
            left -= k;
          }
        }
        to += n;
        break;
      }
    }
    p += n;
    if (p >= mark) {
      mark = p + kProgressStep;
      if (progress &&
          !progress(0.3 + 0.7 * static_cast<double>(p) /
                              static_cast<double>(std::max<uint64_t>(target_size, 1))))
        return PatchFail(error, "stopped");
    }
  }
  if (p != target_size)
    return PatchFail(error, "the BPS patch is damaged (it makes fewer bytes than it says)");
  if (!target.Close())
    return PatchFail(error, "the temporary image cannot be written (is the disk full?)");
  if (out.crc != header->target_crc)
    return PatchFail(error, "the patched image does not check out (its checksum differs from the "
                            "patch's)");
  return true;
}

}  // namespace qr::modimport::detail
