// The retail-image loaders, the region-map reader and the archive renames. The first byte picks
// the reader; the rest is its input: 0 an executable (loaded natively and through a map made for
// it), 1 a region-map text (loaded through, over a small fixed executable), 2 an archive index.
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/host/archive_rename.h"
#include "engine/app/host/image_loader.h"
#include "engine/app/host/region_map.h"

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A 32-bit little-endian MIPS ELF with one PT_LOAD of 64 bytes at 0x100.
std::vector<uint8_t> SmallElf() {
  std::vector<uint8_t> e(52 + 32 + 64, 0);
  e[0] = 0x7F, e[1] = 'E', e[2] = 'L', e[3] = 'F', e[4] = 1, e[5] = 1, e[6] = 1;
  e[18] = 8;
  Put32(e, 24, 0x00100008);
  Put32(e, 28, 52);
  e[42] = 32;
  e[44] = 1;
  Put32(e, 52, 1);
  Put32(e, 56, 84);
  Put32(e, 60, 0x100);
  Put32(e, 68, 64);
  Put32(e, 72, 64);
  for (size_t i = 84; i < e.size(); ++i) e[i] = uint8_t(i * 7);
  return e;
}

void LoadThrough(const std::vector<uint8_t>& elf, orvo::app::RegionMap map, uint64_t memory_size) {
  map.elf_sha256 = orvo::app::Sha256OfBytes(elf);
  std::vector<uint8_t> memory(size_t(memory_size), 0);
  orvo::app::MapLoadReport report;
  orvo::app::LoadImageThroughMap(elf, map, memory.data(), memory.size(), &report, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  const std::vector<uint8_t> rest(data + 1, data + size);
  if (mode == 0) {
    std::vector<orvo::app::Load> loads;
    uint32_t entry = 0;
    orvo::app::ReadLoads(rest, &loads, &entry, nullptr);
    std::vector<uint8_t> memory(0x400, 0);
    orvo::app::LoadImageNative(rest, 0x100, 0x200, 0x300, memory.data(), memory.size(), nullptr);
    orvo::app::RegionMap map;
    map.pal_start = 0x100;
    map.pal_bss_start = 0x200;
    map.pal_end = 0x300;
    map.segments = {{0x0F0, 0x100, 0x40}, {0x1F0, 0xFFFFFFF0u, 0x40}};
    map.bss = {{0x200, 0x140, 0x100}};
    for (uint32_t p = 0xFC; p < 0x204; p += 4) map.pointers.push_back(p);
    map.pointers.push_back(0x1FD);
    map.code = {{0x104, 0x1}, {0xFFFFFFFFu, 2}};
    map.fills = {{0x1FE, 3}, {0x100, 4}};
    LoadThrough(rest, map, 0x400);
  } else if (mode == 1) {
    orvo::app::RegionMap map;
    if (!orvo::app::ParseRegionMap(std::string(rest.begin(), rest.end()), &map, nullptr)) return 0;
    if (map.pal_end > (1u << 20)) return 0;  // the loader refuses it; keep the buffer small
    LoadThrough(SmallElf(), map, map.pal_end);
  } else {
    std::vector<uint8_t> out;
    std::vector<std::string> changes;
    orvo::app::RenameArchiveEntries(rest, {{"A\\B_EURO", "a\\b", 0}, {"X", "A\\B_EURO", 0}}, &out, &changes, nullptr);
  }
  return 0;
}

extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  static const std::vector<uint8_t> seed = [] {
    std::vector<uint8_t> s = {0};
    const std::vector<uint8_t> elf = SmallElf();
    s.insert(s.end(), elf.begin(), elf.end());
    return s;
  }();
  *data = seed.data();
  return seed.size();
}
