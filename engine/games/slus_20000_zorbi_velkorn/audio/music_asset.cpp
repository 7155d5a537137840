/*
 * Splits a window of music bytes into one or two ADPCM tracks. Reading checks the layout and
 * extent first, then strips the header of a mono window or gathers the alternating left and right
 * runs of a stereo one. Each finished track has its block flags rewritten and becomes shared
 * constant bytes. The result is built in a local value and moved out at the end, so a refusal
 * leaves the output as it was.
 */
#include "engine/base/failure.h"
#include "engine/games/slus_20000_zorbi_velkorn/audio/music_asset.h"

#include <cstring>

namespace title {
namespace {

constexpr uint32_t kBlock = 16;

using orvo::Fail;

// Rewrites every block's flags and hands the track over as shared read-only bytes.
MusicAsset::SharedBytes Own(std::vector<uint8_t> bytes, bool loop) {
  const uint64_t blocks = bytes.size() / kBlock;
  // Byte 1 of each block is its flag byte; a looping track of three blocks gets 4, 0, 3, replacing
  // whatever flags the window carried.
  for (uint64_t b = 0; b < blocks; ++b) bytes[b * kBlock + 1] = MusicAsset::BlockFlags(b, blocks, loop);
  return std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

}  // namespace

uint32_t MusicAsset::HeaderBytes(const uint8_t* bytes, uint64_t length) {
  if (bytes == nullptr || length < kHeaderBytes) return 0;
  return std::memcmp(bytes, "VAGp", 4) == 0 || std::memcmp(bytes, "MSVp", 4) == 0 ? kHeaderBytes
                                                                                   : 0;
}

uint32_t MusicAsset::HeaderRate(const uint8_t* bytes) {
  return uint32_t{bytes[16]} << 24 | uint32_t{bytes[17]} << 16 | uint32_t{bytes[18]} << 8 |
         bytes[19];
}

uint8_t MusicAsset::BlockFlags(uint64_t block, uint64_t blocks, bool loop) {
  uint8_t flags = block == 0 ? 4 : 0;
  // Combined rather than assigned, because a lone block is both first and last: it gets 7 when
  // looping, 5 when not.
  if (block + 1 == blocks) flags |= loop ? 3 : 1;
  return flags;
}

bool MusicAsset::Balanced(const Layout& layout) {
  const uint32_t interleave = layout.interleave;
  const uint32_t final_block = FinalBlock(layout);
  return interleave != 0 && interleave % kBlock == 0 && final_block % kBlock == 0 &&
         final_block <= interleave;
}

bool MusicAsset::Read(const std::vector<uint8_t>& window, const Layout& layout, Data* out,
                      std::string* error) {
  const uint64_t size = window.size();
  if ((layout.tracks != 1 && layout.tracks != 2) || size == 0 || size > 0xFFFFFFFFull) {
    return Fail(error, "invalid music extent or track count");
  }
  Data data;
  data.track_count = layout.tracks;
  data.window_bytes = size;
  if (layout.tracks == 1) {
    const uint32_t header = HeaderBytes(window.data(), size);
    if (size % kBlock != 0 || size <= header) {
      return Fail(error, "mono music is not a complete ADPCM extent");
    }
    data.header_bytes = header;
    if (header != 0) data.header_rate = HeaderRate(window.data());
    data.track[0] = Own(std::vector<uint8_t>(window.begin() + header, window.end()), layout.loop);
  } else {
    const uint64_t interleave = layout.interleave;
    // Balanced is tested first, so a zero interleave is refused before the remainder divides by
    // it.
    if (!Balanced(layout) || size % (2 * interleave) != 0) {
      return Fail(error, "unbalanced music interleave or final block");
    }
    if (size < 2 * interleave) return Fail(error, "empty music pair");
    const uint64_t pairs = size / (2 * interleave);
    const uint64_t final_block = FinalBlock(layout);
    std::vector<uint8_t> left, right;
    left.reserve(interleave * (pairs - 1) + final_block);
    right.reserve(interleave * (pairs - 1) + final_block);
    for (uint64_t k = 0; k < pairs; ++k) {
      // With an interleave of 4096, a final block of 1024 and 16384 bytes there are two pairs, so
      // each track takes 4096 + 1024 = 5120 bytes; the last pair still fills its whole 8192 in the
      // window.
      const uint64_t take = k + 1 == pairs ? final_block : interleave;
      const uint8_t* pair = window.data() + 2 * interleave * k;
      left.insert(left.end(), pair, pair + take);
      right.insert(right.end(), pair + interleave, pair + interleave + take);
    }
    data.track[0] = Own(std::move(left), layout.loop);
    data.track[1] = Own(std::move(right), layout.loop);
  }
  *out = std::move(data);
  return true;
}

}  // namespace title
