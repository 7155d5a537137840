/*
 * Maps a pixel's coordinates in a GS buffer to its element, byte or nibble in local memory. An
 * address is built from the page, then the block in the page, then the element in the block, with
 * sizes taken from the mode's descriptor and the order of blocks and elements from lookup tables.
 * PixelAddress does this for a single pixel, while RowAddresser does the row's share once in Begin
 * and leaves a few shifts and lookups to ByteAddress. Both wrap the result to the memory size, and
 * both rely on the mode's element count being a power of two.
 */
#include "engine/gs/psm_layout.h"

#include <array>

namespace orvo::gs {

namespace {

// The first row doubles as the fallback that Describe returns for an unknown code, so it has to
// stay first.
constexpr PsmDescriptor kTable[PsmLayout::kModes] = {
    // code, name, family, bits, index bits, shift, page w, h, block w, h, slot w, column rows,
    // depth, indexed, high
    {kPsmCt32, "PSMCT32", 0, 32, 0, 0, 64, 32, 8, 8, 8, 2, false, false, false},
    {kPsmCt24, "PSMCT24", 0, 32, 0, 0, 64, 32, 8, 8, 8, 2, false, false, false},
    {kPsmCt16, "PSMCT16", 1, 16, 0, 0, 64, 64, 16, 8, 16, 2, false, false, false},
    {kPsmCt16S, "PSMCT16S", 1, 16, 0, 0, 64, 64, 16, 8, 16, 2, false, false, false},
    {kPsmT8, "PSMT8", 2, 8, 8, 0, 128, 64, 16, 16, 16, 4, false, true, false},
    {kPsmT4, "PSMT4", 3, 4, 4, 0, 128, 128, 32, 16, 32, 4, false, true, false},
    {kPsmT8H, "PSMT8H", 0, 32, 8, 24, 64, 32, 8, 8, 8, 2, false, true, true},
    {kPsmT4HL, "PSMT4HL", 0, 32, 4, 24, 64, 32, 8, 8, 8, 2, false, true, true},
    {kPsmT4HH, "PSMT4HH", 0, 32, 4, 28, 64, 32, 8, 8, 8, 2, false, true, true},
    {kPsmZ32, "PSMZ32", 0, 32, 0, 0, 64, 32, 8, 8, 8, 2, true, false, false},
    {kPsmZ24, "PSMZ24", 0, 32, 0, 0, 64, 32, 8, 8, 8, 2, true, false, false},
    {kPsmZ16, "PSMZ16", 1, 16, 0, 0, 64, 64, 16, 8, 16, 2, true, false, false},
    {kPsmZ16S, "PSMZ16S", 1, 16, 0, 0, 64, 64, 16, 8, 16, 2, true, false, false},
};

// Block numbers in a page, row by row: 8 blocks across and 4 down for the 32-bit and 8-bit
// layouts, 4 across and 8 down for the 16-bit and 4-bit ones.
using BlockGrid = std::array<uint16_t, 32>;
constexpr BlockGrid kBlocksCt32 = {0,  1,  4,  5,  16, 17, 20, 21, 2,  3,  6,  7,  18, 19, 22, 23,
                                   8,  9,  12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
constexpr BlockGrid kBlocksZ32 = {24, 25, 28, 29, 8,  9,  12, 13, 26, 27, 30, 31, 10, 11, 14, 15,
                                  16, 17, 20, 21, 0,  1,  4,  5,  18, 19, 22, 23, 2,  3,  6,  7};
constexpr BlockGrid kBlocksCt16 = {0,  2,  8,  10, 1,  3,  9,  11, 4,  6,  12, 14, 5,  7,  13, 15,
                                   16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};
constexpr BlockGrid kBlocksCt16S = {0,  2,  16, 18, 1,  3,  17, 19, 8,  10, 24, 26, 9,  11, 25, 27,
                                    4,  6,  20, 22, 5,  7,  21, 23, 12, 14, 28, 30, 13, 15, 29, 31};
constexpr BlockGrid kBlocksZ16 = {24, 26, 16, 18, 25, 27, 17, 19, 28, 30, 20, 22, 29, 31, 21, 23,
                                  8,  10, 0,  2,  9,  11, 1,  3,  12, 14, 4,  6,  13, 15, 5,  7};
constexpr BlockGrid kBlocksZ16S = {24, 26, 8,  10, 25, 27, 9,  11, 16, 18, 0,  2,  17, 19, 1,  3,
                                   28, 30, 12, 14, 29, 31, 13, 15, 20, 22, 4,  6,  21, 23, 5,  7};
constexpr BlockGrid kBlocksNone = {};

// The column arrangement of each family: the element number of each pixel of a block, row by
// row (block width w, so index y * w + x).
uint32_t ColumnElement(uint8_t family, uint32_t x, uint32_t y) {
  auto bit = [](uint32_t v, int b) { return (v >> b) & 1; };
  switch (family) {
    case 0:  // 8 x 8: four columns of 8 x 2
      // Pixel (3, 1) is 1 + 4 + 2 = element 7. A column of 16 elements fills 64 bytes, so an
      // element number divided by 16 gives the column.
      return 16 * (y >> 1) + bit(x, 0) + 4 * bit(x, 1) + 8 * bit(x, 2) + 2 * bit(y, 0);
    case 1:  // 16 x 8: four columns of 16 x 2
      return 32 * (y >> 1) + 2 * bit(x, 0) + 8 * bit(x, 1) + 16 * bit(x, 2) + bit(x, 3) +
             4 * bit(y, 0);
    case 2: {  // 16 x 16: four columns of 16 x 4; odd columns swap the halves of their rows
      uint32_t c = y >> 2;
      // The half flips for the lower two rows of a column and again in odd columns. Pixel (0, 2)
      // has half 1 and lands on 32 + 1 = 33, while (0, 4), in column 1, lands on 64 + 32 = 96.
      uint32_t half = bit(x, 2) ^ bit(y, 1) ^ (c & 1);
      return 64 * c + 4 * bit(x, 0) + 16 * bit(x, 1) + 32 * half + 2 * bit(x, 3) +
             8 * bit(y, 0) + bit(y, 1);
    }
    case 3: {  // 32 x 16: four columns of 32 x 4, interleaved as the 8-bit one
      uint32_t c = y >> 2;
      uint32_t half = bit(x, 2) ^ bit(y, 1) ^ (c & 1);
      return 128 * c + 8 * bit(x, 0) + 32 * bit(x, 1) + 64 * half + 2 * bit(x, 3) +
             4 * bit(x, 4) + 16 * bit(y, 0) + bit(y, 1);
    }
    default:
      return 0;
  }
}

struct FamilyTable {
  std::array<uint16_t, 512> element{};  // 32 x 16 at most
};

const FamilyTable& ElementTable(uint8_t family) {
  // Built on the first call and read-only afterwards; the language makes that first initialisation
  // happen once even when threads race for it.
  static const std::array<FamilyTable, 4> tables = [] {
    std::array<FamilyTable, 4> t{};
    const uint32_t widths[4] = {8, 16, 16, 32}, heights[4] = {8, 8, 16, 16};
    for (uint8_t f = 0; f < 4; ++f) {
      for (uint32_t y = 0; y < heights[f]; ++y) {
        for (uint32_t x = 0; x < widths[f]; ++x) {
          // Rows are packed at the family's own block width, so ElementInBlock and Begin must
          // index with the same width. A family smaller than 32 x 16 leaves the tail of its array
          // zero.
          t[f].element[y * widths[f] + x] = uint16_t(ColumnElement(f, x, y));
        }
      }
    }
    return t;
  }();
  return tables[family & 3];
}

const BlockGrid& Blocks(Psm psm) {
  switch (psm) {
    case kPsmCt32:
    case kPsmCt24:
    case kPsmT8:
    // The high-index modes keep their indices in the top bits of 32-bit elements, so they share
    // the PSMCT32 order of blocks.
    case kPsmT8H:
    case kPsmT4HL:
    case kPsmT4HH:
      return kBlocksCt32;
    case kPsmZ32:
    case kPsmZ24:
      return kBlocksZ32;
    case kPsmCt16:
    case kPsmT4:
      return kBlocksCt16;
    case kPsmCt16S:
      return kBlocksCt16S;
    case kPsmZ16:
      return kBlocksZ16;
    case kPsmZ16S:
      return kBlocksZ16S;
    default:
      return kBlocksNone;
  }
}

// Exact just for powers of two, and undefined for zero; the sizes passed in come from the mode
// table and meet both conditions.
uint32_t Log2(uint32_t v) { return uint32_t(__builtin_ctz(v)); }

uint32_t BlocksAcross(const PsmDescriptor& d) { return d.page_width / d.block_width; }

}  // namespace

const PsmDescriptor* PsmLayout::Table() { return kTable; }

int PsmLayout::IndexOf(Psm psm) {
  static constexpr std::array<int8_t, 256> kIndex = [] {
    std::array<int8_t, 256> index{};
    // Codes without a descriptor keep -1. With 256 entries the table covers the full range of a
    // Psm, so the lookup needs no bounds check.
    for (int8_t& i : index) i = -1;
    for (int i = 0; i < kModes; ++i) index[kTable[i].code] = int8_t(i);
    return index;
  }();
  return kIndex[psm];
}

const PsmDescriptor& PsmLayout::Describe(Psm psm) {
  int i = IndexOf(psm);
  return kTable[i < 0 ? 0 : i];
}

bool PsmLayout::FromField(uint32_t field, Psm* psm) {
  Psm code = Psm(field & 0x3F);
  if (IndexOf(code) < 0) return false;
  // The caller's value is left alone when the field names no mode, so a default set beforehand
  // survives.
  if (psm != nullptr) *psm = code;
  return true;
}

uint32_t PsmLayout::ElementsPerPage(Psm psm) { return 65536 / Describe(psm).bits; }
uint32_t PsmLayout::ElementsPerBlock(Psm psm) { return 2048 / Describe(psm).bits; }
uint32_t PsmLayout::ElementsPerColumn(Psm psm) { return 512 / Describe(psm).bits; }
uint32_t PsmLayout::MemoryElements(Psm psm) { return 0x2000000 / Describe(psm).bits; }

uint32_t PsmLayout::PagesPerRow(Psm psm, uint32_t bw) {
  uint32_t width = bw * 64;
  uint32_t page = Describe(psm).page_width;
  // A buffer narrower than a page still advances one page per row of pages: PSMT8 with a width of
  // 1 is 64 pixels against a page of 128.
  return width < page ? 1 : width / page;
}

uint32_t PsmLayout::BlockInPage(Psm psm, uint32_t block_x, uint32_t block_y) {
  const PsmDescriptor& d = Describe(psm);
  uint32_t across = BlocksAcross(d);
  uint32_t down = 32 / across;
  return Blocks(psm)[(block_y % down) * across + (block_x % across)];
}

uint32_t PsmLayout::ElementInBlock(Psm psm, uint32_t x, uint32_t y) {
  const PsmDescriptor& d = Describe(psm);
  return ElementTable(d.family).element[(y % d.block_height) * d.block_width + (x % d.block_width)];
}

uint32_t PsmLayout::ElementInPage(Psm psm, uint32_t x, uint32_t y) {
  const PsmDescriptor& d = Describe(psm);
  return ElementsPerBlock(psm) * BlockInPage(psm, x / d.block_width, y / d.block_height) +
         ElementInBlock(psm, x % d.block_width, y % d.block_height);
}

uint32_t PsmLayout::PixelAddress(Psm psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw) {
  const PsmDescriptor& d = Describe(psm);
  // Unsigned arithmetic wraps modulo 2^32, a multiple of the (power of two) element count.
  uint32_t page = (y / d.page_height) * PagesPerRow(psm, bw) + x / d.page_width;
  // For PSMCT32 with base 0 and width 10, pixel (70, 40) is on page 1 * 10 + 1 = 11, in block 2,
  // element 12: 11 * 2048 + 2 * 64 + 12 = 22668.
  uint32_t element = page * ElementsPerPage(psm) + bp * ElementsPerBlock(psm) +
                     ElementInPage(psm, x % d.page_width, y % d.page_height);
  return element & (MemoryElements(psm) - 1);
}

uint32_t PsmLayout::PixelByteAddress(Psm psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw) {
  uint32_t element = PixelAddress(psm, x, y, bp, bw);
  uint32_t bits = Describe(psm).bits;
  return bits == 4 ? element >> 1 : element * (bits / 8);
}

uint32_t PsmLayout::PixelBitInByte(Psm psm, uint32_t x, uint32_t y, uint32_t bp, uint32_t bw) {
  if (Describe(psm).bits != 4) return 0;
  return (PixelAddress(psm, x, y, bp, bw) & 1) ? 4 : 0;
}

// Must run before ByteAddress, which reads through the two row pointers set here. They point into
// tables that last for the whole program, so a copied addresser stays usable.
void PsmLayout::RowAddresser::Begin(Psm psm, uint32_t y, uint32_t bp, uint32_t bw) {
  const PsmDescriptor& d = Describe(psm);
  uint32_t iy = y & (d.page_height - 1);
  uint32_t across = BlocksAcross(d);
  block_row_ = &Blocks(psm)[(iy >> Log2(d.block_height)) * across];
  element_row_ = &ElementTable(d.family).element[(iy & (d.block_height - 1)) * d.block_width];
  elements_per_page_ = ElementsPerPage(psm);
  row_base_ = (y >> Log2(d.page_height)) * PagesPerRow(psm, bw) * elements_per_page_ +
              bp * ElementsPerBlock(psm);
  page_width_shift_ = Log2(d.page_width);
  page_x_mask_ = d.page_width - 1;
  block_width_shift_ = Log2(d.block_width);
  block_width_mask_ = d.block_width - 1;
  block_shift_ = Log2(ElementsPerBlock(psm));
  element_mask_ = MemoryElements(psm) - 1;
  nibbles_ = d.bits == 4;
  byte_shift_ = nibbles_ ? 1 : Log2(d.bits / 8);
}

uint32_t PsmLayout::RowAddresser::ByteAddress(uint32_t x) const {
  uint32_t ix = x & page_x_mask_;
  uint32_t element = row_base_ + (x >> page_width_shift_) * elements_per_page_ +
                     (uint32_t(block_row_[ix >> block_width_shift_]) << block_shift_) +
                     element_row_[ix & block_width_mask_];
  // Masking comes before the conversion to bytes, so an overflowing base or row wraps to the start
  // of memory as in PixelAddress.
  element &= element_mask_;
  return nibbles_ ? element >> 1 : element << byte_shift_;
}

}  // namespace orvo::gs
