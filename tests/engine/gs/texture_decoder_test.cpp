/*
 * Checks how textures, palettes and display buffers are read out of GS memory into 32-bit pixels
 * with alpha widened to 0 to 255. Most tests place a few pixels through the layout's own
 * addressing, describe them in a view and compare the decoded vector. Bad modes and sizes must
 * give a defined result and replace whatever the vector held. The last tests cover the palette
 * cache, which brings back a palette that now reads as zeros, and the layout record that steers
 * it.
 */
#include "engine/gs/texture_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/gs/clut_heal_cache.h"
#include "engine/gs/clut_layout.h"
#include "engine/gs/psm_layout.h"

namespace orvo::gs {
namespace {

TEST(TextureDecoder, SixteenBitAlphaBitTakesTa1) {
  auto image = std::make_unique<VramImage>();
  bytes::Store16(image->memory() + PsmLayout::PixelByteAddress(kPsmCt16, 0, 0, 0, 1), 0x801F);
  bytes::Store16(image->memory() + PsmLayout::PixelByteAddress(kPsmCt16, 1, 0, 0, 1), 0x001F);
  TexReadView view;
  view.psm = kPsmCt16;
  // The view holds the buffer width in pixels, 64, where PixelByteAddress above takes it as 1
  // unit. The sides are powers of two: tw 1 and th 0 make 2 x 1 texels.
  view.tbw = 64;
  view.tw = 1;
  view.th = 0;
  view.ta0 = 0x40;
  view.ta1 = 0x80;
  std::vector<uint32_t> out;
  TextureDecoder::Decode(*image, view, nullptr, nullptr, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 0xFF0000FFu);  // TA1 0x80 is opaque
  EXPECT_EQ(out[1], 0x800000FFu);  // TA0 0x40 doubled
}

TEST(TextureDecoder, UnknownModeDecodesToZerosOfTheFullSize) {
  auto image = std::make_unique<VramImage>();
  // The non-zero byte would show up if the decoder read memory for a mode it does not know.
  image->memory()[0] = 0xFF;
  TexReadView view;
  view.psm = 7;
  view.tw = 3;
  view.th = 2;
  // The vector starts with three ones, so the comparison also shows that old contents are
  // replaced; tw 3 and th 2 ask for 8 x 4, or 32 texels.
  std::vector<uint32_t> out(3, 1);
  TextureDecoder::Decode(*image, view, nullptr, nullptr, out);
  EXPECT_EQ(out, std::vector<uint32_t>(32, 0));
  uint32_t palette[256];
  EXPECT_FALSE(TextureDecoder::ReadPalette(*image, view, nullptr, nullptr, palette));
}

TEST(TextureDecoder, SizesBeyondTheGsAreRefused) {
  auto image = std::make_unique<VramImage>();
  TexReadView view;
  view.tw = 15;  // 32,768 pixels: no GS texture is that wide
  view.th = 15;
  std::vector<uint32_t> out(3, 1);
  TextureDecoder::Decode(*image, view, nullptr, nullptr, out);
  EXPECT_TRUE(out.empty());
  view.tw = 31;
  view.th = 0;
  TextureDecoder::Decode(*image, view, nullptr, nullptr, out);
  EXPECT_TRUE(out.empty());
  // The rectangle's own sides are limited too; 2^20 by 2^20 is 2^40 texels, a product that no
  // longer fits in 32 bits.
  TextureDecoder::DecodeRect(*image, view, 0, 0, 1 << 20, 1 << 20, nullptr, nullptr, out);
  EXPECT_TRUE(out.empty());
  // The same view works again at the limit: 2^11 by 2^0 gives 2048 texels, so a refusal leaves
  // nothing behind.
  view.tw = 11;
  TextureDecoder::Decode(*image, view, nullptr, nullptr, out);
  EXPECT_EQ(out.size(), 2048u);
}

// kMaxSide is a guard of this decoder: past 2,048 pixels a side (a TW or TH of 12 and up) it
// answers an empty result where a plain reading would give width x height zeros, so that a
// damaged register never asks for gigabytes. Both sides of it, for levels and rectangles.
TEST(TextureDecoder, TheSideGuardSitsAt2048) {
  auto image = std::make_unique<VramImage>();
  const struct {
    const char* label;
    uint32_t tw, th;
    int32_t rect_w, rect_h;  // 0: decode the level
    size_t texels;
  } cases[] = {
      {"2048 x 2048 level", 11, 11, 0, 0, size_t(2048) * 2048},
      {"4096 wide level", 12, 0, 0, 0, 0},
      {"4096 high level", 0, 12, 0, 0, 0},
      {"2048 x 2 rectangle", 11, 11, 2048, 2, 4096},
      {"2049 wide rectangle", 11, 11, 2049, 1, 0},
      {"2049 high rectangle", 11, 11, 1, 2049, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TexReadView view;
    view.tw = c.tw;
    view.th = c.th;
    std::vector<uint32_t> out(3, 1);
    // A zero width selects the level decode, so this table cannot express an empty rectangle;
    // those are tested with RectangleOfATexture.
    if (c.rect_w == 0) {
      TextureDecoder::Decode(*image, view, nullptr, nullptr, out);
    } else {
      TextureDecoder::DecodeRect(*image, view, 0, 0, c.rect_w, c.rect_h, nullptr, nullptr, out);
    }
    EXPECT_EQ(out.size(), c.texels);
  }
}

TEST(TextureDecoder, RectangleOfATexture) {
  auto image = std::make_unique<VramImage>();
  bytes::Store32(image->memory() + PsmLayout::PixelByteAddress(kPsmCt32, 5, 6, 0, 1), 0x80010203);
  TexReadView view;
  view.tbw = 64;
  view.tw = 4;
  view.th = 4;
  std::vector<uint32_t> out;
  TextureDecoder::DecodeRect(*image, view, 4, 6, 3, 2, nullptr, nullptr, out);
  ASSERT_EQ(out.size(), 6u);
  // The rectangle starts at (4, 6) and is 3 wide, so pixel (5, 6) becomes index 1; its alpha 0x80
  // is widened to 0xFF.
  EXPECT_EQ(out[1], 0xFF010203u);
  // A zero or negative side gives an empty result, and the texels of the previous call are
  // dropped.
  TextureDecoder::DecodeRect(*image, view, 4, 6, 0, 2, nullptr, nullptr, out);
  EXPECT_TRUE(out.empty());
  TextureDecoder::DecodeRect(*image, view, 4, 6, -3, 2, nullptr, nullptr, out);
  EXPECT_TRUE(out.empty());
}

TEST(TextureDecoder, ScanoutBuffers) {
  auto image = std::make_unique<VramImage>();
  std::vector<uint32_t> out(4, 1);
  // An indexed mode and an unknown code are refused with false, while a zero width counts as
  // success with no pixels.
  EXPECT_FALSE(TextureDecoder::DecodeScanoutBuffer(*image, 0, 64, kPsmT8, 4, 4, out));
  EXPECT_FALSE(TextureDecoder::DecodeScanoutBuffer(*image, 0, 64, 3, 4, 4, out));
  EXPECT_TRUE(TextureDecoder::DecodeScanoutBuffer(*image, 0, 64, kPsmCt32, 0, 5, out));
  EXPECT_TRUE(out.empty());
  bytes::Store16(image->memory() + 0x2000, 0x001F);
  ASSERT_TRUE(TextureDecoder::DecodeScanoutBuffer(*image, 0x2000, 64, kPsmCt16S, 2, 1, out));
  // Scanout ignores the stored alpha: the red pixel has no alpha bit and the second is all zero,
  // yet both come out opaque.
  EXPECT_EQ(out, (std::vector<uint32_t>{0xFF0000FF, 0xFF000000}));
}

TEST(TextureDecoder, DisplayRegisters) {
  // DISPLAY stores sizes less one, and the width in magnified units: (639 + 1) / (3 + 1) is 160
  // pixels, and 447 + 1 is 448 lines.
  uint64_t display = 0 | (uint64_t(3) << 23) | (uint64_t(639) << 32) | (uint64_t(447) << 44);
  DisplayFields d = TextureDecoder::ParseDisplay(display | 50 | (uint64_t(25) << 12));
  EXPECT_EQ(d.width, 160u);
  EXPECT_EQ(d.height, 448u);
  EXPECT_EQ(d.dx, 50u);
  EXPECT_EQ(d.dy, 25u);
  DispfbFields f = TextureDecoder::ParseDispfb(0x1FF | (10ull << 9) | (2ull << 15) | (7ull << 32) |
                                               (9ull << 43));
  // The frame base counts 8192-byte units and the width 64-pixel units, so a field of 10 reads as
  // 640.
  EXPECT_EQ(f.fbp, 0x1FFu * 8192);
  EXPECT_EQ(f.fbw, 640u);
  EXPECT_EQ(f.psm, 2u);
  EXPECT_EQ(f.dbx, 7u);
  EXPECT_EQ(f.dby, 9u);
  EXPECT_EQ(TextureDecoder::GpuAlpha(0x7F123456), 0xFE123456u);
}

TEST(ClutHealCache, RemembersMostlyOpaquePalettesAndRestoresZeroOnes) {
  ClutHealCache cache;
  VramLayout layout;
  ClutHealCache::Palette zeros{};
  ClutHealCache::Palette palette = zeros;
  EXPECT_FALSE(cache.Heal(0x1000, palette, &layout));  // nothing cached: stays zero
  EXPECT_EQ(palette, zeros);

  ClutHealCache::Palette good{};
  // The palette must have 200 entries with alpha 0x64 or more to be remembered. The loop supplies
  // 199, entry 255 falls one short in alpha, and entry 200 then reaches the count.
  for (int i = 0; i < 199; ++i) good[i] = 0x64000000u + i;
  good[255] = 0x63FFFFFF;  // not high alpha
  EXPECT_FALSE(cache.Heal(0x1000, good, &layout));
  EXPECT_EQ(cache.size(), 0u);  // 199 is not enough
  good[200] = 0x80FFFFFF;
  // Heal returns true only when it has replaced a palette; storing a good one returns false, so
  // the cache size is what shows it.
  EXPECT_FALSE(cache.Heal(0x1000, good, &layout));
  EXPECT_EQ(cache.size(), 1u);

  palette = zeros;
  EXPECT_TRUE(cache.Heal(0x1000, palette, &layout));
  EXPECT_EQ(palette, good);
  palette = zeros;
  EXPECT_FALSE(cache.Heal(0x2000, palette, &layout));  // another CLUT

  // The exemption needs the address inside the range and its masked bits equal to the value:
  // 0x1000 is the low end, and 0x1000 & 0xF00 is 0. The cached palette then stays unused.
  layout.heal_exempt_low = 0x1000;
  layout.heal_exempt_high = 0x1FFF;
  layout.heal_exempt_mask = 0xF00;
  layout.heal_exempt_value = 0;
  palette = zeros;
  EXPECT_FALSE(cache.Heal(0x1000, palette, &layout));
  EXPECT_EQ(palette, zeros);
}

TEST(ClutHealCache, DecoderHealsOnlyWithCacheAndLayout) {
  auto image = std::make_unique<VramImage>();
  TexReadView view;
  view.psm = kPsmT8;
  view.tbw = 128;
  view.tw = 0;
  view.th = 0;
  // The palette base is in bytes, so 0x4000 is the block 0x40 that the stores below use.
  view.cbp = 0x4000;
  ClutHealCache cache;
  VramLayout layout;
  // A good palette at CBP, read once with the cache, then cleared.
  for (uint32_t i = 0; i < 256; ++i) {
    // The palette is laid out as a grid 16 pixels wide in CSM1 order, so the mapped index splits
    // into a column from its low 4 bits and a row from the rest.
    uint32_t x = ClutLayout::Csm1Index(i) & 15, y = ClutLayout::Csm1Index(i) >> 4;
    bytes::Store32(image->memory() + PsmLayout::PixelByteAddress(kPsmCt32, x, y, 0x40, 1),
                   0x80000000u | i);
  }
  uint32_t palette[256];
  // This read is what fills the cache, so it has to come before the image is replaced.
  ASSERT_TRUE(TextureDecoder::ReadPalette(*image, view, &cache, &layout, palette));
  EXPECT_EQ(palette[7], 0x80000007u);
  EXPECT_EQ(cache.size(), 1u);
  image = std::make_unique<VramImage>();  // the CLUT reads as zeros now
  std::vector<uint32_t> out;
  // Without a layout the decoder leaves the zero palette alone, even though the cache holds a good
  // one.
  TextureDecoder::Decode(*image, view, &cache, nullptr, out);
  EXPECT_EQ(out, std::vector<uint32_t>{0u});
  // The single texel has index 0, whose remembered entry is 0x80000000; widening its alpha gives
  // 0xFF000000.
  TextureDecoder::Decode(*image, view, &cache, &layout, out);
  EXPECT_EQ(out, std::vector<uint32_t>{0xFF000000u});  // entry 0, healed
}

TEST(VramLayout, Queries) {
  VramLayout layout;
  EXPECT_TRUE(layout.Empty());
  // An address left unset must not match a query for address 0; the fog lane check below repeats
  // this with one lane set.
  EXPECT_FALSE(layout.IsSceneAccum(0));
  layout.scene_accum_base = 0x1000;
  layout.fog_lane_b = 0x3000;
  layout.movie_blit_first = 1;
  layout.movie_blit_second = 2;
  // Base 0 is a real scanout address here, so the match rests on the width and mode as well, and
  // another mode fails it.
  layout.scanout_base = 0;
  layout.scanout_width = 640;
  layout.scanout_mode = 2;
  layout.reader_band_pages = {5, 9};
  EXPECT_FALSE(layout.Empty());
  EXPECT_TRUE(layout.IsSceneAccum(0x1000));
  EXPECT_TRUE(layout.IsFogLane(0x3000));
  EXPECT_FALSE(layout.IsFogLane(0));
  EXPECT_TRUE(layout.IsFmvBlitSignature(1, 2, 0, 10, 10));
  EXPECT_FALSE(layout.IsFmvBlitSignature(1, 2, 0, 10, 9));
  EXPECT_TRUE(layout.IsNativeScanout(0, 640, 2));
  EXPECT_FALSE(layout.IsNativeScanout(0, 640, 0));
  EXPECT_TRUE(layout.IsReaderBandPage(9));
  EXPECT_FALSE(layout.IsReaderBandPage(6));
  EXPECT_FALSE(layout.IsClutHealExempt(5));
  VramLayout only_reserved;
  // The reserved field alone is enough to make a layout count as filled in.
  only_reserved.reserved = 1;
  EXPECT_FALSE(only_reserved.Empty());
}

}  // namespace
}  // namespace orvo::gs
