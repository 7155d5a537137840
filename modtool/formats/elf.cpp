#include "modtool/formats/elf.h"

namespace qr::modimport {
namespace {

uint16_t U16(const std::vector<uint8_t>& b, uint64_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t U32(const std::vector<uint8_t>& b, uint64_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

bool Fail(std::string* error, const char* text) {
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

bool ParseElf(const std::vector<uint8_t>& bytes, ElfImage* image, std::string* error) {
  *image = ElfImage{};
  const uint64_t size = bytes.size();
  if (size < 52 || bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F') {
    return Fail(error, "it is not an ELF executable");
  }
  if (bytes[4] != 1 || bytes[5] != 1) {
    return Fail(error, "it is not a 32-bit little-endian ELF executable");
  }
  if (U16(bytes, 18) != 8) return Fail(error, "it is not a MIPS executable");
  image->entry = U32(bytes, 24);

  const uint64_t phoff = U32(bytes, 28);
  const uint64_t phentsize = U16(bytes, 42);
  const uint64_t phnum = U16(bytes, 44);
  if (phentsize < 32 || phoff + phnum * phentsize > size) {
    return Fail(error, "its program headers are outside the file");
  }
  for (uint64_t i = 0; i < phnum; ++i) {
    const uint64_t at = phoff + i * phentsize;
    if (U32(bytes, at) != 1) continue;
    ElfImage::Load load;
    load.offset = U32(bytes, at + 4);
    load.vaddr = U32(bytes, at + 8);
    load.filesz = U32(bytes, at + 16);
    load.memsz = U32(bytes, at + 20);
    if (static_cast<uint64_t>(load.offset) + load.filesz > size) {
      return Fail(error, "a loaded segment is outside the file");
    }
    image->loads.push_back(load);
  }

  const uint64_t shoff = U32(bytes, 32);
  const uint64_t shentsize = U16(bytes, 46);
  const uint64_t shnum = U16(bytes, 48);
  const uint64_t shstrndx = U16(bytes, 50);
  if (shnum == 0 || shentsize < 40 || shoff + shnum * shentsize > size || shstrndx >= shnum) {
    return true;
  }
  const uint64_t names_at = shoff + shstrndx * shentsize;
  const uint64_t names_offset = U32(bytes, names_at + 16);
  const uint64_t names_size = U32(bytes, names_at + 20);
  const bool names_ok = names_offset + names_size <= size;
  for (uint64_t k = 0; k < shnum; ++k) {
    const uint64_t at = shoff + k * shentsize;
    ElfSection s;
    const uint64_t name = U32(bytes, at);
    s.type = U32(bytes, at + 4);
    s.flags = U32(bytes, at + 8);
    s.addr = U32(bytes, at + 12);
    s.offset = U32(bytes, at + 16);
    s.size = U32(bytes, at + 20);
    if (names_ok && name < names_size) {
      for (uint64_t p = names_offset + name; p < names_offset + names_size && bytes[p] != 0; ++p) {
        s.name.push_back(static_cast<char>(bytes[p]));
      }
    }
    image->sections.push_back(std::move(s));
  }
  return true;
}

}  // namespace qr::modimport
