#pragma once
// title::MusicAsset: the game's music windows. A window is a byte range of a stream file: one
// track (an optional 48-byte "VAGp"/"MSVp" header with the sample rate, then ADPCM blocks) or two
// (interleaved left and right blocks of `interleave` bytes, pairs of them, the last pair's blocks
// holding only `final_block` bytes each). Each track's block flags are rewritten so that the voice
// loops (or stops) at its end.
//
// Windows are disc data: every size, interleave and final block is checked before a byte is
// copied; a refusal is one of four texts. Pure functions; thread-safe.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace title {

class MusicAsset {
 public:
  static constexpr uint32_t kHeaderBytes = 48;
  // The largest window taken: what a savestate's sample bytes may hold (64 MiB).
  static constexpr uint64_t kMaxWindowBytes = 64ull << 20;

  using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

  struct Layout {
    uint32_t tracks = 1;       // 1 or 2
    uint32_t interleave = 0;   // bytes of a block of a pair
    uint32_t final_block = 0;  // bytes of each block of the last pair; 0: the interleave
    bool loop = true;
  };

  struct Data {
    SharedBytes track[2];       // the left or mono track, and the right track
    uint32_t track_count = 0;
    uint32_t header_bytes = 0;  // 48 or 0
    uint32_t header_rate = 0;   // Hz; 0 without a header
    uint32_t unused = 0;
    uint64_t window_bytes = 0;
  };

  // 48 when the bytes begin with a header magic and hold one; else 0.
  static uint32_t HeaderBytes(const uint8_t* bytes, uint64_t length);
  // The header's sample rate (big-endian at byte 16); call only when HeaderBytes is 48.
  static uint32_t HeaderRate(const uint8_t* bytes);
  // The flag byte of block `block` of a track of `blocks` blocks: 4 for the first, 3 (looping) or
  // 1 added for the last, 0 for the others.
  static uint8_t BlockFlags(uint64_t block, uint64_t blocks, bool loop);
  // The final block size in force: the interleave when 0.
  static uint32_t FinalBlock(const Layout& layout) {
    return layout.final_block == 0 ? layout.interleave : layout.final_block;
  }
  // Whether a two-track layout's interleave and final block are usable.
  static bool Balanced(const Layout& layout);

  // Splits a whole window into its tracks; false (`out` untouched) with one line in `error`.
  static bool Read(const std::vector<uint8_t>& window, const Layout& layout, Data* out,
                   std::string* error);
};

}  // namespace title
