#pragma once
// Patch files as mods publish them (VCDIFF from xdelta3, PPF 1.0/2.0/3.0, BPS): what a patch says
// about itself, whether it was made for the player's disc image, and applying it to a new file.
// Patches are outside input: every number read from one is bounded before it is used.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/failure.h"
#include "modtool/formats/files.h"

namespace qr::modimport {

enum class PatchFormat : uint32_t {
  kXdelta = 0,  // VCDIFF (RFC 3284) as xdelta3 writes it
  kPpf = 1,     // PPF 1.0, 2.0 or 3.0
  kBps = 2,     // BPS
};

// What a patch says about itself. Fields a format does not fill stay cleared.
struct PatchHeader {
  PatchFormat format = PatchFormat::kXdelta;
  std::string format_name;  // "xdelta3 (VCDIFF)", "PPF 1.0" .. "PPF 3.0", "BPS"
  std::string description;  // application header, PPF description or BPS metadata (bytes)
  uint64_t source_size = 0;
  uint64_t target_size = 0;
  bool has_crcs = false;
  uint32_t source_crc = 0;
  uint32_t target_crc = 0;
  bool has_validation = false;
  uint64_t applied_count = 0;  // after ApplyPatch: VCDIFF windows or PPF records
  std::string compressor;      // VCDIFF secondary compressor the file header declares

  void Clear() { *this = PatchHeader(); }
};

// Progress of a long operation: a fraction from 0 to 1 in; true to go on, false to stop (the
// operation then fails with "stopped"). May be empty.
using PatchProgress = std::function<bool(double)>;

// Clears the header and reads the patch's own header.
bool ReadPatchHeader(PatchFormat format, const std::string& patch_path, PatchHeader* header,
                     std::string* error);

// Whether the patch was made for the disc image, as far as the header and the patch can tell
// before applying. VCDIFF patches pass here: they can only be judged while they are applied.
bool CheckPatchSource(const PatchHeader& header, const std::string& patch_path,
                      const std::string& image_path, std::string* error);

// What else can be told before applying: for VCDIFF every window's header is walked (see
// VcdiffWindows), so a patch that uses secondary compression or copies from past the image is
// refused here rather than part way through applying it. Sets `target_size` to the size of the
// image the patch makes (BPS: its header's; PPF: 0, it changes the image in place).
bool CheckPatchWindows(const PatchHeader& header, const std::string& patch_path,
                       const std::string& image_path, uint64_t* target_size, std::string* error);

// Writes the patched copy of the image to output_path. The header (or one of its own when null)
// is cleared and filled as the patch is read. After a failure or a stop the output file may stay
// behind, closed; the caller removes it.
bool ApplyPatch(PatchFormat format, const std::string& patch_path, const std::string& image_path,
                const std::string& output_path, const PatchProgress& progress,
                PatchHeader* header, std::string* error);

namespace detail {

inline constexpr uint64_t kPatchWindow = 1u << 20;  // patch read window
inline constexpr uint64_t kBlock = 4u << 20;        // image cache, chunks and output blocks

// Sequential reader over a patch file through a 1 MiB window.
struct Stream {
  io::File file;
  std::vector<uint8_t> buffer;
  uint64_t base = 0;   // file offset of the window's first byte
  uint64_t pos = 0;    // next byte, as an index into the window
  uint64_t avail = 0;  // valid bytes in the window

  bool Open(const std::string& path);
  uint64_t Size() const { return file.size; }
  uint64_t Position() const { return base + pos; }
  // Copies the next n bytes (skips them when dst is null).
  bool Bytes(void* dst, uint64_t n);
  bool Byte(uint8_t* out);
  // One VCDIFF integer; values that would not fit in 64 bits fail.
  bool Vcd(uint64_t* out);
  // One BPS number; values that would not fit in 64 bits fail.
  bool Bps(uint64_t* out);

 private:
  bool Refill();
};

// The output file, written front to back: small puts gather into a 4 MiB block, a block or more
// goes straight to the file.
struct Target {
  io::File file;
  std::vector<uint8_t> pending;
  uint64_t written = 0;

  bool Create(const std::string& path);
  bool Put(const uint8_t* bytes, uint64_t n);
  bool Close();
  // Copies n bytes of the output so far (from the file below `written`, else from pending).
  bool ReadBack(uint64_t offset, uint8_t* dst, uint64_t n);
  uint64_t Length() const { return written + pending.size(); }
};

// A one-window (4 MiB) read cache over a file it does not own.
struct Cached {
  io::File* file = nullptr;
  std::vector<uint8_t> buffer;
  uint64_t base = 0;
  uint64_t valid = 0;

  explicit Cached(io::File* f) : file(f) {}
  bool Read(uint64_t offset, uint8_t* dst, uint64_t n);
};

// CRC-32 of the file's first n bytes, read in 4 MiB chunks; reports scale * done / n after each
// chunk when progress is set, and fails when it answers false or a read fails.
bool FileCrc(io::File& file, uint64_t n, uint32_t* crc, const PatchProgress& progress,
             double scale);

// One VCDIFF integer (RFC 3284): 7 bits a byte, most significant first, the high bit set on every
// byte but the last; at most 10 bytes, and a value that would not fit in 64 bits fails. next(&b)
// gives the next byte or answers false.
template <class NextByte>
bool DecodeVcdInteger(NextByte&& next, uint64_t* out) {
  uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    uint8_t b;
    if (!next(&b)) return false;
    if (value > (uint64_t{1} << 57) - 1) return false;
    value = value * 128 + (b & 0x7F);
    if (!(b & 0x80)) {
      *out = value;
      return true;
    }
  }
  return false;
}

// a + b <= limit without overflow.
inline bool FitsWithin(uint64_t a, uint64_t b, uint64_t limit) {
  return a <= limit && b <= limit - a;
}

}  // namespace detail
}  // namespace qr::modimport
