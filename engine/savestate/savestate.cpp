/*
 * Turns registered sections into a state file and back. For a save, Capture or CaptureLending
 * makes blobs, SerializeStateFile lays them out as file header, sections and trailer, and
 * WriteStateBytes puts the image on disk through a temporary. For a load, ReadStateBytes feeds
 * ParseStateFile, whose blobs go to Restore, which runs Validate before it touches a section. Two
 * levels of CRC hold the format together: one per payload, kept in its section header, and a
 * running one over all bytes before the trailer, so a change to a payload must renew both.
 */
#include "engine/savestate/savestate.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "engine/app/host/crc32.h"
#include "engine/base/atomic_write.h"
#include "engine/base/failure.h"
#include "engine/base/bytes.h"
#include "engine/base/whole_file.h"

namespace orvo::savestate {
namespace {

std::string Quoted(uint32_t tag) { return "'" + TagName(tag) + "'"; }

// A fresh file image's pages are made as it is first filled: tens of megabytes of small pages cost
// several times the copy itself to fault in. Asked for large pages (where the system gives them on
// request), the same fill takes a few faults. Only advice: the bytes are the same either way.
void AskLargePages(uint8_t* data, size_t size) {
#ifdef MADV_HUGEPAGE
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const uintptr_t page = uintptr_t(page_size);
  // The start is rounded up and the end down, because madvise wants a page-aligned start and the
  // partial pages at the edges may hold other allocations. With 4096-byte pages, data at 0x1010
  // and size 0x3000 give 0x2000..0x4000. A buffer that covers no whole page leaves `end` at or
  // below `begin` and is skipped.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

bool PayloadReader::GetBytes(void* dst, size_t n) {
  // Compared with what is left, not as `pos + n > size`, which a huge `n` could wrap past the
  // check.
  if (n > Remaining()) return false;
  // A zero-length read succeeds even on an empty payload, whose `data` may be null; memcpy must
  // not be given a null pointer, even for no bytes.
  if (n) std::memcpy(dst, data + pos, n);
  pos += n;
  return true;
}

bool PayloadReader::Skip(size_t n) {
  if (n > Remaining()) return false;
  pos += n;
  return true;
}

bool PayloadReader::GetU32(uint32_t& out) {
  // Read through a local buffer, so `out` keeps its old value when fewer than four bytes are left.
  uint8_t b[4];
  if (!GetBytes(b, sizeof b)) return false;
  out = bytes::Load32(b);
  return true;
}

bool PayloadReader::GetU64(uint64_t& out) {
  uint8_t b[8];
  if (!GetBytes(b, sizeof b)) return false;
  out = bytes::Load64(b);
  return true;
}

void PutBytes(std::vector<uint8_t>& payload, const void* bytes, size_t length) {
  if (!length) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  payload.insert(payload.end(), p, p + length);
}

void PutU32(std::vector<uint8_t>& payload, uint32_t value) { bytes::Append32(payload, value); }

void PutU64(std::vector<uint8_t>& payload, uint64_t value) { bytes::Append64(payload, value); }

uint32_t Crc32(const void* bytes, size_t length, uint32_t previous) {
  // The running register is the complement of the published CRC, so it is inverted on the way in
  // and again on the way out. `previous` = 0 starts the register at 0xFFFFFFFF, and a zero length
  // hands `previous` back unchanged.
  orvo::app::Crc32 crc(~previous);
  if (length) crc.Update(bytes, length);
  return ~crc.value;
}

std::string TagName(uint32_t tag) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first, the reverse of MakeTag: "TIMR" is 0x524D4954, and shifts of 0, 8, 16 and
    // 24 give T, I, M, R.
    char c = char(tag >> (8 * i));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

uint32_t FileVersionFor(const std::vector<Blob>& blobs) {
  bool timr = false, sndc = false;
  for (const Blob& b : blobs) {
    timr |= b.tag == MakeTag("TIMR");
    sndc |= b.tag == MakeTag("SNDC");
  }
  // The highest version needed wins: a set with both "TIMR" and "SNDC" is 4, not 3.
  return sndc ? 4 : timr ? 3 : 2;
}

bool CheckWritable(const std::vector<Blob>& blobs, std::string* error) {
  if (blobs.size() > kMaxSections) {
    Fail(error, "too many sections to save (" + std::to_string(blobs.size()) + ", at most " +
                        std::to_string(kMaxSections) + ")");
    return false;
  }
  // Summed in 64 bits and compared after the loop. At most 65536 payloads of at most 64 MB come to
  // about 2^42, so the sum cannot wrap. One section of 1000 bytes makes 32 + 4 + 24 + 1000 = 1060.
  uint64_t total = kFileHeaderSize + kTrailerSize;
  for (const Blob& b : blobs) {
    if (b.Size() > kMaxPayload) {
      Fail(error, "section " + Quoted(b.tag) + " payload too large to save (" +
                          std::to_string(b.Size()) + " bytes, at most " +
                          std::to_string(kMaxPayload) + ")");
      return false;
    }
    total += kSectionHeaderSize + b.Size();
  }
  if (total > kMaxFileSize) {
    Fail(error, "state too large to save (" + std::to_string(total) + " bytes, at most " +
                        std::to_string(kMaxFileSize) + ")");
    return false;
  }
  return true;
}

std::vector<uint8_t> SerializeStateFile(const FileMeta& meta, const std::vector<Blob>& blobs) {
  std::vector<uint8_t> out;
  SerializeStateFile(meta, blobs, &out);
  return out;
}

bool SerializeStateFile(const FileMeta& meta, const std::vector<Blob>& blobs,
                        std::vector<uint8_t>* image) {
  std::vector<uint8_t>& out = *image;
  // Cleared before the check, so a refused save leaves an empty image and not the previous one.
  // The capacity survives clear(), which is what lets a caller reuse the buffer.
  out.clear();
  if (!CheckWritable(blobs, nullptr)) return false;
  size_t total = kFileHeaderSize + kTrailerSize;
  for (const Blob& b : blobs) total += kSectionHeaderSize + b.Size();
  // Appended, not resized and then overwritten: a state is tens of megabytes.
  if (out.capacity() < total) {
    // The reservation is the exact file size, so none of the inserts below reallocates and copies
    // the image. It must come before any byte is written, since the large-page advice helps only
    // pages not yet faulted in.
    out.reserve(total);
    AskLargePages(out.data(), out.capacity());
  }
  uint8_t header[kFileHeaderSize] = {};
  std::memcpy(header, kMagic, sizeof kMagic);
  bytes::Store32(header + 8, meta.version);
  bytes::Store32(header + 12, uint32_t(blobs.size()));
  bytes::Store32(header + 16, meta.boundary);
  // Bytes 20..31 stay zero.
  out.insert(out.end(), header, header + kFileHeaderSize);
  // The running CRC takes bytes in file order: the file header, then each section's header and
  // payload. ParseStateFile and ReplacePayload follow the same order, and all three must agree.
  uint32_t running = Crc32(header, kFileHeaderSize);
  for (const Blob& b : blobs) {
    uint8_t h[kSectionHeaderSize] = {};
    // Each payload is read once: copied a piece at a time, each piece's CRC taken while it is
    // still in the cache; the file's running CRC takes the section's own by combining.
    const size_t header_at = out.size();
    // A zeroed header holds the place, because the payload's CRC is known only once the payload
    // has been copied; the real fields are stored over it below.
    out.insert(out.end(), h, h + kSectionHeaderSize);
    uint32_t payload_crc = 0;
    constexpr size_t kPiece = 64 * 1024;
    // A payload of 150000 bytes goes in pieces of 65536, 65536 and 18928. An empty payload skips
    // the loop and keeps CRC 0, which is also what Crc32 gives for no bytes.
    for (size_t at = 0; at < b.Size(); at += kPiece) {
      const size_t n = std::min(kPiece, b.Size() - at);
      out.insert(out.end(), b.Bytes() + at, b.Bytes() + at + n);
      // Taken from the copy at the end of `out`, not from the source, so the CRC describes the
      // bytes the image really holds.
      payload_crc = Crc32(out.data() + out.size() - n, n, payload_crc);
    }
    uint8_t* header = out.data() + header_at;
    bytes::Store32(header, b.tag);
    bytes::Store32(header + 4, b.version);
    bytes::Store32(header + 8, b.flags);
    bytes::Store32(header + 12, payload_crc);
    bytes::Store64(header + 16, b.Size());
    // The header must be complete before this line, as its bytes, the payload CRC among them, go
    // into the file's CRC ahead of the payload.
    running = Crc32(header, kSectionHeaderSize, running);
    running = orvo::app::Crc32::Combine(running, payload_crc, b.Size());
  }
  uint8_t trailer[kTrailerSize];
  bytes::Store32(trailer, running);
  out.insert(out.end(), trailer, trailer + kTrailerSize);
  return true;
}

// Walks the sections by their stored sizes up to the trailer and rebuilds the file CRC from
// headers and stored payload CRCs. Only a payload of equal length is replaced, so no later offset
// moves and the section count stays right.
bool ReplacePayload(std::vector<uint8_t>* file, uint32_t tag, const uint8_t* payload,
                    size_t length, size_t* section_at) {
  if (file->size() < kFileHeaderSize + kTrailerSize) return false;
  uint8_t* p = file->data();
  const size_t end = file->size() - kTrailerSize;
  uint32_t running = Crc32(p, kFileHeaderSize);
  bool replaced = false;
  for (size_t at = kFileHeaderSize; at < end;) {
    if (end - at < kSectionHeaderSize) return false;
    uint8_t* h = p + at;
    const uint64_t size = bytes::Load64(h + 16);
    // The size is held against the bytes left before it is used, so the step at the end of the
    // loop cannot carry `at` past `end`.
    if (size > end - at - kSectionHeaderSize) return false;
    // `replaced` keeps this to the first match; a later section with the same tag and length stays
    // as it is.
    if (!replaced && bytes::Load32(h) == tag && size == length) {
      if (length) std::memcpy(h + kSectionHeaderSize, payload, length);
      bytes::Store32(h + 12, Crc32(payload, length));
      // The bytes that change are this section's CRC word, its payload and the four-byte trailer
      // at the end of the file. A caller that lists changed ranges for an amended write has to
      // name the trailer too.
      if (section_at) *section_at = at;
      replaced = true;
    }
    running = Crc32(h, kSectionHeaderSize, running);
    // Reads the CRC word after the store above, so a replaced section enters the file CRC with its
    // new value. For the other sections the stored word stands in for their payload, which is not
    // checked here.
    running = orvo::app::Crc32::Combine(running, bytes::Load32(h + 12), size);
    at += kSectionHeaderSize + size;
  }
  if (replaced) bytes::Store32(p + end, running);
  return replaced;
}

bool WriteStateFile(const std::string& path, const FileMeta& meta, const std::vector<Blob>& blobs,
                    std::string* error) {
  // Checked here for the sake of the message: SerializeStateFile makes the same check but drops
  // the reason and returns an empty image.
  if (!CheckWritable(blobs, error)) return false;
  return WriteStateBytes(path, SerializeStateFile(meta, blobs), error);
}

namespace {

// Writes the image through the temporary named in `options` and turns the step that failed into
// one line of text. A fault after the rename still counts as success.
bool WriteStateImage(const std::string& path, const std::vector<uint8_t>& bytes,
                     file::ReplaceOptions options, std::string* error) {
  const std::string& tmp = options.temporary;
  file::WriteFault fault;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (file::WriteReplacing(path, text, &fault, options)) return true;
  switch (fault.step) {
    case file::WriteStep::kCreate: return Fail(error, "cannot open for write: " + tmp);
    case file::WriteStep::kWrite: return Fail(error, "state write failed (tmp: " + tmp + ")");
    case file::WriteStep::kSync: return Fail(error, "flush failed (tmp: " + tmp + ")");
    case file::WriteStep::kRename:
      return Fail(error, "rename failed: " + tmp + " -> " + path + " (" +
                             std::strerror(fault.error_number) + ")");
    default: return true;  // the state is in place; only its folder entry was not synced
  }
}

}  // namespace

bool WriteStateBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                     std::string* error) {
  return WriteStateImage(path, bytes, {path + ".tmp"}, error);
}

bool WriteStateBytes(const std::string& path, std::vector<uint8_t>* bytes, const StateAmend& amend,
                     std::string* error) {
  // `why`, `amend` and `bytes` are captured by reference, which holds because the callback is used
  // only during the WriteStateImage call below, while they are all alive.
  std::string why;
  file::ReplaceOptions options(path + ".tmp");
  options.amend = [&](int fd) {
#ifdef SYNC_FILE_RANGE_WRITE
    // The disk starts on the image while the amendment is made; the sync after it waits for both.
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    std::vector<ByteRange> changed;
    if (!amend(&changed, &why)) return false;
    for (const ByteRange& r : changed) {
      // Two comparisons, so that `at + length` is never formed and cannot wrap. In an image of 100
      // bytes, a range at 90 of length 20 fails because 20 > 10. A range past the end abandons the
      // write.
      if (r.at > bytes->size() || r.length > bytes->size() - r.at) return false;
      for (size_t done = 0; done < r.length;) {
        // Writes at an explicit offset, so the descriptor's own position does not move. The bytes
        // are fetched from the image after `amend` has returned and so are the amended ones; a
        // short write continues from `done`.
        const ssize_t n = ::pwrite(fd, bytes->data() + r.at + done, r.length - done,
                                   off_t(r.at + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure along with real errors, since a write that makes no progress
        // would repeat this loop for ever.
        if (n <= 0) return false;
        done += size_t(n);
      }
    }
    return true;
  };
  if (WriteStateImage(path, *bytes, options, error)) return true;
  if (!why.empty()) Fail(error, why);
  return false;
}

namespace {

// The file header: its magic and a version this runtime reads.
bool CheckFileHeader(const uint8_t* bytes, size_t length, std::string* error) {
  if (!bytes || length < kFileHeaderSize) {
    Fail(error, "truncated: header");
    return false;
  }
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
    Fail(error, "bad magic (not a PS2SAVE1 state file)");
    return false;
  }
  const uint32_t version = bytes::Load32(bytes + 8);
  if (version < kMinFileVersion || version > kMaxFileVersion) {
    Fail(error, "unsupported version " + std::to_string(version) + " (runtime supports " +
                        std::to_string(kMinFileVersion) + ".." + std::to_string(kMaxFileVersion) +
                        ")");
    return false;
  }
  return true;
}

// Section `i` at `*at`: its header and payload bounded by the bytes left, its CRC checked and
// added to `*running`, a required tag checked against `known_tags`; `*at` moves past it.
bool ParseSection(const uint8_t* bytes, size_t length, uint32_t i,
                  const std::vector<uint32_t>* known_tags, size_t* at, uint32_t* running,
                  Blob* blob, std::string* error) {
  // `*at` never exceeds `length` on entry, as it starts after the checked file header and moves
  // only over bytes found present, so the subtraction cannot wrap.
  if (length - *at < kSectionHeaderSize) {
    Fail(error, "truncated: section header " + std::to_string(i));
    return false;
  }
  // Tested at the section and not on the header's count, so a short file with a wild count is
  // reported as truncated. Indexes 0..65535 pass; the 65537th section is refused.
  if (i == kMaxSections) {
    Fail(error, "too many sections (more than " + std::to_string(kMaxSections) + ")");
    return false;
  }
  const uint8_t* h = bytes + *at;
  *running = Crc32(h, kSectionHeaderSize, *running);
  const uint32_t tag = bytes::Load32(h);
  const uint32_t flags = bytes::Load32(h + 8);
  const uint32_t payload_crc = bytes::Load32(h + 12);
  const uint64_t size = bytes::Load64(h + 16);
  // Bounded before the value is narrowed to size_t or used to move `*at`.
  if (size > kMaxPayload) {
    Fail(error, "section payload too large");
    return false;
  }
  *at += kSectionHeaderSize;
  if (length - *at < size) {
    Fail(error, "truncated: section payload " + std::to_string(i));
    return false;
  }
  const uint8_t* payload = bytes + *at;
  // This CRC covers the payload alone and lets the error name the section. Damage to the section
  // header's own words is caught by the trailer, through `*running`.
  if (Crc32(payload, size_t(size)) != payload_crc) {
    Fail(error, "CRC mismatch in section " + Quoted(tag) + " (corrupt state file)");
    return false;
  }
  *running = Crc32(payload, size_t(size), *running);
  // A null `known_tags` skips the test, leaving it to SectionRegistry::Validate. Unknown sections
  // without the required flag are kept as blobs.
  if (known_tags && (flags & kFlagRequired)) {
    bool known = false;
    for (uint32_t k : *known_tags) known |= k == tag;
    if (!known) {
      Fail(error, "unknown REQUIRED section " + Quoted(tag) + " (state file from a newer build)");
      return false;
    }
  }
  blob->tag = tag;
  blob->version = bytes::Load32(h + 4);
  blob->flags = flags;
  blob->payload.assign(payload, payload + size);
  *at += size_t(size);
  return true;
}

}  // namespace

bool ParseStateFile(const uint8_t* bytes, size_t length, FileMeta* meta, std::vector<Blob>* blobs,
                    std::string* error, const std::vector<uint32_t>* known_tags) {
  if (!CheckFileHeader(bytes, length, error)) return false;
  const uint32_t version = bytes::Load32(bytes + 8);
  const uint32_t count = bytes::Load32(bytes + 12);
  uint32_t running = Crc32(bytes, kFileHeaderSize);

  // Sections gather in a local and are moved out only after the trailer matches, which is what
  // leaves the caller's `meta` and `blobs` untouched on failure.
  std::vector<Blob> parsed;
  // The count is not trusted: reserve no more than the bytes left could hold.
  parsed.reserve(std::min<size_t>(count, (length - kFileHeaderSize) / kSectionHeaderSize));
  size_t at = kFileHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    Blob b;
    if (!ParseSection(bytes, length, i, known_tags, &at, &running, &b, error)) return false;
    parsed.push_back(std::move(b));
  }
  if (length - at < kTrailerSize) {
    Fail(error, "truncated: trailer");
    return false;
  }
  // The last check: it covers the file header and section headers too, which no section CRC
  // protects.
  if (bytes::Load32(bytes + at) != running) {
    Fail(error, "trailer CRC mismatch (corrupt state file)");
    return false;
  }
  if (meta) {
    meta->version = version;
    meta->boundary = bytes::Load32(bytes + 16);
    for (int k = 0; k < 3; ++k) meta->reserved[k] = bytes::Load32(bytes + 20 + 4 * k);
  }
  if (blobs) *blobs = std::move(parsed);
  return true;
}

bool ReadStateBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  orvo::file::ReadFault fault;
  std::string line;
  if (!orvo::file::ReadWhole(path, kMaxFileSize, bytes, &line, &fault)) {
    const std::string why = orvo::file::ReasonOf(line, path);
    switch (fault) {
      case orvo::file::ReadFault::kMissing: Fail(error, "cannot open: " + path); break;
      case orvo::file::ReadFault::kCannotOpen:
      case orvo::file::ReadFault::kNotRegular:  // a folder, FIFO or device is never waited on
        Fail(error, "cannot open: " + path + " (" + why + ")");
        break;
      case orvo::file::ReadFault::kTooLarge:
        // Larger than any state the writer makes: refused before all of it is held.
        Fail(error, "not a state file (" + why + "): " + path);
        break;
      default: Fail(error, "read failed: " + path + " (" + why + ")"); break;
    }
    return false;
  }
  return true;
}

bool ReadStateFile(const std::string& path, FileMeta* meta, std::vector<Blob>* blobs,
                   std::string* error, const std::vector<uint32_t>* known_tags) {
  std::vector<uint8_t> bytes;
  if (!ReadStateBytes(path, &bytes, error)) return false;
  return ParseStateFile(bytes.data(), bytes.size(), meta, blobs, error, known_tags);
}

bool SectionRegistry::Register(SectionSpec spec) {
  if (Has(spec.tag)) return false;
  // The messages in Validate and Restore append `name` to a std::string, which must not be given a
  // null pointer.
  if (!spec.name) spec.name = "";
  specs_.push_back(std::move(spec));
  return true;
}

bool SectionRegistry::Has(uint32_t tag) const { return Find(tag) != nullptr; }

// The pointer leads into the registry's vector, so a later Register may leave it dangling; use it
// before registering more.
const SectionSpec* SectionRegistry::Find(uint32_t tag) const {
  for (const SectionSpec& s : specs_)
    if (s.tag == tag) return &s;
  return nullptr;
}

bool SectionRegistry::RegisterValidation(std::string name, FileCheckFn check) {
  if (name.empty() || !check) return false;
  for (const Validation& v : validations_)
    if (v.name == name) return false;
  validations_.push_back({std::move(name), std::move(check)});
  return true;
}

std::vector<uint32_t> SectionRegistry::KnownTags() const {
  std::vector<uint32_t> tags;
  tags.reserve(specs_.size());
  for (const SectionSpec& s : specs_) tags.push_back(s.tag);
  return tags;
}

namespace {

std::vector<Blob> CaptureSections(const std::vector<SectionSpec>& specs, bool lending) {
  std::vector<Blob> blobs;
  blobs.reserve(specs.size());
  for (const SectionSpec& s : specs) {
    Blob b;
    b.tag = s.tag;
    b.version = s.version;
    b.flags = s.required ? kFlagRequired : 0;
    if (lending && s.lend) {
      // Lending is preferred over serializing when both exist. If the view has null data, Bytes()
      // and Size() fall back to the payload, which is empty here, so the section is saved empty.
      b.lent = s.lend();
    } else if (s.serialize) {
      s.serialize(b.payload);
    }
    blobs.push_back(std::move(b));
  }
  return blobs;
}

}  // namespace

std::vector<Blob> SectionRegistry::Capture() const { return CaptureSections(specs_, false); }

// Lent blobs are for the serializer, which reads through Bytes() and Size(). PayloadReader looks
// only at `payload`, so a lent blob would seem empty to a section's restore.
std::vector<Blob> SectionRegistry::CaptureLending() const { return CaptureSections(specs_, true); }

// Runs from cheap structural checks to the owners' own, stopping at the first failure. Later steps
// lean on earlier ones: the whole-file checks run last, when required sections are known to be
// present and each section's own check has passed.
bool SectionRegistry::Validate(const std::vector<Blob>& blobs, std::string* error) const {
  std::unordered_set<uint32_t> seen;
  seen.reserve(blobs.size());
  for (const Blob& b : blobs) {
    // Restore takes the first blob of a tag, so a second one would be silently ignored if it were
    // let through.
    if (!seen.insert(b.tag).second) {
      Fail(error, "duplicate section " + Quoted(b.tag));
      return false;
    }
  }
  for (const Blob& b : blobs) {
    // An unknown section without the flag passes, and Restore ignores it, since it walks the
    // registered sections and not the blobs.
    if ((b.flags & kFlagRequired) && !Has(b.tag)) {
      Fail(error, "unknown REQUIRED section " + Quoted(b.tag) + " (state file from a newer build)");
      return false;
    }
  }
  for (const SectionSpec& s : specs_) {
    if (s.required && !seen.count(s.tag)) {
      Fail(error, "missing required section " + Quoted(s.tag) + " (" + s.name + ")");
      return false;
    }
  }
  for (const SectionSpec& s : specs_) {
    if (!s.validate) continue;
    for (const Blob& b : blobs) {
      if (b.tag != s.tag) continue;
      std::string why;
      if (!s.validate(b, why)) {
        Fail(error, "section " + Quoted(s.tag) + " rejected by " + s.name + ": " + why);
        return false;
      }
    }
  }
  for (const Validation& v : validations_) {
    std::string why;
    if (!v.check(blobs, why)) {
      Fail(error, "checkpoint rejected by " + v.name + ": " + why);
      return false;
    }
  }
  return true;
}

bool SectionRegistry::Restore(const std::vector<Blob>& blobs, std::string* error) const {
  if (!Validate(blobs, error)) return false;

  auto blob_of = [&](uint32_t tag) -> const Blob* {
    for (const Blob& b : blobs)
      if (b.tag == tag) return &b;
    return nullptr;
  };
  // What each section holds now, to put back should a later section refuse. Sections that cannot
  // be captured or restored have nothing to put back.
  std::vector<Blob> before(specs_.size());
  std::vector<bool> kept(specs_.size(), false);
  for (size_t i = 0; i < specs_.size(); ++i) {
    const SectionSpec& s = specs_[i];
    if (!s.serialize || !s.restore) continue;
    // A section that is absent from the blobs and has no `on_absent` will not be touched below, so
    // there is no need to capture it.
    if (!blob_of(s.tag) && !s.on_absent) continue;
    before[i].tag = s.tag;
    before[i].version = s.version;
    before[i].flags = s.required ? kFlagRequired : 0;
    // Copied with `serialize` even when the section can lend: lent bytes are the live state, which
    // the restore below may overwrite.
    s.serialize(before[i].payload);
    kept[i] = true;
  }

  for (size_t i = 0; i < specs_.size(); ++i) {
    const SectionSpec& s = specs_[i];
    const Blob* b = blob_of(s.tag);
    if (!b) {
      // Validate has already refused a file that lacks a required section, so a tag missing here
      // is optional; its owner gets the chance to reset itself.
      if (!s.required && s.on_absent) s.on_absent();
      continue;
    }
    if (!s.restore) continue;
    std::string why;
    if (s.restore(*b, why)) continue;

    std::string text = "section " + Quoted(s.tag) + " restore failed in " + s.name + ": " + why;
    // Includes `i` itself, because the refusing section may have applied part of its data. If the
    // second of three sections refuses, indexes 0 and 1 are put back and 2 was never changed.
    // Sections altered by `on_absent` are put back the same way, through `restore`.
    for (size_t k = 0; k <= i; ++k) {
      const SectionSpec& u = specs_[k];
      if (!kept[k]) continue;
      std::string undo_why;
      // A put-back that fails is added to the message and the loop goes on, so the remaining
      // sections still get theirs.
      if (!u.restore(before[k], undo_why))
        text += "; could not put back " + Quoted(u.tag) + " (" + u.name + "): " + undo_why;
    }
    Fail(error, std::move(text));
    return false;
  }
  return true;
}

}  // namespace orvo::savestate
