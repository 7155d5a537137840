// The savestate container: sections in memory, the "PS2SAVE1" file that carries them, and the
// registry that captures and restores every registered section.
//
// A state file is outside input. The reader trusts no count, length or offset from it before it
// has checked it against the bytes present, and a failed read, parse or validation leaves the
// caller's outputs (and the running state) untouched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::savestate {

// Largest payload of one section, in bytes. The reader refuses a longer one before it copies a byte,
// and the writer refuses to write one, so every state that saves also loads.
inline constexpr uint64_t kMaxPayload = 64ull * 1024 * 1024;

// Largest state file the reader takes in, and so the largest the writer writes. A real state is
// about 33 MB; the cap only keeps a wrong path from making the reader swallow a huge file.
inline constexpr uint64_t kMaxFileSize = 512ull * 1024 * 1024;

// Most sections in one file. A real state has about fifteen; the cap keeps a file of many empty
// sections from costing far more memory than its size.
inline constexpr uint32_t kMaxSections = 65536;

inline constexpr uint32_t kMinFileVersion = 1;
inline constexpr uint32_t kMaxFileVersion = 4;
inline constexpr size_t kFileHeaderSize = 32;
inline constexpr size_t kSectionHeaderSize = 24;
inline constexpr size_t kTrailerSize = 4;
inline constexpr char kMagic[8] = {'P', 'S', '2', 'S', 'A', 'V', 'E', '1'};

// Flag bit 0 of a section: a reader without an owner for the tag must refuse the file.
inline constexpr uint32_t kFlagRequired = 1;

// A tag from its four letters: the first letter is the lowest byte (stored first in the file).
constexpr uint32_t MakeTag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Bytes a section lends a save in place of a copy: they stay put and unchanged until the file
// image is made.
struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// One section in memory. Its payload is its own bytes, or (from a borrowing capture only) bytes
// lent by the section's owner: `lent.data` non-null, `payload` empty. Writers read it through
// Bytes() and Size(); only the borrowing capture lends.
struct Blob {
  uint32_t tag = 0;
  uint32_t version = 0;
  uint32_t flags = 0;  // bit 0 required; other bits carried through as read
  std::vector<uint8_t> payload;
  ByteView lent;

  const uint8_t* Bytes() const { return lent.data != nullptr ? lent.data : payload.data(); }
  size_t Size() const { return lent.data != nullptr ? lent.size : payload.size(); }
};

// The header words of a state file.
struct FileMeta {
  uint32_t version = 2;
  uint32_t boundary = 0;  // low 32 bits of the frame boundary the state was written at
  // Header bytes 20..31: written as zero, handed back as read.
  std::array<uint32_t, 3> reserved{};
};

// A bounded reader over one payload. It never reads past `size`; a read that does not fit
// returns false and moves nothing.
struct PayloadReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;

  PayloadReader() = default;
  PayloadReader(const uint8_t* d, size_t n) : data(d), size(n) {}
  explicit PayloadReader(const Blob& blob) : data(blob.payload.data()), size(blob.payload.size()) {}

  size_t Remaining() const { return pos <= size ? size - pos : 0; }
  bool AtEnd() const { return Remaining() == 0; }
  bool GetBytes(void* dst, size_t n);
  bool Skip(size_t n);
  bool GetU32(uint32_t& out);
  bool GetU64(uint64_t& out);
};

// Appends bytes to a payload.
void PutBytes(std::vector<uint8_t>& payload, const void* bytes, size_t length);
// Appends little-endian integers to a payload.
void PutU32(std::vector<uint8_t>& payload, uint32_t value);
void PutU64(std::vector<uint8_t>& payload, uint64_t value);

// CRC-32 (IEEE 802.3 / zlib) continued over more bytes: 0 starts a new CRC, and feeding
// consecutive ranges with the previous result gives the CRC of the whole, as zlib's crc32 does.
uint32_t Crc32(const void* bytes, size_t length, uint32_t previous = 0);

// A tag as text: its bytes as characters, stopping at the first zero byte.
std::string TagName(uint32_t tag);

// Whole-file version for a set of sections: 2, 3 with a "TIMR" section, 4 with a "SNDC" section.
uint32_t FileVersionFor(const std::vector<Blob>& blobs);

// Builds the whole file in memory. Returns an empty vector (never a valid file) when a payload is
// larger than kMaxPayload, the file would exceed kMaxFileSize or there are more than kMaxSections.
std::vector<uint8_t> SerializeStateFile(const FileMeta& meta, const std::vector<Blob>& blobs);
// The same into `out`, whose capacity is kept: a caller that saves again and again keeps one
// buffer, whose pages are then not made afresh for every save. False (`out` empty) as above.
bool SerializeStateFile(const FileMeta& meta, const std::vector<Blob>& blobs,
                        std::vector<uint8_t>* out);

// Checks that the blobs can be written as a file the reader accepts; one line in `error` if not.
bool CheckWritable(const std::vector<Blob>& blobs, std::string* error);

// Serializes and writes atomically: path + ".tmp", flushed and synced, then renamed onto the path.
// On failure the temporary is removed and the file at the path is the old one (or absent).
bool WriteStateFile(const std::string& path, const FileMeta& meta, const std::vector<Blob>& blobs,
                    std::string* error = nullptr);
// Writes a file image SerializeStateFile made, the same way.
[[nodiscard]] bool WriteStateBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                                   std::string* error = nullptr);

// A part of a file image, by byte offset and length.
struct ByteRange {
  size_t at = 0;
  size_t length = 0;
};
// As WriteStateBytes, for an image whose last bytes are made while the rest is written: once the
// image is in the temporary, `amend` may change it and names the ranges it changed, which are
// written again before the sync. False from `amend` abandons the write (its reason, when it gives
// one in the string, is the error).
using StateAmend = std::function<bool(std::vector<ByteRange>* changed, std::string* why)>;
[[nodiscard]] bool WriteStateBytes(const std::string& path, std::vector<uint8_t>* bytes,
                                   const StateAmend& amend, std::string* error = nullptr);

// In a file image SerializeStateFile made: puts `payload` in place of the first section of `tag`
// whose payload has `length` bytes, and its CRC and the file's in place of theirs, without
// reading the other payloads again. False (the image untouched) without such a section.
// `section_at` (may be null) gets the offset of that section's header.
[[nodiscard]] bool ReplacePayload(std::vector<uint8_t>* file, uint32_t tag, const uint8_t* payload,
                                  size_t length, size_t* section_at = nullptr);

// Checks a file image and splits it into blobs. `known_tags`, when given, is the list of tags the
// caller owns: a required section of any other tag is refused (an empty list knows no tag). Every
// out-parameter may be null; on failure `meta` and `blobs` are untouched.
bool ParseStateFile(const uint8_t* bytes, size_t length, FileMeta* meta, std::vector<Blob>* blobs,
                    std::string* error, const std::vector<uint32_t>* known_tags = nullptr);

// Reads the whole file at `path` (at most kMaxFileSize bytes) without parsing it; the error texts
// are ReadStateFile's.
bool ReadStateBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Reads the whole file at `path` and parses it.
bool ReadStateFile(const std::string& path, FileMeta* meta, std::vector<Blob>* blobs,
                   std::string* error, const std::vector<uint32_t>* known_tags = nullptr);

// One registered section.
struct SectionSpec {
  using SerializeFn = std::function<void(std::vector<uint8_t>& payload)>;
  using ValidateFn = std::function<bool(const Blob& blob, std::string& error)>;
  using RestoreFn = std::function<bool(const Blob& blob, std::string& error)>;
  using AbsentFn = std::function<void()>;
  using LendFn = std::function<ByteView()>;

  uint32_t tag = 0;
  uint32_t version = 1;
  bool required = false;
  const char* name = "";  // static text: the owner's name in messages
  SerializeFn serialize;  // may be empty: the payload is then empty
  ValidateFn validate;    // may be empty: checked before anything is restored
  RestoreFn restore;      // may be empty
  AbsentFn on_absent;     // may be empty: a restored file lacks this optional section
  // May be empty: the payload's bytes where they lie, which a save writes from without copying
  // them first (the same bytes `serialize` would append). Restore's put-back copies as before.
  LendFn lend;
};

// The sections a program knows, in registration order, and its whole-file checks.
class SectionRegistry {
 public:
  using FileCheckFn = std::function<bool(const std::vector<Blob>& blobs, std::string& error)>;
  struct Validation {
    std::string name;
    FileCheckFn check;
  };

  // False, and nothing changes, when the tag is registered already: the first owner keeps it.
  bool Register(SectionSpec spec);
  bool Has(uint32_t tag) const;
  const SectionSpec* Find(uint32_t tag) const;
  // False when the name is empty or taken or the function is empty.
  bool RegisterValidation(std::string name, FileCheckFn check);

  std::vector<uint32_t> KnownTags() const;
  const std::vector<SectionSpec>& specs() const { return specs_; }
  const std::vector<Validation>& validations() const { return validations_; }

  // One blob per registered section, in registration order, each with its own payload.
  std::vector<Blob> Capture() const;
  // The same, but a section that lends its bytes is not copied: its blob points at them, and the
  // blobs are good only until that section's state changes. For a save, which writes them at once.
  std::vector<Blob> CaptureLending() const;
  static uint32_t FileVersionFor(const std::vector<Blob>& blobs) {
    return savestate::FileVersionFor(blobs);
  }
  // Every check that can be made without applying anything: duplicates, unknown required
  // sections, missing required sections, the sections' own checks and the whole-file checks.
  bool Validate(const std::vector<Blob>& blobs, std::string* error) const;
  // Validates, then restores every section in registration order. When a section's restore
  // refuses, the sections already applied (the refusing one included) are put back as they were
  // just before, so a refused restore leaves the registered state as it found it.
  bool Restore(const std::vector<Blob>& blobs, std::string* error) const;

 private:
  std::vector<SectionSpec> specs_;
  std::vector<Validation> validations_;
};

}  // namespace orvo::savestate
