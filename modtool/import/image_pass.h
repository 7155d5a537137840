#pragma once
// One read of a disc image that yields every digest the import needs of it: the whole image's
// SHA-1 or SHA-256 and the SHA-256 of each of its files. The image is read once, front to back in
// pieces of whole sectors; while the next piece is read, the whole-image digest and the files'
// digests of the last piece run side by side on threads of their own, so a pass is bound by the
// slower digest or the disk rather than by their sum, and no byte is hashed twice.
//
// The file extents come from the image (outside input): extents past the image's end, or that
// overlap another, get no digest here (the caller hashes those files on their own), so a crafted
// directory cannot multiply the work. Called from one thread; it starts and joins its workers.

#include <cstdint>
#include <string>
#include <vector>

#include "modtool/formats/progress.h"

namespace qr::modimport::detail {

struct ImagePassRequest {
  enum Whole { kNone, kSha1, kSha256 };
  Whole whole = kNone;
  uint32_t sector_bytes = 2048;   // 2,048, or 2,352 for raw sectors
  uint32_t data_offset = 0;       // where a raw sector's 2,048 user bytes begin
  struct Extent {
    uint64_t start = 0;  // in user-data bytes (sector * 2,048)
    uint64_t size = 0;
  };
  std::vector<Extent> extents;
};

struct ImagePassResult {
  std::string whole;                 // hex digest of the whole file; empty for kNone
  std::vector<std::string> extents;  // hex SHA-256 per requested extent; empty: not computed
  uint64_t bytes_read = 0;
};

// False with "stopped" when the plan asked to stop, else with "does not read" when the file does
// not open or read to its end. The plan is stepped with the fraction read after each piece.
bool ImagePass(const std::string& path, const ImagePassRequest& request, Plan* plan,
               ImagePassResult* result, std::string* error);

}  // namespace qr::modimport::detail
