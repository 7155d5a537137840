// The patch readers: the header of each format, then an apply over a small image.
#include <string>

#include "modtool/formats/patch_header.h"
#include "tests/fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using qr::modimport::PatchFormat;
  qr::fuzz::InputFile patch(data, size);
  const std::string image = patch.dir() + "/image.iso", out = patch.dir() + "/out.iso";
  if (FILE* f = std::fopen(image.c_str(), "wb")) {
    const std::string bytes(4096, 'i');
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (PatchFormat format : {PatchFormat::kXdelta, PatchFormat::kPpf, PatchFormat::kBps}) {
    qr::modimport::PatchHeader header;
    if (!qr::modimport::ReadPatchHeader(format, patch.path(), &header, nullptr)) continue;
    if (header.target_size > (64u << 20)) continue;
    qr::modimport::ApplyPatch(format, patch.path(), image, out, {}, &header, nullptr);
  }
  std::remove(image.c_str());
  std::remove(out.c_str());
  return 0;
}
