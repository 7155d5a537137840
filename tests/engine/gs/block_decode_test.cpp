/*
 * Checks how palette entries and texels are found in the GS memory and turned into 32-bit colours.
 * The tests build a VramImage, store known values at addresses taken from PsmLayout, and read them
 * back through ClutLayout and BlockDecode. Small cases with worked numbers come first, then a
 * comparison of the fast decoder with the per-pixel one over all modes. The last test covers the
 * shared page tables when several threads ask for one together.
 */
#include "engine/gs/block_decode.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/gs/clut_layout.h"

namespace orvo::gs {
namespace {

// 8 has only bit 3 set and becomes 16, and 40 = 32 + 8 becomes 48. With both bits set, as in 24,
// or neither, as in 7, the index stays.
TEST(ClutLayout, Csm1IndexExchangesBits3And4) {
  const uint32_t cases[][2] = {{8, 16}, {16, 8}, {15, 23}, {24, 24}, {40, 48}, {7, 7}, {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(ClutLayout::Csm1Index(c[0]), c[1]) << c[0];
  EXPECT_EQ(ClutLayout::Csm2Index(40), 40u);
}

TEST(ClutLayout, EntryPlacement) {
  uint32_t x, y;
  // With 256 entries the picture is 16 wide: entry 8 becomes index 16, the start of row 1, and
  // entry 16 becomes index 8 in row 0. With 16 entries the picture is 8 wide, so entry 9 lands at
  // (1, 1).
  ClutLayout::Csm1Position(8, 256, &x, &y);
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(y, 1u);
  ClutLayout::Csm1Position(16, 256, &x, &y);
  EXPECT_EQ(x, 8u);
  EXPECT_EQ(y, 0u);
  ClutLayout::Csm1Position(9, 16, &x, &y);
  EXPECT_EQ(x, 1u);
  EXPECT_EQ(y, 1u);

  EXPECT_EQ(ClutLayout::EntryAddress(kPsmCt32, 0, false, 256, 8),
            PsmLayout::PixelAddress(kPsmCt32, 0, 1, 0, 1));
  // A 16-bit CSM2 palette is a plain run of elements, 128 for each step of the base: 2 * 128 + 5 =
  // 261.
  EXPECT_EQ(ClutLayout::EntryAddress(kPsmCt16, 2, true, 16, 5), 2u * 128 + 5);
  // The sum 2097224 passes the 2097152 elements of 16 bits that the memory holds, so it wraps to
  // 72.
  EXPECT_EQ(ClutLayout::EntryAddress(kPsmCt16, 16383, true, 256, 200), (16383u * 128 + 200) & 0x1FFFFF);
  // CSM2 with a 32-bit CLUT: a plain 16 x 16 picture, no exchange.
  EXPECT_EQ(ClutLayout::EntryAddress(kPsmCt32, 4, true, 256, 8),
            PsmLayout::PixelAddress(kPsmCt32, 8, 0, 4, 1));
  // 24-bit CLUT modes are read as PSMCT32.
  EXPECT_EQ(ClutLayout::EntryAddress(kPsmCt24, 4, false, 16, 3),
            PsmLayout::PixelAddress(kPsmCt32, 3, 0, 4, 1));
}

TEST(ClutLayout, ReadsEntriesFromTheMemory) {
  auto image = std::make_unique<VramImage>();
  // Addresses count elements of the mode, so they are multiplied by 4 here and by 2 for the 16-bit
  // entry below to give bytes.
  bytes::Store32(image->memory() + 4 * PsmLayout::PixelAddress(kPsmCt32, 0, 1, 0, 1), 0xCAFEF00D);
  EXPECT_EQ(ClutLayout::ReadClut32(*image, 0, false, 256, 8), 0xCAFEF00Du);
  bytes::Store16(image->memory() + 2 * (2 * 128 + 5), 0x8123);
  EXPECT_EQ(ClutLayout::ReadClut16(*image, kPsmCt16, 2, true, 16, 5), 0x8123);
  uint32_t raw[16] = {};
  ClutLayout::ReadClut(*image, kPsmCt16, 2, true, 16, raw);
  EXPECT_EQ(raw[5], 0x8123u);
  EXPECT_EQ(raw[4], 0u);
}

TEST(BlockDecode, PaletteEntriesAndTexels) {
  EXPECT_EQ(BlockDecode::PaletteEntries(kPsmT8), 256u);
  EXPECT_EQ(BlockDecode::PaletteEntries(kPsmT8H), 256u);
  EXPECT_EQ(BlockDecode::PaletteEntries(kPsmT4HH), 16u);
  EXPECT_EQ(BlockDecode::PaletteEntries(kPsmCt16), 0u);
  EXPECT_EQ(BlockDecode::PaletteEntries(3), 0u);

  // The first value is the alpha for 24-bit colours and for 16-bit ones with the top bit clear,
  // the second for those with it set. The third makes an all-zero colour fully transparent.
  const TexaExpand::Texa texa{0x80, 0x40, 1};
  uint32_t palette[256];
  // Each entry carries its own index, so a result of 0x1005 says that entry 5 was used.
  for (uint32_t i = 0; i < 256; ++i) palette[i] = 0x1000 + i;
  struct Case {
    Psm psm;
    uint32_t element, colour;
  };
  // Bits outside a mode's element are dropped: 0x18000 is read as 0x8000 and 0x1FF as index 0xFF.
  // T8H takes its index from the top byte, T4HH from the top four bits. The code 7 is no known
  // mode and gives 0.
  const Case cases[] = {
      {kPsmCt32, 0x12345678, 0x12345678}, {kPsmZ32, 0x12345678, 0x12345678},
      {kPsmCt24, 0xFF000000, 0},          {kPsmCt24, 0x00000001, 0x80000001},
      {kPsmCt16, 0x18000, 0x40000000},    {kPsmT8, 0x1FF, 0x10FF},
      {kPsmT8H, 0x05FFFFFF, 0x1005},      {kPsmT4HH, 0x50000000, 0x1005},
      {kPsmZ24, 0xFF123456, 0x00123456},  {kPsmZ16, 0x8000, 0xFF000000},
      {7, 0x12345678, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockDecode::TexelValue(c.psm, c.element, texa, palette), c.colour) << int(c.psm);
  }
}

TEST(BlockDecode, ReadPaletteAppliesTexaToSixteenBitEntries) {
  auto image = std::make_unique<VramImage>();
  // Base 1 starts at element 128, so this is entry 1, with full red and the top bit set.
  bytes::Store16(image->memory() + 2 * (128 + 1), 0x801F);
  uint32_t out[16];
  for (uint32_t& c : out) c = 0xDEAD;
  BlockDecode::ReadPalette(*image, {kPsmCt16, 1, true}, 0, {}, out);
  EXPECT_EQ(out[0], 0xDEADu);  // a count of 0 writes nothing
  // With the third value 0, an all-zero entry keeps the first alpha, so entry 0 is 0x80000000 and
  // not 0.
  BlockDecode::ReadPalette(*image, {kPsmCt16, 1, true}, 16, {0x80, 0x7F, 0}, out);
  EXPECT_EQ(out[1], 0x7F0000FFu);
  EXPECT_EQ(out[0], 0x80000000u);
}

TEST(BlockDecode, FourBitTexelsTakeTheNibbleOfTheirAddress) {
  auto image = std::make_unique<VramImage>();
  uint32_t palette[16];
  for (uint32_t i = 0; i < 16; ++i) palette[i] = i;
  // Pixel (0, 2) sits at an odd element address (rows 2 and 3 of a column hold the odd ones).
  ASSERT_EQ(PsmLayout::PixelAddress(kPsmT4, 0, 2, 0, 2) & 1, 1u);
  // The byte holds two texels. The odd address takes the high nibble, 0xA; the even one would give
  // 5, and the palette passes the index through unchanged.
  image->memory()[PsmLayout::PixelByteAddress(kPsmT4, 0, 2, 0, 2)] = 0xA5;
  uint32_t out = 0;
  BlockDecode::Decode(*image, {kPsmT4, 0, 2, 128, 4}, {0, 2, 1, 1}, {}, palette, &out);
  EXPECT_EQ(out, 0xAu);
}

TEST(BlockDecode, EmptyRectangleWritesNothing) {
  auto image = std::make_unique<VramImage>();
  uint32_t out = 0x12345678;
  // Once the width and once the height is 0. The output keeps its starting value both times.
  BlockDecode::Decode(*image, {kPsmCt32, 0, 1, 64, 64}, {0, 0, 0, 5}, {}, nullptr, &out);
  BlockDecode::Decode(*image, {kPsmCt32, 0, 1, 64, 64}, {0, 0, 5, 0}, {}, nullptr, &out);
  EXPECT_EQ(out, 0x12345678u);
}

TEST(BlockDecode, Footprints) {
  // A base step is 256 bytes, so 0x20 starts at 0x2000, and 64x32 pixels of 32 bits fill one page
  // of 8192 bytes.
  VramImage::Span s = BlockDecode::DecodeFootprint({kPsmCt32, 0x20, 1, 64, 32});
  EXPECT_EQ(s.start(), 0x2000u);
  EXPECT_EQ(s.length(), 8192u);
  s = BlockDecode::DecodeFootprint({kPsmCt32, 0x3FFF, 16, 1024, 1024});
  EXPECT_EQ(s.start(), 0x3FFF00u);
  EXPECT_EQ(s.length(), 0x400000u);  // stops at the memory's size
  // A texture of size 0 still counts as one page.
  s = BlockDecode::DecodeFootprint({kPsmT4, 0, 2, 0, 0});
  EXPECT_EQ(s.length(), 8192u);
  // A page is 32 rows high here and the buffer is two pages wide. Rows 40 to 69 touch page rows 1
  // and 2, so the span starts after two pages and covers four.
  s = BlockDecode::DecodeRowBand({kPsmCt32, 0, 2, 128, 128}, 40, 70);  // page rows 1 and 2
  EXPECT_EQ(s.start(), 2u * 8192);
  EXPECT_EQ(s.length(), 4u * 8192);
  s = BlockDecode::DecodeRowBand({kPsmCt32, 0, 2, 128, 128}, 40, 10);  // end taken as 41
  EXPECT_EQ(s.length(), 2u * 8192);
}

// The page-table decoder gives the per-pixel reference's colours in every mode, on a memory of
// noise, for rectangles that cross pages and wrap past the end of the memory.
TEST(BlockDecode, ScalarMatchesGeneric) {
  auto image = std::make_unique<VramImage>();
  // The fixed seed gives the same noise on every run, so a mismatch can be repeated.
  std::mt19937 rng(52);
  for (uint32_t i = 0; i < VramImage::kBytes; i += 4) bytes::Store32(image->memory() + i, rng());
  uint32_t palette[256];
  for (uint32_t& c : palette) c = rng();
  const TexaExpand::Texa texa{0x80, 0x30, 1};
  for (int i = 0; i < PsmLayout::kModes; ++i) {
    const Psm psm = PsmLayout::Table()[i].code;
    // The second case starts at base 100, four blocks into a page of 32, and at an odd corner, so
    // neither the base nor the rectangle lines up with a page.
    struct Geometry {
      BlockDecode::Texture texture;
      BlockDecode::Rect rect;
    };
    const Geometry geometries[] = {
        {{psm, 0, 1, 64, 64}, {0, 0, 64, 64}},
        {{psm, 100, 3, 256, 256}, {37, 5, 150, 70}},
        {{psm, 16380, 2, 128, 128}, {60, 120, 130, 20}},  // wraps past 4 MiB
    };
    for (const Geometry& g : geometries) {
      std::vector<uint32_t> fast(g.rect.width * g.rect.height), slow(fast.size());
      // Both decoders get the same memory, palette and rectangle, and the whole outputs are
      // compared.
      BlockDecode::DecodeScalar(*image, g.texture, g.rect, texa, palette, fast.data());
      BlockDecode::DecodeGeneric(*image, g.texture, g.rect, texa, palette, slow.data());
      ASSERT_EQ(fast, slow) << PsmLayout::Table()[i].name << " tbp " << g.texture.tbp;
    }
  }
  EXPECT_FALSE(BlockDecode::SimdEnabled());
}

TEST(BlockDecode, PageTablesAreBuiltOnceUnderConcurrentFirstUse) {
  std::vector<const uint16_t*> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    // Each thread writes only its own slot, and the vector was given its full size beforehand, so
    // no lock is needed.
    threads.emplace_back([&seen, t] { seen[t] = BlockDecode::PageLut(kPsmZ16S); });
  }
  for (std::thread& th : threads) th.join();
  for (const uint16_t* p : seen) EXPECT_EQ(p, seen[0]);
  // Slot 1 of the table is pixel (1, 0), so the table runs along x first.
  EXPECT_EQ(seen[0][1], PsmLayout::ElementInPage(kPsmZ16S, 1, 0));
}

}  // namespace
}  // namespace orvo::gs
