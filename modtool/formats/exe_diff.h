#pragma once
// Comparison of a mod's executable with the disc's: what changed in each kind of section and
// outside what the game loads, which retail functions' code changed (not supported: the port runs
// its own translation of the retail code), and which changed data words now point at code the
// port cannot run (they keep the disc's value).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modtool/formats/elf.h"

namespace qr::modimport {

enum SectionClass : uint8_t { kText = 0, kData = 1, kRodata = 2, kSdata = 3, kVu = 4, kOther = 5 };

struct RetailSection {
  const char* name;
  uint32_t start;
  uint32_t end;  // exclusive
};
// The sections of the retail European executable.
inline constexpr RetailSection kRetail[6] = {
    {".text", 0x00100000, 0x002D9D88},   {".vutext", 0x002D9D90, 0x002E6ED0},
    {".data", 0x002E6F00, 0x002EC348},   {".vudata", 0x002EC348, 0x002EC3D2},
    {".rodata", 0x002EC400, 0x00309868}, {".sdata", 0x00309880, 0x0030A460},
};
inline constexpr uint32_t kRetailEntry = 0x00100008;
inline constexpr uint32_t kRetailImageStart = 0x002D9D90;
inline constexpr uint32_t kRetailImageEnd = 0x0030A480;

// One stretch of the disc executable's file that the game loads.
struct Region {
  uint64_t file_start = 0;
  uint64_t file_end = 0;  // exclusive
  SectionClass section_class = kOther;
  uint32_t address = 0;
  std::string name;
};

struct ExecutableDiff {
  struct Restore {
    uint32_t address = 0;
    uint64_t file_offset = 0;
    uint32_t disc_value = 0;
    uint32_t mod_value = 0;
    std::string target;
  };
  uint64_t text_bytes = 0;
  uint64_t data_bytes = 0;
  uint64_t rodata_bytes = 0;
  uint64_t sdata_bytes = 0;
  uint64_t vu_bytes = 0;
  uint64_t outside_bytes = 0;
  std::vector<std::string> functions;
  std::vector<std::pair<uint32_t, uint32_t>> code_ranges;  // [first, end)
  std::vector<std::string> notes;
  uint32_t disc_entry = 0;
  uint32_t mod_entry = 0;
  bool same_size = false;
  std::vector<Restore> restores;
};

SectionClass ClassOf(std::string_view name);
std::vector<Region> RegionsOf(const ElfImage& image, uint64_t file_size);
// False only when one of the files does not read as a program; `diff` is then default.
bool DiffExecutables(const std::vector<uint8_t>& disc, const std::vector<uint8_t>& mod,
                     ExecutableDiff* diff, std::string* error);

}  // namespace qr::modimport
