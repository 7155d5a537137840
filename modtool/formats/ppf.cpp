/*
 * Reads a PPF patch and applies it to a copy of a disc image, leaving the image itself unwritten.
 * ApplyPpf drives the work: PpfParse turns the header into a PpfLayout, PpfCheck uses that layout
 * to refuse a wrong image, and only then is the output created. The records between records_start
 * and records_end are then replayed in file order, so a later record wins where two overlap. A
 * failing step puts its message in error and returns false at once.
 */
#include "modtool/formats/ppf.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"

namespace qr::modimport::detail {
namespace {

constexpr uint64_t kValidationBytes = 1024;
// The block ends at 60 + 1024 = 1084, which is why records start at 1084 in patches that carry
// one.
constexpr uint64_t kValidationAt = 60;
constexpr uint64_t kPastImageLimit = 64u << 20;  // records may grow the image by this much

std::string SizeMismatch(uint64_t declared, uint64_t actual) {
  return "this PPF patch was made for a disc image of " + std::to_string(declared) +
         " bytes; yours has " + std::to_string(actual) + ": it is for a different disc";
}

}  // namespace

bool PpfParse(io::File& patch, PatchHeader* header, PpfLayout* layout, std::string* error) {
  const uint64_t s = patch.size;
  // Zero-filled because a file of 56 to 59 bytes fills only part of it. Such a size is enough for
  // version 1, whose records start at 56; the later versions test their own minimum below.
  uint8_t head[60] = {};
  if (s < 56 || !patch.ReadAt(0, head, std::min<uint64_t>(s, 60)))
    return orvo::Fail(error, "it is not a PPF patch (too short)");
  if (std::memcmp(head, "PPF", 3) != 0) return orvo::Fail(error, "it is not a PPF patch");
  if (head[3] < '1' || head[3] > '3' || head[4] != '0')
    return orvo::Fail(error, "this PPF patch is of a version this reader does not know");

  layout->version = static_cast<uint32_t>(head[3] - '0');
  header->format = PatchFormat::kPpf;
  header->format_name = std::string("PPF ") + static_cast<char>(head[3]) + ".0";
  // The description is a fixed 50-byte field at offset 6, padded at its end with NULs or spaces.
  // An all-blank field gives an empty string.
  size_t len = 50;
  while (len > 0 && (head[6 + len - 1] == 0x00 || head[6 + len - 1] == 0x20)) --len;
  header->description.assign(reinterpret_cast<const char*>(head + 6), len);

  uint64_t end = s;
  if (layout->version == 1) {
    layout->records_start = 56;
  } else if (layout->version == 2) {
    if (s < 1084) return orvo::Fail(error, "the PPF patch is damaged (shorter than its header)");
    layout->image_size = orvo::bytes::Load32(head + 56);
    header->source_size = layout->image_size;
    layout->validation = true;
    layout->records_start = 1084;
    uint8_t tail[8];
    if (s >= 1092 && patch.ReadAt(s - 8, tail, 8) && std::memcmp(tail, ".DIZ", 4) == 0) {
      // The trailer's size is the stored length plus 38: a length of 100 in a 2000-byte patch
      // gives 138, so records end at 1862. Widening to 64 bits before adding keeps a huge length
      // from wrapping.
      const uint64_t trailer = uint64_t{orvo::bytes::Load32(tail + 4)} + 38;
      // The earlier size test guarantees s >= 1084, so this subtraction cannot wrap, and
      // records_end never falls before records_start.
      if (s - 1084 < trailer)
        return orvo::Fail(error, "the PPF patch is damaged (its description trailer)");
      end = s - trailer;
    }
  } else {
    const bool bin = head[56] == 0;
    layout->validation = head[57] != 0;
    layout->undo = head[58] != 0;
    layout->validation_offset = bin ? 0x9320 : 0x80A0;
    layout->records_start = layout->validation ? 1084 : 60;
    if (s < layout->records_start)
      return orvo::Fail(error, "the PPF patch is damaged (shorter than its header)");
    uint8_t tail[6];
    if (s >= layout->records_start + 6 && patch.ReadAt(s - 6, tail, 6) &&
        std::memcmp(tail, ".DIZ", 4) == 0) {
      // Version 3 stores the length in two bytes, low byte first: 0x2C 0x01 is 300, so the trailer
      // takes 336 bytes.
      const uint64_t trailer = uint64_t{tail[4]} + (uint64_t{tail[5]} << 8) + 36;
      if (s - layout->records_start < trailer)
        return orvo::Fail(error, "the PPF patch is damaged (its description trailer)");
      end = s - trailer;
    }
  }
  header->has_validation = layout->validation;
  layout->records_end = end;
  return true;
}

bool PpfCheck(io::File& patch, const PpfLayout& layout, const std::string& image_path,
              std::string* error) {
  io::File image;
  if (!image.OpenRead(image_path)) return orvo::Fail(error, "the disc image cannot be read");
  // Only version 2 declares a size, and a declared 0 skips the comparison.
  if (layout.version == 2 && layout.image_size != 0 && layout.image_size != image.size)
    return orvo::Fail(error, SizeMismatch(layout.image_size, image.size));
  if (!layout.validation) return true;
  std::vector<uint8_t> expected(kValidationBytes), actual(kValidationBytes);
  if (!patch.ReadAt(kValidationAt, expected.data(), kValidationBytes))
    return orvo::Fail(error, "the PPF patch is damaged (its validation block)");
  // An image too short to hold the block is refused with the same message as one whose bytes
  // differ.
  if (!image.ReadAt(layout.validation_offset, actual.data(), kValidationBytes) ||
      expected != actual) {
    return orvo::Fail(error,
                     "this PPF patch was made for a different disc image than yours (its check "
                     "of the image fails)");
  }
  return true;
}

bool ApplyPpf(const std::string& patch_path, const std::string& image_path,
              const std::string& output_path, const PatchProgress& progress, PatchHeader* header,
              std::string* error) {
  io::File patch;
  if (!patch.OpenRead(patch_path)) return orvo::Fail(error, "the patch cannot be read");
  PpfLayout layout;
  if (!PpfParse(patch, header, &layout, error)) return false;
  if (!PpfCheck(patch, layout, image_path, error)) return false;

  io::File image;
  if (!image.OpenRead(image_path)) return orvo::Fail(error, "the disc image cannot be read");
  io::File out;
  if (!out.Create(output_path)) return orvo::Fail(error, "the temporary image cannot be written");

  // The copy of the image the records are written over.
  const uint64_t image_size = image.size;
  {
    // The buffer is no larger than the image; for an empty image the loop never runs, which also
    // avoids dividing by zero in the progress fraction.
    std::vector<uint8_t> chunk(std::min(image_size, kBlock));
    uint64_t done = 0;
    while (done < image_size) {
      const uint64_t k = std::min(image_size - done, kBlock);
      if (!image.ReadAt(done, chunk.data(), k) || !out.WriteAt(done, chunk.data(), k))
        return orvo::Fail(error, "the temporary image cannot be written (is the disk full?)");
      done += k;
      // Copying accounts for the first 0.9 of the progress; the rest is reported once the records
      // are written. Cancelling is possible only during this copy.
      if (progress &&
          !progress(0.9 * static_cast<double>(done) / static_cast<double>(image_size)))
        return orvo::Fail(error, "stopped");
    }
  }

  // A record starts with its offset, 8 bytes in version 3 and 4 before it, followed by one length
  // byte.
  const uint64_t header_bytes = layout.version == 3 ? 9 : 5;
  const uint64_t limit = image_size + kPastImageLimit;  // image sizes are far below 2^63
  uint8_t data[255 + 9];
  uint64_t at = layout.records_start;
  uint64_t count = 0;
  while (at < layout.records_end) {
    const uint64_t left = layout.records_end - at;
    if (left < header_bytes)
      return orvo::Fail(error, "the PPF patch is damaged (a record is cut short)");
    if (!patch.ReadAt(at, data, header_bytes))
      return orvo::Fail(error, "the PPF patch does not read");
    const uint64_t offset =
        layout.version == 3 ? orvo::bytes::Load64(data) : orvo::bytes::Load32(data);
    const uint64_t length = data[header_bytes - 1];
    // Undo bytes are skipped, not written, but must be counted to find the next record: with 16
    // data bytes in version 3, at moves by 9 + 32 = 41.
    const uint64_t body = layout.undo ? 2 * length : length;
    if (left - header_bytes < body)
      return orvo::Fail(error, "the PPF patch is damaged (a record is cut short)");
    // This overwrites the record header in data, so offset and length must be extracted first. One
    // length byte caps the read at 255, which the buffer holds.
    if (length > 0 && !patch.ReadAt(at + header_bytes, data, length))
      return orvo::Fail(error, "the PPF patch does not read");
    if (!FitsWithin(offset, length, limit)) {
      return orvo::Fail(error,
                       "this PPF patch writes far past the end of your disc image: it is for a "
                       "different disc");
    }
    if (length > 0 && !out.WriteAt(offset, data, length))
      return orvo::Fail(error, "the temporary image cannot be written");
    at += header_bytes + body;
    ++count;
  }

  header->applied_count = count;
  header->target_size = out.size;
  if (!out.Close())
    return orvo::Fail(error, "the temporary image cannot be written (is the disk full?)");
  // The output is already complete and closed, so the callback's answer is ignored here.
  if (progress) progress(1.0);
  return true;
}

}  // namespace qr::modimport::detail
