/*
 * Reads the game's ELF from a disc, copies its data image into guest memory and swaps function
 * addresses found there for the module's function indices. ReadElfFromDisc or ReadElfFromIso
 * supplies the bytes that LoadRetailImage and ReadRetailWords parse with the same header helpers.
 * PatchRetailCodePointers works on guest memory, so it belongs after the load; it takes the ported
 * functions from the module itself and the other known starts from its caller. Its report feeds
 * the two text functions at the end.
 */
#include "hle/retail/retail_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "engine/app/host/iso_fs.h"
#include "engine/base/bytes.h"
#include "engine/base/failure.h"

namespace qr {
namespace {

constexpr uint32_t kElfHeaderBytes = 52;
constexpr uint32_t kProgramHeaderBytes = 32;  // the fields read here: type to file size
constexpr uint32_t kRetailEntry = 0x00100008u;

using orvo::Fail;

// The size test matters as much as the magic: header fields are read at fixed offsets up to byte
// 45, so this has to pass before ReadProgramHeaders or any other header read.
bool HasMagic(const std::vector<uint8_t>& elf) {
  return elf.size() >= kElfHeaderBytes && elf[0] == 0x7F && elf[1] == 'E' && elf[2] == 'L' &&
         elf[3] == 'F';
}

struct ProgramHeaders {
  uint32_t offset = 0;
  uint32_t entry_size = 0;
  uint32_t count = 0;
};

// The program-header table, when it lies inside the file and its entries are large enough to read.
bool ReadProgramHeaders(const std::vector<uint8_t>& elf, ProgramHeaders* ph) {
  ph->offset = orvo::bytes::Load32(&elf[28]);
  ph->entry_size = orvo::bytes::Load16(&elf[42]);
  ph->count = orvo::bytes::Load16(&elf[44]);
  if (ph->count != 0 && ph->entry_size < kProgramHeaderBytes) return false;
  // Summed in 64 bits: offset 0xFFFFFFF0 with one 32-byte entry would wrap to 0x10 in 32 bits and
  // pass as inside the file.
  return uint64_t(ph->offset) + uint64_t(ph->entry_size) * ph->count <= elf.size();
}

struct Segment {
  uint32_t type, offset, vaddr, filesz;
};
// Does no checking of its own: it needs a table accepted by ReadProgramHeaders and n below its
// count. With offset 52 and 32-byte entries, entry 2 starts at byte 116.
Segment SegmentAt(const std::vector<uint8_t>& elf, const ProgramHeaders& ph, uint32_t n) {
  const size_t at = size_t(ph.offset) + size_t(ph.entry_size) * n;
  return {orvo::bytes::Load32(&elf[at]), orvo::bytes::Load32(&elf[at + 4]),
          orvo::bytes::Load32(&elf[at + 8]), orvo::bytes::Load32(&elf[at + 16])};
}

bool ReadEntry(const orvo::app::IsoFs& volume, const orvo::app::IsoFs::Entry& entry, const std::string& name,
               std::vector<uint8_t>& out, std::string* error) {
  // The size comes from the disc image: the game's program is a few MiB, so a larger entry, or one
  // whose extent lies past the volume, is refused before anything is allocated for it.
  constexpr uint64_t kMaxProgram = 64ull << 20;
  if (entry.size > kMaxProgram) {
    return Fail(error, name + " is too large to be the game's program (" + std::to_string(entry.size) +
                           " bytes)");
  }
  if (uint64_t(entry.sector) * 2048 + entry.size > volume.ImageBytes()) {
    return Fail(error, "short read of " + name);
  }
  out.assign(entry.size, 0);
  // The extent was inside the volume, but the read itself can still come up short, so the count is
  // compared again.
  const uint64_t got = volume.ReadBytes(uint64_t(entry.sector) * 2048, entry.size, out.data());
  if (got != entry.size) return Fail(error, "short read of " + name);
  return true;
}

}  // namespace

bool ReadElfFromDisc(const orvo::app::IsoFs& volume, const std::string& name, std::vector<uint8_t>& out,
                     std::string* error) {
  orvo::app::IsoFs::Entry entry;
  if (!volume.IsOpen() || !volume.Find(name, &entry) || entry.directory) {
    return Fail(error, name + " not found on the disc");
  }
  return ReadEntry(volume, entry, name, out, error);
}

// Opens a volume of its own for this one read; ReadElfFromDisc does the same work on a volume the
// caller already holds open.
bool ReadElfFromIso(const std::string& image_path, const std::string& name, std::vector<uint8_t>& out,
                    std::string* error) {
  orvo::app::IsoFs volume;
  std::string open_error;
  if (!volume.Open(image_path, &open_error)) return Fail(error, open_error);
  orvo::app::IsoFs::Entry entry;
  if (!volume.Find(name, &entry) || entry.directory) {
    return Fail(error, name + " not found in " + image_path);
  }
  return ReadEntry(volume, entry, name, out, error);
}

// Checks run from the cheapest identity tests to the memory bounds, all before the first write.
// The fixed entry address rejects other MIPS programs that are valid ELF files.
bool LoadRetailImage(GameModuleEnv& env, const std::vector<uint8_t>& elf, const RetailImage& image,
                     std::string* error) {
  static const char kNoSegment[] = "no PT_LOAD segment covers the retail data image 0x2D9D90..0x30A480";
  if (!HasMagic(elf)) return Fail(error, "not an ELF file");
  if (elf[4] != 1 || elf[5] != 1) return Fail(error, "not a 32-bit little-endian ELF");
  if (orvo::bytes::Load16(&elf[18]) != 8) return Fail(error, "not a MIPS ELF");
  if (orvo::bytes::Load32(&elf[24]) != kRetailEntry) {
    return Fail(error, "ELF entry is not 0x00100008 (expected the retail PAL executable)");
  }
  ProgramHeaders ph;
  if (!ReadProgramHeaders(elf, &ph)) return Fail(error, "program headers out of range");
  if (ph.count == 0) return Fail(error, kNoSegment);
  // The second comparison keeps the length of the zero fill below from going negative and wrapping
  // to a huge size. Together the two also bound the copies, which stop at file_part_end.
  if (env.main == nullptr || uint64_t(image.zero_fill_end) > env.main->size() ||
      image.file_part_end > image.zero_fill_end) {
    return Fail(error, "retail image outside guest memory");
  }
  uint8_t* guest = env.main->begin();
  bool copied = false;
  for (uint32_t n = 0; n < ph.count; ++n) {
    const Segment s = SegmentAt(elf, ph, n);
    if (s.type != 1) continue;
    // Each loadable segment is clipped to the file-backed part of the data image, so code before
    // it is not copied. For a segment at 0x100000 with file offset 0x1000 and an image starting at
    // 0x2D9D90, lo is 0x2D9D90 and the copy starts at file offset 0x1DAD90.
    const uint64_t lo = std::max<uint64_t>(s.vaddr, image.data_start);
    const uint64_t hi = std::min<uint64_t>(uint64_t(s.vaddr) + s.filesz, image.file_part_end);
    if (hi <= lo) continue;
    const uint64_t from = uint64_t(s.offset) + (lo - s.vaddr);
    if (from + (hi - lo) > elf.size()) return Fail(error, "PT_LOAD file range out of the ELF");
    std::memcpy(guest + lo, elf.data() + from, size_t(hi - lo));
    copied = true;
  }
  if (!copied) return Fail(error, kNoSegment);
  // The zero fill has no bytes in the file, so it is cleared here; otherwise whatever guest memory
  // held before would remain.
  std::memset(guest + image.file_part_end, 0, image.zero_fill_end - image.file_part_end);
  return true;
}

// Answers from the file and not from guest memory, so it gives the original words even after the
// pointers were patched. On false `out` is empty.
bool ReadRetailWords(const std::vector<uint8_t>& elf, uint32_t address, uint32_t count,
                     std::vector<uint32_t>& out) {
  out.clear();
  if (!HasMagic(elf)) return false;
  ProgramHeaders ph;
  if (!ReadProgramHeaders(elf, &ph) || ph.count == 0) return false;
  const uint64_t want_end = uint64_t(address) + 4ull * count;
  for (uint32_t n = 0; n < ph.count; ++n) {
    const Segment s = SegmentAt(elf, ph, n);
    // One segment must hold the whole range in its file bytes: three words at 0x1000 need it to
    // reach 0x100C. A range split over two segments, or lying in a segment's zero fill, is not
    // found. The test on vaddr also keeps the subtraction below from wrapping.
    if (s.type != 1 || s.vaddr > address || uint64_t(s.vaddr) + s.filesz < want_end) continue;
    const uint64_t from = uint64_t(s.offset) + (address - s.vaddr);
    if (from + 4ull * count > elf.size()) return false;
    for (uint32_t i = 0; i < count; ++i)
      out.push_back(orvo::bytes::Load32(&elf[size_t(from + 4ull * i)]));
    return true;
  }
  return false;
}

// Pairs of retail address and function index, read from two globals of the module. Every failure
// gives an empty list, which looks the same as a module that ports nothing.
std::vector<std::pair<uint32_t, uint32_t>> RetailFunctionList(const GameModuleEnv& env) {
  std::vector<std::pair<uint32_t, uint32_t>> list;
  uint32_t pairs_at = 0, count_at = 0;
  if (env.instance == nullptr || env.main == nullptr ||
      !env.instance->Global("qr_retail_functions", &pairs_at) ||
      !env.instance->Global("qr_retail_function_count", &count_at)) {
    return list;
  }
  const uint8_t* count = env.main->Pointer(count_at, 4);
  if (count == nullptr) return list;
  const uint32_t n = orvo::bytes::Load32(count);
  // The count comes from guest memory, so the table's full length is asked for in 64 bits before
  // anything is reserved or read.
  const uint8_t* pairs = env.main->Pointer(pairs_at, uint64_t(n) * 8);
  if (pairs == nullptr) return list;
  list.reserve(n);
  for (uint32_t i = 0; i < n; ++i)
    list.emplace_back(orvo::bytes::Load32(pairs + 8 * i), orvo::bytes::Load32(pairs + 8 * i + 4));
  return list;
}

// Sorts each aligned word of the scan range into one of four cases: outside the code range,
// ported, known but not ported, or stray. Just the ported ones are rewritten; the others keep
// their value and are at most counted.
CodePointerReport PatchRetailCodePointers(GameModuleEnv& env, const std::vector<uint32_t>& known_starts) {
  CodePointerReport report;
  std::unordered_map<uint32_t, uint32_t> ported;
  for (const auto& [address, index] : RetailFunctionList(env)) ported.emplace(address, index);  // first wins
  std::vector<uint32_t> starts = known_starts;
  // The binary search below needs sorted input, and the caller's list may come in any order.
  std::sort(starts.begin(), starts.end());
  const RetailImage image;
  uint8_t* words = env.main != nullptr ? env.main->Pointer(kCodePointerScanStart,
                                                          kCodePointerScanEnd - kCodePointerScanStart)
                                       : nullptr;
  if (words == nullptr) return report;
  for (uint32_t at = kCodePointerScanStart; at + 4 <= kCodePointerScanEnd; at += 4) {
    uint8_t* w = words + (at - kCodePointerScanStart);
    report.words_scanned += 1;
    const uint32_t v = orvo::bytes::Load32(w);
    // The range is half open, so a word equal to code_end is left alone and not counted as stray.
    if (v < image.code_start || v >= image.code_end) continue;
    auto it = ported.find(v);
    if (it != ported.end()) {
      const uint32_t index = it->second;
      // Written byte by byte in the guest's little-endian order, whatever the host uses: index
      // 0x0123 becomes 23 01 00 00.
      w[0] = uint8_t(index), w[1] = uint8_t(index >> 8), w[2] = uint8_t(index >> 16), w[3] = uint8_t(index >> 24);
      report.patched += 1;
    } else if (std::binary_search(starts.begin(), starts.end(), v)) {
      report.unported_bodies += 1;
      // The counter goes on after the list is full, so unported_bodies can exceed the number of
      // entries listed.
      if (report.unported.size() < CodePointerReport::kUnportedListMax) report.unported.emplace_back(at, v);
    } else {
      report.stray_in_code_range += 1;
    }
  }
  return report;
}

std::string RetailImageLine(uint64_t elf_bytes, const CodePointerReport& r) {
  char line[256];
  std::snprintf(line, sizeof line,
                "[quillrun] retail image loaded (%lu-byte ELF); code pointers: %u words scanned, %u "
                "patched, %u unported bodies, %u stray in code range\n",
                static_cast<unsigned long>(elf_bytes), r.words_scanned, r.patched, r.unported_bodies,
                r.stray_in_code_range);
  return line;
}

// Prints the capped list, one line per word, so it can show fewer lines than the count in
// RetailImageLine. An empty list gives an empty string.
std::string UnportedLines(const CodePointerReport& r) {
  std::string text;
  for (const auto& [word, function] : r.unported) {
    char line[80];
    std::snprintf(line, sizeof line, "  unported: word 0x%08X -> retail function 0x%08X\n", word, function);
    text += line;
  }
  return text;
}

const uint32_t qr_known_function_starts[] = {0};
const uint32_t qr_known_function_start_count = 0;

// The count, and not the array's size, decides how many starts are returned; at 0 the vector is
// empty.
std::vector<uint32_t> KnownFunctionStarts() {
  return std::vector<uint32_t>(qr_known_function_starts, qr_known_function_starts + qr_known_function_start_count);
}

}  // namespace qr
