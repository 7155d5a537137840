#include "modtool/regionmap/elf.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/base/bytes.h"
#include "engine/base/failure.h"

namespace orvo::app {
namespace {

constexpr uint64_t kHeaderBytes = 52;
constexpr uint64_t kProgramHeaderBytes = 32;
constexpr uint64_t kSectionHeaderBytes = 40;
constexpr uint32_t kLoadType = 1;
constexpr uint32_t kAllocFlag = 2;
constexpr uint32_t kSmallDataBias = 0x7FF0;

using orvo::Fail;

uint32_t U32(const std::vector<uint8_t>& b, uint64_t at) { return orvo::bytes::Load32(&b[at]); }
uint16_t U16(const std::vector<uint8_t>& b, uint64_t at) { return orvo::bytes::Load16(&b[at]); }

// Reads the section table when it is there and whole; a missing or damaged one leaves the map
// empty.
void ReadSections(const std::vector<uint8_t>& b, std::map<std::string, Section>* sections) {
  const uint64_t size = b.size();
  const uint64_t shoff = U32(b, 32);
  const uint64_t entsize = U16(b, 46);
  const uint64_t count = U16(b, 48);
  const uint64_t names_index = U16(b, 50);
  if (shoff == 0 || count == 0 || entsize < kSectionHeaderBytes || shoff + count * entsize > size ||
      names_index >= count)
    return;
  const uint64_t names = U32(b, shoff + names_index * entsize + 16);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t h = shoff + i * entsize;
    const uint32_t flags = U32(b, h + 8);
    Section s;
    s.type = U32(b, h + 4);
    s.addr = U32(b, h + 12);
    s.size = U32(b, h + 20);
    if (!(flags & kAllocFlag) || s.addr == 0) continue;
    // No console section is larger than its memory; every buffer made from a section stays small.
    if (s.size > kConsoleMemoryBytes) continue;
    const uint64_t at = names + U32(b, h);
    if (at >= size) continue;
    const uint8_t* first = b.data() + at;
    const void* zero = std::memchr(first, 0, size_t(size - at));
    const size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - first) : size_t(size - at);
    (*sections)[std::string(reinterpret_cast<const char*>(first), length)] = s;
  }
}

// Copies the loads' file bytes of [start, start + size) to `out`, which holds size zero bytes.
void CopyFromLoads(const Elf& elf, uint64_t start, uint64_t size, uint8_t* out) {
  const uint64_t end = start + size;
  for (const Elf::Load& load : elf.loads) {
    const uint64_t lo = std::max<uint64_t>(start, load.vaddr);
    const uint64_t hi = std::min<uint64_t>(end, uint64_t(load.vaddr) + load.filesz);
    if (hi <= lo) continue;
    std::memcpy(out + (lo - start), elf.bytes->data() + load.offset + (lo - load.vaddr),
                size_t(hi - lo));
  }
}

}  // namespace

bool Elf::Parse(const std::vector<uint8_t>& file, std::string* error) {
  bytes = &file;
  const std::vector<uint8_t>& b = file;
  const uint64_t size = b.size();
  if (size < kHeaderBytes || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[4] != 1 ||
      b[5] != 1)
    return Fail(error, "not a 32-bit little-endian ELF");
  entry = U32(b, 24);
  const uint64_t phoff = U32(b, 28);
  const uint64_t phentsize = U16(b, 42);
  const uint64_t phnum = U16(b, 44);
  if (phoff + phnum * phentsize > size || phentsize < kProgramHeaderBytes)
    return Fail(error, "program headers out of range");

  uint64_t lowest = UINT64_MAX, highest = 0;
  for (uint64_t i = 0; i < phnum; ++i) {
    const uint64_t h = phoff + i * phentsize;
    if (U32(b, h) != kLoadType) continue;
    Load load;
    load.offset = U32(b, h + 4);
    load.vaddr = U32(b, h + 8);
    load.filesz = U32(b, h + 16);
    load.memsz = U32(b, h + 20);
    if (uint64_t(load.offset) + load.filesz > size)
      return Fail(error, "a PT_LOAD's file range is out of the ELF");
    loads.push_back(load);
    lowest = std::min<uint64_t>(lowest, load.vaddr);
    highest = std::max<uint64_t>(highest, uint64_t(load.vaddr) + load.memsz);
  }
  if (loads.empty()) return Fail(error, "no PT_LOAD segment");
  // A load that wraps the address space would turn every range test upside down.
  if (highest > 0xFFFFFFFFu) return Fail(error, "a PT_LOAD's memory range passes 0xFFFFFFFF");
  if (highest - lowest > kConsoleMemoryBytes)
    return Fail(error, "the executable's loaded range is larger than 32 MiB");
  load_start = uint32_t(lowest);
  load_end = uint32_t(highest);

  ReadSections(b, &sections);
  if (const Section* text = Find(".text")) {
    text_start = text->addr;
    text_end = text->addr + text->size;
  } else {
    text_start = text_end = load_start;
  }
  const Section* sdata = Find(".sdata");
  gp = sdata ? sdata->addr + kSmallDataBias : 0;
  data_start = load_end;
  bool found = false;
  for (const char* name : kDataImageSections) {
    const Section* s = Find(name);
    if (!s) continue;
    data_start = found ? std::min(data_start, s->addr) : s->addr;
    found = true;
  }
  return true;
}

const Section* Elf::Find(const std::string& name) const {
  const auto it = sections.find(name);
  return it == sections.end() ? nullptr : &it->second;
}

bool InDataOrBss(const Elf& elf, uint32_t address) {
  if (SectionBounds(elf, address).name) return true;
  for (const char* name : {".sbss", ".bss"}) {
    const Section* s = elf.Find(name);
    if (s && s->addr <= address && uint64_t(address) < uint64_t(s->addr) + s->size) return true;
  }
  return false;
}

Bounds SectionBounds(const Elf& elf, uint32_t address) {
  for (const char* name : kDataImageSections) {
    const Section* s = elf.Find(name);
    if (s && s->addr <= address && uint64_t(address) < uint64_t(s->addr) + s->size)
      return Bounds{name, s->addr, s->addr + s->size};
  }
  return Bounds{};
}

std::vector<uint8_t> ReadRange(const Elf& elf, uint32_t start, uint32_t size) {
  std::vector<uint8_t> out(size, 0);
  CopyFromLoads(elf, start, size, out.data());
  return out;
}

uint32_t WordAt(const Elf& elf, uint32_t address) {
  uint8_t word[4] = {0, 0, 0, 0};
  CopyFromLoads(elf, address, 4, word);
  return orvo::bytes::Load32(word);
}

bool StringAt(const Elf& elf, uint32_t address, std::string* text) {
  constexpr uint32_t kWindow = 64;
  // A pointer into the image has a zero top byte, so the record it begins reads as a text of up
  // to three printable bytes: a text needs more than a pointer's bytes can give.
  constexpr std::ptrdiff_t kShortestText = 4;
  const std::vector<uint8_t> head = ReadRange(elf, address, kWindow);
  const auto zero = std::find(head.begin(), head.end(), uint8_t{0});
  if (zero == head.end() || zero - head.begin() < kShortestText) return false;
  if (uint64_t(address) + uint64_t(zero - head.begin()) >= elf.load_end) return false;
  for (auto it = head.begin(); it != zero; ++it) {
    const uint8_t c = *it;
    if (!((c >= 0x20 && c <= 0x7E) || c == 9 || c == 10 || c == 13)) return false;
  }
  if (text) text->assign(head.begin(), zero);
  return true;
}

std::string Hex8(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

}  // namespace orvo::app
