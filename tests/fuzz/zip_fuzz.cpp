// The zip reader: open, then extract every entry (output bounded).
#include <string>
#include <vector>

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

// Archives made by the zip tool: deflated and stored entries, and one with a folder entry.
std::vector<std::string> QrFuzzSeeds() {
  return qr::fuzz::ToolSeeds("zip -q -X deflated.zip text data && zip -q -X -0 stored.zip text && "
                             "mkdir sub && cp text sub/readme && zip -q -X -r tree.zip sub data",
                             {"deflated.zip", "stored.zip", "tree.zip"});
}
