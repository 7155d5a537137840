// Region maps at the built-in map's scale (about 12,000 pointer words, 6,700 code pairs, 500 KB of
// JSON): parsing the text, and laying an executable out through the map into 32 MiB of memory.
// The map and the executable are synthetic.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/app/host/image_loader.h"
#include "engine/app/host/region_map.h"

namespace {

// The other release's data starts 0x380 bytes lower than kPalStart. kFileBytes comes to 0x306F0,
// or 198,384 bytes.
constexpr uint32_t kPalStart = 0x002D9D90, kPalBss = 0x0030A480, kPalEnd = 0x003DB200;
constexpr uint32_t kOtherStart = 0x002D9A10;
constexpr uint32_t kFileBytes = kPalBss - kPalStart;

// Little-endian, as byte 5 of the ELF header declares. The caller keeps at + 4 within b.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// One PT_LOAD holding the other release's file-backed data image.
std::vector<uint8_t> Executable() {
  // The data follows a 52-byte ELF header and one 32-byte program header, hence 84. Fields not set
  // below stay zero.
  std::vector<uint8_t> e(84 + kFileBytes, 0);
  e[0] = 0x7F, e[1] = 'E', e[2] = 'L', e[3] = 'F', e[4] = 1, e[5] = 1, e[6] = 1;
  e[18] = 8;
  Put32(e, 24, 0x00100008);
  Put32(e, 28, 52);
  e[42] = 32;
  e[44] = 1;
  Put32(e, 52, 1);
  Put32(e, 56, 84);
  Put32(e, 60, kOtherStart);
  Put32(e, 68, kFileBytes);
  Put32(e, 72, kFileBytes);
  // Until the modulo wraps, word n holds 0x00100000 + n * 148, which for n below 6,700 is the
  // first address of MapText's code pair n: word 2 holds 0x00100128. The modulo keeps every value
  // below kOtherStart.
  for (uint32_t i = 0; i + 4 <= kFileBytes; i += 4) Put32(e, 84 + i, 0x00100000 + (i * 37) % 0x1D9A00);
  return e;
}

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "\"0x%08X\"", v);
  return b;
}

std::string MapText(const std::string& sha256) {
  std::string t = "{\"schema\": 2, \"kind\": \"region-map\", \"serial\": \"SLUS-20000\", \"executable\": "
                  "\"SLUS_200.00\", \"elf\": {\"sha256\": \"" + sha256 + "\", \"entry\": \"0x00100008\"}, "
                  "\"image\": {\"pal_start\": " + Hex(kPalStart) + ", \"pal_bss_start\": " + Hex(kPalBss) +
                  ", \"pal_end\": " + Hex(kPalEnd) + "}, \"segments\": [";
  // Rounds down to 396, a whole number of words, so the 500 segments cover 198,000 bytes and leave
  // out the last 384.
  const uint32_t step = kFileBytes / 500;
  for (uint32_t i = 0; i < 500; ++i) {
    if (i) t += ", ";
    t += "{\"section\": \".data\", \"pal\": " + Hex(kPalStart + i * step) + ", \"other\": " +
         Hex(kOtherStart + i * step) + ", \"bytes\": " + std::to_string(step) + ", \"kind\": \"mixed\"}";
  }
  // 0x0030A100 is kOtherStart + kFileBytes, so the bss keeps the segments' 0x380 shift.
  t += "], \"bss\": [{\"pal\": " + Hex(kPalBss) + ", \"other\": " + Hex(0x0030A100) + ", \"bytes\": " +
       std::to_string(kPalEnd - kPalBss) + "}], \"pointers\": [";
  // Every fourth word; the last is at offset 191,984, still inside the segments.
  for (uint32_t i = 0; i < 12000; ++i) t += (i ? ", " : "") + Hex(kPalStart + i * 16);
  t += "], \"code\": [";
  for (uint32_t i = 0; i < 6700; ++i) t += std::string(i ? ", " : "") + "[" + Hex(0x00100000 + i * 148) + ", " + Hex(0x00100000 + i * 148 + 8) + "]";
  // Offset 4 lies between the pointer words at offsets 0 and 16.
  t += "], \"fills\": [[" + Hex(kPalStart + 4) + ", 1]]}";
  return t;
}

void BM_ParseRegionMap(benchmark::State& state) {
  // Built before the loop, so that only the parsing is timed.
  const std::string text = MapText(std::string(64, '0'));
  for (auto _ : state) {
    orvo::app::RegionMap map;
    benchmark::DoNotOptimize(orvo::app::ParseRegionMap(text, &map, nullptr));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseRegionMap)->Unit(benchmark::kMillisecond);

void BM_LoadImageThroughMap(benchmark::State& state) {
  const std::vector<uint8_t> elf = Executable();
  orvo::app::RegionMap map;
  // The hash is taken from elf itself, so the map names the very bytes it is used with.
  if (!orvo::app::ParseRegionMap(MapText(orvo::app::Sha256OfBytes(elf)), &map, nullptr)) {
    state.SkipWithError("the synthetic map does not read");
    return;
  }
  // Allocated once and not cleared between passes, so each pass writes over the last one's result.
  // kPalEnd is below 4 MiB, well inside it.
  std::vector<uint8_t> memory(0x2000000, 0);
  for (auto _ : state) {
    orvo::app::MapLoadReport report;
    benchmark::DoNotOptimize(
        orvo::app::LoadImageThroughMap(elf, map, memory.data(), memory.size(), &report, nullptr));
  }
}
BENCHMARK(BM_LoadImageThroughMap)->Unit(benchmark::kMillisecond);

}  // namespace
