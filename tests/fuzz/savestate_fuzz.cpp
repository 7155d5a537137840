// The savestate file reader. Seeds: state files with sections, written by the container's writer.
#include <string>
#include <vector>

#include "engine/savestate/savestate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvo::savestate::FileMeta meta;
  std::vector<orvo::savestate::Blob> blobs;
  // The outcome is ignored because a rejected input is a normal result here; only a crash or a
  // sanitizer report counts as a finding.
  orvo::savestate::ParseStateFile(data, size, &meta, &blobs, nullptr);
  return 0;
}

std::vector<std::string> QrFuzzSeeds() {
  namespace ss = orvo::savestate;
  ss::FileMeta meta;
  meta.boundary = 1234;
  std::vector<ss::Blob> blobs;
  blobs.push_back({0x51525359u, 1, 1, std::vector<uint8_t>(64, 0x11)});  // "QRSY", required
  blobs.push_back({0x5152494Fu, 2, 0, std::vector<uint8_t>{1, 2, 3}});
  blobs.push_back({0x51524D4Du, 1, 1, {}});
  std::vector<std::string> seeds;
  // Each seed holds a longer prefix of blobs: n = 1 gives the first section alone, n = 3 all of
  // them, so only the last seed carries the section with an empty payload.
  for (size_t n = 1; n <= blobs.size(); ++n) {
    const std::vector<ss::Blob> some(blobs.begin(), blobs.begin() + long(n));
    const std::vector<uint8_t> bytes = ss::SerializeStateFile(meta, some);
    seeds.emplace_back(bytes.begin(), bytes.end());
  }
  return seeds;
}
