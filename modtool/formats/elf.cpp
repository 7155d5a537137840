/*
 * Reads a 32-bit ELF file into its entry point, loadable segments and sections, taking fields at
 * fixed header offsets. A wrong identity, machine or program header table fails the parse, while
 * an unusable section table just leaves the sections empty. Offsets are widened to 64 bits before
 * they are added, so the bounds checks cannot wrap.
 */
#include "modtool/formats/elf.h"

#include "engine/base/bytes.h"
#include "engine/base/failure.h"

namespace qr::modimport {
namespace {

using orvo::Fail;

}  // namespace

bool ParseElf(const std::vector<uint8_t>& bytes, ElfImage* image, std::string* error) {
  *image = ElfImage{};
  const uint64_t size = bytes.size();
  // An ELF32 header is 52 bytes, which covers all the fixed-offset reads below.
  if (size < 52 || bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F') {
    return Fail(error, "it is not an ELF executable");
  }
  // Byte 4 is the class (1 for 32-bit) and byte 5 the byte order (1 for little-endian).
  if (bytes[4] != 1 || bytes[5] != 1) {
    return Fail(error, "it is not a 32-bit little-endian ELF executable");
  }
  if (orvo::bytes::Load16(bytes.data() + 18) != 8)
    return Fail(error, "it is not a MIPS executable");
  image->entry = orvo::bytes::Load32(bytes.data() + 24);

  const uint64_t phoff = orvo::bytes::Load32(bytes.data() + 28);
  const uint64_t phentsize = orvo::bytes::Load16(bytes.data() + 42);
  const uint64_t phnum = orvo::bytes::Load16(bytes.data() + 44);
  // An ELF32 program header is 32 bytes; a larger stride is accepted and stepped over by
  // phentsize.
  if (phentsize < 32 || phoff + phnum * phentsize > size) {
    return Fail(error, "its program headers are outside the file");
  }
  for (uint64_t i = 0; i < phnum; ++i) {
    const uint64_t at = phoff + i * phentsize;
    if (orvo::bytes::Load32(bytes.data() + at) != 1) continue;
    ElfImage::Load load;
    load.offset = orvo::bytes::Load32(bytes.data() + at + 4);
    load.vaddr = orvo::bytes::Load32(bytes.data() + at + 8);
    load.filesz = orvo::bytes::Load32(bytes.data() + at + 16);
    load.memsz = orvo::bytes::Load32(bytes.data() + at + 20);
    // Only the part stored in the file has to fit; memsz may be larger, as for zero-filled memory.
    if (static_cast<uint64_t>(load.offset) + load.filesz > size) {
      return Fail(error, "a loaded segment is outside the file");
    }
    image->loads.push_back(load);
  }

  const uint64_t shoff = orvo::bytes::Load32(bytes.data() + 32);
  const uint64_t shentsize = orvo::bytes::Load16(bytes.data() + 46);
  const uint64_t shnum = orvo::bytes::Load16(bytes.data() + 48);
  const uint64_t shstrndx = orvo::bytes::Load16(bytes.data() + 50);
  // Still a success: with no sections, RegionsOf works from the loaded segments instead.
  if (shnum == 0 || shentsize < 40 || shoff + shnum * shentsize > size || shstrndx >= shnum) {
    return true;
  }
  const uint64_t names_at = shoff + shstrndx * shentsize;
  const uint64_t names_offset = orvo::bytes::Load32(bytes.data() + names_at + 16);
  const uint64_t names_size = orvo::bytes::Load32(bytes.data() + names_at + 20);
  const bool names_ok = names_offset + names_size <= size;
  for (uint64_t k = 0; k < shnum; ++k) {
    const uint64_t at = shoff + k * shentsize;
    ElfSection s;
    const uint64_t name = orvo::bytes::Load32(bytes.data() + at);
    s.type = orvo::bytes::Load32(bytes.data() + at + 4);
    s.flags = orvo::bytes::Load32(bytes.data() + at + 8);
    s.addr = orvo::bytes::Load32(bytes.data() + at + 12);
    // Offset and size are stored unchecked, so users of a section must clamp them to the file.
    s.offset = orvo::bytes::Load32(bytes.data() + at + 16);
    s.size = orvo::bytes::Load32(bytes.data() + at + 20);
    if (names_ok && name < names_size) {
      // Stops at the table's end too, so a name without a terminating zero cannot run on.
      for (uint64_t p = names_offset + name; p < names_offset + names_size && bytes[p] != 0; ++p) {
        s.name.push_back(static_cast<char>(bytes[p]));
      }
    }
    image->sections.push_back(std::move(s));
  }
  return true;
}

}  // namespace qr::modimport
