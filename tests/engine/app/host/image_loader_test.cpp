#include "engine/app/host/image_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/elf_writer.h"

namespace orvo::app {
namespace {

using qr::fixtures::PutU16;
using qr::fixtures::PutU32;

constexpr uint32_t kStart = 0x1000, kBss = 0x2000, kEnd = 0x3000, kMemory = 0x4000;
constexpr uint8_t kUntouched = 0xEE;

uint32_t Word(const std::vector<uint8_t>& m, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, &m[at], 4);
  return v;
}

// The other release's executable: two loads, [0x800, 0xA00) and [0xA00, 0xC00), with words placed
// at other addresses.
std::vector<uint8_t> OtherExecutable() {
  std::vector<uint8_t> data(0x400, 0);
  auto put = [&](uint32_t other, uint32_t value) { PutU32(data, other - 0x800, value); };
  put(0x880, 0x890);       // a code pair's first that also lies in a segment: the pair wins
  put(0x884, 0xABCD);      // a data pair
  put(0x888, 0x905);       // inside segment B (other 0x900 -> PAL 0x1F80)
  put(0x88C, 0xC10);       // inside the bss range (other 0xC00 -> PAL 0x2000)
  put(0x890, 0x12345678);  // nothing: stays
  put(0x97C, 0x800);       // at PAL 0x1FFC: inside segment A (other 0x800 -> PAL 0xF80)
  for (uint32_t i = 0x9F0; i < 0xA00; ++i) data[i - 0x800] = 0x55;
  for (uint32_t i = 0xA00; i < 0xA10; ++i) data[i - 0x800] = 0x66;
  for (uint32_t i = 0xBF0; i < 0xC00; ++i) data[i - 0x800] = 0x77;
  qr::fixtures::ElfSpec spec;
  spec.entry = 0x00100008;
  spec.sections.push_back({".data", 1, 3, 0x800, std::vector<uint8_t>(data.begin(), data.begin() + 0x200), 0});
  spec.sections.push_back({".sdata", 1, 3, 0xA00, std::vector<uint8_t>(data.begin() + 0x200, data.end()), 0});
  return qr::fixtures::WriteMipsElf(spec).bytes;
}

RegionMap MapFor(const std::vector<uint8_t>& elf) {
  RegionMap map;
  map.elf_sha256 = Sha256OfBytes(elf);
  map.elf_entry = 0x00100008;
  map.pal_start = kStart;
  map.pal_bss_start = kBss;
  map.pal_end = kEnd;
  map.segments = {
      {0x0F80, 0x800, 0x100},  // A: starts below pal_start, clipped to [0x1000, 0x1080)
      {0x1F80, 0x900, 0x100},  // B: runs past pal_bss_start, clipped to [0x1F80, 0x2000)
      {0x2100, 0xA00, 0x10},   // C: wholly in the zero fill, skipped
      {0x1400, 0xBF0, 0x20},   // D: half of it past the last load, that half stays zero
      {0x1800, 0x9F0, 0x20},   // E: across both loads
  };
  map.bss = {{0x2000, 0xC00, 0x1000}};
  map.pointers = {0x1000, 0x1004, 0x1008, 0x100C, 0x1010, 0x1FFC, 0x1FFD, 0x0FFC};
  map.code = {{0x890, 0x123456}};
  map.data = {{0xABCD, 0x5555}};
  map.fills = {{0x0F00, 1}, {0x1004, 0xFEEDFACE}, {0x1FFE, 1}};
  return map;
}

TEST(ImageLoaderTest, ThroughAMapClipsTranslatesAndFills) {
  const std::vector<uint8_t> elf = OtherExecutable();
  const RegionMap map = MapFor(elf);
  std::vector<uint8_t> memory(kMemory, kUntouched);
  MapLoadReport report;
  report.kept_words = 99;
  std::string error;
  ASSERT_TRUE(LoadImageThroughMap(elf, map, memory.data(), memory.size(), &report, &error)) << error;

  EXPECT_EQ(report.segments_copied, 4u);
  EXPECT_EQ(report.bytes_copied, 0x80u + 0x80u + 0x20u + 0x20u);
  EXPECT_EQ(report.pointer_words, 6u);
  EXPECT_EQ(report.code_words, 1u);
  EXPECT_EQ(report.data_words, 1u);
  EXPECT_EQ(report.range_words, 3u);
  EXPECT_EQ(report.unmapped_words, 1u);
  EXPECT_EQ(report.kept_words, 1u);

  EXPECT_EQ(Word(memory, 0x1000), 0x123456u);     // code pair before the range
  EXPECT_EQ(Word(memory, 0x1004), 0xFEEDFACEu);   // the fill overwrote the data pair's word
  EXPECT_EQ(Word(memory, 0x1008), 0x1F85u);       // by segment B
  EXPECT_EQ(Word(memory, 0x100C), 0x2010u);       // by the bss range
  EXPECT_EQ(Word(memory, 0x1010), 0x12345678u);   // unmapped, as read
  EXPECT_EQ(Word(memory, 0x1FFC), 0x0F80u);       // the last word of the file-backed part
  for (uint32_t i = 0x1400; i < 0x1410; ++i) EXPECT_EQ(memory[i], 0x77) << i;
  for (uint32_t i = 0x1410; i < 0x1420; ++i) EXPECT_EQ(memory[i], 0) << i;
  for (uint32_t i = 0x1800; i < 0x1810; ++i) EXPECT_EQ(memory[i], 0x55) << i;
  for (uint32_t i = 0x1810; i < 0x1820; ++i) EXPECT_EQ(memory[i], 0x66) << i;
  for (uint32_t i = kBss; i < kEnd; ++i) ASSERT_EQ(memory[i], 0) << i;  // nothing written in the fill
  EXPECT_EQ(memory[kStart - 1], kUntouched);
  EXPECT_EQ(memory[kEnd], kUntouched);
  EXPECT_EQ(memory[0x0F00], kUntouched);  // the fill below pal_start was skipped

  // No report wanted.
  EXPECT_TRUE(LoadImageThroughMap(elf, map, memory.data(), memory.size(), nullptr, nullptr));
}

// Mutations of a good executable and map, each failing before any write.
TEST(ImageLoaderTest, FailuresLeaveMemoryUntouched) {
  const std::vector<uint8_t> good = OtherExecutable();
  const uint32_t phoff = Word(good, 28);
  struct Case {
    const char* message;
    std::function<void(std::vector<uint8_t>&)> elf;
    std::function<void(RegionMap&)> map;
    uint64_t memory = kMemory;
  } cases[] = {
      {"not a 32-bit little-endian ELF", [](auto& e) { e.resize(51); }, nullptr},
      {"not a 32-bit little-endian ELF", [](auto& e) { e[5] = 2; }, nullptr},
      {"not a 32-bit little-endian ELF", [](auto& e) { e[4] = 2; }, nullptr},
      {"not a 32-bit little-endian ELF", [](auto& e) { e[1] = 'X'; }, nullptr},
      {"not a MIPS ELF", [](auto& e) { PutU16(e, 18, 3); }, nullptr},
      {"program headers out of range", [](auto& e) { PutU16(e, 42, 28); }, nullptr},
      {"program headers out of range", [](auto& e) { PutU16(e, 44, 0xFFFF); }, nullptr},
      {"program headers out of range", [](auto& e) { PutU32(e, 28, 0xFFFFFFF0u); }, nullptr},
      {"a PT_LOAD's file range is out of the ELF", [&](auto& e) { PutU32(e, phoff + 32 + 16, 0xFFFFFFFFu); }, nullptr},
      {"a PT_LOAD's file range is out of the ELF", [&](auto& e) { PutU32(e, phoff + 4, uint32_t(e.size())); }, nullptr},
      {"no PT_LOAD segment", [&](auto& e) { PutU32(e, phoff, 0); PutU32(e, phoff + 32, 6); }, nullptr},
      {"the executable's entry point is not the map's", nullptr, [](RegionMap& m) { m.elf_entry = 0x00100010; }},
      {"the region map's image does not fit the memory", nullptr, nullptr, kEnd - 1},
      {"the region map's image does not fit the memory", nullptr, [](RegionMap& m) { m.pal_start = kBss + 4; }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> elf = good;
    if (c.elf) c.elf(elf);
    RegionMap map = MapFor(elf);
    if (c.map) c.map(map);
    std::vector<uint8_t> memory(kMemory, kUntouched);
    std::string error;
    EXPECT_FALSE(LoadImageThroughMap(elf, map, memory.data(), c.memory, nullptr, &error)) << c.message;
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(memory, std::vector<uint8_t>(kMemory, kUntouched)) << c.message;
  }

  // The digest is checked first.
  RegionMap map = MapFor(good);
  map.elf_sha256 = std::string(64, 'a');
  std::string error;
  std::vector<uint8_t> memory(kMemory, kUntouched);
  EXPECT_FALSE(LoadImageThroughMap(good, map, memory.data(), memory.size(), nullptr, &error));
  EXPECT_EQ(error, "the region map was made for another executable (sha256 aaaaaaaaaaaaaaaa..., this one " +
                       Sha256OfBytes(good).substr(0, 16) + "...)");
  // An entry of 0 in the map is not checked.
  map = MapFor(good);
  map.elf_entry = 0;
  EXPECT_TRUE(LoadImageThroughMap(good, map, memory.data(), memory.size(), nullptr, &error)) << error;
}

TEST(ImageLoaderTest, NativeLoadCopiesItsOwnAddresses) {
  const std::vector<uint8_t> elf = OtherExecutable();
  std::vector<uint8_t> memory(kMemory, kUntouched);
  std::string error;
  ASSERT_TRUE(LoadImageNative(elf, 0x880, 0x9F8, 0xC80, memory.data(), memory.size(), &error)) << error;
  EXPECT_EQ(Word(memory, 0x884), 0xABCDu);
  EXPECT_EQ(memory[0x9F7], 0x55);
  EXPECT_EQ(memory[0x9F8], 0);  // the zero fill, though the load has bytes there
  EXPECT_EQ(memory[0xC7F], 0);
  EXPECT_EQ(memory[0x87F], kUntouched);
  EXPECT_EQ(memory[0xC80], kUntouched);

  const struct {
    uint32_t start, bss, end;
    uint64_t size;
  } bad[] = {{0x900, 0x800, 0xA00, kMemory}, {0x800, 0xA00, 0x900, kMemory}, {0x800, 0x900, 0xA00, 0x9FF}};
  for (const auto& b : bad) {
    std::vector<uint8_t> m(kMemory, kUntouched);
    EXPECT_FALSE(LoadImageNative(elf, b.start, b.bss, b.end, m.data(), b.size, &error));
    EXPECT_EQ(error, "the image range does not fit the memory");
    EXPECT_EQ(m, std::vector<uint8_t>(kMemory, kUntouched));
  }
  std::vector<uint8_t> short_elf(elf.begin(), elf.begin() + 51);
  EXPECT_FALSE(LoadImageNative(short_elf, 0, 0, 0, memory.data(), memory.size(), &error));
  EXPECT_EQ(error, "not a 32-bit little-endian ELF");
}

TEST(ImageLoaderTest, ReadLoadsKeepsHeaderOrderAndSkipsOtherTypes) {
  qr::fixtures::ElfSpec spec;
  spec.entry = 0x1234;
  spec.sections.push_back({".a", 1, 3, 0x500, std::vector<uint8_t>(16, 1), 0});
  spec.loads.push_back({4, 0, 0, 0, 0});  // a note header: skipped
  spec.loads.push_back({1, 0, 0x100, 8, 64});
  const std::vector<uint8_t> elf = qr::fixtures::WriteMipsElf(spec).bytes;
  std::vector<Load> loads;
  uint32_t entry = 0;
  std::string error;
  ASSERT_TRUE(ReadLoads(elf, &loads, &entry, &error)) << error;
  EXPECT_EQ(entry, 0x1234u);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].vaddr, 0x500u);
  EXPECT_EQ(loads[0].file_size, 16u);
  EXPECT_EQ(loads[1].vaddr, 0x100u);
  EXPECT_EQ(loads[1].mem_size, 64u);
}

}  // namespace
}  // namespace orvo::app
