#pragma once
// The CRC-32 and SHA-1 of a whole disc image in one pass: the image is read once, in 4 MiB
// pieces, the next piece read while the two digests of the last run side by side on two threads,
// so the pass is bound by the disk, not by either digest. The image is read through IsoFs (user
// data of 2,048-byte sectors). Called from one thread; it starts and joins its own workers.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/app/host/iso_fs.h"

namespace orvo::app {

struct ImageDigests {
  uint32_t crc32 = 0;  // the standard CRC-32 (complemented)
  std::string sha1;    // 40 lower-case hex digits
};

enum class ImageDigestFault { kNone, kShort, kStopped };

// `progress` (may be empty) is called after each piece with the bytes done and in all; false stops
// the pass. On failure `digests` is untouched.
[[nodiscard]] ImageDigestFault DigestImage(const IsoFs& volume,
                                           const std::function<bool(uint64_t, uint64_t)>& progress,
                                           ImageDigests* digests);

}  // namespace orvo::app
