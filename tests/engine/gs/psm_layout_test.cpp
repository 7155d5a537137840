/*
 * Checks where each GS pixel mode puts its pixels and how pixel values are converted between
 * modes. Single addresses are compared with hand-worked values, then whole pages are swept to show
 * that the direct, per-row and byte-level addressing agree even where memory wraps. The conversion
 * tests feed in values on the edges of the alpha, channel and index rules. Other code, such as the
 * transfer unit, relies on the column property tested here.
 */
#include "engine/gs/psm_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/gs/pixel_convert.h"

namespace orvo::gs {
namespace {

std::vector<Psm> AllModes() {
  std::vector<Psm> modes;
  for (int i = 0; i < PsmLayout::kModes; ++i) modes.push_back(PsmLayout::Table()[i].code);
  return modes;
}

TEST(PsmLayout, Addresses) {
  struct Case {
    Psm psm;
    uint32_t x, y, bp, bw, element;
  };
  // bp counts 256-byte blocks and bw counts 64 pixels, but the result counts elements of the mode.
  // One block is therefore 64 elements at 32 bits, 128 at 16, 256 at 8 and 512 at 4, which is why
  // base 4 in PSMT4 gives 4 * 512.
  const Case cases[] = {
      {kPsmCt32, 0, 0, 0, 1, 0},
      {kPsmCt32, 8, 0, 0, 1, 64},      // the second block
      {kPsmCt32, 0, 32, 0, 1, 2048},   // the next page row, one page per row
      {kPsmCt32, 1, 0, 0, 1, 1},
      {kPsmCt32, 0, 1, 0, 1, 2},
      {kPsmCt32, 0, 8, 0, 1, 128},     // block 2 is below block 0
      {kPsmCt32, 8, 0, 16383, 1, 0},   // past the last block: wraps to the start
      {kPsmCt32, 64, 0, 0, 2, 2048},   // the second page of a two-page row
      {kPsmZ32, 0, 0, 0, 1, 24 * 64},  // the depth arrangement starts at block 24
      {kPsmCt16, 16, 0, 0, 1, 2 * 128},
      {kPsmCt16, 0, 8, 0, 1, 1 * 128},
      {kPsmCt16S, 32, 0, 0, 1, 16 * 128},
      {kPsmT8, 16, 0, 0, 2, 256},
      {kPsmT4, 32, 0, 0, 2, 2 * 512},
      {kPsmT4, 0, 0, 4, 2, 4 * 512},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PsmLayout::PixelAddress(c.psm, c.x, c.y, c.bp, c.bw), c.element)
        << PsmLayout::Describe(c.psm).name << " (" << c.x << ", " << c.y << ") bp " << c.bp;
  }
}

TEST(PsmLayout, PagesPerRow) {
  EXPECT_EQ(PsmLayout::PagesPerRow(kPsmT4, 1), 1u);  // 64 pixels, less than a 128-pixel page
  // Four units are 256 pixels, or two 128-pixel pages. Results that would be 0, as for half a page
  // or a width of 0, are raised to 1.
  EXPECT_EQ(PsmLayout::PagesPerRow(kPsmT4, 4), 2u);
  EXPECT_EQ(PsmLayout::PagesPerRow(kPsmCt32, 10), 10u);
  EXPECT_EQ(PsmLayout::PagesPerRow(kPsmCt32, 0), 1u);
}

TEST(PsmLayout, DescriptorLookups) {
  // The start value is no valid answer, so the check after the call shows that FromField wrote its
  // output.
  Psm psm = 0xFF;
  EXPECT_TRUE(PsmLayout::FromField(0x40 | kPsmT8, &psm));  // only the low 6 bits count
  EXPECT_EQ(psm, kPsmT8);
  EXPECT_FALSE(PsmLayout::FromField(3, &psm));
  // FromField refuses the unknown code 3, but Describe falls back to the PSMCT32 entry, so its
  // caller gets a usable descriptor either way.
  EXPECT_STREQ(PsmLayout::Describe(3).name, "PSMCT32");
  EXPECT_STREQ(PsmLayout::Describe(kPsmZ16S).name, "PSMZ16S");
  EXPECT_EQ(PsmLayout::ElementsPerPage(kPsmT4), 16384u);
  EXPECT_EQ(PsmLayout::ElementsPerBlock(kPsmCt16), 128u);
  EXPECT_EQ(PsmLayout::ElementsPerColumn(kPsmT8), 64u);
}

// Each mode's arrangement places every element of a page exactly once, and the three ways of
// addressing a pixel agree on all of them (with a base and a width that make pages wrap).
TEST(PsmLayout, AddressingAgreesOnEveryPixelOfAPage) {
  for (Psm psm : AllModes()) {
    const PsmDescriptor& d = PsmLayout::Describe(psm);
    std::set<uint32_t> seen;
    for (uint32_t y = 0; y < d.page_height; ++y) {
      for (uint32_t x = 0; x < d.page_width; ++x) seen.insert(PsmLayout::ElementInPage(psm, x, y));
    }
    EXPECT_EQ(seen.size(), PsmLayout::ElementsPerPage(psm)) << d.name;
    // The set is ordered and unsigned, so N distinct values with a maximum of N - 1 must be
    // exactly 0 to N - 1, with no gap.
    EXPECT_EQ(*seen.rbegin(), PsmLayout::ElementsPerPage(psm) - 1) << d.name;

    // Base 16352 lies 32 blocks, one page, before the end of memory, so the pages after the first
    // wrap to the start.
    for (uint32_t bp : {0u, 16352u}) {
      // Three units are 192 pixels, which is not a whole number of 128-pixel pages, so the
      // rounding of the row width is covered too.
      const uint32_t bw = 3;
      for (uint32_t page_y : {0u, 5u}) {
        for (uint32_t y = page_y * d.page_height; y < (page_y + 1) * d.page_height; ++y) {
          // Begin fixes the mode, row, base and width once; after that only x varies. Running x
          // over two page widths takes it across a page edge.
          PsmLayout::RowAddresser row;
          row.Begin(psm, y, bp, bw);
          for (uint32_t x = 0; x < 2 * d.page_width; ++x) {
            uint32_t element = PsmLayout::PixelAddress(psm, x, y, bp, bw);
            uint32_t byte = PsmLayout::PixelByteAddress(psm, x, y, bp, bw);
            ASSERT_EQ(byte, uint32_t(uint64_t(element) * d.bits / 8)) << d.name;
            ASSERT_LT(byte, kGsMemoryBytes) << d.name;
            ASSERT_EQ(row.ByteAddress(x), byte) << d.name << " (" << x << ", " << y << ")";
            // Only 4-bit modes place a pixel inside a byte: element 5 lies in byte 2 and, being
            // odd, starts at bit 4.
            ASSERT_EQ(PsmLayout::PixelBitInByte(psm, x, y, bp, bw),
                      d.bits == 4 && (element & 1) ? 4u : 0u);
          }
        }
      }
    }
  }
}

TEST(PsmLayout, ColumnsAreSixtyFourBytesOfOneBlock) {
  // The transfer unit relies on this: the pixels of one block row segment of one column lie in
  // one 64-byte column.
  for (Psm psm : AllModes()) {
    const PsmDescriptor& d = PsmLayout::Describe(psm);
    for (uint32_t y = 0; y < d.block_height; ++y) {
      uint32_t column = PsmLayout::PixelByteAddress(psm, 0, y, 0, 1) / 64;
      for (uint32_t x = 0; x < d.block_width; ++x) {
        EXPECT_EQ(PsmLayout::PixelByteAddress(psm, x, y, 0, 1) / 64, column) << d.name;
      }
      // A 256-byte block has four columns, stacked from top to bottom, so the row alone decides
      // the column.
      EXPECT_EQ(column % 4, y / d.column_height) << d.name;
    }
  }
}

TEST(PixelConvert, Conversions) {
  EXPECT_EQ(TexaExpand::Expand16To32(0x8000), 0xFF000000u);
  EXPECT_EQ(TexaExpand::Expand16To32(0x001F), 0x000000FFu);
  EXPECT_EQ(TexaExpand::Expand16To32(0x7FFF), 0x00FFFFFFu);
  EXPECT_EQ(TexaExpand::Expand16To32(0x0421), 0x00080808u);  // 1 in each channel: 8 | 0
  // Each channel keeps its top 5 bits and alpha its top bit: red 8 gives 1, green 0x80 gives 16,
  // blue 0xFF gives 31 and alpha gives 1, which pack to 0xFE01.
  EXPECT_EQ(TexaExpand::Truncate32To16(0x80FF8008), 0xFE01u);

  // The fields are TA0, TA1 and AEM. A 16-bit pixel takes TA1 when its alpha bit is set and TA0
  // when not; with AEM on, a black pixel without the bit gets alpha 0.
  const TexaExpand::Texa aem{0x80, 0x40, 1}, plain{0x80, 0x40, 0};
  EXPECT_EQ(TexaExpand::ApplyTexa16(0, aem) >> 24, 0u);
  EXPECT_EQ(TexaExpand::ApplyTexa16(0, plain) >> 24, 0x80u);
  EXPECT_EQ(TexaExpand::ApplyTexa16(0x8000, aem), 0x40000000u);  // black with the alpha bit
  EXPECT_EQ(TexaExpand::ApplyTexa16(0x001F, aem), 0x800000FFu);
  EXPECT_EQ(TexaExpand::ApplyTexa24(0xFF000000, aem), 0u);  // only the low 24 bits count
  EXPECT_EQ(TexaExpand::ApplyTexa24(0x000001, aem), 0x80000001u);
  EXPECT_EQ(TexaExpand::ApplyTexa24(0, plain), 0x80000000u);
  EXPECT_EQ(TexaExpand::Alpha16(true, true, aem), 0x40);
  EXPECT_EQ(TexaExpand::Alpha24(true, aem), 0);
  // TA0 comes from bits 0 to 7, AEM from bit 15 and TA1 from bit 32 up; they are packed as 0x12,
  // then 0xAB at bit 8, then the flag at bit 16.
  EXPECT_EQ(TexaExpand::DecodeTexaRegister(0x000000AB00008012ull), 0x01AB12u);

  // On the GS 0x80 means fully opaque, so alpha is doubled and capped at 255. Going back, 255
  // gives 128, so full opacity survives the round trip.
  EXPECT_EQ(PixelConvert::ScaleAlphaPs2ToGpu(0x7F), 0xFE);
  EXPECT_EQ(PixelConvert::ScaleAlphaPs2ToGpu(0x80), 0xFF);
  EXPECT_EQ(PixelConvert::ScaleAlphaPs2ToGpu(0xFF), 0xFF);
  EXPECT_EQ(PixelConvert::ScaleAlphaGpuToPs2(255), 128);
  EXPECT_EQ(PixelConvert::ScaleAlphaGpuToPs2(254), 127);
}

TEST(PixelConvert, ElementsByMode) {
  struct Case {
    Psm psm;
    uint32_t mask;
    uint32_t stream_bits;
  };
  // The mask marks the bits a mode owns in its element. PSMT8H, PSMT4HL and PSMT4HH use only the
  // top byte of a 32-bit word, yet count 32 stream bits here.
  const Case cases[] = {
      {kPsmCt32, 0xFFFFFFFF, 32}, {kPsmCt24, 0x00FFFFFF, 24}, {kPsmCt16, 0xFFFF, 16},
      {kPsmT8, 0xFF, 8},          {kPsmT4, 0xF, 4},           {kPsmT8H, 0xFF000000, 32},
      {kPsmT4HL, 0x0F000000, 32}, {kPsmT4HH, 0xF0000000, 32}, {kPsmZ24, 0x00FFFFFF, 24},
      {kPsmZ16S, 0xFFFF, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PixelConvert::ElementPixelMask(c.psm), c.mask) << int(c.psm);
    EXPECT_EQ(PixelConvert::StreamBitsPerPixel(c.psm), c.stream_bits) << int(c.psm);
  }
  EXPECT_EQ(PixelConvert::UnpackIndex(kPsmT4HH, 0xA5000000), 0xAu);
  EXPECT_EQ(PixelConvert::UnpackIndex(kPsmT4HL, 0xA5000000), 0x5u);
  // Packing replaces only the bits the mode owns: 3 goes into bits 24 to 27 and the others keep
  // their ones.
  EXPECT_EQ(PixelConvert::PackIndex(kPsmT4HL, 0xFFFFFFFF, 0x3), 0xF3FFFFFFu);
  EXPECT_EQ(PixelConvert::PackIndex(kPsmT8H, 0x00123456, 0x1AB), 0xAB123456u);  // index cut to 8 bits
  EXPECT_EQ(PixelConvert::UnpackColor(kPsmCt24, 0xFF123456), 0x00123456u);
  // Red 0xFF becomes 31 in the low five bits and the alpha bit becomes bit 15, giving 0x801F.
  EXPECT_EQ(PixelConvert::PackColor(kPsmCt16, 0xFF0000FF), 0x801Fu);
  EXPECT_EQ(PixelConvert::UnpackColor(kPsmT8, 5), 0u);
  EXPECT_EQ(PixelConvert::BytesPerPixel(kPsmT4), 0u);
  EXPECT_TRUE(PixelConvert::IsColor(kPsmCt16S));
  EXPECT_FALSE(PixelConvert::IsColor(kPsmZ32));
  EXPECT_TRUE(PixelConvert::IsZ(kPsmZ16));
  EXPECT_TRUE(PixelConvert::IsIndexed(kPsmT4HH));
}

}  // namespace
}  // namespace orvo::gs
