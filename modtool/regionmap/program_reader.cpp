/*
 * Loads a program's bytes either straight from an ELF file or out of a disc image, where
 * SYSTEM.CNF names the executable to boot. ReadProgram chooses by the first four bytes: a readable
 * file without the ELF magic is taken for a disc image. Both ways make the name from the last path
 * component in upper case and the serial from that name, and both hold the program to
 * kMaxProgramBytes. ReadProgram replaces the caller's bytes only after the whole program was read,
 * but a disc's name and serial are already set when a later size or read check fails.
 */
#include "modtool/regionmap/program_reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "engine/app/host/disc_identity.h"
#include "engine/app/host/disc_tables.h"
#include "engine/app/host/iso_fs.h"
#include "engine/base/failure.h"
#include "engine/base/whole_file.h"
#include "engine/platform/host.h"

namespace orvo::app {
namespace {

// Only this much of SYSTEM.CNF is read, so a BOOT2 line further in is not seen.
constexpr uint64_t kSystemCnfBytes = 4096;
constexpr uint64_t kSectorBytes = 2048;

using orvo::Fail;

std::string TooLarge(const std::string& path) { return path + " is larger than 64 MiB"; }

// Whether the regular file at `path` begins with the ELF magic; false with the reading error.
bool StartsWithElfMagic(const std::string& path, bool* elf, std::string* error) {
  std::string reason;
  const int fd = orvo::file::OpenRegular(path, nullptr, &reason);
  if (fd < 0) return Fail(error, "cannot read " + path + ": " + reason);
  uint8_t head[4] = {};
  size_t have = 0;
  // A read may return fewer bytes than asked, so it repeats until four are in. An interrupted read
  // is retried; the end of the file or another error stops the loop, and a file cut short that way
  // counts as not ELF rather than as a failure.
  while (have < sizeof head) {
    const int64_t got = orvo::host::FdRead(fd, head + have, sizeof head - have);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += size_t(got);
  }
  orvo::host::FdClose(fd);
  *elf = have == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
  return true;
}

std::string LastComponent(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The value of the last BOOT2 line of a SYSTEM.CNF text; lines end at a line feed or a carriage
// return, and the key is compared with every blank taken out of it ("BOOT 2" is BOOT2).
bool Boot2Value(const std::string& text, std::string* value) {
  bool found = false;
  size_t start = 0;
  // A CR LF pair yields an empty line between its two characters, which has no '=' and is passed
  // over. After the last line start becomes size + 1, which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      std::string key;
      for (size_t i = 0; i < eq; ++i)
        if (!std::isspace(static_cast<unsigned char>(line[i]))) key.push_back(line[i]);
      if (Upper(key) == "BOOT2") {
        *value = line.substr(eq + 1);
        found = true;
      }
    }
    start = end + 1;
  }
  return found;
}

bool ReadFromDisc(const std::string& path, std::vector<uint8_t>* bytes, std::string* name,
                  std::string* serial, std::string* error) {
  IsoFs disc;
  if (!disc.Open(path, error)) return false;
  IsoFs::Entry cnf;
  if (!disc.Find("SYSTEM.CNF", &cnf)) return Fail(error, path + " has no SYSTEM.CNF");
  std::string text(size_t(std::min<uint64_t>(cnf.size, kSystemCnfBytes)), '\0');
  // Shrinks the text to the bytes really read, so the zero filling of a short read is not parsed.
  text.resize(size_t(disc.ReadBytes(uint64_t(cnf.sector) * kSectorBytes, text.size(), text.data())));

  std::string value;
  const std::string boot = Boot2Value(text, &value) ? BootPath(value) : std::string();
  IsoFs::Entry exe;
  if (boot.empty() || !disc.Find(boot, &exe) || exe.directory)
    return Fail(error, path + " boots " + (boot.empty() ? "nothing" : boot) + ", which is not on the disc");
  *name = Upper(LastComponent(boot));
  *serial = SerialOf(*name);
  // Checked before the buffer is allocated, since the size comes from the disc's own directory.
  if (exe.size > kMaxProgramBytes) return Fail(error, TooLarge(boot));
  std::vector<uint8_t> read(exe.size, 0);
  if (disc.ReadBytes(uint64_t(exe.sector) * kSectorBytes, read.size(), read.data()) < read.size())
    return Fail(error, "short read of " + boot);
  *bytes = std::move(read);
  return true;
}

}  // namespace

// Strips a boot value down to the path on the disc: "cdrom0:\SLUS_000.00;1" loses "cdrom0:", then
// ";1", then the leading backslash, and gives "SLUS_000.00". A blank value gives an empty path,
// which ReadFromDisc reports as booting nothing.
std::string BootPath(const std::string& value) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t first = 0;
  while (first < value.size() && blank(value[first])) ++first;
  std::string path = value.substr(first);
  const size_t colon = path.find(':');
  if (colon != std::string::npos) path.erase(0, colon + 1);
  const size_t version = path.find(';');
  if (version != std::string::npos) path.erase(version);
  while (!path.empty() && blank(path.back())) path.pop_back();
  size_t lead = 0;
  while (lead < path.size() && (path[lead] == '\\' || path[lead] == '/')) ++lead;
  return path.substr(lead);
}

bool ReadProgram(const std::string& path, std::vector<uint8_t>* bytes, std::string* name,
                 std::string* serial, std::string* error) {
  bool elf = false;
  if (!StartsWithElfMagic(path, &elf, error)) return false;
  if (!elf) return ReadFromDisc(path, bytes, name, serial, error);
  // Read into a local buffer, so a failure here leaves all three outputs as they were.
  std::vector<uint8_t> read;
  if (!ReadFileBytes(path, &read, error)) return false;
  *name = Upper(LastComponent(path));
  *serial = SerialOf(*name);
  *bytes = std::move(read);
  return true;
}

// Empties the caller's buffer first, so old contents are lost even when the read fails. Only the
// size fault gets its own message; other failures pass on the reader's reason.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  orvo::file::ReadFault fault = orvo::file::ReadFault::kNone;
  std::string reason;
  if (orvo::file::ReadWhole(path, kMaxProgramBytes, bytes, &reason, &fault)) return true;
  return Fail(error, fault == orvo::file::ReadFault::kTooLarge ? TooLarge(path) : reason);
}

}  // namespace orvo::app
