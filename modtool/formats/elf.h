#pragma once
// A strict reader of PS2 program files held in memory: 32-bit little-endian MIPS ELF executables.
// It checks what the executable comparison relies on (class, byte order, machine, program headers
// and loaded segments inside the buffer); the section table is read on a best-effort basis.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::modimport {

struct ElfSection {
  std::string name;  // empty when the name table cannot be read
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t addr = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct ElfImage {
  struct Load {
    uint32_t offset = 0;
    uint32_t vaddr = 0;
    uint32_t filesz = 0;
    uint32_t memsz = 0;
  };
  uint32_t entry = 0;
  std::vector<ElfSection> sections;  // section-header order, the null section included
  std::vector<Load> loads;           // PT_LOAD program headers, in order
};

// Clears `image`, then fills it. False with one of the reader's texts in `error` (when given) for
// a file that is not a usable program; `image` may then hold a partial result.
bool ParseElf(const std::vector<uint8_t>& bytes, ElfImage* image, std::string* error);

}  // namespace qr::modimport
