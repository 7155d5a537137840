// libFuzzer target for the patch readers and appliers (VCDIFF, PPF, BPS). The first input byte
// picks the format; the rest is the patch, applied to a fixed 70,000-byte image. Build with
// clang-14 -fsanitize=fuzzer,address,undefined against modtool_lib's patch sources.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "modtool/formats/patch_header.h"

namespace {

// The folder is made once and removed at exit; the text is never destroyed, so the exit handler
// can still read it.
const std::string& Folder() {
  static const std::string* dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qr-patch-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Folder(), ec);
    });
    FILE* f = std::fopen((tmpl + "/image").c_str(), "wb");
    for (int i = 0; i < 70000; ++i) std::fputc(((i * 7) ^ (i >> 8)) & 0xFF, f);
    std::fclose(f);
    return new std::string(tmpl);
  }();
  return *dir;
}

}  // namespace

// Format byte 0, then a VCDIFF patch of one window: ADD "xy", COPY 4 bytes of the image from 0.
extern "C" size_t QrFuzzSeed(const uint8_t** data) {
  static const uint8_t seed[] = {0, 0xD6, 0xC3, 0xC4, 0x00, 0x00, 0x01, 100, 0, 10, 6, 0,
                                 2, 2,    1,    'x',  'y',  3,    20,   0};
  *data = seed;
  return sizeof seed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& dir = Folder();
  const std::string patch = dir + "/patch", image = dir + "/image", out = dir + "/out";
  FILE* f = std::fopen(patch.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  using namespace qr::modimport;
  const auto format = static_cast<PatchFormat>(data[0] % 3);
  PatchHeader header;
  std::string error;
  if (ReadPatchHeader(format, patch, &header, &error))
    CheckPatchSource(header, patch, image, &error);
  ApplyPatch(format, patch, image, out, {}, &header, &error);
  return 0;
}
