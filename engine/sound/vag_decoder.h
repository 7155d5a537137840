#pragma once
// The PS2 sound processor's 4-bit ADPCM (the block format of VAG sound files): 16 bytes in, 28
// signed 16-bit samples and the block's flag byte out.
//
// Block: byte 0 low nibble the shift (13 to 15 act as 12), high nibble the filter (5 to 15 act as
// 0); byte 1 the flags (bit 0 loop end, bit 1 repeat, bit 2 loop start); bytes 2 to 15 the 28
// samples, low nibble first. Any byte value is accepted: the decoder reads exactly 16 bytes.
//
// Two forms with identical results: `DecodeBlock` scales each nibble by a shift (the form used for
// mixing), `DecodeBlockReference` by an integer division (the form of earlier builds, kept as the
// reference). Pure functions of the block and the history; thread-safe.

#include <cstdint>

namespace orvo::sound {

class VagDecoder {
 public:
  static constexpr int kBlockBytes = 16;
  static constexpr int kBlockSamples = 28;

  // Flag bits of byte 1.
  static constexpr uint8_t kLoopEnd = 1;
  static constexpr uint8_t kRepeat = 2;
  static constexpr uint8_t kLoopStart = 4;

  // The two most recent decoded samples, always within signed 16 bits.
  struct History {
    int32_t hist1 = 0;
    int32_t hist2 = 0;
  };

  // Decodes one block into `out`, updates `history` and returns byte 1 unchanged.
  static uint8_t DecodeBlock(const uint8_t* block, History& history, int16_t out[kBlockSamples]);
  static uint8_t DecodeBlockReference(const uint8_t* block, History& history,
                                      int16_t out[kBlockSamples]);
};

}  // namespace orvo::sound
