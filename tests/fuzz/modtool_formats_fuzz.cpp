// The archive index and ELF readers, and the executable comparison of an input against itself
// with one byte changed.
#include <string>
#include <vector>

#include "modtool/formats/archive_index.h"
#include "modtool/formats/elf.h"
#include "modtool/formats/exe_diff.h"
#include "tests/fixtures/elf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  qr::modimport::BhIndex index;
  if (qr::modimport::ParseBh(bytes, &index, nullptr) && qr::modimport::WriteBh(index) != bytes) {
    __builtin_trap();
  }
  qr::modimport::ElfImage image;
  if (qr::modimport::ParseElf(bytes, &image, nullptr) && size > 0) {
    std::vector<uint8_t> mod = bytes;
    mod[size / 2] ^= 0x5A;
    qr::modimport::ExecutableDiff diff;
    qr::modimport::DiffExecutables(bytes, mod, &diff, nullptr);
  }
  return 0;
}

// An executable from the tests' ELF writer (two loads and a section table) and an archive index
// from the tool's own writer.
std::vector<std::string> QrFuzzSeeds() {
  qr::fixtures::ElfSpec spec;
  spec.sections.push_back({".text", 1, 6, 0x00100000, std::vector<uint8_t>(256, 0x24), 0});
  spec.sections.push_back({".data", 1, 3, 0x002D9D90, std::vector<uint8_t>(64, 0x11), 0});
  spec.sections.push_back({".bss", 8, 3, 0x002D9DD0, {}, 512});
  const std::vector<uint8_t> elf = qr::fixtures::WriteMipsElf(spec).bytes;
  qr::modimport::BhIndex index;
  index.header = 3;
  index.entries = {{"LEVELS/A.BIN", 0, 2048}, {"LEVELS/B.BIN", 2048, 100},
                   {"MUSIC.BIN", 4096, 70000}};
  const std::vector<uint8_t> bh = qr::modimport::WriteBh(index);
  return {std::string(elf.begin(), elf.end()), std::string(bh.begin(), bh.end())};
}
