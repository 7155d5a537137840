/*
 * Checks how MusicAsset::Read turns a window of bytes into one or two ADPCM tracks. A known magic
 * makes it skip a 48-byte header and take the rate from it, a stereo layout makes it split the
 * window into left and right, and the flag byte of each block is rewritten to suit looping or a
 * single pass. A window that doesn't fit its layout is refused with an error text.
 */
#include "engine/games/slus_20000_zorbi_velkorn/audio/music_asset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace title {
namespace {

// The rate is stored high byte first at offset 16: 22050 is 0x5622, so bytes 18 and 19 are 0x56
// and 0x22. The magic must have at least four characters.
std::vector<uint8_t> Header(const char* magic, uint32_t rate) {
  std::vector<uint8_t> h(48, 0);
  std::copy(magic, magic + 4, h.begin());
  h[16] = uint8_t(rate >> 24);
  h[17] = uint8_t(rate >> 16);
  h[18] = uint8_t(rate >> 8);
  h[19] = uint8_t(rate);
  return h;
}

// The size need not be a multiple of 16, which lets the refusal test build a partial block.
std::vector<uint8_t> Blocks(uint32_t bytes, uint8_t fill) {
  std::vector<uint8_t> b(bytes, fill);
  for (uint32_t i = 1; i < bytes; i += 16) b[i] = 0x55;  // flags that must be rewritten
  return b;
}

std::vector<uint8_t> Flags(const MusicAsset::SharedBytes& track) {
  std::vector<uint8_t> flags;
  for (size_t i = 1; i < track->size(); i += 16) flags.push_back((*track)[i]);
  return flags;
}

MusicAsset::Layout Mono(bool loop = true) {
  MusicAsset::Layout l;
  l.loop = loop;
  return l;
}

TEST(MusicAsset, MonoWindows) {
  std::vector<uint8_t> window = Header("VAGp", 22050);
  const std::vector<uint8_t> body = Blocks(32, 0x21);
  window.insert(window.end(), body.begin(), body.end());
  MusicAsset::Data data;
  std::string error;
  ASSERT_TRUE(MusicAsset::Read(window, Mono(), &data, &error)) << error;
  EXPECT_EQ(data.track[0]->size(), 32u);
  EXPECT_EQ(data.track[1], nullptr);
  EXPECT_EQ(data.track_count, 1u);
  EXPECT_EQ(data.header_bytes, 48u);
  EXPECT_EQ(data.header_rate, 22050u);
  // 48 header bytes and 32 bytes of ADPCM make 80.
  EXPECT_EQ(data.window_bytes, 80u);
  // The first block gets 4, the loop start, and the last gets 3, end and repeat. Without looping
  // the last gets 1, so the track ends after one pass.
  EXPECT_EQ(Flags(data.track[0]), (std::vector<uint8_t>{4, 3}));
  EXPECT_EQ((*data.track[0])[0], 0x21);

  window = Header("MSVp", 48000);
  window.insert(window.end(), body.begin(), body.end());
  ASSERT_TRUE(MusicAsset::Read(window, Mono(false), &data, &error));
  EXPECT_EQ(Flags(data.track[0]), (std::vector<uint8_t>{4, 1}));

  // No magic: the whole window is ADPCM.
  ASSERT_TRUE(MusicAsset::Read(Blocks(48, 0), Mono(), &data, &error));
  EXPECT_EQ(data.track[0]->size(), 48u);
  EXPECT_EQ(data.header_rate, 0u);
  EXPECT_EQ(Flags(data.track[0]), (std::vector<uint8_t>{4, 0, 3}));
}

TEST(MusicAsset, OneBlockTracks) {
  MusicAsset::Data data;
  ASSERT_TRUE(MusicAsset::Read(Blocks(16, 0), Mono(true), &data, nullptr));
  // A single block is first and last at once, so its flags combine: 4 + 3 is 7 when looping, 4 + 1
  // is 5 when not.
  EXPECT_EQ(Flags(data.track[0]), std::vector<uint8_t>{7});
  ASSERT_TRUE(MusicAsset::Read(Blocks(16, 0), Mono(false), &data, nullptr));
  EXPECT_EQ(Flags(data.track[0]), std::vector<uint8_t>{5});
}

TEST(MusicAsset, StereoWindows) {
  // Three pairs of 2,048-byte blocks, the last pair holding 1,024 bytes each.
  std::vector<uint8_t> window;
  for (int pair = 0; pair < 3; ++pair) {
    // Fill values name side and pair, 0x11 being left of pair 1 and 0x22 right of pair 2, so a
    // misplaced copy shows in the bytes.
    const std::vector<uint8_t> l = Blocks(2048, uint8_t(0x10 + pair));
    const std::vector<uint8_t> r = Blocks(2048, uint8_t(0x20 + pair));
    window.insert(window.end(), l.begin(), l.end());
    window.insert(window.end(), r.begin(), r.end());
  }
  MusicAsset::Layout layout;
  layout.tracks = 2;
  layout.interleave = 2048;
  layout.final_block = 1024;
  MusicAsset::Data data;
  std::string error;
  ASSERT_TRUE(MusicAsset::Read(window, layout, &data, &error)) << error;
  // Each track takes 2048 + 2048 + 1024 bytes.
  ASSERT_EQ(data.track[0]->size(), 5120u);
  ASSERT_EQ(data.track[1]->size(), 5120u);
  EXPECT_EQ((*data.track[0])[2048], 0x11);
  // The short last pair still fills whole 2048-byte places: its right half is read from offset
  // 10240. Had it followed the 1024 left bytes directly, at 9216, this byte would be 0x12.
  EXPECT_EQ((*data.track[1])[4096], 0x22);
  EXPECT_EQ((*data.track[1])[5119], 0x22);
  EXPECT_EQ(data.header_bytes, 0u);
  const std::vector<uint8_t> flags = Flags(data.track[1]);
  EXPECT_EQ(flags.front(), 4);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags.back(), 3);
}

TEST(MusicAsset, Refusals) {
  MusicAsset::Layout stereo;
  stereo.tracks = 2;
  stereo.interleave = 32;
  struct Case {
    const char* label;
    std::vector<uint8_t> window;
    MusicAsset::Layout layout;
    const char* error;
  };
  std::vector<uint8_t> header_only = Header("VAGp", 22050);
  MusicAsset::Layout three = Mono();
  three.tracks = 3;
  MusicAsset::Layout interleave8 = stereo, final48 = stereo, zero = stereo;
  interleave8.interleave = 8;
  // A final block of 48 is longer than the interleave of 32. In the last row, 96 bytes make one
  // and a half pairs of 64.
  final48.final_block = 48;
  zero.interleave = 0;
  const Case cases[] = {
      {"empty", {}, Mono(), "invalid music extent or track count"},
      {"three tracks", Blocks(64, 0), three, "invalid music extent or track count"},
      {"header only", header_only, Mono(), "mono music is not a complete ADPCM extent"},
      {"partial block", Blocks(40, 0), Mono(), "mono music is not a complete ADPCM extent"},
      {"interleave 8", Blocks(64, 0), interleave8, "unbalanced music interleave or final block"},
      {"interleave 0", Blocks(64, 0), zero, "unbalanced music interleave or final block"},
      {"final above interleave", Blocks(64, 0), final48, "unbalanced music interleave or final block"},
      {"not whole pairs", Blocks(96, 0), stereo, "unbalanced music interleave or final block"},
  };
  for (const Case& c : cases) {
    MusicAsset::Data data;
    // The 9 is a marker: a refused read must leave the caller's data as it was.
    data.track_count = 9;
    std::string error;
    EXPECT_FALSE(MusicAsset::Read(c.window, c.layout, &data, &error)) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
    EXPECT_EQ(data.track_count, 9u) << c.label;
  }
}

}  // namespace
}  // namespace title
