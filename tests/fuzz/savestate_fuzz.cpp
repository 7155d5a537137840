// The savestate file reader.
#include <vector>

#include "engine/savestate/savestate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvo::savestate::FileMeta meta;
  std::vector<orvo::savestate::Blob> blobs;
  orvo::savestate::ParseStateFile(data, size, &meta, &blobs, nullptr);
  return 0;
}
