/*
 * Supplies the buffered file access that patch decoding needs and routes each public call to the
 * code for its format. Stream reads a patch forward through a window, Target gathers output into
 * blocks and can read it back, Cached serves reads at chosen offsets, and FileCrc sums a file's
 * leading bytes. The public functions switch on the format: a header from ReadPatchHeader feeds
 * the two checks, while ApplyPatch takes the format directly and calls neither check itself.
 */
#include "modtool/formats/patch_header.h"

#include <algorithm>
#include <cstring>

#include "modtool/formats/bps.h"
#include "modtool/formats/digests.h"
#include "modtool/formats/ppf.h"
#include "modtool/formats/vcdiff.h"

namespace qr::modimport {
namespace detail {

// ---- Stream ----

bool Stream::Open(const std::string& path) {
  // Zero `avail` marks the window as empty, so the first read triggers Refill; opening reads no
  // patch bytes into it.
  base = pos = avail = 0;
  if (!file.OpenRead(path)) return false;
  buffer.resize(std::min<uint64_t>(Size(), kPatchWindow));  // small patches need no full window
  return true;
}

bool Stream::Refill() {
  // Correct only once the window is used up (pos == avail), as both callers ensure; otherwise the
  // unread bytes would be lost. If the read below fails, `avail` is already 0, so another call
  // tries the same offset again.
  base += avail;
  pos = avail = 0;
  if (base >= Size()) return false;
  const uint64_t n = std::min<uint64_t>(Size() - base, kPatchWindow);
  // The buffer never shrinks. After a short last window it may hold old bytes past `avail`, so
  // `avail`, not buffer.size(), is the limit.
  if (buffer.size() < n) buffer.resize(n);
  if (!file.ReadAt(base, buffer.data(), n)) return false;
  avail = n;
  return true;
}

bool Stream::Byte(uint8_t* out) {
  if (pos == avail && !Refill()) return false;
  *out = buffer[pos++];
  return true;
}

bool Stream::Bytes(void* dst, uint64_t n) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  // A request may span windows. On failure part of it may already be copied and consumed, so the
  // caller must not go on from there. Zero bytes succeed even at the end of the file.
  while (n > 0) {
    if (pos == avail) {
      // A skip past the window jumps without reading what it skips.
      if (!out && n > 0) {
        const uint64_t at = Position();
        if (at >= Size()) return false;
        // Comparing with what is left avoids overflow in at + n. A skip that is too long parks the
        // position at the end of the file and fails.
        if (n > Size() - at) {
          base = Size();
          pos = avail = 0;
          return false;
        }
        // Position() becomes the skip's target and the next read refills there. With a full first
        // window and pos 1,048,000, skipping 2,000,000 uses up the last 576 bytes, then jumps the
        // other 1,999,424 from 1,048,576 to 3,048,000.
        base = at + n;
        pos = avail = 0;
        return true;
      }
      if (!Refill()) return false;
    }
    const uint64_t take = std::min(avail - pos, n);
    if (out) {
      std::memcpy(out, buffer.data() + pos, take);
      out += take;
    }
    pos += take;
    n -= take;
  }
  return true;
}

bool Stream::Vcd(uint64_t* out) {
  return DecodeVcdInteger([this](uint8_t* b) { return Byte(b); }, out);
}

// Seven bits a byte, lowest first, with the high bit set on the last byte, the reverse of the
// VCDIFF marking. Each further byte also adds its own place value, so no number has two spellings:
// 0xFF is 127, 0x00 0x80 is 0 + 128 = 128, and 0x7F 0x80 is 127 + 128 = 255.
bool Stream::Bps(uint64_t* out) {
  uint64_t value = 0;
  uint64_t shift = 1;
  for (int i = 0; i < 10; ++i) {
    uint8_t b;
    if (!Byte(&b)) return false;
    uint64_t part;
    if (__builtin_mul_overflow(uint64_t{b & 0x7Fu}, shift, &part) ||
        __builtin_add_overflow(value, part, &value))
      return false;
    if (b & 0x80) {
      *out = value;
      return true;
    }
    // By the tenth byte `shift` is 2^63, so a number still unfinished there fails on this
    // multiplication.
    if (__builtin_mul_overflow(shift, uint64_t{128}, &shift) ||
        __builtin_add_overflow(value, shift, &value))
      return false;
  }
  return false;
}

// ---- Target ----

bool Target::Create(const std::string& path) {
  pending.clear();
  pending.reserve(kBlock);
  written = 0;
  return file.Create(path);
}

bool Target::Put(const uint8_t* bytes, uint64_t n) {
  // A block or more goes to the file straight from the caller's bytes, after what is pending.
  if (n >= kBlock) {
    // The pending bytes come earlier in the output, so they must be written before `written` can
    // stand for the start of the new ones.
    if (!pending.empty()) {
      if (!file.WriteAt(written, pending.data(), pending.size())) return false;
      written += pending.size();
      pending.clear();
    }
    if (!file.WriteAt(written, bytes, n)) return false;
    written += n;
    return true;
  }
  while (n > 0) {
    const uint64_t take = std::min<uint64_t>(kBlock - pending.size(), n);
    // `bytes` must not point into `pending`, as a vector cannot insert a range of itself. With 3
    // MiB pending, a put of 2 MiB fills the block with 1 MiB, writes it, and leaves 1 MiB pending.
    pending.insert(pending.end(), bytes, bytes + take);
    bytes += take;
    n -= take;
    if (pending.size() == kBlock) {
      if (!file.WriteAt(written, pending.data(), pending.size())) return false;
      written += kBlock;
      pending.clear();
    }
  }
  return true;
}

bool Target::Close() {
  bool ok = true;
  // A last partial block reaches the file only here, so output is incomplete until Close succeeds.
  if (!pending.empty()) {
    ok = file.WriteAt(written, pending.data(), pending.size());
    if (ok) {
      written += pending.size();
      pending.clear();
    }
  }
  // The file is closed even when the last write failed, and success needs both steps.
  const bool closed = file.Close();
  return ok && closed;
}

bool Target::ReadBack(uint64_t offset, uint8_t* dst, uint64_t n) {
  if (!FitsWithin(offset, n, Length())) return false;
  if (n == 0) return true;
  // A range may straddle the file and the pending block. With `written` 4,194,304, ten bytes from
  // offset 4,194,300 take four from the file; the offset then equals `written`, and six come from
  // the start of `pending`. Bytes not yet put are refused above, so a copy that overlaps its own
  // output must be done in pieces.
  if (offset < written) {
    const uint64_t k = std::min(written - offset, n);
    if (!file.ReadAt(offset, dst, k)) return false;
    dst += k;
    offset += k;
    n -= k;
  }
  if (n > 0) std::memcpy(dst, pending.data() + (offset - written), n);
  return true;
}

// ---- Cached ----

bool Cached::Read(uint64_t offset, uint8_t* dst, uint64_t n) {
  // A read of a block or more would only pass through the cache: it goes straight to the caller.
  if (n >= kBlock && (offset < base || offset - base >= valid))
    return offset <= file->size && n <= file->size - offset && file->ReadAt(offset, dst, n);
  while (n > 0) {
    if (offset < base || offset - base >= valid) {
      if (offset >= file->size) return false;
      // The window starts at the requested offset, not at a block boundary, so forward reads gain
      // most and a small step back before `base` reloads. Cached bytes are not checked against the
      // file again, so it must not change meanwhile.
      base = offset;
      valid = std::min<uint64_t>(file->size - offset, kBlock);
      if (buffer.size() < valid) buffer.resize(valid);
      if (!file->ReadAt(base, buffer.data(), valid)) {
        // `base` has moved and the buffer may be partly overwritten, so the window is emptied to
        // keep later reads from trusting it.
        valid = 0;
        return false;
      }
    }
    const uint64_t k = std::min(valid - (offset - base), n);
    std::memcpy(dst, buffer.data() + (offset - base), k);
    dst += k;
    offset += k;
    n -= k;
  }
  return true;
}

// ---- FileCrc ----

bool FileCrc(io::File& file, uint64_t n, uint32_t* crc, const PatchProgress& progress,
             double scale) {
  uint32_t c = 0;
  if (n == 0) {
    *crc = 0;
    return true;
  }
  std::vector<uint8_t> chunk(std::min(n, kBlock));
  uint64_t done = 0;
  while (done < n) {
    const uint64_t k = std::min(n - done, kBlock);
    if (!file.ReadAt(done, chunk.data(), k)) return false;
    c = Crc32Update(c, chunk.data(), k);
    done += k;
    // With n of 10 MiB and scale 0.5 the reports are 0.2, 0.4 and 0.5, leaving the rest of the
    // range to the caller's other work. A stop and a failed read both return false, and `crc` is
    // then not set.
    if (progress && !progress(scale * static_cast<double>(done) / static_cast<double>(n)))
      return false;
  }
  *crc = c;
  return true;
}

}  // namespace detail


bool ReadPatchHeader(PatchFormat format, const std::string& patch_path, PatchHeader* header,
                     std::string* error) {
  header->Clear();
  switch (format) {
    case PatchFormat::kPpf: {
      io::File file;
      if (!file.OpenRead(patch_path)) return orvo::Fail(error, "the patch cannot be read");
      detail::PpfLayout layout;
      return detail::PpfParse(file, header, &layout, error);
    }
    case PatchFormat::kXdelta: {
      detail::Stream stream;
      if (!stream.Open(patch_path)) return orvo::Fail(error, "the patch cannot be read");
      return detail::VcdiffHeader(stream, header, error);
    }
    case PatchFormat::kBps: {
      detail::Stream stream;
      if (!stream.Open(patch_path)) return orvo::Fail(error, "the patch cannot be read");
      uint64_t first_action = 0;
      return detail::BpsParse(stream, header, &first_action, error);
    }
  }
  // Reached only when `format` holds a number outside the enum, since each named format returns
  // from its case.
  return orvo::Fail(error, "an unknown patch format");
}

bool CheckPatchSource(const PatchHeader& header, const std::string& patch_path,
                      const std::string& image_path, std::string* error) {
  switch (header.format) {
    case PatchFormat::kBps: {
      io::File image;
      if (!image.OpenRead(image_path)) return orvo::Fail(error, "the disc image cannot be read");
      // Only the size is compared, which is quick; an image of the right size with other contents
      // passes this check.
      if (image.size != header.source_size) {
        return orvo::Fail(error, "this BPS patch was made for a disc image of " +
                                    std::to_string(header.source_size) + " bytes; yours has " +
                                    std::to_string(image.size) + ": it is for a different disc");
      }
      return true;
    }
    case PatchFormat::kPpf: {
      io::File patch;
      if (!patch.OpenRead(patch_path)) return orvo::Fail(error, "the patch cannot be read");
      // The layout PpfCheck needs is not part of PatchHeader, so the patch is parsed again into
      // locals and the caller's header stays as it was.
      PatchHeader own;
      detail::PpfLayout layout;
      if (!detail::PpfParse(patch, &own, &layout, error)) return false;
      return detail::PpfCheck(patch, layout, image_path, error);
    }
    case PatchFormat::kXdelta:
      return true;
  }
  return orvo::Fail(error, "an unknown patch format");
}

bool CheckPatchWindows(const PatchHeader& header, const std::string& patch_path,
                       const std::string& image_path, uint64_t* target_size, std::string* error) {
  switch (header.format) {
    case PatchFormat::kBps:
      *target_size = header.target_size;
      return true;
    case PatchFormat::kPpf:
      *target_size = 0;
      return true;
    case PatchFormat::kXdelta: {
      io::File image;
      if (!image.OpenRead(image_path)) return orvo::Fail(error, "the disc image cannot be read");
      // Only the image's size is passed on, as the limit for source copies; its contents play no
      // part here.
      return detail::VcdiffWindows(patch_path, image.size, target_size, error);
    }
  }
  return orvo::Fail(error, "an unknown patch format");
}

bool ApplyPatch(PatchFormat format, const std::string& patch_path, const std::string& image_path,
                const std::string& output_path, const PatchProgress& progress,
                PatchHeader* header, std::string* error) {
  PatchHeader own;
  // The format code always gets a real header to fill, even when the caller wants none.
  PatchHeader* h = header ? header : &own;
  h->Clear();
  switch (format) {
    case PatchFormat::kBps:
      return detail::ApplyBps(patch_path, image_path, output_path, progress, h, error);
    case PatchFormat::kPpf:
      return detail::ApplyPpf(patch_path, image_path, output_path, progress, h, error);
    case PatchFormat::kXdelta:
      return detail::ApplyVcdiff(patch_path, image_path, output_path, progress, h, error);
  }
  return orvo::Fail(error, "an unknown patch format");
}

}  // namespace qr::modimport
