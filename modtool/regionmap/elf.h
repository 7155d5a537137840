#pragma once
// The region-map maker's view of one PS2 executable (a 32-bit little-endian MIPS ELF): its entry,
// the address range its loads cover, the code bounds, the small-data base, where the data image
// begins, its loads and its allocated sections by name. The executable is outside input: every
// header count and range is checked in 64 bits against the file before it is read, and the loaded
// range and every kept section are at most the console's 32 MiB, so no buffer sized from them can
// grow past that. Bytes that no load's file part covers read as zero.
//
// This reader is deliberately laxer than the executable comparison's (modtool/formats/elf.h): it
// checks no machine, type or version, keeps only allocated sections with an address, and lets a
// missing or damaged section table leave the sections absent.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvo::app {

// The sections of a data image, in the order they are tried and listed.
inline constexpr const char* kDataImageSections[] = {".vutext", ".data", ".vudata", ".rodata",
                                                     ".sdata"};
inline constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
// The console's main memory: no loaded range or section is larger.
inline constexpr uint64_t kConsoleMemoryBytes = 32u << 20;
inline constexpr uint32_t kNoBits = 8;  // SHT_NOBITS

struct Section {
  uint32_t addr = 0;
  uint32_t size = 0;
  uint32_t type = 0;
};

struct Elf {
  struct Load {
    uint32_t vaddr = 0;
    uint32_t offset = 0;
    uint32_t filesz = 0;
    uint32_t memsz = 0;
  };

  const std::vector<uint8_t>* bytes = nullptr;  // not owned; must outlive the Elf
  uint32_t entry = 0;
  uint32_t load_start = 0;  // lowest load address
  uint32_t load_end = 0;    // highest load end
  uint32_t text_start = 0;  // .text, or load_start
  uint32_t text_end = 0;
  uint32_t gp = 0;          // .sdata + 0x7FF0, or 0
  uint32_t data_start = 0;  // lowest data-image section, or load_end
  std::vector<Load> loads;  // PT_LOAD headers in header order
  std::map<std::string, Section> sections;  // allocated, with an address, by name

  // Parses `file` into this Elf (filled once). False with one line in `error` (may be null):
  // "not a 32-bit little-endian ELF", "program headers out of range", "a PT_LOAD's file range is
  // out of the ELF", "no PT_LOAD segment", "a PT_LOAD's memory range passes 0xFFFFFFFF" or "the
  // executable's loaded range is larger than 32 MiB"; the Elf is then not to be used.
  [[nodiscard]] bool Parse(const std::vector<uint8_t>& file, std::string* error);
  // The section of exactly this name, or null.
  const Section* Find(const std::string& name) const;
};

struct Bounds {
  const char* name = nullptr;  // one of kDataImageSections, or null
  uint32_t start = 0;
  uint32_t end = 0;
};

// The first data-image section (in kDataImageSections order) that holds `address`.
Bounds SectionBounds(const Elf& elf, uint32_t address);

// The `size` bytes at `start` as the loads' file parts give them (a later load wins where two
// overlap); bytes no file part covers are zero. The caller bounds `size`.
std::vector<uint8_t> ReadRange(const Elf& elf, uint32_t start, uint32_t size);
// The little-endian word at `address` (zero where no file part covers it).
uint32_t WordAt(const Elf& elf, uint32_t address);
// Whether `address` lies in a data-image section, .sbss or .bss: a word of that value is a pointer
// to data (an address between the sections points at nothing).
bool InDataOrBss(const Elf& elf, uint32_t address);
// Whether `address` starts a text of 4 to 63 bytes of 0x20-0x7E, tab, line feed or carriage return
// ended by a zero byte within the 64 bytes read there and below load_end; the text goes to `text`
// (may be null).
bool StringAt(const Elf& elf, uint32_t address, std::string* text);

// "0x%08X".
std::string Hex8(uint32_t value);

}  // namespace orvo::app
