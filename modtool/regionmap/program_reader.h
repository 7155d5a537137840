#pragma once
// The region-map command's two programs: each a PS2 disc image (2,048- or 2,352-byte sectors) or
// the executable itself. On a disc the executable is the one SYSTEM.CNF's BOOT2 line names, as the
// console finds it. Paths and images are outside input: only regular files are opened (a FIFO or
// device is refused at once, never waited on), SYSTEM.CNF is read to 4,096 bytes, and an
// executable or symbol file above 64 MiB is refused before anything is allocated for it.

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::app {

// The largest executable or symbol file read: both programs are held in memory.
inline constexpr uint64_t kMaxProgramBytes = 64u << 20;

// The executable at `path` (a plain executable or a disc image): its bytes, its file name
// upper-cased and the serial the name spells (SerialOf; "" for another name). False with one line
// in `error` (may be null): "cannot read <path>: <why>", IsoFs::Open's text, "<path> has no
// SYSTEM.CNF", "<path> boots <file or nothing>, which is not on the disc", "<file> is larger than
// 64 MiB" or "short read of <file>". Outputs are written only on success, except that a short
// read leaves the name and serial set.
[[nodiscard]] bool ReadProgram(const std::string& path, std::vector<uint8_t>* bytes, std::string* name,
                               std::string* serial, std::string* error);

// The whole regular file at `path`, at most 64 MiB; `bytes` is emptied first. False with
// "cannot read <path>: <why>" or "<path> is larger than 64 MiB" in `error` (may be null).
[[nodiscard]] bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes,
                                 std::string* error);

// The path on the disc that a BOOT2 value names: the device ("cdrom0:") and version (";1") cut,
// blanks and leading separators dropped; "" when nothing is left.
std::string BootPath(const std::string& value);

}  // namespace orvo::app
