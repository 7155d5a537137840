/*
 * Builds a data image in a memory span that is indexed directly by address, taking the bytes from
 * an ELF's loadable segments. ReadLoads validates the headers for both loaders, and CopyRun then
 * relies on those checks when it copies. The mapped load works in a fixed order: clear the image,
 * copy the segments to their new addresses, translate the pointer words, then write the fill
 * words. Each step works on what the one before it left in memory.
 */
#include "engine/app/host/image_loader.h"

#include <algorithm>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/failure.h"
#include "engine/hash/sha256.h"

namespace orvo::app {
namespace {

constexpr uint64_t kHeaderBytes = 52;
// The size of a 32-bit ELF program header. A larger entry size is accepted and used as the stride.
constexpr uint64_t kMinProgramHeader = 32;

using orvo::Fail;

// Copies the file bytes of the address run [address, address + length) that lie in the loads to
// memory at `to` + (their address - address). The loads are inside the file (ReadLoads) and the
// caller has checked [to, to + length) against the memory.
void CopyRun(const std::vector<uint8_t>& elf, const std::vector<Load>& loads, uint64_t address,
             uint64_t length, uint8_t* to) {
  const uint64_t end = address + length;
  for (const Load& load : loads) {
    // Clips the run to the load's file bytes, not its memory size. For a run of 0x100 bytes at
    // 0x1000 and a load at 0x1080 with 0x200 file bytes, 0x80 bytes land at `to` + 0x80 and the
    // first 0x80 stay as the caller left them.
    const uint64_t lo = std::max<uint64_t>(address, load.vaddr);
    const uint64_t hi = std::min<uint64_t>(end, uint64_t(load.vaddr) + load.file_size);
    if (hi <= lo) continue;
    std::memcpy(to + (lo - address), elf.data() + load.file_offset + (lo - load.vaddr), size_t(hi - lo));
  }
}

}  // namespace

bool ReadLoads(const std::vector<uint8_t>& elf, std::vector<Load>* loads, uint32_t* entry,
               std::string* error) {
  const uint64_t size = elf.size();
  // The size test comes first, as the fixed header offsets read here and below all lie within
  // those 52 bytes.
  if (size < kHeaderBytes || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F' ||
      elf[4] != 1 || elf[5] != 1)
    return Fail(error, "not a 32-bit little-endian ELF");
  if (bytes::Load16(&elf[18]) != 8) return Fail(error, "not a MIPS ELF");
  const uint32_t entry_address = bytes::Load32(&elf[24]);
  const uint64_t phoff = bytes::Load32(&elf[28]);
  const uint64_t entsize = bytes::Load16(&elf[42]);
  const uint64_t count = bytes::Load16(&elf[44]);
  // Count and entry size are 16-bit values, so the sum cannot overflow 64 bits.
  if (entsize < kMinProgramHeader || phoff + count * entsize > size)
    return Fail(error, "program headers out of range");
  std::vector<Load> found;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* ph = elf.data() + phoff + i * entsize;
    if (bytes::Load32(ph) != 1) continue;
    Load load;
    load.file_offset = bytes::Load32(ph + 4);
    load.vaddr = bytes::Load32(ph + 8);
    load.file_size = bytes::Load32(ph + 16);
    load.mem_size = bytes::Load32(ph + 20);
    // Added in 64 bits: a 32-bit sum could wrap and let an extent outside the file through.
    if (uint64_t(load.file_offset) + load.file_size > size)
      return Fail(error, "a PT_LOAD's file range is out of the ELF");
    found.push_back(load);
  }
  if (found.empty()) return Fail(error, "no PT_LOAD segment");
  // The outputs are written only once every header has passed, and either may be null.
  if (loads) *loads = std::move(found);
  if (entry) *entry = entry_address;
  return true;
}

namespace {

// Where the map sends the pointer value `v`: its code or data entry, else the range holding
// it; false where it maps nowhere. `r` counts which.
bool MapPointer(const RegionMap& map, const std::vector<RegionMap::Range>& ranges, uint32_t v,
                uint32_t* mapped, MapLoadReport* r) {
  // The binary searches need map.code and map.data sorted by their first member. Exact entries are
  // tried before the ranges, so they override the plain shift a range would give.
  auto by_first = [](const std::pair<uint32_t, uint32_t>& p, uint32_t x) { return p.first < x; };
  if (!map.code.empty()) {
    const auto it = std::lower_bound(map.code.begin(), map.code.end(), v, by_first);
    if (it != map.code.end() && it->first == v) {
      *mapped = it->second;
      ++r->code_words;
      return true;
    }
  }
  if (!map.data.empty()) {
    const auto it = std::lower_bound(map.data.begin(), map.data.end(), v, by_first);
    if (it != map.data.end() && it->first == v) {
      *mapped = it->second;
      ++r->data_words;
      return true;
    }
  }
  // Finds the first range that starts above `v`; the one before it is the only candidate. With
  // other 0x200000, pal 0x1F0000 and 0x1000 bytes, 0x200010 becomes 0x1F0010, while 0x201000 is
  // just past the end and stays unmapped.
  const auto above = std::upper_bound(ranges.begin(), ranges.end(), v,
                                      [](uint32_t value, const RegionMap::Range& range) {
                                        return value < range.other;
                                      });
  if (above != ranges.begin()) {
    const RegionMap::Range& range = *(above - 1);
    if (uint64_t(v) < uint64_t(range.other) + range.bytes) {
      *mapped = range.pal + (v - range.other);
      ++r->range_words;
      return true;
    }
  }
  return false;
}

// Rewrites the map's pointer words inside the loaded image (below its bss) to the addresses
// they take in this image.
void RelocatePointers(const RegionMap& map, uint8_t* memory, MapLoadReport* r) {
  const uint64_t start = map.pal_start;
  const uint64_t bss_start = map.pal_bss_start;
  std::vector<RegionMap::Range> ranges = map.segments;
  ranges.insert(ranges.end(), map.bss.begin(), map.bss.end());
  // MapPointer searches segments and bss as one list, so they are merged and sorted by the other
  // release's address. Where two ranges start at the same address, the one with the higher pal
  // comes last and is the one used.
  std::sort(ranges.begin(), ranges.end(), [](const RegionMap::Range& a, const RegionMap::Range& b) {
    return a.other != b.other ? a.other < b.other : a.pal < b.pal;
  });
  for (const uint32_t p : map.pointers) {
    // Only words that lie wholly between the image start and the bss are touched.
    if (p < start || uint64_t(p) + 4 > bss_start) continue;
    ++r->pointer_words;
    uint8_t* word = memory + p;
    uint32_t mapped = 0;
    // The word still holds the other release's address. Each pointer should be listed once, since
    // a repeat would translate an already translated value.
    if (MapPointer(map, ranges, bytes::Load32(word), &mapped, r)) {
      bytes::Store32(word, mapped);
    } else {
      // A value that maps nowhere is left in memory unchanged and only counted.
      ++r->unmapped_words;
    }
  }
}

}  // namespace

bool LoadImageThroughMap(const std::vector<uint8_t>& elf, const RegionMap& map, uint8_t* memory,
                         uint64_t memory_size, MapLoadReport* report, std::string* error) {
  MapLoadReport local;
  MapLoadReport& r = report ? *report : local;
  // The report is reset before any check, so a failed load leaves it zeroed rather than stale.
  r = MapLoadReport{};

  const std::string digest = orvo::hash::Sha256::HexOf(elf.data(), elf.size());
  if (digest != map.elf_sha256)
    return Fail(error, "the region map was made for another executable (sha256 " +
                           map.elf_sha256.substr(0, 16) + "..., this one " + digest.substr(0, 16) + "...)");
  std::vector<Load> loads;
  uint32_t entry = 0;
  if (!ReadLoads(elf, &loads, &entry, error)) return false;
  // An entry of 0 in the map means there is nothing to compare.
  if (map.elf_entry != 0 && map.elf_entry != entry)
    return Fail(error, "the executable's entry point is not the map's");
  // A map made in memory has not been through the reader's range check; an inverted range would
  // not fit any memory either.
  if (memory_size < map.pal_end || map.pal_start > map.pal_bss_start || map.pal_bss_start > map.pal_end)
    return Fail(error, "the region map's image does not fit the memory");

  const uint64_t start = map.pal_start;
  const uint64_t bss_start = map.pal_bss_start;
  std::memset(memory + start, 0, size_t(map.pal_end - start));

  for (const RegionMap::Range& s : map.segments) {
    // Clips the segment to the part of the image below the bss. With start 0x1000, a segment at
    // 0x0FF0 of 0x40 bytes places 0x30 bytes, read from `other` + 0x10.
    const uint64_t lo = std::max<uint64_t>(s.pal, start);
    const uint64_t hi = std::min<uint64_t>(uint64_t(s.pal) + s.bytes, bss_start);
    if (hi <= lo) continue;
    const uint64_t n = hi - lo;
    // Clears what an overlapping earlier segment placed here, so bytes the ELF does not supply are
    // zero.
    std::memset(memory + lo, 0, size_t(n));
    CopyRun(elf, loads, uint64_t(s.other) + (lo - s.pal), n, memory + lo);
    ++r.segments_copied;
    r.bytes_copied += n;
  }

  // Must follow the copy, which supplies the words to translate, and precede the fills, whose
  // values are final and must not be translated.
  RelocatePointers(map, memory, &r);

  for (const auto& [address, value] : map.fills) {
    if (address < start || uint64_t(address) + 4 > bss_start) continue;
    bytes::Store32(memory + address, value);
    ++r.kept_words;
  }
  return true;
}

bool LoadImageNative(const std::vector<uint8_t>& elf, uint32_t start, uint32_t bss_start, uint32_t end,
                     uint8_t* memory, uint64_t memory_size, std::string* error) {
  std::vector<Load> loads;
  if (!ReadLoads(elf, &loads, nullptr, error)) return false;
  if (end < bss_start || bss_start < start || memory_size < end)
    return Fail(error, "the image range does not fit the memory");
  // Also keeps memset and CopyRun from being handed a null `memory` for an empty image.
  if (end == start) return true;  // nothing to place (the memory may be empty)
  std::memset(memory + start, 0, size_t(bss_start - start));
  // Copies only file-backed bytes, hence the clearing first. File bytes at or above bss_start are
  // not copied.
  CopyRun(elf, loads, start, bss_start - start, memory + start);
  std::memset(memory + bss_start, 0, size_t(end - bss_start));
  return true;
}

}  // namespace orvo::app
