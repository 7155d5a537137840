/*
 * Computes both digests of an image by alternating between two buffers: one is filled from the
 * image while worker threads hash the other. The CRC and SHA states carry over from piece to
 * piece, so the workers of one piece must be joined before those of the next start. The results
 * are written only after the last piece has been hashed.
 */
#include "engine/app/host/image_digests.h"

#include <algorithm>
#include <future>
#include <vector>

#include "engine/app/host/crc32.h"
#include "engine/app/host/sha1.h"

namespace orvo::app {
namespace {

constexpr uint64_t kPiece = 4u << 20;

}  // namespace

ImageDigestFault DigestImage(const IsoFs& volume,
                             const std::function<bool(uint64_t, uint64_t)>& progress,
                             ImageDigests* digests) {
  const uint64_t total = volume.ImageBytes();
  std::vector<uint8_t> pieces[2] = {std::vector<uint8_t>(size_t(std::min(kPiece, total))),
                                    std::vector<uint8_t>(size_t(std::min(kPiece, total)))};
  Crc32 crc;
  Sha1 sha;
  std::future<void> crc_done, sha_done;
  // get() leaves a future invalid, so a second call with nothing running does nothing; it also
  // rethrows an exception from a worker.
  auto wait = [&] {
    if (crc_done.valid()) crc_done.get();
    if (sha_done.valid()) sha_done.get();
  };
  uint64_t at = 0;
  int current = 0;
  ImageDigestFault fault = ImageDigestFault::kNone;
  while (at < total) {
    const size_t want = size_t(std::min(kPiece, total - at));
    std::vector<uint8_t>& piece = pieces[current];
    // The digests of the previous piece run while this one is read.
    if (volume.ReadBytes(at, want, piece.data()) != want) {
      fault = ImageDigestFault::kShort;
      break;
    }
    wait();
    at += want;
    // A false gives kStopped even when the last piece has already been read.
    if (progress && !progress(at, total)) {
      fault = ImageDigestFault::kStopped;
      break;
    }
    const uint8_t* bytes = piece.data();
    crc_done = std::async(std::launch::async, [&crc, bytes, want] { crc.Update(bytes, want); });
    sha_done = std::async(std::launch::async, [&sha, bytes, want] { sha.Update(bytes, want); });
    // A 10 MiB image goes as 4, 4 and 2 MiB into buffers 0, 1 and 0.
    current ^= 1;
  }
  // The workers of the last piece started may still be running, and Finish needs their updates.
  wait();
  if (fault != ImageDigestFault::kNone) return fault;
  uint8_t digest[20];
  sha.Finish(digest);
  digests->crc32 = ~crc.value;
  digests->sha1 = Sha1::Hex(digest);
  return ImageDigestFault::kNone;
}

}  // namespace orvo::app
