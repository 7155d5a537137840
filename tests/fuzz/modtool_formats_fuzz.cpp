// The archive index and ELF readers, and the executable comparison of an input against itself
// with one byte changed.
#include <vector>

#include "modtool/formats/archive_index.h"
#include "modtool/formats/elf.h"
#include "modtool/formats/exe_diff.h"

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
