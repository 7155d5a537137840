// The zip reader: open, then extract every entry (output bounded).
#include <string>

#include "modtool/formats/zip.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::InputFile file(data, size);
  qr::modimport::ZipReader zip;
  if (!zip.Open(file.path(), nullptr)) return 0;
  for (const auto& entry : zip.entries()) {
    uint64_t total = 0;
    zip.Extract(entry, [&](const uint8_t*, size_t n) { total += n; return total < (16u << 20); }, nullptr);
  }
  return 0;
}
