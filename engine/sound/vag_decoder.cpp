/*
 * Expands each block by scaling its nibbles and adding a prediction from the two previous outputs.
 * The clamped output feeds the next prediction, so a stream's blocks must be decoded in order with
 * one History.
 */
#include "engine/sound/vag_decoder.h"

namespace orvo::sound {
namespace {

// The sound processor's predictor pairs in 1/64: the weights of the most recent sample and of the
// one before it.
constexpr int32_t kF0[5] = {0, 60, 115, 98, 122};
constexpr int32_t kF1[5] = {0, 0, -52, -55, -60};

struct Header {
  int32_t shift;
  int32_t f0;
  int32_t f1;
};

Header ReadHeader(uint8_t byte0) {
  int32_t shift = byte0 & 0x0F;
  if (shift > 12) shift = 12;
  // Keeps the index within the five-entry tables.
  const int32_t filter = byte0 < 0x50 ? byte0 >> 4 : 0;
  return {shift, kF0[filter], kF1[filter]};
}

int32_t Nibble(const uint8_t* block, int i) {
  const uint8_t byte = block[2 + i / 2];
  const int32_t nibble = (i & 1) ? byte >> 4 : byte & 0x0F;
  // Sign-extends four bits: 15 becomes 7 - 8 = -1, and 7 becomes 15 - 8 = 7.
  return (nibble ^ 8) - 8;
}

int16_t Predict(int32_t scaled, VagDecoder::History& h, const Header& hd) {
  // With filter 2 and history 100, 50 the prediction is (11500 - 2600) >> 6 = 139.
  int32_t sample = scaled + ((h.hist1 * hd.f0 + h.hist2 * hd.f1) >> 6);
  if (sample > 32767) sample = 32767;
  if (sample < -32768) sample = -32768;
  h.hist2 = h.hist1;
  h.hist1 = sample;
  return static_cast<int16_t>(sample);
}

}  // namespace

uint8_t VagDecoder::DecodeBlock(const uint8_t* block, History& history,
                                int16_t out[kBlockSamples]) {
  const Header hd = ReadHeader(block[0]);
  const int32_t scale = 1 << (12 - hd.shift);
  for (int i = 0; i < kBlockSamples; ++i) out[i] = Predict(Nibble(block, i) * scale, history, hd);
  return block[1];
}

uint8_t VagDecoder::DecodeBlockReference(const uint8_t* block, History& history,
                                         int16_t out[kBlockSamples]) {
  const Header hd = ReadHeader(block[0]);
  const int32_t divisor = 1 << hd.shift;
  for (int i = 0; i < kBlockSamples; ++i) {
    // The shift is at most 12, so the divisor divides 4096 and nothing is truncated, even for
    // negative nibbles.
    out[i] = Predict(Nibble(block, i) * 4096 / divisor, history, hd);
  }
  return block[1];
}

}  // namespace orvo::sound
