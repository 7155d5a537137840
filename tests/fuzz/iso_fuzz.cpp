// The ISO 9660 reader over an image file: open, list the root and one level below, read.
#include <vector>

#include "engine/app/host/iso_fs.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qr::fuzz::InputFile file(data, size);
  orvo::app::IsoFs iso;
  if (!iso.Open(file.path(), nullptr)) return 0;
  std::vector<orvo::app::IsoFs::Entry> entries, inner;
  iso.List(iso.root, &entries);
  for (const auto& e : entries) {
    if (e.directory) iso.List(e, &inner);
    uint8_t buf[64];
    iso.ReadBytes(uint64_t{e.sector} * 2048, sizeof buf, buf);
  }
  orvo::app::IsoFs::Entry found;
  iso.Find("ZORBI6/ZORBI.BH", &found);
  return 0;
}
