/*
 * Decodes 16-byte blocks into 28 samples with both DecodeBlock and DecodeBlockReference.
 * Hand-worked cases fix the shift, filter, rounding and limits, and random blocks then require the
 * two forms to agree. The caller's History carries the last two samples from one block to the
 * next, so each decode changes it.
 */
#include "engine/sound/vag_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace orvo::sound {
namespace {

// A block whose first nibble is `first` and whose other nibbles are `rest`.
struct Block {
  uint8_t bytes[16] = {};
  Block(uint8_t byte0, uint8_t flags, uint8_t first, uint8_t rest) {
    bytes[0] = byte0;
    bytes[1] = flags;
    for (int i = 2; i < 16; ++i) bytes[i] = static_cast<uint8_t>(rest | (rest << 4));
    // The low nibble of byte 2 is decoded first, so it alone sets sample 0.
    bytes[2] = static_cast<uint8_t>((bytes[2] & 0xF0) | first);
  }
};

TEST(VagDecoder, ShiftAndFilterOfByteZero) {
  // The low nibble of byte 0 is the shift and the high nibble the filter. The signed sample nibble
  // is multiplied by 4096 and shifted right: 7 x 4096 = 28672 at shift 0, and 28672 >> 12 = 7 at
  // shift 12.
  struct Case {
    const char* label;
    uint8_t byte0;
    uint8_t nibble;
    int16_t sample;
  } cases[] = {
      {"shift 12 keeps the nibble", 0x0C, 0x7, 7},
      {"shift 12, negative nibble", 0x0C, 0x8, -8},
      {"shift 0, largest", 0x00, 0x7, 28672},
      {"shift 0, most negative", 0x00, 0x8, -32768},
      {"shift 15 acts as 12", 0x0F, 0x7, 7},
      {"filter 5 acts as 0", 0x5C, 0x8, -8},
      {"shift 13 acts as 12", 0x0D, 0x9, -7},
  };
  for (const Case& c : cases) {
    for (int form = 0; form < 2; ++form) {
      Block b(c.byte0, 0x06, c.nibble, 0);
      // With zero history the prediction of sample 0 is zero, so only the shift shows in it.
      VagDecoder::History h;
      int16_t out[28];
      const uint8_t flags = form ? VagDecoder::DecodeBlockReference(b.bytes, h, out)
                                 : VagDecoder::DecodeBlock(b.bytes, h, out);
      EXPECT_EQ(out[0], c.sample) << c.label << " form " << form;
      EXPECT_EQ(flags, 0x06) << c.label;
      // hist1 is the newest sample and hist2 the one before it.
      EXPECT_EQ(h.hist1, out[27]) << c.label;
      EXPECT_EQ(h.hist2, out[26]) << c.label;
    }
  }
}

TEST(VagDecoder, PredictionClampsAndShiftsArithmetically) {
  {
    // Filter 4: (32767 x 122 - 32767 x 60) >> 6 = 31743, plus 7 x 4096, limited to 32767.
    Block b(0x40, 0, 0x7, 0x7);
    VagDecoder::History h{32767, 32767};
    int16_t out[28];
    VagDecoder::DecodeBlock(b.bytes, h, out);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(h.hist1, 32767);
  }
  {
    // Filter 1 with hist1 = -1: (-60) >> 6 is -1, not 0.
    Block b(0x1C, 0, 0x0, 0x0);
    VagDecoder::History h{-1, 0};
    int16_t out[28];
    VagDecoder::DecodeBlock(b.bytes, h, out);
    EXPECT_EQ(out[0], -1);
  }
  {
    // The most negative limit.
    Block b(0x40, 0, 0x8, 0x8);
    // Filter 4 predicts (-32768 x 122 + 32768 x 60) >> 6 = -31744. Adding -8 x 4096 gives -64512,
    // which is limited to -32768.
    VagDecoder::History h{-32768, -32768};
    int16_t out[28];
    VagDecoder::DecodeBlockReference(b.bytes, h, out);
    EXPECT_EQ(out[0], -32768);
  }
}

TEST(VagDecoder, BothFormsAgreeForEveryByteZero) {
  std::mt19937 rng(12345);
  for (int byte0 = 0; byte0 < 256; ++byte0) {
    for (int round = 0; round < 16; ++round) {
      uint8_t block[16];
      for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
      // Set after the random fill, so all 256 shift and filter pairs occur, including those beyond
      // the defined ranges.
      block[0] = static_cast<uint8_t>(byte0);
      VagDecoder::History a{static_cast<int16_t>(rng()), static_cast<int16_t>(rng())};
      // Copied before decoding, as the first call overwrites its history.
      VagDecoder::History b = a;
      int16_t out_a[28], out_b[28];
      const uint8_t fa = VagDecoder::DecodeBlock(block, a, out_a);
      const uint8_t fb = VagDecoder::DecodeBlockReference(block, b, out_b);
      ASSERT_EQ(fa, fb);
      ASSERT_EQ(std::memcmp(out_a, out_b, sizeof out_a), 0) << "byte 0 = " << byte0;
      ASSERT_EQ(a.hist1, b.hist1);
      ASSERT_EQ(a.hist2, b.hist2);
    }
  }
}

}  // namespace
}  // namespace orvo::sound
